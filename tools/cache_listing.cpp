// The listing of a program cache file that vek1-cache prints.
#include "tools/cache_listing.h"

#include <cstdio>

#include "objman/cache_format.h"

namespace {

using cache_format::t_fault;

// Shows a text from the file as it is, with every byte that a terminal could take for something
// else written as \xNN, and no more than a screen line of a long one.
std::string quoted(const std::string& text) {
  // The limit counts bytes of the text, not characters printed: an escaped byte takes four, so 120
  // of them fill 480 columns.
  constexpr size_t shown = 120;
  std::string result = "\"";
  for (size_t i = 0; i < text.size() && i < shown; ++i) {
    // Where char is signed, a byte such as 0xE9 would reach %02X as a negative int and be cut to
    // \xFF by the small buffer.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      result += static_cast<char>(byte);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      result += escaped;
    }
  }
  // A text of exactly 120 bytes closes plainly, one of 121 gets the dots; the byte count after it
  // is that of the whole text.
  result += text.size() > shown ? "\"..." : "\"";
  return result + " (" + std::to_string(text.size()) + " bytes)";
}

std::string hex(uint32_t value) {
  // Room for 0x, eight digits and the closing zero.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Returns the failure status itself, so a caller can report and leave in one statement.
int not_well_formed(std::ostream& out, uint64_t at, const std::string& what) {
  out << "not well formed at offset " << at << ": " << what << "\n";
  return 1;
}

}  // namespace

int list_cache_file(std::istream& in, const std::string& name, std::ostream& out) {
  cache_format::h_reader reader(in);
  out << "file     " << name << ", " << reader.size() << " bytes\n";

  cache_format::t_header header;
  const t_fault header_fault = reader.read_header(header);
  // Printed ahead of the fault check, so a refused header still shows its fields.
  out << "header   magic " << hex(header.magic) << ", version " << header.version << ", count " << header.count
      << "\n";
  if (header_fault != t_fault::none) return not_well_formed(out, reader.fault_at(), describe(header_fault));

  std::string start;
  if (const t_fault fault = reader.read_string(start); fault != t_fault::none)
    return not_well_formed(out, reader.fault_at(), std::string("start descriptor: ") + describe(fault));
  out << "start    " << quoted(start) << "\n";

  cache_format::t_block_head block;
  for (uint32_t i = 1; i <= header.count; ++i) {
    const std::string label = "block " + std::to_string(i);
    // Tested before the head is read, so that an end between blocks is reported as missing blocks:
    // with count 3 and two blocks present, i is 3 and the message says 2 of 3.
    if (reader.left() == 0)
      return not_well_formed(out, reader.position(),
                             "the file ends after " + std::to_string(i - 1) + " of " + std::to_string(header.count) +
                                 " blocks");
    if (const t_fault fault = reader.read_block_head(block); fault != t_fault::none)
      return not_well_formed(out, reader.fault_at(), label + ": " + describe(fault));
    out << label << " at " << block.at << ": " << quoted(block.descriptor) << "\n"
        << "         flags " << hex(block.flags) << ", size " << block.size << ", data at " << block.data_at << "\n";
    // The data is skipped, not read. The reader works on this same stream, so the seek sets where
    // the next head starts: data at 40 with size 16 leads to 56.
    in.seekg(static_cast<std::streamoff>(block.data_at + block.size));
  }
  // A count of 0 skips the loop and comes straight here, so anything after the start descriptor is
  // then left over.
  if (const uint64_t left = reader.left(); left > 0)
    return not_well_formed(out, reader.position(),
                           std::to_string(left) + " bytes left over after the last block (loading ignores them)");
  out << "well formed: " << header.count << (header.count == 1 ? " block, " : " blocks, ") << reader.size()
      << " bytes\n";
  return 0;
}
