// Handler chains: the tables that objects share, their index, and the bookkeeping that keeps
// running dispatches safe while an object's chains change.
#include "object/handler_map.h"

#include "object/messages.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// A table is one block: this header, the index (buckets entries), the handlers of every slot,
// then the message of every slot.
struct t_handler_map::t_table {
  uint32_t count;       // slots
  uint32_t buckets;     // a power of two, at least first_buckets
  uint32_t multiplier;  // second hash: (msg * multiplier) >> shift, over all buckets
  uint32_t shift;
  uint32_t second;      // nonzero: some message sits in its second bucket
  uint32_t shared;      // nonzero: kept by the registry below for every map that wants it
};

namespace {

using t_table = t_handler_map::t_table;
using t_entry = t_handler_map::t_entry;

static_assert(sizeof(t_table) % alignof(t_entry) == 0, "the index must follow the header directly");

// File-local, so that they inline even where the library is built position-independent.
const t_table& table_at(const t_entry* entries) noexcept { return reinterpret_cast<const t_table*>(entries)[-1]; }
// The table is the map's alone and goes with it.
bool owned_table(const t_entry* entries) noexcept { return table_at(entries).shared == 0; }

const t_entry* entries_of(const t_table* table) noexcept { return reinterpret_cast<const t_entry*>(table + 1); }
const t_handler* handlers_of(const t_table* table) noexcept {
  return reinterpret_cast<const t_handler*>(entries_of(table) + table->buckets);
}
const int32_t* messages_of(const t_table* table) noexcept {
  return reinterpret_cast<const int32_t*>(handlers_of(table) + table->count);
}

constexpr uint32_t first_bits = t_handler_map::first_bits;
constexpr uint32_t first_buckets = t_handler_map::first_buckets;

// A message that is never looked up in bucket b: 0 always hashes to bucket 0, and INT32_MIN, with
// an odd multiplier and at least two buckets, never does. Buckets past the first ones are only
// ever reached by the second hash, which reads the slots, never the bucket's message.
constexpr int32_t stranger_to(uint32_t bucket) noexcept { return bucket == 0 ? INT32_MIN : 0; }
static_assert(t_handler_map::first_of(0) == 0 && t_handler_map::first_of(INT32_MIN) != 0, "strangers must not match");

// The table of a map without chains: empty first buckets.
struct t_empty_table {
  t_table head;
  t_entry entries[first_buckets];
};
constexpr t_empty_table make_empty_table() noexcept {
  t_empty_table table{{0, first_buckets, 1, 32 - first_bits, 0, 1}, {}};
  for (uint32_t b = 0; b < first_buckets; ++b) table.entries[b] = {stranger_to(b), t_handler_map::no_chain, nullptr};
  return table;
}
constexpr t_empty_table empty_table = make_empty_table();
static_assert(offsetof(t_empty_table, entries) == sizeof(t_table), "the index must follow the header directly");

uint64_t mix(uint64_t value) noexcept {
  value ^= value >> 31;
  value *= 0x7fb5d329728ea185ull;
  value ^= value >> 27;
  value *= 0x81dadef4bc2dd44dull;
  value ^= value >> 33;
  return value;
}

// Odd multipliers in a fixed sequence, so that every build of the same slots gives the same index.
uint32_t candidate(uint32_t index) noexcept { return static_cast<uint32_t>(mix(0x9e3779b97f4a7c15ull + index)) | 1u; }

uint32_t bucket_of(int32_t msg, uint32_t multiplier, uint32_t shift) noexcept {
  return (static_cast<uint32_t>(msg) * multiplier) >> shift;
}

uint32_t log2_at_least(uint64_t value) noexcept {
  uint32_t bits = 1;
  while ((uint64_t{1} << bits) < value) ++bits;
  return bits;
}

// ---- building a table ----------------------------------------------------------------------

struct t_key {
  int32_t msg;
  uint32_t first;
  t_handler lone;
};

struct t_placement {
  uint32_t bits = 0;
  uint32_t multiplier = 1;  // the second hash
  bool second = false;      // some key sits in its second bucket
  std::vector<int32_t> bucket_key;  // per bucket: the index of its key, or -1
};

// Every key in its first bucket: one probe for every message.
bool place_first(const std::vector<t_key>& keys, t_placement& out) {
  out.bucket_key.assign(first_buckets, -1);
  for (size_t i = 0; i < keys.size(); ++i) {
    int32_t& slot = out.bucket_key[t_handler_map::first_of(keys[i].msg)];
    if (slot >= 0) return false;
    slot = static_cast<int32_t>(i);
  }
  out.bits = first_bits;
  out.multiplier = 1;
  out.second = false;
  return true;
}

// Cuckoo placement: every key in one of its two buckets. Each key is tried in its first bucket
// before any other, so only keys that meet another there go to their second.
bool place_either(const std::vector<t_key>& keys, uint32_t bits, uint32_t multiplier, t_placement& out) {
  const uint32_t shift = 32 - bits;
  out.bucket_key.assign(size_t{1} << bits, -1);
  const size_t kicks = keys.size() * 2 + 8;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto key = static_cast<int32_t>(i);
    uint32_t at = t_handler_map::first_of(keys[i].msg);
    for (size_t kick = 0;; ++kick) {
      if (kick == kicks) return false;
      std::swap(key, out.bucket_key[at]);
      if (key < 0) break;
      const int32_t msg = keys[static_cast<size_t>(key)].msg;
      const uint32_t first = t_handler_map::first_of(msg);
      at = at == first ? bucket_of(msg, multiplier, shift) : first;
    }
  }
  out.bits = bits;
  out.multiplier = multiplier;
  out.second = true;
  return true;
}

