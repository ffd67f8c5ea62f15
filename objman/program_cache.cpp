// The program cache services: saving the objects of a group into a cache file, loading them back
// (and, with the start option, linking them and running the start object), and the path of the
// last such start.
#include <cstdint>
#include <istream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "object/h_msg.h"
#include "objman/block_codec.h"
#include "objman/cache_format.h"
#include "objman/cache_streams.h"
#include "objman/delivery_marks.h"
#include "objman/h_obj_man.h"
#include "objman/trace.h"
#include "platform/platform.h"
#include "platform/stream_path.h"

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
  // The old file's attributes are never touched, not even for a moment: the new file is made
  // with them (a read-only file is replaced by a read-only one), and until it replaces the old
  // one, every name of the old file sees it as it was.
  return write_cache(*this, file, start, group);
}

core::t_result h_obj_man::load_cache(const std::string& file, std::string* start_out, int32_t start,
                                     t_string_list* skipped) {
  last_load_ = t_load_failure{};
  unserved_.request = nullptr;
  const core::t_result result = read_cache(file, start_out, start, skipped);
  // A load that a start object ran may have failed inside: what this one answered counts.
  if (result == core::res_ok) last_load_ = t_load_failure{};
  return result;
}

namespace {

std::string at_offset(const char* where, cache_format::t_fault fault, uint64_t offset) {
  return std::string(where) + cache_format::describe(fault) + " (at offset " + std::to_string(offset) + ")";
}

// Why an object did not leave the stream at the end of its block.
std::string consumed_text(const block_codec::t_block_use& use, uint32_t block_size) {
  using t_kind = block_codec::t_block_use::t_kind;
  const std::string size = std::to_string(block_size);
  switch (use.kind) {
    case t_kind::exact: break;
    case t_kind::head_cut: return "the file ends inside the block's head";
    case t_kind::no_position: return "the object's reads left the stream without a position";
    case t_kind::before_data: return "the object moved back before its data, to offset " + std::to_string(use.at);
    case t_kind::long_read: return "the object read " + std::to_string(use.read) + " bytes, its block holds " + size;
    case t_kind::short_read:
      if (use.read == 0)
        return "the object read none of its " + size + " bytes (an object found already made reads none)";
      return "the object read " + std::to_string(use.read) + " of its " + size + " bytes";
  }
  return {};
}

}  // namespace

core::t_result h_obj_man::read_cache(const std::string& file, std::string* start_out, int32_t start,
                                     t_string_list* skipped) {
  const auto failed = [this, &file](core::t_result result, std::string why) {
    t_load_failure failure;
    failure.result = result;
    failure.why = std::move(why);
    return load_failed(file, std::move(failure));
  };
  try {
    if (file.empty()) return failed(core::res_not_found, "no file name");
    if (!names_one_file(file)) return failed(core::res_not_found, "a file name with a NUL character");
    h_cache_readbuf buffer;
    if (!buffer.open(file)) return failed(core::res_not_found, "no regular file that can be opened for reading");
    std::istream in(&buffer);
    block_codec::h_block_source blocks(in);
    cache_format::t_frame_reader& reader = blocks.frame();
    // A file that ends early reads on with what is missing as 0, as the stream items read it:
    // the blocks it lacks then ask for the object of an empty descriptor.
    cache_format::t_header header;
    if (const auto fault = reader.read_header(header); is_refusal(fault))
      return failed(core::res_failed, at_offset("the header: ", fault, reader.fault_at()));
    std::string start_descriptor;
    if (const auto fault = reader.read_string(start_descriptor); is_refusal(fault))
      return failed(core::res_failed, at_offset("the start descriptor: ", fault, reader.fault_at()));
    if (start_out != nullptr && !copy_out(start_descriptor, *start_out))
      return failed(core::res_failed, "no room for a copy of the start descriptor");

    const bool tracing = (trace_ & trace::cache) != 0;
    cache_format::t_block_head block;
    uint32_t i = 0;
    // The block i is at, as the failure record and the trace give it.
    const auto this_block = [&](core::t_result result, std::string why) {
      t_load_failure failure;
      failure.result = result;
      failure.block = i + 1;
      failure.count = header.count;
      failure.descriptor = block.descriptor;
      failure.offset = block.at;
      failure.size = block.size;
      failure.why = std::move(why);
      return failure;
    };
    for (; i < header.count; ++i) {
      if (const auto fault = blocks.head(block); is_refusal(fault)) {
        t_load_failure failure = this_block(core::res_failed, at_offset("its head: ", fault, reader.fault_at()));
        // Only a size too long for the file was read: any other fault stops the head before it.
        if (fault != cache_format::t_fault::long_block) failure.size = 0;
        return load_failed(file, std::move(failure));
      }
      h_msg_create request(block.descriptor, nullptr, &in, true, block.size);
      const core::t_result created = dispatch(msg_create, &request);
      if (created != core::res_ok) {
        const std::string why = unserved_.request == &request
                                    ? unserved_text(block.descriptor)
                                    : "message 1 answered " + core::result_name(created);
        return load_failed(file, this_block(created, why));
      }
      const block_codec::t_block_use use = blocks.use(block);
      if (!use.exact()) {
        if (start != 0 || skipped == nullptr)
          return load_failed(file, this_block(core::res_failed, consumed_text(use, block.size)));
        blocks.skip(block);
        skipped->push_back(block.descriptor);
        if (tracing) trace_block(file, this_block(core::res_ok, ""), "skipped: " + consumed_text(use, block.size));
      } else if (tracing) {
        trace_block(file, this_block(core::res_ok, ""), "loaded");
      }
    }

    if (start != 0) {
      cache_path = file;
      broadcast(msg_link, nullptr, nullptr);
      if (start_descriptor.empty()) return failed(core::res_failed, "the file names no start object");
      h_object* found = nullptr;
      if (find_object(start_descriptor, &found) != core::res_ok || found == nullptr)
        return failed(core::res_not_found, "no start object " + start_descriptor);
      const t_delivery_mark mark(t_delivery_kind::message, found, msg_run);
      found->dispatch(msg_run, nullptr);
    }
  } catch (core::t_result result) {
    return failed(result, core::result_name(result) + " thrown while loading");
  }
  return core::res_ok;
}

core::t_result h_obj_man::load_failed(const std::string& file, t_load_failure failure) {
  if ((trace_ & trace::cache) != 0) {
    if (failure.block != 0) trace_block(file, failure, "failed: " + failure.why);
    else trace::line("cache", platform::file_system_path(file), "failed: " + failure.why);
  }
  last_load_ = std::move(failure);
  return last_load_.result;
}

void h_obj_man::trace_block(const std::string& file, const t_load_failure& block, const std::string& outcome) const {
  trace::line("cache", platform::file_system_path(file),
              "block " + std::to_string(block.block) + " of " + std::to_string(block.count) + " (" + block.descriptor +
                  ") at offset " + std::to_string(block.offset) + ", size " + std::to_string(block.size) + ": " +
                  outcome);
}

core::t_result h_obj_man::on_load_failure(h_object* self, void* arg) {
  if (arg == nullptr) return core::res_failed;
  const t_load_failure& last = static_cast<h_obj_man*>(self)->last_load_;
  auto& record = *static_cast<h_msg_load_failure*>(arg);
  record.result = last.result;
  record.block = last.block;
  record.count = last.count;
  record.descriptor = last.descriptor;
  record.offset = last.offset;
  record.size = last.size;
  record.why = last.why;
  return core::res_ok;
}

std::string& h_obj_man::current_cache_path(std::string& result) {
  result = cache_path;
  return result;
}
