#include "objman/remade_exceptions.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "object/except.h"
#include "object/result.h"

void rethrow_made_here() {
  try {
    throw;
  } catch (core::t_result result) {
    throw result;  // a fresh object: the type information of the one caught may be the module's
  } catch (const errors::h_except_sync& e) {
    throw errors::h_except_sync(e.code);
  } catch (const errors::h_except_object& e) {
    throw errors::h_except_object(e.code);
  } catch (const errors::h_except& e) {
    throw errors::h_except(e.text, e.code);
  } catch (const std::bad_alloc&) {
    throw std::bad_alloc();
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  } catch (...) {
    throw std::runtime_error("unknown exception");
  }
}

std::exception_ptr made_here() noexcept {
  try {
    rethrow_made_here();
  } catch (...) {
    // Copying the text can fail for want of memory; then that failure is what is kept.
    return std::current_exception();
  }
}

std::exception_ptr made_here(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    return made_here();
  }
}
