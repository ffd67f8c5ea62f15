// The object blocks of a save, for the program cache and the reload alike: an object's block is its
// head (its name with the groups that hold it, and its flags), S, and what its handlers for
// msg_save write. Saved, each block is framed through the file format; read back, each head is
// read through it, and once an object has been made from the data, one rule says whether it read
// them exactly. What a caller does with an object that did not is its own.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "objman/cache_format.h"

class h_msg_save;
class h_object;
class h_group_table;
class t_name_record;

namespace block_codec {

// ---- saving ----

// Writes objects' blocks into the stream of a save record.
class h_block_saver {
public:
  h_block_saver(const h_group_table& table, h_msg_save& record);

  // One object's block, with its data (what its handlers for msg_save write) when with_data.
  // filed_under is the record a walk found the object under, or null: it is looked up.
  void save(h_object& object, const t_name_record* filed_under, bool with_data);

private:
  const h_group_table& table_;
  h_msg_save& record_;
  cache_format::h_frame_writer out_;
  std::vector<const std::string*> groups_;  // kept for its room from one block to the next
};

// Saves every member of the group that is saved (its flags hold object_saved), in the group's
// order, into the record's stream; answers how many.
uint32_t save_group(h_group_table& table, const std::string& group_name, h_msg_save& record);

// ---- reading back ----

// How an object made from a block left the stream, against the block's data.
struct t_block_use {
  enum class t_kind : uint8_t {
    exact,        // at the end of the block
    head_cut,     // the file ended inside the block's head, and the object's reads found a position
    no_position,  // its reads left the stream without a position (past the end, or failed)
    before_data,  // it moved back before its data
    short_read,   // it read less than the data (none, when it was found made already)
    long_read,    // it read past them
  };
  t_kind kind = t_kind::exact;
  uint64_t at = 0;    // where it left the stream (before_data)
  uint64_t read = 0;  // the bytes it read of its data (short_read, long_read)

  bool exact() const noexcept { return kind == t_kind::exact; }
};

// The one rule for an object that does not read exactly its block, whose size bytes of data begin
// at data_at: end is where the object left the stream, -1 when it has no position. A block whose
// head the file cut (ended_in_head, its size then 0) is read exactly when the stream is left
// without a position, as the cut left it.
t_block_use use_of(std::istream::pos_type end, uint64_t data_at, uint32_t size, bool ended_in_head = false);

// The blocks of a save read back from a stream: each head through the file format's reader, and
// after an object has read its data, how it used them and the way on to the next block.
class h_block_source {
public:
  // The stream must be positioned at the start of the save.
  explicit h_block_source(std::istream& in);

  std::istream& stream() noexcept { return in_; }
  cache_format::t_frame_reader& frame() noexcept { return frame_; }

  // The head of the next block; after a fault that is no refusal, every field has been read (the
  // missing ones as 0).
  cache_format::t_fault head(cache_format::t_block_head& block);
  // The head of the block that begins at offset at, from a stream that may have failed.
  cache_format::t_fault head_at(uint64_t at, cache_format::t_block_head& block);
  // How the object made from the block whose head was read last used its data.
  t_block_use use(const cache_format::t_block_head& block) const {
    return use_of(frame_.tell(), block.data_at, block.size, ended_in_head_);
  }
  // On to the end of the block, wherever the object left the stream.
  void skip(const cache_format::t_block_head& block);

private:
  std::istream& in_;
  cache_format::t_frame_reader frame_;
  bool ended_in_head_ = false;  // the stream failed inside the last head read
};

}  // namespace block_codec
