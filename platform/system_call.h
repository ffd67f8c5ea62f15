// system_call.h: one entry of a backend's table of system calls (posix/system_calls.h,
// win32/system_calls.h), for both backends. The backend calls the entry where it would call the
// system; a test points the entry at a stand-in of its own, or plants a failure by the call's
// name through platform.h. Not part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::seam {

// Sets the calling thread's error code as the system does (errno, SetLastError); each backend
// defines it.
void set_system_error(uint32_t code) noexcept;

// What every entry has, whatever its signature: its name and the failure planted in it.
class t_entry {
public:
  explicit constexpr t_entry(const char* name) noexcept : name(name) {}
  const char* const name;  // the system's own name for the call
  bool armed = false;      // a failure is planted
  uint32_t pass = 0;       // calls that still go through before the failures start
  uint32_t failures = 0;   // calls that failed since the failure was planted
  uint32_t error = 0;      // the error code of the planted failures; 0: the entry's own

  // The system's call again, no failure planted.
  virtual void restore() noexcept = 0;

protected:
  ~t_entry() = default;
  // True when this call must fail.
  bool fails_now() noexcept {
    if (!armed) return false;
    if (pass > 0) {
      --pass;
      return false;
    }
    ++failures;
    return true;
  }
};

// Whether a failing call is made all the same: a close fails after it has given up the handle.
enum class t_failure { skips_the_call, after_the_call };

// An entry for the function type t_function (a pointer to the system's function, with the
// system's calling convention), which answers `failed` when it fails.
template <class t_function, class t_result>
class t_call final : public t_entry {
public:
  constexpr t_call(const char* name, t_function system, t_result failed, uint32_t own_error,
                   t_failure failure = t_failure::skips_the_call) noexcept
      : t_entry(name), current(system), system_(system), failed_(failed), own_error_(own_error),
        failure_(failure) {}

  template <class... t_args>
  t_result operator()(t_args... args) {
    if (!fails_now()) return current(args...);
    if (failure_ == t_failure::after_the_call) current(args...);
    set_system_error(error != 0 ? error : own_error_);
    return failed_;
  }
  void restore() noexcept override {
    current = system_;
    armed = false;
    pass = failures = error = 0;
  }

  t_function current;  // what the backend calls: the system's function, or a test's stand-in

private:
  t_function system_;
  t_result failed_;
  uint32_t own_error_;
  t_failure failure_;
};

// Every entry of the backend's table, for a look-up by name; each backend defines it.
struct t_entries {
  t_entry* const* first;
  size_t count;
};
t_entries entries() noexcept;

}  // namespace platform::seam
