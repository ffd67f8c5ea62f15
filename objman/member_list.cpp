#include "objman/member_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "objman/name_key.h"

namespace {

[[gnu::noinline]] bool record_before(const t_name_record* record, std::string_view name) noexcept {
  return t_name_order()(record->view(), name);
}

// The place among count items of the first whose key is not below key, the keys in order; searched
// without branches on the keys, which a processor guesses wrong half the time in a binary search.
template <class item_type, class key_of_type>
size_t first_not_below(const item_type* items, size_t count, uint64_t key, key_of_type key_of) noexcept {
  if (count == 0) return 0;
  const item_type* base = items;
  for (size_t left = count; left > 1;) {
    const size_t half = left / 2;
    // Both places the next step may read, asked for now: without a branch to guess, nothing else
    // would load them before this step's compare is done.
    __builtin_prefetch(base + half / 2);
    __builtin_prefetch(base + half + half / 2);
    base += static_cast<size_t>(key_of(base[half]) < key) * half;
    left -= half;
  }
  return static_cast<size_t>(base - items) + static_cast<size_t>(key_of(*base) < key);
}

}  // namespace

t_member_list::t_chunk_ptr t_member_list::make_chunk(size_t capacity) {
  void* const place = ::operator new(sizeof(t_chunk) + capacity * (sizeof(uint64_t) + sizeof(t_name_record*)));
  return t_chunk_ptr(new (place) t_chunk{0, static_cast<uint16_t>(capacity), 0, 0});
}

void t_member_list::t_chunk::to_start() noexcept {
  if (start == 0) return;
  const uint64_t* const keys_from = keys();
  t_name_record* const* const items_from = items();
  start = 0;
  std::memmove(keys(), keys_from, size * sizeof(uint64_t));
  std::memmove(items(), items_from, size * sizeof(t_name_record*));
}

void t_member_list::free_chunk(t_chunk* chunk) noexcept { ::operator delete(chunk); }

t_member_list::t_chunk_ref t_member_list::ref_of(t_chunk* chunk) noexcept {
  return {chunk->keys()[0], chunk->items()[0], chunk};
}

t_member_list::t_samples t_member_list::samples_of(const t_chunk* chunk) noexcept {
  t_samples samples{{}, chunk->size};
  for (size_t i = 0; i < sample_count && (i + 1) * samples_apart < chunk->size; ++i)
    samples.keys[i] = chunk->keys()[(i + 1) * samples_apart];
  return samples;
}

void t_member_list::refer(size_t index, t_chunk* chunk) noexcept {
  // In place: every insertion and removal refers its chunk again.
  const uint64_t* const keys = chunk->keys();
  t_chunk_ref& ref = chunks_[index];
  ref.key = keys[0];
  ref.first = chunk->items()[0];
  ref.chunk = chunk;
  if (samples_.empty()) return;
  t_samples& samples = samples_[index];
  const size_t size = chunk->size;
  samples.size = static_cast<uint32_t>(size);
  for (size_t i = 0; i < sample_count; ++i) {
    const size_t at = (i + 1) * samples_apart;
    samples.keys[i] = at < size ? keys[at] : 0;
  }
}

void t_member_list::move_members(t_chunk* to, size_t to_at, const t_chunk* from, size_t from_at,
                                 size_t count) noexcept {
  if (count == 0) return;
  std::memmove(to->keys() + to_at, from->keys() + from_at, count * sizeof(uint64_t));
  std::memmove(to->items() + to_at, from->items() + from_at, count * sizeof(t_name_record*));
}

uint64_t t_member_list::key_of(std::string_view name) const noexcept {
  // Short of eight bytes, the rest are zero: a key that is less says the name is less, an equal
  // one says nothing.
  unsigned char bytes[8] = {};
  if (name.size() > shared_) std::memcpy(bytes, name.data() + shared_, std::min<size_t>(8, name.size() - shared_));
  uint64_t key;
  std::memcpy(&key, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) key = __builtin_bswap64(key);
  return key;
}

void t_member_list::share_prefix_with(std::string_view text) noexcept {
  const std::string_view prefix = front()->view().substr(0, shared_);
  if (text.size() >= shared_ && compare_name_bytes(text.data(), prefix.data(), shared_) == 0) return;
  size_t common = 0;
  const size_t most = std::min(text.size(), prefix.size());
  while (common < most && text[common] == prefix[common]) ++common;
  if (common == shared_) return;
  shared_ = common;
  for (size_t index = 0; index < chunks_.size(); ++index) {
    t_chunk* const chunk = chunks_[index].chunk;
    for (uint32_t i = 0; i < chunk->size; ++i) chunk->keys()[i] = key_of(chunk->items()[i]->view());
    refer(index, chunk);
  }
}

