// The listing of a program cache file that vek1-cache prints, and its graph.
#include "tools/cache_listing.h"

#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "object/flags.h"
#include "object/link_graph.h"
#include "object/saved_block.h"
#include "object/stream.h"
#include "objman/cache_format.h"
#include "objman/descriptor.h"

namespace {

using cache_format::t_fault;

// Shows a text from the file as it is, with every byte that a terminal could take for something
// else written as \xNN, and no more than a screen line of a long one.
std::string quoted(const std::string& text) {
  constexpr size_t shown = 120;
  std::string result = "\"";
  for (size_t i = 0; i < text.size() && i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      result += static_cast<char>(byte);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      result += escaped;
    }
  }
  result += text.size() > shown ? "\"..." : "\"";
  return result + " (" + std::to_string(text.size()) + " bytes)";
}

std::string hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The flags word with the names of the bits that the core reads, and the rest as a number.
std::string flags_named(uint32_t flags) {
  std::string names;
  for (const auto& [bit, name] : {std::pair{object_notify_removal, "object_notify_removal"},
                                  std::pair{object_saved, "object_saved"}, std::pair{object_refused, "object_refused"}}) {
    if ((flags & bit) == 0) continue;
    names += (names.empty() ? "" : " | ") + std::string(name);
    flags &= ~bit;
  }
  if (flags != 0) names += (names.empty() ? "" : " | ") + ("other bits " + hex(flags));
  return names.empty() ? "none" : names;
}

// Where a block's data go wrong: the file offset of the item and what was expected there.
struct t_damage {
  uint64_t at;
  std::string why;
};

// One block as the graph draws it.
struct t_saved_object {
  std::string name;
  std::vector<std::string> groups;
  std::vector<std::string> links;
};

// The link block at the start of a block's data, read item by item through the block reader, so
// that a refusal can name its item: a read that fails leaves the reader's budget where it was, a
// name's length refused leaves it after that length. `used`: the link block's bytes.
std::optional<t_damage> read_link_block(std::istream& in, const cache_format::t_block_head& block,
                                        std::vector<std::string>& names, uint32_t& used) {
  t_block_reader reader(in, block.size);
  auto at = [&] { return block.data_at + (block.size - reader.left()); };
  try {
    if (reader.left() < 4)
      return t_damage{at(), "expected a link block (a count of names) at the start of its " +
                                std::to_string(block.size) + " data bytes"};
    const uint32_t count = reader.number(0, UINT32_MAX);
    if (count > reader.left() / 4)
      return t_damage{at() - 4, "expected a link block: a count of " + std::to_string(count) + " names, but the " +
                                    std::to_string(reader.left()) + " bytes after it hold at most " +
                                    std::to_string(reader.left() / 4)};
    for (uint32_t i = 1; i <= count; ++i) {
      const uint64_t name_at = at();
      const std::string which = "expected the name of link " + std::to_string(i) + " of " + std::to_string(count);
      std::string name;
      try {
        name = reader.text(UINT32_MAX);
      } catch (core::t_result) {
        if (at() == name_at) return t_damage{name_at, which + ": its length runs past the end of the block"};
        uint32_t length = 0;
        in.clear();
        in.seekg(static_cast<std::streamoff>(name_at));
        read_u32(in, length, nullptr);
        return t_damage{name_at, which + ": a length of " + std::to_string(length) + " bytes, but the block has " +
                                     std::to_string(reader.left()) + " left after it"};
      }
      if (!descriptor::t_reader(name).object_name_in_place())
        return t_damage{name_at, which + " to be a descriptor (interface:name), found " + quoted(name)};
      names.push_back(std::move(name));
    }
  } catch (const std::bad_alloc&) {
    return t_damage{at(), "a link name is longer than this process can hold in memory"};
  }
  used = block.size - reader.left();
  return std::nullopt;
}

// The object name and groups of a block descriptor, or a damage when it names no object.
std::optional<t_damage> read_descriptor(const cache_format::t_block_head& block, t_saved_object& object) {
  const descriptor::t_reader parts(block.descriptor);
  if (!parts.object_name_in_place() || parts.interface_part().empty())
    return t_damage{block.at + 4, "expected the descriptor to name an object (interface:name, then \", \" and "
                                  "its groups), found " + quoted(block.descriptor)};
  object.name = std::string(parts.object_name());
  descriptor::t_group_fields fields(parts.group_list());
  for (std::string_view group; fields.next(group);) object.groups.emplace_back(group);
  return std::nullopt;
}

int not_well_formed(std::ostream& out, uint64_t at, const std::string& what) {
  out << "not well formed at offset " << at << ": " << what << "\n";
  return 1;
}