t_placement place(const std::vector<t_key>& keys) {
  t_placement out;
  if (place_first(keys, out)) return out;
  for (uint32_t bits = log2_at_least(std::max<uint64_t>(first_buckets, uint64_t{4} * keys.size())); bits < 32; ++bits)
    for (uint32_t tried = 0; tried < 64; ++tried)
      if (place_either(keys, bits, candidate(tried), out)) return out;
  throw std::bad_alloc();  // no index of any size: not for distinct 32-bit numbers
}

const t_table* build(const std::vector<int32_t>& msgs, const std::vector<t_handler>& fns, bool shared) {
  std::vector<t_key> keys;
  for (size_t i = 0; i < msgs.size(); ++i) {
    if (i != 0 && msgs[i] == msgs[i - 1]) {
      keys.back().lone = nullptr;
      continue;
    }
    // msg_destroy is never dispatched to a chain: dispatch must not find it in its fast path.
    keys.push_back({msgs[i], static_cast<uint32_t>(i), msgs[i] == msg_destroy ? nullptr : fns[i]});
  }
  const t_placement placement = place(keys);
  if (msgs.size() > t_handler_map::slot_bits) throw std::bad_alloc();
  const auto count = static_cast<uint32_t>(msgs.size());
  const uint32_t buckets = uint32_t{1} << placement.bits;
  const uint64_t size =
      sizeof(t_table) + uint64_t{buckets} * sizeof(t_entry) + uint64_t{count} * (sizeof(t_handler) + sizeof(int32_t));
  if (size > SIZE_MAX) throw std::bad_alloc();
  auto* table = static_cast<t_table*>(::operator new(static_cast<size_t>(size)));
  const bool second = placement.second;
  *table = {count, buckets, placement.multiplier, 32 - placement.bits, second ? 1u : 0u, shared ? 1u : 0u};
  auto* entries = const_cast<t_entry*>(entries_of(table));
  for (uint32_t b = 0; b < buckets; ++b) {
    const int32_t at = placement.bucket_key[b];
    if (at < 0) {
      entries[b] = {stranger_to(b), t_handler_map::no_chain, nullptr};
      continue;
    }
    const t_key& key = keys[static_cast<size_t>(at)];
    const uint32_t flags = second ? t_handler_map::two_buckets : 0;
    entries[b] = key.lone != nullptr ? t_entry{key.msg, key.first | flags, key.lone}
                                     : t_entry{stranger_to(b), key.first | flags | t_handler_map::not_lone, nullptr};
  }
  std::copy(fns.begin(), fns.end(), const_cast<t_handler*>(handlers_of(table)));
  std::copy(msgs.begin(), msgs.end(), const_cast<int32_t*>(messages_of(table)));
  return table;
}

void free_table(const t_table* table) noexcept { ::operator delete(const_cast<t_table*>(table)); }

struct t_slots {
  std::vector<int32_t> msgs;
  std::vector<t_handler> fns;
  explicit t_slots(const t_table* table)
      : msgs(messages_of(table), messages_of(table) + table->count),
        fns(handlers_of(table), handlers_of(table) + table->count) {}
  void add(const t_handler_row& row) {
    const auto at = row.at_front ? std::lower_bound(msgs.begin(), msgs.end(), row.msg)
                                 : std::upper_bound(msgs.begin(), msgs.end(), row.msg);
    const auto index = at - msgs.begin();
    msgs.insert(at, row.msg);
    fns.insert(fns.begin() + index, row.handler);
  }
};

