// What the demo modules share: the message they add to the engine's, and the reading of saved
// blocks. Each module compiles its own copy; they meet only through messages and links.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "object/h_msg.h"
#include "object/h_object.h"

// A number beyond the engine's own: "what is your reading?" The argument is a uint32_t that the
// receiver fills (a reactor's output, a crawler's distance).
constexpr int32_t msg_demo_reading = 100;

// Reads an object's saved block back under its byte budget. Every read refuses, by throwing
// core::res_failed, what does not fit the block, breaks off the stream, or lies outside the
// range the caller allows; finish() refuses a block that is not used up to its last byte.
class t_block_reader {
public:
  t_block_reader(std::istream& in, uint32_t size) : in_(in), budget_(size) {}

  uint32_t number(uint32_t least, uint32_t most);
  std::string text(uint32_t longest);
  void finish() const;

private:
  std::istream& in_;
  uint32_t budget_;  // bytes of the block not read yet
};

// Reads the link block that the base handler for msg_save wrote and gives the object's links
// the saved names: the count must match, and each name must keep its link's interface.
void restore_links(h_object& object, t_block_reader& block);

// The factory's part in a restore: a new T, given its saved state when the request carries a
// stream. Bad data throw core::res_failed, and the object goes again.
template <class T>
h_object* make_object(h_msg_construct* request, const std::string& object_name) {
  auto object = std::make_unique<T>(request->owner, object_name);
  if (request->stream != nullptr) {
    t_block_reader block(*request->stream, request->block_size);
    restore_links(*object, block);
    object->restore(block);
    block.finish();
  }
  return object.release();
}
