// The members of one group in name order: pointers to their name records in sorted chunks of up
// to a few hundred, so that a membership costs a pointer and a share of a chunk instead of a tree
// node. A chunk grows by doubling up to its largest size, so that a group of one member is small.
// Beside each pointer lie eight bytes of the member's name from just after the prefix that every
// member shares, in an array of their own: a search compares those and reads a record only where
// they are equal, mostly at its last step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "objman/name_record.h"

class t_member_list {
public:
  static constexpr size_t chunk_capacity = 128;  // the largest chunk
  static constexpr size_t first_capacity = 1;    // a new chunk's

  // A member's place: valid until the list changes. The end is {chunk count, 0}.
  struct t_position {
    size_t chunk = 0;
    size_t offset = 0;
  };

  class iterator {
  public:
    iterator(const t_member_list* list, t_position at) noexcept : list_(list), at_(at) {}
    const t_name_record* operator*() const noexcept { return list_->at(at_); }
    iterator& operator++() noexcept {
      at_ = list_->next(at_);
      return *this;
    }
    bool operator==(const iterator& other) const noexcept {
      return at_.chunk == other.at_.chunk && at_.offset == other.at_.offset;
    }

  private:
    const t_member_list* list_;
    t_position at_;
  };

  t_member_list() = default;
  t_member_list(const t_member_list&) = delete;
  t_member_list& operator=(const t_member_list&) = delete;
  ~t_member_list() { clear(); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // What the list holds, for reading; the records are changed only through a list that may be changed.
  const t_name_record* front() const noexcept { return chunks_.front().first; }
  t_name_record* front() noexcept { return chunks_.front().first; }

  t_position first() const noexcept { return {}; }
  bool at_end(t_position at) const noexcept { return at.chunk == chunks_.size(); }
  const t_name_record* at(t_position at) const noexcept { return chunks_[at.chunk].chunk->items()[at.offset]; }
  t_name_record* at(t_position at) noexcept { return chunks_[at.chunk].chunk->items()[at.offset]; }
  t_position next(t_position at) const noexcept {
    return ++at.offset < chunks_[at.chunk].chunk->size ? at : t_position{at.chunk + 1, 0};
  }
  iterator begin() const noexcept { return {this, first()}; }
  iterator end() const noexcept { return {this, {chunks_.size(), 0}}; }

  // The place of the first member whose name is not before name.
  t_position lower_bound(std::string_view name) const noexcept;
  // The place of the member named name, or the end.
  t_position find(std::string_view name) const noexcept;
  // Adds record at where, its lower bound. A failure for memory changes nothing.
  void insert(t_position where, t_name_record* record);
  void erase(t_position where) noexcept;
  void clear() noexcept;

private:
  // A chunk's room for keys follows it, then its room for members; both are used from start on,
  // so that taking out a member near the front moves the members before it, not those after.
  struct t_chunk {
    uint16_t size;
    uint16_t capacity;
    uint16_t start;
    uint16_t unused;
    uint64_t* keys() noexcept { return reinterpret_cast<uint64_t*>(this + 1) + start; }
    const uint64_t* keys() const noexcept { return reinterpret_cast<const uint64_t*>(this + 1) + start; }
    t_name_record** items() noexcept {
      return reinterpret_cast<t_name_record**>(reinterpret_cast<uint64_t*>(this + 1) + capacity) + start;
    }
    t_name_record* const* items() const noexcept {
      return reinterpret_cast<t_name_record* const*>(reinterpret_cast<const uint64_t*>(this + 1) + capacity) + start;
    }
    // Moves the members to the front of the room, so that there is room after them.
    void to_start() noexcept;
  };
  struct t_chunk_deleter {
    void operator()(t_chunk* chunk) const noexcept { free_chunk(chunk); }
  };
  using t_chunk_ptr = std::unique_ptr<t_chunk, t_chunk_deleter>;
  static t_chunk_ptr make_chunk(size_t capacity);
  static void free_chunk(t_chunk* chunk) noexcept;
  // Keys of a chunk kept beside it: every samples_apart-th from the first.
  static constexpr size_t samples_apart = 32;
  static constexpr size_t sample_count = chunk_capacity / samples_apart - 1;
  // A chunk and its first member with its key, kept here so that the search over chunks reads no
  // chunk.
  struct t_chunk_ref {
    uint64_t key;  // the first member's
    t_name_record* first;
    t_chunk* chunk;
  };
  // A few keys of a chunk, the ones at samples_apart, 2 * samples_apart ... below its size, and its
  // size, so that the search in a chunk reads only the stretch of keys where the place is. Kept
  // only while the list has more than one chunk: a small group has none to keep.
  struct t_samples {
    uint64_t keys[sample_count];
    uint32_t size;
  };
  // The reference to chunk as it now stands.
  static t_chunk_ref ref_of(t_chunk* chunk) noexcept;
  static t_samples samples_of(const t_chunk* chunk) noexcept;
  // Points reference index at chunk as it now stands, samples and all.
  void refer(size_t index, t_chunk* chunk) noexcept;
  // The eight bytes of name after the shared prefix, in their order as one number.
  uint64_t key_of(std::string_view name) const noexcept;
  // Makes the shared prefix no longer than text's common part with it, keys and all.
  void share_prefix_with(std::string_view text) noexcept;
  // Moves count members and their keys within or between chunks.
  static void move_members(t_chunk* to, size_t to_at, const t_chunk* from, size_t from_at, size_t count) noexcept;
  // Room for one more chunk reference, so that adding it cannot fail.
  void reserve_chunk();
  // Adds a reference to chunk at index, after reserve_chunk.
  void add_ref(size_t index, t_chunk* chunk) noexcept;
  // Adds a chunk at index, holding record alone.
  void insert_chunk(size_t index, t_name_record* record);
  void drop_chunk(size_t index) noexcept;

  std::vector<t_chunk_ref> chunks_;  // none is empty
  std::vector<t_samples> samples_;   // one for each chunk while there are two or more, else none
  size_t size_ = 0;
  size_t shared_ = 0;  // while there are members, a length of prefix that all of them share
};
