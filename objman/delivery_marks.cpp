// The marks of the manager's steps that run module code, one list per thread.
#include "objman/delivery_marks.h"

namespace {

thread_local const t_delivery* innermost = nullptr;

}  // namespace

const t_delivery* innermost_delivery() noexcept { return innermost; }

t_delivery_mark::t_delivery_mark(t_delivery_kind kind, const h_object* object, int32_t msg,
                                 const std::string* text) noexcept
    : delivery_{innermost, object, text, msg, kind} {
  innermost = &delivery_;
}

// Marks end innermost first, also when module code throws through them.
t_delivery_mark::~t_delivery_mark() { innermost = delivery_.outer; }