t_member_list::t_position t_member_list::lower_bound(std::string_view name) const noexcept {
  if (chunks_.empty()) return {};
  // A group of one member (an object's own group, each of many groups one object is in) is
  // answered by its member.
  if (size_ == 1) return t_name_order()(front()->view(), name) ? t_position{1, 0} : t_position{};
  // Against the prefix that every member shares first: a name that differs from it there comes
  // before or after them all.
  const std::string_view prefix = front()->view().substr(0, shared_);
  const size_t compared = std::min(name.size(), prefix.size());
  const int order = compare_name_bytes(name.data(), prefix.data(), compared);
  if (order < 0 || (order == 0 && name.size() < prefix.size())) return {};
  if (order > 0) return {chunks_.size(), 0};
  const uint64_t key = key_of(name);
  // The record is read only where the keys are equal; kept out of line, so that the search does
  // not load the member's pointer before it knows it needs it.
  const auto before = [key, name](uint64_t member_key, t_name_record* const* member) {
    return member_key != key ? member_key < key : record_before(*member, name);
  };
  const auto ref_before = [&before](const t_chunk_ref& ref) { return before(ref.key, &ref.first); };
  // The chunks whose first member comes before name; the place is in the last of them. A name
  // before every member (a group emptied from its front) or after every chunk's first (names
  // filed in ascending order) is known from one end.
  const size_t count = chunks_.size();
  if (!ref_before(chunks_.front())) return {};
  size_t after = count;
  if (chunks_.back().key >= key) {
    after = first_not_below(chunks_.data(), count, key, [](const t_chunk_ref& ref) { return ref.key; });
    if (after < count && chunks_[after].key == key)
      after = static_cast<size_t>(std::partition_point(chunks_.begin() + static_cast<std::ptrdiff_t>(after),
                                                       chunks_.end(), ref_before) -
                                  chunks_.begin());
  }
  const size_t index = after - 1;
  const t_chunk& chunk = *chunks_[index].chunk;
  // The samples narrow the search to one stretch of keys before it reads the chunk: those below
  // the key are the first ones, so counting them says which stretch.
  const t_samples* const samples = samples_.empty() ? nullptr : &samples_[index];
  const size_t size = samples != nullptr ? samples->size : chunk.size;
  size_t low = 1, high = size;
  if (samples != nullptr) {
    size_t below = 0;
    for (size_t i = 0; i < sample_count; ++i)
      below += static_cast<size_t>(((i + 1) * samples_apart < size) & (samples->keys[i] < key));
    low = below * samples_apart + 1;
    high = std::min(size, (below + 1) * samples_apart);
  }
  const uint64_t* const keys = chunk.keys();
  size_t at = low + first_not_below(keys + low, high - low, key, [](uint64_t member_key) { return member_key; });
  if (at < size && keys[at] == key && before(keys[at], chunk.items() + at)) {
    // More than one member with name's key: their names decide.
    ++at;
    size_t left = size - at;
    while (left > 0) {
      const size_t half = left / 2;
      if (before(keys[at + half], chunk.items() + at + half)) {
        at += half + 1;
        left -= half + 1;
      } else {
        left = half;
      }
    }
  }
  if (at == size) return {index + 1, 0};
  return {index, at};
}

t_member_list::t_position t_member_list::find(std::string_view name) const noexcept {
  const t_position at = lower_bound(name);
  if (at_end(at) || !same_name(this->at(at)->view(), name)) return {chunks_.size(), 0};
  return at;
}

void t_member_list::reserve_chunk() {
  // Doubling, so that adding a chunk costs a constant on average.
  const size_t room = chunks_.size() == chunks_.capacity() ? chunks_.size() * 2 + 1 : chunks_.capacity();
  if (chunks_.size() + 1 >= 2) samples_.reserve(room);
  chunks_.reserve(room);
}

void t_member_list::add_ref(size_t index, t_chunk* chunk) noexcept {
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(index), ref_of(chunk));
  if (chunks_.size() == 2) {
    // The second chunk: from now on each has its samples.
    samples_.resize(2);
    for (size_t i = 0; i < 2; ++i) samples_[i] = samples_of(chunks_[i].chunk);
  } else if (chunks_.size() > 2) {
    samples_.insert(samples_.begin() + static_cast<std::ptrdiff_t>(index), samples_of(chunk));
  }
}

void t_member_list::insert_chunk(size_t index, t_name_record* record) {
  t_chunk_ptr made = make_chunk(first_capacity);
  reserve_chunk();
  made->keys()[0] = key_of(record->view());
  made->items()[0] = record;
  made->size = 1;
  add_ref(index, made.get());
  made.release();
}

