// Exceptions that module code threw, re-made in the core. An exception object can depend on the
// module that threw it (its virtual table, its type information, on Windows the stub through which
// its destructor is called), so one that may outlive the module's library is replaced by an equal
// one made here before the library can go: the engine's errors keep their class, text and code;
// a t_result keeps its value; any other exception becomes a standard one with its message. Only
// where a library goes while the exception travels: everywhere else it passes as it was thrown.
#pragma once

#include <exception>

// Call only inside a handler: throws the re-made copy of the exception being handled.
[[noreturn]] void rethrow_made_here();

// Call only inside a handler: the re-made copy of the exception being handled, to keep.
std::exception_ptr made_here() noexcept;
// The re-made copy of error (not null), kept while the module that threw it is still loaded.
std::exception_ptr made_here(const std::exception_ptr& error) noexcept;
