// Handler chains: the tables that objects share, their index, and the bookkeeping that keeps
// running dispatches safe while an object's chains change.
#include "object/handler_map.h"

#include "object/handler_table.h"
#include "object/messages.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// A table is one block: this header, the index (buckets entries), the handlers of every slot,
// then the message of every slot. The index is the first buckets, which the first hash reaches,
// and, when some message could not have its first bucket, the table's own region behind them: a
// power of two of buckets, at most half full, which the second hash reaches and which is probed
// from a message's bucket onwards.
struct t_handler_map::t_table {
  uint32_t count;       // slots
  uint32_t buckets;     // first_buckets, plus the own region
  uint32_t multiplier;  // second hash: (msg * multiplier) >> shift, over the own region
  uint32_t shift;
  uint32_t second;      // 0: every message sits in its first bucket; else the longest probe of the
                        // region, with searched set when some message sits in no bucket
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

using handler_table::first_bits;
using handler_table::first_buckets;
using handler_table::first_of;
using handler_table::no_chain;
using handler_table::not_lone;
using handler_table::slot_bits;
using handler_table::two_buckets;
// A message whose probe would pass longest_probe buckets of the region is left out of the index
// and found by a binary search of the slots, so that neither a build nor a lookup is unbounded
// whatever the numbers. Hashing at the region's fill comes nowhere near it.
constexpr uint32_t longest_probe = 64;
constexpr uint32_t searched = 0x80000000u;

// A message that is never looked up in first bucket b: 0 always hashes to bucket 0, and
// INT32_MIN, with an odd multiplier and at least two buckets, never does. The own region is only
// ever reached by find, which reads a bucket's message there only when the bucket is taken.
constexpr int32_t stranger_to(uint32_t bucket) noexcept { return bucket == 0 ? INT32_MIN : 0; }
static_assert(first_of(0) == 0 && first_of(INT32_MIN) != 0, "strangers must not match");

// The table of a map without chains: empty first buckets.
struct t_empty_table {
  t_table head;
  t_entry entries[first_buckets];
};
constexpr t_empty_table make_empty_table() noexcept {
  t_empty_table table{{0, first_buckets, 1, 32 - first_bits, 0, 1}, {}};
  for (uint32_t b = 0; b < first_buckets; ++b) table.entries[b] = {stranger_to(b), no_chain, nullptr};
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

// The slots of a table being built: ascending message number, each chain in run order.
struct t_slots {
  std::vector<int32_t> msgs;
  std::vector<t_handler> fns;
};

t_slots slots_of(const t_table* table) {
  return {{messages_of(table), messages_of(table) + table->count},
          {handlers_of(table), handlers_of(table) + table->count}};
}

// The slots of table with rows registered in row order: a row with at_front goes before its
// chain's first handler, so the chain of a message ends up as its at_front rows from the last to
// the first, then the handlers it had, then its other rows in row order. One sort of the rows and
// one merge, however many rows there are.
t_slots slots_with(const t_table* table, const t_handler_row* rows, uint32_t count) {
  // The rows' numbers with their positions, in one word each: sorting the words orders the rows by
  // number and, within a number, by position.
  std::vector<uint64_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = uint64_t{static_cast<uint32_t>(rows[i].msg) ^ 0x80000000u} << 32 | i;
  std::sort(order.begin(), order.end());
  const auto row = [rows, &order](uint32_t k) -> const t_handler_row& { return rows[static_cast<uint32_t>(order[k])]; };
  const int32_t* old_msgs = messages_of(table);
  const t_handler* old_fns = handlers_of(table);
  t_slots out;
  out.msgs.reserve(size_t{table->count} + count);
  out.fns.reserve(size_t{table->count} + count);
  const auto put = [&out](int32_t msg, t_handler fn) {
    out.msgs.push_back(msg);
    out.fns.push_back(fn);
  };
  uint32_t old = 0;
  for (uint32_t next = 0; next < count;) {
    const int32_t msg = row(next).msg;
    for (; old < table->count && old_msgs[old] < msg; ++old) put(old_msgs[old], old_fns[old]);
    uint32_t end = next;
    while (end < count && row(end).msg == msg) ++end;
    for (uint32_t i = end; i-- > next;)
      if (row(i).at_front) put(msg, row(i).handler);
    for (; old < table->count && old_msgs[old] == msg; ++old) put(msg, old_fns[old]);
    for (uint32_t i = next; i < end; ++i)
      if (!row(i).at_front) put(msg, row(i).handler);
    next = end;
  }
  for (; old < table->count; ++old) put(old_msgs[old], old_fns[old]);
  return out;
}

// One message of a table: where its chain starts among the slots and, when the chain is a single
// handler that dispatch may run from the bucket, that handler.
struct t_key {
  int32_t msg;
  uint32_t first;
  t_handler lone;
};

std::vector<t_key> keys_of(const t_slots& slots) {
  std::vector<t_key> keys;
  for (size_t i = 0; i < slots.msgs.size(); ++i) {
    if (i != 0 && slots.msgs[i] == slots.msgs[i - 1]) {
      keys.back().lone = nullptr;
      continue;
    }
    // msg_destroy is never dispatched to a chain: dispatch must not find it in its fast path.
    keys.push_back({slots.msgs[i], static_cast<uint32_t>(i), slots.msgs[i] == msg_destroy ? nullptr : slots.fns[i]});
  }
  return keys;
}

// Where every key sits: in its first bucket, or in the own region by the second hash, or (rarely)
// in neither.
struct t_placement {
  std::vector<uint32_t> first_key;   // per first bucket: the index of its key, or no_chain
  std::vector<uint32_t> rest;        // the keys whose first bucket another key holds
  uint32_t bits = 0;                 // the own region has 2^bits buckets (0: there is none)
  uint32_t multiplier = 1;
  uint32_t longest = 0;              // the most buckets that a lookup in the region probes
  uint32_t left_out = 0;             // keys in no bucket
  std::vector<uint32_t> region_key;  // per bucket of the region: the index of its key, or no_chain
};

// Every first bucket goes to one of the keys that hash to it, a key whose chain is a lone handler
// before one whose chain is not, since only the former is run from the bucket; the others go to
// the own region. A first bucket that no key hashes to stays empty, which is what lets dispatch
// answer a message there without a chain at once.
void place_first(const std::vector<t_key>& keys, t_placement& out) {
  out.first_key.assign(first_buckets, no_chain);
  for (uint32_t i = 0; i < keys.size(); ++i) {
    uint32_t& holder = out.first_key[first_of(keys[i].msg)];
    if (holder == no_chain) {
      holder = i;
    } else if (keys[holder].lone == nullptr && keys[i].lone != nullptr) {
      out.rest.push_back(holder);
      holder = i;
    } else {
      out.rest.push_back(i);
    }
  }
}

struct t_fill {
  uint32_t longest = 0;
  uint32_t left_out = 0;
  bool better_than(const t_fill& other) const noexcept {
    return left_out != other.left_out ? left_out < other.left_out : longest < other.longest;
  }
};

// Linear probing from each key's bucket, no further than longest_probe.
t_fill fill_region(const std::vector<t_key>& keys, const std::vector<uint32_t>& rest, uint32_t bits,
                   uint32_t multiplier, std::vector<uint32_t>& region) {
  const uint32_t mask = (uint32_t{1} << bits) - 1;
  region.assign(size_t{mask} + 1, no_chain);
  t_fill fill;
  for (uint32_t key : rest) {
    uint32_t at = bucket_of(keys[key].msg, multiplier, 32 - bits);
    uint32_t probes = 1;
    for (; region[at] != no_chain && probes <= longest_probe; at = (at + 1) & mask) ++probes;
    if (probes > longest_probe) {
      ++fill.left_out;
      continue;
    }
    region[at] = key;
    fill.longest = std::max(fill.longest, probes);
  }
  return fill;
}

// The own region: at least twice as many buckets as keys, so that it is at most half full and its
// size is linear in the keys. Multipliers are tried in turn and the one that leaves the fewest
// keys out and then has the shortest longest probe is kept, until one is good enough: for a small
// region, one that gives every key a bucket to itself, for which the region may grow to four
// times its least size (each of its messages is then found in two probes, as a class table's
// usually are); for a large one, a longest probe within twice the region's bits, which is what
// hashing at this fill gives.
constexpr uint32_t region_tries = 8;
constexpr uint32_t small_region_bits = 8;
constexpr uint32_t small_region_growth = 2;

void place_rest(const std::vector<t_key>& keys, t_placement& out) {
  if (out.rest.empty()) return;
  const uint32_t least = log2_at_least(uint64_t{2} * out.rest.size());
  if (least > 30) throw std::bad_alloc();  // more buckets than any index may have
  const bool small = least <= small_region_bits;
  const t_fill enough{small ? 1 : 2 * least, 0};
  std::vector<uint32_t> region;
  t_fill best;
  for (uint32_t bits = least; bits <= (small ? least + small_region_growth : least); ++bits) {
    for (uint32_t tried = 0; tried < region_tries; ++tried) {
      const uint32_t multiplier = candidate(tried);
      const t_fill fill = fill_region(keys, out.rest, bits, multiplier, region);
      if (best.longest != 0 && !fill.better_than(best)) continue;
      best = fill;
      out.bits = bits;
      out.multiplier = multiplier;
      out.region_key.swap(region);
      if (!enough.better_than(fill)) break;
    }
    if (!enough.better_than(best)) break;
  }
  out.longest = best.longest;
  out.left_out = best.left_out;
}

const t_table* build(const t_slots& slots, bool shared) {
  if (slots.msgs.size() > slot_bits) throw std::bad_alloc();
  const std::vector<t_key> keys = keys_of(slots);
  t_placement placement;
  place_first(keys, placement);
  place_rest(keys, placement);
  const auto count = static_cast<uint32_t>(slots.msgs.size());
  const uint32_t region = placement.bits == 0 ? 0 : uint32_t{1} << placement.bits;
  const uint32_t buckets = first_buckets + region;
  const uint64_t size =
      sizeof(t_table) + uint64_t{buckets} * sizeof(t_entry) + uint64_t{count} * (sizeof(t_handler) + sizeof(int32_t));
  if (size > SIZE_MAX) throw std::bad_alloc();
  auto* table = static_cast<t_table*>(::operator new(static_cast<size_t>(size)));
  const bool second = region != 0;
  const uint32_t longest = placement.longest | (placement.left_out != 0 ? searched : 0);
  *table = {count, buckets, placement.multiplier, 32 - placement.bits, longest, shared ? 1u : 0u};
  auto* entries = const_cast<t_entry*>(entries_of(table));
  const uint32_t flags = second ? two_buckets : 0;
  for (uint32_t b = 0; b < first_buckets; ++b) {
    const uint32_t at = placement.first_key[b];
    if (at == no_chain) {
      entries[b] = {stranger_to(b), no_chain, nullptr};
      continue;
    }
    const t_key& key = keys[at];
    entries[b] = key.lone != nullptr ? t_entry{key.msg, key.first | flags, key.lone}
                                     : t_entry{stranger_to(b), key.first | flags | not_lone, nullptr};
  }
  // The region's buckets name their own message, so that a probe there reads nothing else.
  for (uint32_t b = 0; b < region; ++b) {
    const uint32_t at = placement.region_key[b];
    if (at == no_chain) {
      entries[first_buckets + b] = {0, no_chain, nullptr};
      continue;
    }
    const t_key& key = keys[at];
    entries[first_buckets + b] = {key.msg, key.first | (key.lone != nullptr ? 0 : not_lone), key.lone};
  }
  std::copy(slots.fns.begin(), slots.fns.end(), const_cast<t_handler*>(handlers_of(table)));
  std::copy(slots.msgs.begin(), slots.msgs.end(), const_cast<int32_t*>(messages_of(table)));
  return table;
}

void free_table(const t_table* table) noexcept { ::operator delete(const_cast<t_table*>(table)); }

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
  return known.parent == parent && known.key == key && known.count == count && same_content(known, rows, count);
}

// A transition without its child table.
void discard(const t_transition* entry) noexcept {
  delete[] entry->rows;
  delete entry;
}

class t_registry {
public:
  constexpr t_registry() = default;
  ~t_registry() {
    for (auto& slot : slots_) {
      const t_transition* known = slot.load(std::memory_order_acquire);
      if (known == nullptr) continue;
      free_table(known->child);
      discard(known);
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
    // Everything is allocated before anything is published, so a failed allocation changes nothing.
    auto* copy = new t_handler_row[count];
    std::copy(rows, rows + count, copy);
    t_transition* entry = nullptr;
    try {
      entry = new t_transition{parent, key, count, copy, child};
    } catch (...) {
      delete[] copy;
      throw;
    }
    if (used_.fetch_add(1, std::memory_order_relaxed) >= registry_limit) {
      discard(entry);
      return nullptr;
    }
    for (uint32_t i = 0, at = static_cast<uint32_t>(key); i < registry_slots; ++i, ++at) {
      const t_transition* expected = nullptr;
      if (slots_[at % registry_slots].compare_exchange_strong(expected, entry, std::memory_order_acq_rel)) {
        recent_[recent_slot(rows)].store(entry, std::memory_order_release);
        return child;
      }
      if (same_rows(*expected, parent, key, rows, count)) {
        discard(entry);
        free_table(child);
        return expected->child;
      }
    }
    discard(entry);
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
  const t_handler* handlers = handlers_of(&current);
  const t_entry* entry = &entries_[first_of(msg)];
  // A message sits in its own region only when its first bucket is taken.
  if (entry->first == no_chain) return {};
  if (msgs[entry->first & slot_bits] != msg) {
    if (current.second == 0) return {};
    const uint32_t mask = current.buckets - first_buckets - 1;
    const uint32_t longest = current.second & ~searched;
    uint32_t at = bucket_of(msg, current.multiplier, current.shift);
    for (uint32_t probes = 0;; ++probes, at = (at + 1) & mask) {
      entry = &entries_[first_buckets + at];
      if (probes == longest || entry->first == no_chain) {
        if ((current.second & searched) == 0) return {};
        const int32_t* hit = std::lower_bound(msgs, msgs + current.count, msg);
        if (hit == msgs + current.count || *hit != msg) return {};
        const int32_t* end = std::upper_bound(hit, msgs + current.count, msg);
        return {handlers + (hit - msgs), handlers + (end - msgs)};
      }
      if (entry->msg == msg) break;
    }
  }
  // A lone handler is read from the bucket, which the probe has just brought in.
  if ((entry->first & not_lone) == 0) return {&entry->lone, &entry->lone + 1};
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

// Switches to next, which is complete. Shared tables outlive every map that reads them, so
// running chains may go on reading the old one; a table of this map's own is freed, and its
// running chains take copies first. Should a copy fail, the map keeps its table (a running chain
// that has its copy reads the same handlers) and next, when it is not shared, is freed.
void t_handler_map::replace(const t_table* next) {
  if (owned_table(entries_)) {
    if (frames_ != nullptr) {
      try {
        detach_running_chains();
      } catch (...) {
        if (next->shared == 0) free_table(next);
        throw;
      }
    }
    free_table(&table_at(entries_));
  }
  entries_ = entries_of(next);
}

// Every change builds the new table beside the current one and switches only when it is
// complete: a failed allocation leaves the map as it was.
void t_handler_map::add_rows(const t_handler_row* rows, uint32_t count) {
  if (count == 0) return;
  const t_table* current = &table_at(entries_);
  // A table past the registry's limit is never shared: nothing to look up.
  const bool may_share = !owned_table(entries_) && count <= shared_slot_limit;
  const t_table* next = may_share ? registry.find_recent(current, rows, count) : nullptr;
  const uint64_t key = may_share && next == nullptr ? key_of(current, rows, count) : 0;
  if (may_share && next == nullptr) next = registry.find(current, key, rows, count);
  if (next == nullptr) {
    const t_slots slots = slots_with(current, rows, count);
    const bool share = may_share && slots.msgs.size() <= shared_slot_limit;
    next = build(slots, share);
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
  const t_table* current = &table_at(entries_);
  t_slots slots = slots_of(current);
  const auto index = (std::lower_bound(slots.msgs.begin(), slots.msgs.end(), msg) - slots.msgs.begin()) + (hit - chain.first);
  slots.msgs.erase(slots.msgs.begin() + index);
  slots.fns.erase(slots.fns.begin() + index);
  replace(build(slots, false));
  return true;
}

void t_handler_map::share(const t_handler_map& other) {
  // A table that other frees: this map needs one of its own.
  replace(owned_table(other.entries_) ? build(slots_of(&table_at(other.entries_)), false) : &table_at(other.entries_));
}
