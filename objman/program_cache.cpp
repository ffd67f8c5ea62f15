// The program cache services: saving the objects of a group into a cache file, loading them back
// (and, with the start option, linking them and running the start object), and the path of the
// last such start.
#include <fstream>
#include <new>
#include <stdexcept>

#include "object/h_msg.h"
#include "objman/cache_format.h"
#include "objman/cache_streams.h"
#include "objman/h_obj_man.h"
#include "platform/platform.h"

namespace {

// Writes the whole file into its replacement; the file itself changes only when every byte of
// the new one is on the disk.
core::t_result write_cache(i_objman& manager, const std::string& file, const std::string* start,
                           const std::string* group) {
  h_cache_writebuf buffer;
  if (!buffer.open(file)) return core::res_failed;
  std::ostream out(&buffer);
  cache_format::write_header_place(out, start != nullptr ? *start : std::string());
  h_msg_save record(&out, nullptr);
  try {
    manager.broadcast(msg_save, &record, group);
  } catch (core::t_result thrown) {
    // A handler gave up: its half-written block goes with the replacement. A thrown res_ok
    // has still saved nothing.
    return thrown == core::res_ok ? core::res_failed : thrown;
  }
  cache_format::write_header(out, record.count);
  if (!out || !buffer.commit()) return core::res_failed;
  return core::res_ok;
}

// The system takes a name only up to its first NUL: a name holding one names no file of ours.
bool names_one_file(const std::string& file) { return file.find('\0') == std::string::npos; }

// The start descriptor for the caller: a copy that a 32-bit process may not find room for.
bool copy_out(const std::string& text, std::string& out) {
  try {
    out = text;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

core::t_result h_obj_man::save_cache(const std::string& file, const std::string* start, const std::string* group) {
  if (!names_one_file(file)) return core::res_failed;
  uint32_t restore = platform::attr_normal;
  if (platform::is_regular_file(file) && std::ifstream(platform::file_system_path(file), std::ios::binary).is_open()) {
    const uint32_t attributes = platform::file_attributes(file);
    if (attributes != platform::attr_invalid) restore = attributes;
    platform::set_file_attributes(file, platform::attr_normal);
  }
  // Also when a handler's exception ends the save: a read-only file must not stay writable.
  struct restore_guard {
    const std::string& file;
    uint32_t attributes;
    ~restore_guard() { platform::set_file_attributes(file, attributes); }
  } guard{file, restore};
  return write_cache(*this, file, start, group);
}

core::t_result h_obj_man::load_cache(const std::string& file, std::string* start_out, int32_t start,
                                     t_string_list* skipped) {
  try {
    if (file.empty() || !names_one_file(file)) return core::res_not_found;
    h_cache_readbuf buffer;
    if (!buffer.open(file)) return core::res_not_found;
    std::istream in(&buffer);
    cache_format::h_reader reader(in);
    // A file that ends early reads on with what is missing as 0, as the stream items read it:
    // the blocks it lacks then ask for the object of an empty descriptor.
    cache_format::t_header header;
    if (is_refusal(reader.read_header(header))) return core::res_failed;
    std::string start_descriptor;
    if (is_refusal(reader.read_string(start_descriptor))) return core::res_failed;
    if (start_out != nullptr && !copy_out(start_descriptor, *start_out)) return core::res_failed;

    cache_format::t_block_head block;
    for (uint32_t i = 0; i < header.count; ++i) {
      if (is_refusal(reader.read_block_head(block))) return core::res_failed;
      // A stream that ended inside the head has no position; its block (of size 0) is read
      // exactly when the object leaves it so.
      const bool ended = in.fail();
      h_msg_create request(block.descriptor, nullptr, &in, true, block.size);
      const core::t_result created = dispatch(msg_create, &request);
      if (created != core::res_ok) return created;
      const std::istream::pos_type end = reader.tell();
      const bool exact = ended ? end == std::istream::pos_type(-1)
                               : end != std::istream::pos_type(-1) &&
                                     static_cast<uint64_t>(end) == block.data_at + block.size;
      if (!exact) {
        if (start != 0 || skipped == nullptr) return core::res_failed;
        in.clear();
        in.seekg(static_cast<std::streamoff>(block.data_at + block.size));
        skipped->push_back(block.descriptor);
      }
    }

    if (start != 0) {
      cache_path = file;
      broadcast(msg_link, nullptr, nullptr);
      if (start_descriptor.empty()) return core::res_failed;
      h_object* found = nullptr;
      if (find_object(start_descriptor, &found) != core::res_ok || found == nullptr) return core::res_not_found;
      const t_delivering running(*this, found);
      found->dispatch(msg_run, nullptr);
    }
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

std::string& h_obj_man::current_cache_path(std::string& result) {
  result = cache_path;
  return result;
}
