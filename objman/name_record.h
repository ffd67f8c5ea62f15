// The record of one name that groups hold entries under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class h_object;
class t_group;

// A name that one or more groups hold an entry under, as the name stood when each entry was filed
// (an object's name is a field that module code may change, so the live name is never the key).
// It says which object each of those groups holds under it: "all" apart, since it is searched
// most, then the other groups. One allocation of exact size: the text follows the record, and two
// further groups fit in place, more are a list on the heap, and past a few the list gets a hash
// index by group, so that an object in many groups is found in each of them at once.
class t_name_record {
public:
  // One group other than "all" holding the name, and the object it holds under it.
  struct t_holder {
    t_group* group;
    h_object* object;
  };

  t_name_record(const t_name_record&) = delete;
  t_name_record& operator=(const t_name_record&) = delete;

  // A record of text that no group holds yet; destroy frees it.
  static t_name_record* make(std::string_view text);
  static void destroy(t_name_record* record) noexcept;

  std::string_view view() const noexcept { return {reinterpret_cast<const char*>(this + 1), size_}; }
  // The object "all" holds under the name, or null.
  h_object* in_all() const noexcept { return all_; }
  void set_in_all(h_object* object) noexcept { all_ = object; }
  // How many groups other than "all" hold the name.
  size_t holder_count() const noexcept { return count_; }
  // Calls visit with each holder other than "all", in no particular order.
  template <class visitor>
  void each_holder(visitor&& visit) const {
    const t_holder* const held = data();
    for (uint32_t i = 0; i < count_; ++i) visit(held[i]);
  }
  // The object group holds under the name, or null; group is not "all".
  h_object* held_by(const t_group* group) const noexcept;
  // Where group's object is kept, or null.
  t_holder* holder_of(const t_group* group) noexcept;
  // group, not yet a holder, takes the name. A failure for memory changes nothing.
  void add_holder(t_group* group, h_object* object);
  void remove_holder(const t_group* group) noexcept;
  void clear_holders() noexcept;
  // No group holds the name any more: the record may go.
  bool unused() const noexcept { return all_ == nullptr && count_ == 0; }

  // Up to this many holders are searched in turn; past it through their index.
  static constexpr uint32_t list_limit = 8;

private:
  explicit t_name_record(size_t size) noexcept : size_(static_cast<uint32_t>(size)), inline_{} {}
  ~t_name_record() = default;
  const t_holder* data() const noexcept { return count_ > 2 ? heap_.data : inline_; }
  // The slot of the index that leads to group's holder, or the empty one where it would go.
  size_t index_slot(const t_group* group) const noexcept;
  // Fills a new index of twice the capacity's slots for the holders in place.
  void build_index(uint32_t* slots) noexcept;

  struct t_heap {
    t_holder* data;   // the holders, in no particular order
    size_t capacity;  // of data
    // Past list_limit holders: 2 * capacity slots, each 0 or the place in data of a holder plus 1,
    // at or after the slot its group's hash leads to.
    uint32_t* index;
  };
  uint32_t size_;       // of the text that follows the record
  uint32_t count_ = 0;  // holders other than "all"
  h_object* all_ = nullptr;
  union {
    t_holder inline_[2];  // while at most two groups besides "all" hold the name
    t_heap heap_;         // while more do
  };
};
