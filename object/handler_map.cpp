// Handler chains: sorted slot storage and the bookkeeping that keeps running dispatches safe.
#include "object/handler_map.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>

t_handler_map::t_handler_map() noexcept : fns_(inline_fns_), msgs_(inline_msgs_) {}

t_handler_map::~t_handler_map() {
  for (t_frame* frame = frames_; frame != nullptr; frame = frame->outer_) frame->map_ = nullptr;
  if (fns_ != inline_fns_) ::operator delete(fns_);
}

// A change of the slots would move handlers under a running chain: give every running chain that
// still reads the slots its own copy of what it has left to run.
void t_handler_map::detach_running_chains() {
  // Only called while some dispatch runs on this object.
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

// ---- the bucket table ----------------------------------------------------------------------
// A bucket holds the chain of the message that was registered into it last, so a class's own
// messages take precedence over the base table's when their low bits agree.

void t_handler_map::claim(int32_t msg) {
  const t_chain chain = find(msg);
  buckets_[bucket_of(msg)] = {static_cast<uint8_t>(chain.first - fns_), static_cast<uint8_t>(chain.size())};
}

// The bucket's message lost its last handler: hand the bucket to another message of its kind.
void t_handler_map::reclaim(uint32_t bucket) {
  buckets_[bucket] = {0, 0};
  for (uint32_t i = 0; i < count_; ++i)
    if (bucket_of(msgs_[i]) == bucket) {
      claim(msgs_[i]);
      return;
    }
}

// Start positions no longer fit the table: every lookup searches until the map shrinks again.
void t_handler_map::index_all() {
  for (t_bucket& bucket : buckets_) bucket = {0, 0};
  if (count_ >= not_indexed) {
    for (t_bucket& bucket : buckets_) bucket = {0, not_indexed};
    return;
  }
  for (uint32_t i = 0; i < count_; ++i)
    if (i == 0 || msgs_[i] != msgs_[i - 1]) claim(msgs_[i]);
}

void t_handler_map::add(int32_t msg, t_handler handler, bool at_front) {
  if (frames_ != nullptr) detach_running_chains();
  if (count_ == capacity_) grow();
  // Tables usually list their messages in ascending order: appending needs no search and no shift.
  uint32_t index = count_;
  if (count_ != 0 && (msgs_[count_ - 1] > msg || (at_front && msgs_[count_ - 1] == msg))) {
    const int32_t* at = at_front ? std::lower_bound(msgs_, msgs_ + count_, msg)
                                 : std::upper_bound(msgs_, msgs_ + count_, msg);
    index = static_cast<uint32_t>(at - msgs_);
  }
  const bool indexed = count_ + 1 < not_indexed;
  if (index != count_) {
    if (indexed) {
      for (t_bucket& bucket : buckets_)
        if (bucket.length != 0 && msgs_[bucket.start] > msg) ++bucket.start;
    }
    std::move_backward(fns_ + index, fns_ + count_, fns_ + count_ + 1);
    std::move_backward(msgs_ + index, msgs_ + count_, msgs_ + count_ + 1);
  }
  fns_[index] = handler;
  msgs_[index] = msg;
  ++count_;
  if (!indexed) {
    index_all();
    return;
  }
  // The new slot is the first or the last of its chain.
  uint32_t first = index;
  uint32_t last = index + 1;
  while (first > 0 && msgs_[first - 1] == msg) --first;
  while (last < count_ && msgs_[last] == msg) ++last;
  buckets_[bucket_of(msg)] = {static_cast<uint8_t>(first), static_cast<uint8_t>(last - first)};
}

void t_handler_map::copy_from(const t_handler_map& image) noexcept {
  // Whole inline arrays: fixed-size copies that the compiler turns into a few moves.
  std::copy(std::begin(image.inline_fns_), std::end(image.inline_fns_), inline_fns_);
  std::copy(std::begin(image.inline_msgs_), std::end(image.inline_msgs_), inline_msgs_);
  std::copy(std::begin(image.buckets_), std::end(image.buckets_), buckets_);
  count_ = image.count_;
}

bool t_handler_map::remove(int32_t msg, t_handler handler) {
  const t_chain chain = find(msg);
  const t_handler* hit = std::find(chain.first, chain.last, handler);
  if (hit == chain.last) return false;
  if (frames_ != nullptr) detach_running_chains();
  const auto index = static_cast<uint32_t>(hit - fns_);
  const bool was_indexed = count_ < not_indexed;
  uint32_t emptied = bucket_count;
  if (was_indexed) {
    for (uint32_t b = 0; b < bucket_count; ++b) {
      t_bucket& bucket = buckets_[b];
      if (bucket.length == 0) continue;
      const int32_t held = msgs_[bucket.start];
      if (held > msg) --bucket.start;
      if (held == msg && --bucket.length == 0) emptied = b;
    }
  }
  std::move(fns_ + index + 1, fns_ + count_, fns_ + index);
  std::move(msgs_ + index + 1, msgs_ + count_, msgs_ + index);
  --count_;
  if (!was_indexed) {
    index_all();
  } else if (emptied != bucket_count) {
    reclaim(emptied);
  }
  return true;
}