// ---- the registry of shared tables ----------------------------------------------------------
// Which table a shared table becomes when given rows: objects of one class register the same rows
// onto the same base, so all of them end on one table, built once. Entries are added, never
// changed or removed, and are published with a compare-and-swap, so objects may be built on
// several threads at once. The registry is bounded: past its limits a map builds a table of its
// own, which is only slower.

struct t_transition {
  const t_table* parent;
  uint64_t key;
  uint32_t count;
  t_handler_row* rows;  // a copy: the caller's rows may belong to a library unloaded later
  const t_table* child;
};

constexpr uint32_t registry_slots = 4096;
constexpr uint32_t registry_limit = registry_slots / 2;
constexpr uint32_t shared_slot_limit = 256;

uint64_t key_of(const t_table* parent, const t_handler_row* rows, uint32_t count) noexcept {
  uint64_t key = mix(reinterpret_cast<uintptr_t>(parent) ^ (uint64_t{count} << 48));
  for (uint32_t i = 0; i < count; ++i) {
    key = mix(key ^ static_cast<uint32_t>(rows[i].msg) ^ (uint64_t{rows[i].at_front} << 32));
    key = mix(key ^ reinterpret_cast<uintptr_t>(rows[i].handler));
  }
  return key;
}

bool same_content(const t_transition& known, const t_handler_row* rows, uint32_t count) noexcept {
  for (uint32_t i = 0; i < count; ++i)
    if (known.rows[i].msg != rows[i].msg || known.rows[i].handler != rows[i].handler ||
        known.rows[i].at_front != rows[i].at_front)
      return false;
  return true;
}

bool same_rows(const t_transition& known, const t_table* parent, uint64_t key, const t_handler_row* rows,
               uint32_t count) noexcept {
  if (known.parent != parent || known.key != key || known.count != count) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (known.rows[i].msg != rows[i].msg || known.rows[i].handler != rows[i].handler ||
        known.rows[i].at_front != rows[i].at_front)
      return false;
  return true;
}

class t_registry {
public:
  constexpr t_registry() = default;
  ~t_registry() {
    for (auto& slot : slots_) {
      const t_transition* known = slot.load(std::memory_order_acquire);
      if (known == nullptr) continue;
      free_table(known->child);
      delete[] known->rows;
      delete known;
    }
  }
  t_registry(const t_registry&) = delete;
  t_registry& operator=(const t_registry&) = delete;

  // A class registers its rows from one static array: the transition last taken with that array
  // is checked first, by its content, without hashing the rows.
  const t_table* find_recent(const t_table* parent, const t_handler_row* rows, uint32_t count) const noexcept {
    const t_transition* known = recent_[recent_slot(rows)].load(std::memory_order_acquire);
    if (known == nullptr || known->parent != parent || known->count != count || !same_content(*known, rows, count))
      return nullptr;
    return known->child;
  }

  const t_table* find(const t_table* parent, uint64_t key, const t_handler_row* rows, uint32_t count) noexcept {
    for (uint32_t i = 0, at = static_cast<uint32_t>(key); i < registry_slots; ++i, ++at) {
      const t_transition* known = slots_[at % registry_slots].load(std::memory_order_acquire);
      if (known == nullptr) return nullptr;
      if (same_rows(*known, parent, key, rows, count)) {
        recent_[recent_slot(rows)].store(known, std::memory_order_release);
        return known->child;
      }
    }
    return nullptr;
  }

  // Keeps child as what parent becomes with rows and answers it, or the equal table that another
  // thread kept first (child is freed then); null when the registry is full (child stays the
  // caller's).
  const t_table* keep(const t_table* parent, uint64_t key, const t_handler_row* rows, uint32_t count,
                      const t_table* child) {
    if (used_.fetch_add(1, std::memory_order_relaxed) >= registry_limit) return nullptr;
    auto* entry = new t_transition{parent, key, count, new t_handler_row[count], child};
    std::copy(rows, rows + count, entry->rows);
    for (uint32_t i = 0, at = static_cast<uint32_t>(key); i < registry_slots; ++i, ++at) {
      const t_transition* expected = nullptr;
      if (slots_[at % registry_slots].compare_exchange_strong(expected, entry, std::memory_order_acq_rel)) {
        recent_[recent_slot(rows)].store(entry, std::memory_order_release);
        return child;
      }
      if (same_rows(*expected, parent, key, rows, count)) {
        delete[] entry->rows;
        delete entry;
        free_table(child);
        return expected->child;
      }
    }
    delete[] entry->rows;
    delete entry;
    return nullptr;
  }

private:
  static constexpr uint32_t recent_slots = 64;
  static uint32_t recent_slot(const t_handler_row* rows) noexcept {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rows) / sizeof(t_handler_row)) % recent_slots;
  }

  std::atomic<const t_transition*> slots_[registry_slots] = {};
  std::atomic<const t_transition*> recent_[recent_slots] = {};
  std::atomic<uint32_t> used_ = 0;
};

