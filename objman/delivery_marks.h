// What the manager is handing to module code on this thread, for the crash report: each of the
// manager's own steps that runs module code (the run, a broadcast, a save, a creation, a removal,
// a module load) keeps a mark on its stack while it does. Object dispatch keeps none, so the
// innermost mark is the last step of the manager's, not what one module object sent another.
#pragma once

#include <cstdint>
#include <string>

class h_object;

enum class t_delivery_kind : uint8_t { message, creation, removal, loading };

struct t_delivery {
  const t_delivery* outer;  // the step that this one runs inside, or null
  const h_object* object;   // the receiver (message, removal), or null
  const std::string* text;  // what is created (its descriptor) or loaded (its file), or null
  int32_t msg;              // the message delivered (kind message)
  t_delivery_kind kind;
};

// The innermost mark of this thread, or null. Read after a fault: it only follows pointers.
const t_delivery* innermost_delivery() noexcept;

// The mark of one step, for as long as it lives. A broadcast keeps one and points it at each
// member in turn.
class t_delivery_mark {
public:
  t_delivery_mark(t_delivery_kind kind, const h_object* object, int32_t msg, const std::string* text = nullptr) noexcept;
  ~t_delivery_mark();
  t_delivery_mark(const t_delivery_mark&) = delete;
  t_delivery_mark& operator=(const t_delivery_mark&) = delete;

  void to(const h_object* object) noexcept { delivery_.object = object; }

private:
  t_delivery delivery_;
};