// Lists the file and collects its objects for the graph.
int walk(std::istream& in, const std::string& name, std::ostream& out, std::vector<t_saved_object>& objects) {
  cache_format::h_reader reader(in);
  out << "file     " << name << ", " << reader.size() << " bytes\n";

  cache_format::t_header header;
  const t_fault header_fault = reader.read_header(header);
  out << "header   magic " << hex(header.magic) << ", version " << header.version << ", count " << header.count
      << "\n";
  if (header_fault != t_fault::none) return not_well_formed(out, reader.fault_at(), describe(header_fault));

  std::string start;
  if (const t_fault fault = reader.read_string(start); fault != t_fault::none)
    return not_well_formed(out, reader.fault_at(), std::string("start descriptor: ") + describe(fault));
  out << "start    " << quoted(start) << "\n";

  std::optional<t_damage> first_damage;
  uint32_t first_damaged = 0;
  uint32_t damaged = 0;
  cache_format::t_block_head block;
  for (uint32_t i = 1; i <= header.count; ++i) {
    const std::string label = "block " + std::to_string(i);
    if (reader.left() == 0)
      return not_well_formed(out, reader.position(),
                             "the file ends after " + std::to_string(i - 1) + " of " + std::to_string(header.count) +
                                 " blocks");
    if (const t_fault fault = reader.read_block_head(block); fault != t_fault::none)
      return not_well_formed(out, reader.fault_at(), label + ": " + describe(fault));
    out << label << " at " << block.at << ": " << quoted(block.descriptor) << "\n"
        << "         flags " << hex(block.flags) << " (" << flags_named(block.flags) << "), size " << block.size
        << ", data at " << block.data_at << "\n";

    // The frame holds: what is wrong inside this block is reported, and the next block read all the same.
    t_saved_object object;
    std::optional<t_damage> damage = read_descriptor(block, object);
    if (!damage && (block.flags & object_saved) == 0)
      damage = t_damage{block.at + 4 + block.descriptor.size(),
                        "expected the flag object_saved (2), which a save writes every block with"};
    if (!damage) {
      uint32_t used = 0;
      damage = read_link_block(in, block, object.links, used);
      if (!damage) {
        std::string shown;
        for (const auto& link : object.links) shown += (shown.empty() ? ": " : ", ") + quoted(link);
        out << "         links " << object.links.size() << shown << "\n";
        const uint32_t own = block.size - used;
        out << "         own data " << own << (own == 1 ? " byte" : " bytes") << " at " << block.data_at + used << "\n";
      }
    }
    if (damage) {
      out << "         damaged at offset " << damage->at << ": " << damage->why << "\n";
      if (!first_damage) {
        first_damage = damage;
        first_damaged = i;
      }
      ++damaged;
    }
    if (!object.name.empty()) objects.push_back(std::move(object));
    in.clear();
    in.seekg(static_cast<std::streamoff>(block.data_at + block.size));
  }
  // The first damage is the verdict: bytes left over after it are one more thing wrong, not the cause.
  const uint64_t left = reader.left();
  if (first_damage)
    return not_well_formed(out, first_damage->at,
                           "block " + std::to_string(first_damaged) + ": " + first_damage->why +
                               (damaged > 1 ? " (and " + std::to_string(damaged - 1) + " more damaged)" : "") +
                               (left > 0 ? " (and " + std::to_string(left) + " bytes left over after the last block)"
                                         : ""));
  if (left > 0)
    return not_well_formed(out, reader.position(),
                           std::to_string(left) + " bytes left over after the last block (loading ignores them)");
  out << "well formed: " << header.count << (header.count == 1 ? " block, " : " blocks, ") << reader.size()
      << " bytes\n";
  return 0;
}

// The object that a saved link name finds among the saved objects: the object name it names, in
// one of the groups it names to search ("all" when it names none), as the manager's lookup finds it.
std::string target_of(const std::string& link, const std::map<std::string, const t_saved_object*>& by_name) {
  const descriptor::t_reader parts(link);
  if (!parts.object_name_in_place()) return {};
  const auto found = by_name.find(std::string(parts.object_name()));
  if (found == by_name.end()) return {};
  if (parts.group_list().empty()) return found->first;  // "all" alone is searched
  descriptor::t_group_fields fields(parts.group_list());
  for (std::string_view group; fields.next(group);) {
    if (group == "all") return found->first;
    for (const auto& held : found->second->groups)
      if (held == group) return found->first;
  }
  return {};
}

}  // namespace

int list_cache_file(std::istream& in, const std::string& name, std::ostream& out) {
  std::vector<t_saved_object> objects;
  return walk(in, name, out, objects);
}

int graph_cache_file(std::istream& in, const std::string& name, std::ostream& out, std::ostream& errors) {
  std::vector<t_saved_object> saved;
  std::ostringstream listing;
  const int status = walk(in, name, listing, saved);
  if (status != 0) {
    const std::string text = listing.str();
    const auto last = text.rfind('\n', text.size() - 2);
    errors << (last == std::string::npos ? text : text.substr(last + 1));
  }
  std::map<std::string, const t_saved_object*> by_name;
  for (const auto& object : saved) by_name.emplace(object.name, &object);
  std::vector<t_graph_object> objects;
  for (const auto& object : saved) {
    t_graph_object node{object.name, object.groups, {}};
    for (const auto& link : object.links) node.links.push_back({link, false, target_of(link, by_name)});
    objects.push_back(std::move(node));
  }
  out << link_graph_dot("saved program " + name, objects);
  return status;
}
