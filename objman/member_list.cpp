#include "objman/member_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "objman/name_key.h"

namespace {

bool before(const t_name_record* record, std::string_view name) noexcept { return t_name_order()(record->view(), name); }

}  // namespace

t_member_list::t_chunk_ptr t_member_list::make_chunk(size_t capacity) {
  void* const place = ::operator new(sizeof(t_chunk) + capacity * sizeof(t_name_record*));
  return t_chunk_ptr(new (place) t_chunk{0, static_cast<uint32_t>(capacity)});
}

void t_member_list::free_chunk(t_chunk* chunk) noexcept { ::operator delete(chunk); }

t_member_list::t_position t_member_list::lower_bound(std::string_view name) const noexcept {
  // The chunks whose first member comes before name; the place is in the last of them.
  const auto after = std::partition_point(chunks_.begin(), chunks_.end(),
                                          [name](const t_chunk_ref& ref) { return before(ref.first, name); });
  if (after == chunks_.begin()) return {};
  const size_t index = static_cast<size_t>(after - chunks_.begin()) - 1;
  const t_chunk& chunk = *chunks_[index].chunk;
  const auto end = chunk.items() + chunk.size;
  const auto found = std::partition_point(chunk.items() + 1, end, [name](const t_name_record* r) { return before(r, name); });
  if (found == end) return {index + 1, 0};
  return {index, static_cast<size_t>(found - chunk.items())};
}

t_member_list::t_position t_member_list::find(std::string_view name) const noexcept {
  const t_position at = lower_bound(name);
  if (at_end(at) || this->at(at)->view() != name) return {chunks_.size(), 0};
  return at;
}

void t_member_list::reserve_chunk() {
  // Doubling, so that adding a chunk costs a constant on average.
  if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 2 + 1);
}

void t_member_list::insert_chunk(size_t index, t_name_record* record) {
  t_chunk_ptr made = make_chunk(first_capacity);
  reserve_chunk();
  made->items()[0] = record;
  made->size = 1;
  chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(index), {record, made.release()});
}

void t_member_list::drop_chunk(size_t index) noexcept {
  free_chunk(chunks_[index].chunk);
  chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(index));
}

void t_member_list::insert(t_position where, t_name_record* record) {
  if (chunks_.empty()) {
    insert_chunk(0, record);
    ++size_;
    return;
  }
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
    std::memcpy(grown->items(), chunk->items(), chunk->size * sizeof(t_name_record*));
    grown->size = chunk->size;
    free_chunk(chunk);
    chunk = chunks_[index].chunk = grown.release();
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
    std::memcpy(upper->items(), chunk->items() + half, half * sizeof(t_name_record*));
    upper->size = static_cast<uint32_t>(chunk_capacity - half);
    chunk->size = static_cast<uint32_t>(half);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, {upper->items()[0], upper.get()});
    if (offset > half) {
      chunk = upper.get();
      offset -= half;
      ++index;
    }
    upper.release();
  }
  std::memmove(chunk->items() + offset + 1, chunk->items() + offset, (chunk->size - offset) * sizeof(t_name_record*));
  chunk->items()[offset] = record;
  ++chunk->size;
  if (offset == 0) chunks_[index].first = record;
  ++size_;
}

void t_member_list::erase(t_position where) noexcept {
  t_chunk* const chunk = chunks_[where.chunk].chunk;
  std::memmove(chunk->items() + where.offset, chunk->items() + where.offset + 1,
               (chunk->size - where.offset - 1) * sizeof(t_name_record*));
  --chunk->size;
  --size_;
  if (chunk->size == 0) {
    drop_chunk(where.chunk);
    return;
  }
  if (where.offset == 0) chunks_[where.chunk].first = chunk->items()[0];
  // A chunk down to a quarter takes in the next one when both fit half a chunk, so that removals
  // do not leave the list as chunks of a few members each.
  if (chunk->size <= chunk_capacity / 4 && where.chunk + 1 < chunks_.size()) {
    t_chunk* const next = chunks_[where.chunk + 1].chunk;
    if (chunk->size + next->size <= std::min<size_t>(chunk->capacity, chunk_capacity / 2)) {
      std::memcpy(chunk->items() + chunk->size, next->items(), next->size * sizeof(t_name_record*));
      chunk->size += next->size;
      drop_chunk(where.chunk + 1);
    }
  }
}

void t_member_list::clear() noexcept {
  for (const t_chunk_ref& ref : chunks_) free_chunk(ref.chunk);
  chunks_.clear();
  size_ = 0;
}
