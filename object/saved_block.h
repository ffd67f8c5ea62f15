// A module's saved block, written and read back: the link block that the base handler for msg_save
// writes (a count, then one string item per link name) and the module's own items after it.
// Saved data come from a file: every read stays inside the block's byte budget and refuses, by
// throwing core::res_failed, what the block cannot hold or the caller does not allow, and a length
// the block holds but the process has no room for.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "object/h_msg.h"
#include "object/h_object.h"

struct t_link_block_refusal;

// Reads a block back under its byte budget. Every read refuses what does not fit the bytes left,
// breaks off the stream, or lies outside the range the caller allows; finish() refuses a block that
// is not used up to its last byte.
class t_block_reader {
public:
  t_block_reader(std::istream& in, uint32_t size) : in_(in), budget_(size) {}

  // An integer item between least and most.
  uint32_t number(uint32_t least, uint32_t most);
  // A string item of at most longest bytes, refused before anything is taken for a length that
  // the rest of the block cannot hold.
  std::string text(uint32_t longest);
  // An integer item written by t_block_writer::flag: 0 or 1.
  bool flag();
  void finish() const;
  uint32_t left() const { return budget_; }

private:
  friend bool read_link_names(t_block_reader& block, t_string_list& names, t_link_block_refusal& refusal,
                              uint32_t most_links, uint32_t longest_name);
  // An integer item, or n bytes (of a string item whose length was read); false, with nothing
  // refused yet, when the rest of the block or the stream cannot give them.
  bool take(uint32_t& value);
  bool take(char* bytes, uint32_t n);

  std::istream& in_;
  uint32_t budget_;  // bytes of the block not read yet
};

// Writes a module's own items in the form that t_block_reader reads.
class t_block_writer {
public:
  explicit t_block_writer(std::ostream& out) : out_(out) {}

  void number(uint32_t value);
  void text(const std::string& value);
  void flag(bool value);

private:
  std::ostream& out_;
};

// The link names of a link block, in order. A count that the block cannot hold (every name takes
// at least its 4-byte length) or more than most_links is refused before anything is taken for it,
// and so is a name longer than longest_name or than the rest of the block.
t_string_list read_link_names(t_block_reader& block, uint32_t most_links = UINT32_MAX,
                              uint32_t longest_name = UINT32_MAX);

// Where read_link_names refused a link block, for a reader that says where a block goes wrong (the
// cache inspector). Offsets count from the link block's first byte.
struct t_link_block_refusal {
  uint32_t name = 0;     // the item refused: 0 the count, else the name, counted from 1
  uint32_t count = 0;    // the count, once it was read
  uint32_t at = 0;       // where the item begins
  bool cut = false;      // its count or length runs past the end of the block (or of the stream)
  bool no_room = false;  // the process has no room for what it holds
  uint32_t value = 0;    // else the count or the length read, more than the block or the caller allows
  uint32_t left = 0;     // the block's bytes after that count or length
};

// The same reading, answering false with refusal filled where the other throws; names holds the
// names read before the item refused.
bool read_link_names(t_block_reader& block, t_string_list& names, t_link_block_refusal& refusal,
                     uint32_t most_links = UINT32_MAX, uint32_t longest_name = UINT32_MAX);

// Reads the object's link block and gives its links the saved names: the count must match the
// object's links (a larger one is refused before any name is read), and each name must keep its
// link's interface (the owner's interface_part). On a refusal the links keep their names.
void restore_links(h_object& object, t_block_reader& block);

// The factory's part in creating an object that may be restored: a new T(owner, object_name), and
// when the request carries a stream, its links and then its own items (T::restore(t_block_reader&))
// read from the block, which must be used up. Bad data throw core::res_failed, and the new object
// goes again.
template <class T>
h_object* create_restored(h_msg_construct* request, const std::string& object_name) {
  auto object = std::make_unique<T>(request->owner, object_name);
  if (request->stream != nullptr) {
    t_block_reader block(*request->stream, request->block_size);
    restore_links(*object, block);
    object->restore(block);
    block.finish();
  }
  return object.release();
}