void t_member_list::drop_chunk(size_t index) noexcept {
  free_chunk(chunks_[index].chunk);
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(index));
  if (chunks_.size() < 2)
    samples_.clear();
  else
    samples_.erase(samples_.begin() + static_cast<std::ptrdiff_t>(index));
}

void t_member_list::insert(t_position where, t_name_record* record) {
  if (chunks_.empty()) {
    shared_ = record->view().size();
    insert_chunk(0, record);
    ++size_;
    return;
  }
  // A shorter shared prefix leaves every key right for the members as they are, so a failure
  // below still changes nothing that shows.
  share_prefix_with(record->view());
  // A place at a chunk's start goes to the end of the chunk before, so that its first stays.
  size_t index = where.chunk;
  size_t offset = where.offset;
  if (offset == 0 && index > 0) offset = chunks_[--index].chunk->size;
  t_chunk* chunk = chunks_[index].chunk;
  if (chunk->size == chunk->capacity && index != where.chunk && where.chunk < chunks_.size() &&
      chunks_[where.chunk].chunk->size < chunks_[where.chunk].chunk->capacity) {
    // The chunk before is full: the start of the one that was asked for has room.
    index = where.chunk;
    offset = 0;
    chunk = chunks_[index].chunk;
  }
  if (chunk->size == chunk->capacity && chunk->capacity < chunk_capacity) {
    t_chunk_ptr grown = make_chunk(chunk->capacity * 2);
    move_members(grown.get(), 0, chunk, 0, chunk->size);
    grown->size = chunk->size;
    free_chunk(chunk);
    chunk = grown.release();
    refer(index, chunk);
  }
  if (chunk->size == chunk_capacity) {
    if (offset == chunk_capacity && index + 1 == chunks_.size()) {
      // Names filed in ascending order: a new chunk after the last, so that the full ones stay full.
      insert_chunk(index + 1, record);
      ++size_;
      return;
    }
    if (offset == 0) {
      // Likewise for descending order, before the first.
      insert_chunk(0, record);
      ++size_;
      return;
    }
    // Split: the upper half goes to a new chunk after this one.
    t_chunk_ptr upper = make_chunk(chunk_capacity);
    reserve_chunk();
    constexpr size_t half = chunk_capacity / 2;
    move_members(upper.get(), 0, chunk, half, half);
    upper->size = static_cast<uint16_t>(chunk_capacity - half);
    chunk->size = static_cast<uint16_t>(half);
    refer(index, chunk);
    add_ref(index + 1, upper.get());
    if (offset > half) {
      chunk = upper.get();
      offset -= half;
      ++index;
    }
    upper.release();
  }
  if (chunk->start + chunk->size == chunk->capacity) chunk->to_start();
  move_members(chunk, offset + 1, chunk, offset, chunk->size - offset);
  chunk->keys()[offset] = key_of(record->view());
  chunk->items()[offset] = record;
  ++chunk->size;
  refer(index, chunk);
  ++size_;
}

void t_member_list::erase(t_position where) noexcept {
  t_chunk* const chunk = chunks_[where.chunk].chunk;
  // The shorter side moves: a group emptied from the front (a shutdown) moves nothing.
  if (where.offset < chunk->size / 2) {
    move_members(chunk, 1, chunk, 0, where.offset);
    ++chunk->start;
  } else {
    move_members(chunk, where.offset, chunk, where.offset + 1, chunk->size - where.offset - 1);
  }
  --chunk->size;
  --size_;
  if (chunk->size == 0) {
    drop_chunk(where.chunk);
    return;
  }
  refer(where.chunk, chunk);
  // A chunk down to a quarter takes in the next one when both fit half a chunk, so that removals
  // do not leave the list as chunks of a few members each.
  if (chunk->size <= chunk_capacity / 4 && where.chunk + 1 < chunks_.size()) {
    t_chunk* const next = chunks_[where.chunk + 1].chunk;
    if (chunk->size + next->size <= std::min<size_t>(chunk->capacity, chunk_capacity / 2)) {
      if (chunk->start + chunk->size + next->size > chunk->capacity) chunk->to_start();
      move_members(chunk, chunk->size, next, 0, next->size);
      chunk->size += next->size;
      drop_chunk(where.chunk + 1);
      refer(where.chunk, chunk);
    }
  }
}

void t_member_list::clear() noexcept {
  for (const t_chunk_ref& ref : chunks_) free_chunk(ref.chunk);
  chunks_.clear();
  samples_.clear();
  size_ = 0;
}
