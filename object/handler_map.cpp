// Handler chains: sorted slot storage and the bookkeeping that keeps running dispatches safe.
#include "object/handler_map.h"

#include <algorithm>
#include <new>

t_handler_map::t_frame::t_frame(t_handler_map& map, t_chain chain) noexcept
    : map_(&map), outer_(map.frames_), next_(chain.first), end_(chain.last) {
  map.frames_ = this;
}

t_handler_map::t_frame::~t_frame() {
  // Frames end innermost first, also when a handler throws, so this frame is the map's top one.
  if (map_ != nullptr) map_->frames_ = outer_;
  delete[] own_copy_;
}

t_handler_map::t_handler_map() noexcept : fns_(inline_fns_), msgs_(inline_msgs_) {}

t_handler_map::~t_handler_map() {
  for (t_frame* frame = frames_; frame != nullptr; frame = frame->outer_) frame->map_ = nullptr;
  if (fns_ != inline_fns_) ::operator delete(fns_);
}

t_handler_map::t_chain t_handler_map::find(int32_t msg) const noexcept {
  const int32_t* first = std::lower_bound(msgs_, msgs_ + count_, msg);
  const int32_t* last = first;
  const int32_t* const stop = msgs_ + count_;
  while (last != stop && *last == msg) ++last;
  return {fns_ + (first - msgs_), fns_ + (last - msgs_)};
}

// A change of the slots would move handlers under a running chain: give every running chain that
// still reads the slots its own copy of what it has left to run.
void t_handler_map::detach_running_chains() {
  for (t_frame* frame = frames_; frame != nullptr; frame = frame->outer_) {
    if (frame->own_copy_ != nullptr) continue;
    const auto rest = static_cast<size_t>(frame->end_ - frame->next_);
    auto* copy = new t_handler[rest > 0 ? rest : 1];
    std::copy(frame->next_, frame->end_, copy);
    frame->own_copy_ = copy;
    frame->next_ = copy;
    frame->end_ = copy + rest;
  }
}

void t_handler_map::grow() {
  const uint32_t capacity = capacity_ * 2;
  // One block: the handlers, then the message numbers.
  void* block = ::operator new(capacity * (sizeof(t_handler) + sizeof(int32_t)));
  auto* fns = static_cast<t_handler*>(block);
  auto* msgs = reinterpret_cast<int32_t*>(fns + capacity);
  std::copy(fns_, fns_ + count_, fns);
  std::copy(msgs_, msgs_ + count_, msgs);
  if (fns_ != inline_fns_) ::operator delete(fns_);
  fns_ = fns;
  msgs_ = msgs;
  capacity_ = capacity;
}

void t_handler_map::add(int32_t msg, t_handler handler, bool at_front) {
  detach_running_chains();
  if (count_ == capacity_) grow();
  const int32_t* at = at_front ? std::lower_bound(msgs_, msgs_ + count_, msg)
                               : std::upper_bound(msgs_, msgs_ + count_, msg);
  const auto index = static_cast<uint32_t>(at - msgs_);
  std::move_backward(fns_ + index, fns_ + count_, fns_ + count_ + 1);
  std::move_backward(msgs_ + index, msgs_ + count_, msgs_ + count_ + 1);
  fns_[index] = handler;
  msgs_[index] = msg;
  ++count_;
}

bool t_handler_map::remove(int32_t msg, t_handler handler) {
  const t_chain chain = find(msg);
  const t_handler* hit = std::find(chain.first, chain.last, handler);
  if (hit == chain.last) return false;
  detach_running_chains();
  const auto index = static_cast<uint32_t>(hit - fns_);
  std::move(fns_ + index + 1, fns_ + count_, fns_ + index);
  std::move(msgs_ + index + 1, msgs_ + count_, msgs_ + index);
  --count_;
  return true;
}