constinit t_registry registry;

}  // namespace

// ---- the map --------------------------------------------------------------------------------

t_handler_map::t_handler_map() noexcept
    : entries_(entries_of(&empty_table.head)) {}

t_handler_map::~t_handler_map() {
  for (t_frame* frame = frames_; frame != nullptr; frame = frame->outer_) frame->map_ = nullptr;
  if (owned_table(entries_)) free_table(&table_at(entries_));
}


uint32_t t_handler_map::size() const noexcept { return table_at(entries_).count; }
int32_t t_handler_map::message_at(uint32_t index) const noexcept { return messages_of(&table_at(entries_))[index]; }
t_handler t_handler_map::handler_at(uint32_t index) const noexcept { return handlers_of(&table_at(entries_))[index]; }

t_handler_map::t_chain t_handler_map::find(int32_t msg) const noexcept {
  const t_table& current = table_at(entries_);
  const int32_t* msgs = messages_of(&current);
  const auto holds = [&](const t_entry& entry) {
    return entry.first != no_chain && msgs[entry.first & slot_bits] == msg;
  };
  const t_entry* entry = &entries_[first_of(msg)];
  if (!holds(*entry)) {
    // Tables with every message in its first bucket have one hash only.
    if (current.second == 0) return {};
    entry = &entries_[bucket_of(msg, current.multiplier, current.shift)];
    if (!holds(*entry)) return {};
  }
  const t_handler* handlers = handlers_of(&current);
  const uint32_t first = entry->first & slot_bits;
  uint32_t last = first + 1;
  while (last < current.count && msgs[last] == msg) ++last;
  return {handlers + first, handlers + last};
}

// The table is about to be freed under running chains: give every running chain that still reads
// it its own copy of what it has left to run.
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

// Shared tables outlive every map that reads them, so running chains may go on reading the old
// one; only a table of this map's own is freed.
void t_handler_map::replace(const t_table* next) noexcept {
  if (owned_table(entries_)) free_table(&table_at(entries_));
  entries_ = entries_of(next);
}

void t_handler_map::add_rows(const t_handler_row* rows, uint32_t count) {
  if (count == 0) return;
  // The current table goes below when it is this map's own: running chains take copies first.
  if (frames_ != nullptr && owned_table(entries_)) detach_running_chains();
  const t_table* current = &table_at(entries_);
  const bool may_share = !owned_table(entries_);
  const t_table* next = may_share ? registry.find_recent(current, rows, count) : nullptr;
  const uint64_t key = may_share && next == nullptr ? key_of(current, rows, count) : 0;
  if (may_share && next == nullptr) next = registry.find(current, key, rows, count);
  if (next == nullptr) {
    t_slots slots(current);
    for (uint32_t i = 0; i < count; ++i) slots.add(rows[i]);
    const bool share = may_share && slots.msgs.size() <= shared_slot_limit;
    next = build(slots.msgs, slots.fns, share);
    if (share) {
      const t_table* kept = nullptr;
      try {
        kept = registry.keep(current, key, rows, count, next);
      } catch (...) {
        free_table(next);
        throw;
      }
      if (kept != nullptr) {
        next = kept;
      } else {
        const_cast<t_table*>(next)->shared = 0;
      }
    }
  }
  replace(next);
}

void t_handler_map::add(int32_t msg, t_handler handler, bool at_front) {
  const t_handler_row row{msg, handler, at_front};
  add_rows(&row, 1);
}

bool t_handler_map::remove(int32_t msg, t_handler handler) {
  const t_chain chain = find(msg);
  const t_handler* hit = std::find(chain.first, chain.last, handler);
  if (hit == chain.last) return false;
  if (frames_ != nullptr && owned_table(entries_)) detach_running_chains();
  const t_table* current = &table_at(entries_);
  t_slots slots(current);
  const auto index = hit - handlers_of(current);
  slots.msgs.erase(slots.msgs.begin() + index);
  slots.fns.erase(slots.fns.begin() + index);
  replace(build(slots.msgs, slots.fns, false));
  return true;
}

void t_handler_map::share(const t_handler_map& other) {
  if (owned_table(other.entries_)) {
    // A table that other frees: this map needs one of its own.
    const t_table* source = &table_at(other.entries_);
    const t_slots slots(source);
    replace(build(slots.msgs, slots.fns, false));
    return;
  }
  entries_ = other.entries_;
}
