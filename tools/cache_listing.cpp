// The listing of a program cache file that vek1-cache prints, and its graph.
#include "tools/cache_listing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "object/flags.h"
#include "object/link_graph.h"
#include "object/saved_block.h"
#include "objman/cache_format.h"
#include "objman/descriptor.h"
#include "objman/group_search.h"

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

// Where the SDK's reader refused a block's link block, and what was expected there.
t_damage refused(const t_link_block_refusal& refusal, const cache_format::t_block_head& block) {
  const uint64_t at = block.data_at + refusal.at;
  const std::string count = std::to_string(refusal.count);
  if (refusal.name == 0) {
    if (refusal.cut)
      return {at, "expected a link block (a count of names) at the start of its " + std::to_string(block.size) +
                      " data bytes"};
    if (refusal.no_room)
      return {at, "expected a link block: a count of " + count + " names, more than this process can hold in memory"};
    return {at, "expected a link block: a count of " + std::to_string(refusal.value) + " names, but the " +
                    std::to_string(refusal.left) + " bytes after it hold at most " + std::to_string(refusal.left / 4)};
  }
  if (refusal.no_room) return {at, "a link name is longer than this process can hold in memory"};
  const std::string which = "expected the name of link " + std::to_string(refusal.name) + " of " + count;
  if (refusal.cut) return {at, which + ": its length runs past the end of the block"};
  return {at, which + ": a length of " + std::to_string(refusal.value) + " bytes, but the block has " +
                  std::to_string(refusal.left) + " left after it"};
}

// The link block at the start of a block's data, read through the SDK's reader; each name must
// be a descriptor, and the first that is not is the damage, before any refusal after it. `names`:
// the links before the damage, if any; `used`: the link block's bytes.
std::optional<t_damage> read_link_block(std::istream& in, const cache_format::t_block_head& block,
                                        std::vector<std::string>& names, uint32_t& used) {
  t_block_reader reader(in, block.size);
  t_link_block_refusal refusal;
  const bool whole = read_link_names(reader, names, refusal);
  const size_t count = whole ? names.size() : refusal.count;
  uint64_t name_at = block.data_at + 4;
  for (size_t i = 0; i < names.size(); name_at += 4 + names[i].size(), ++i) {
    if (descriptor::t_reader(names[i]).object_name_in_place()) continue;
    t_damage damage{name_at, "expected the name of link " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                 " to be a descriptor (interface:name), found " + quoted(names[i])};
    // The links of a damaged block are those before its damage.
    names.resize(i);
    return damage;
  }
  if (!whole) return refused(refusal, block);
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

// The object a block saves: its name and groups, and with `links` its link block; the damage
// found inside the block, if any (a block that names no object leaves the name empty).
std::optional<t_damage> read_object(std::istream& in, const cache_format::t_block_head& block, t_saved_object& object,
                                    uint32_t& used, bool links = true) {
  std::optional<t_damage> damage = read_descriptor(block, object);
  if (!damage && (block.flags & object_saved) == 0)
    damage = t_damage{block.at + 4 + block.descriptor.size(),
                      "expected the flag object_saved (2), which a save writes every block with"};
  if (!damage && links) damage = read_link_block(in, block, object.links, used);
  return damage;
}

// Returns the failure status itself, so a caller can report and leave in one statement.
int not_well_formed(std::ostream& out, uint64_t at, const std::string& what) {
  out << "not well formed at offset " << at << ": " << what << "\n";
  return 1;
}

// What a walk hands on of each block that names an object: its number (1 for the first) and the
// object with its groups and links. Null: nothing.
using t_on_object = std::function<void(uint32_t block, const t_saved_object& object)>;

// Lists the file, one block held at a time, and hands each object on.
int walk(std::istream& in, const std::string& name, std::ostream& out, const t_on_object& on_object) {
  cache_format::t_frame_reader reader(in);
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
    uint32_t used = 0;
    const std::optional<t_damage> damage = read_object(in, block, object, used);
    if (!damage) {
      {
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
    if (!object.name.empty() && on_object) on_object(i, object);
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

// Where a walk over the objects starts: a block, and its file offset (0: the first block, wherever
// it is).
struct t_walk_start {
  uint32_t block = 1;
  uint64_t at = 0;
};

// The objects of the file as walk hands them on, read again without a listing from `start` on;
// with `links` clear, without their links. Stops where walk stops reading the frame, or when
// on_object answers false.
void for_each_object(std::istream& in, t_walk_start start, bool links,
                     const std::function<bool(uint32_t block, uint64_t at, const t_saved_object& object)>& on_object) {
  in.clear();
  in.seekg(0);
  cache_format::t_frame_reader reader(in);
  cache_format::t_header header;
  std::string start_descriptor;
  if (reader.read_header(header) != t_fault::none || reader.read_string(start_descriptor) != t_fault::none) return;
  if (start.at != 0) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(start.at));
  }
  cache_format::t_block_head block;
  for (uint32_t i = start.block; i <= header.count; ++i) {
    if (reader.left() == 0 || reader.read_block_head(block) != t_fault::none) return;
    t_saved_object object;
    uint32_t used = 0;
    read_object(in, block, object, used, links);
    if (!object.name.empty() && !on_object(i, block.at, object)) return;
    in.clear();
    in.seekg(static_cast<std::streamoff>(block.data_at + block.size));
  }
}

// Keeps the last line written and nothing before it: the verdict of a listing that is not shown.
class h_last_line : public std::streambuf {
public:
  std::string line() const { return done_; }

protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char one = static_cast<char>(c);
    xsputn(&one, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    const std::string_view piece(text, static_cast<std::size_t>(n));
    const std::size_t end = piece.rfind('\n');
    if (end == std::string_view::npos) {
      current_.append(piece);
      return n;
    }
    // The last line that this piece ends, and what it begins.
    const std::size_t begin = piece.rfind('\n', end == 0 ? std::string_view::npos : end - 1);
    if (begin == std::string_view::npos || end == 0) {
      current_.append(piece.substr(0, end + 1));
      done_.swap(current_);
    } else {
      done_.assign(piece.substr(begin + 1, end - begin));
    }
    current_.assign(piece.substr(end + 1));
    return n;
  }

private:
  std::string done_;
  std::string current_;
};

// The node of the object saved in block b.
std::string object_node(uint32_t block) { return dot_node('o', block); }

// One link of the graph whose target is being looked for.
struct t_pending_link {
  uint32_t from;        // the block that holds the link
  std::string name;     // the link as saved
  uint32_t target = 0;  // the block it resolves to; 0: none
};

// The links of one round, found with one more walk over the file: each link finds the first block
// that saves an object of its name, when the group search of the link's list finds that object
// (which a load files in "all" and in the groups of its descriptor), as the manager's lookup finds
// it after a load.
class h_link_round {
public:
  // Room for a round's links, by their bytes: what the graph holds besides one block.
  static constexpr std::size_t budget = std::size_t(64) << 20;

  bool full() const { return bytes_ >= budget; }
  bool empty() const { return links_.empty(); }

  void add(uint32_t from, const std::string& link) {
    t_pending_link pending{from, link, 0};
    const descriptor::t_reader parts(link);
    bytes_ += sizeof pending + link.size();
    const std::size_t index = links_.size();
    links_.push_back(std::move(pending));
    if (!parts.object_name_in_place()) return;  // it names no object: it resolves to none
    const std::string object(parts.object_name());
    bytes_ += object.size() + 128;  // its entry in by_object_
    by_object_[object].push_back(index);
  }

  // A block of the file: the first one of each name that the round's links look for settles them.
  // False once every link of the round is settled.
  bool offer(uint32_t block, const t_saved_object& object) {
    const auto found = by_object_.find(object.name);
    if (found == by_object_.end()) return !by_object_.empty();
    const auto held_in = [&object](std::string_view group, bool all) -> const t_saved_object* {
      const bool held = all || std::find(object.groups.begin(), object.groups.end(), group) != object.groups.end();
      return held ? &object : nullptr;
    };
    for (const std::size_t index : found->second) {
      t_pending_link& link = links_[index];
      if (group_search::first_found(descriptor::t_reader(link.name).group_list(), held_in) != nullptr)
        link.target = block;
    }
    by_object_.erase(found);  // a later block of that name is not what a lookup finds
    return !by_object_.empty();
  }

  // The round's nodes of links that resolve to none, and every edge, in the links' order.
  void write(std::ostream& out) const {
    for (const t_pending_link& link : links_) {
      if (link.target != 0) {
        const descriptor::t_reader parts(link.name);
        out << dot_edge(object_node(link.from), object_node(link.target),
                        {link.name, false, std::string(parts.object_name())});
        continue;
      }
      // Named after the link, so that every round draws the same node for it.
      const std::string node = dot_quoted("not found " + link.name);
      out << dot_missing_node(node, link.name) << dot_edge(object_node(link.from), node, {link.name, false, {}});
    }
  }

private:
  std::vector<t_pending_link> links_;
  std::unordered_map<std::string, std::vector<std::size_t>> by_object_;  // object name -> its links
  std::size_t bytes_ = 0;
};

}  // namespace

int list_cache_file(std::istream& in, const std::string& name, std::ostream& out) {
  return walk(in, name, out, nullptr);
}

// The graph is written as the file is read, one block held at a time: first each object's node,
// then the links in rounds that fit a fixed budget, each round's targets found by one more walk.
// A walk that is only read for its objects lists nothing.
int graph_cache_file(std::istream& in, const std::string& name, std::ostream& out, std::ostream& errors) {
  h_last_line verdict;
  std::ostream listing(&verdict);
  out << dot_graph_head("saved program " + name);
  const int status = walk(in, name, listing, [&out](uint32_t block, const t_saved_object& object) {
    out << dot_object_node(object_node(block), object.name, object.groups);
  });
  if (status != 0) errors << verdict.line();
  // Where the next round starts: the block, and the link in it.
  t_walk_start next;
  std::size_t next_link = 0;
  for (bool more = true; more;) {
    h_link_round round;
    more = false;
    const t_walk_start from = next;
    for_each_object(in, from, true, [&](uint32_t block, uint64_t at, const t_saved_object& object) {
      for (std::size_t link = block == from.block ? next_link : 0; link < object.links.size(); ++link) {
        if (round.full()) {
          more = true;
          next = {block, at};
          next_link = link;
          return false;
        }
        round.add(block, object.links[link]);
      }
      return true;
    });
    if (round.empty()) break;
    for_each_object(in, {}, false, [&round](uint32_t block, uint64_t, const t_saved_object& object) {
      return round.offer(block, object);
    });
    round.write(out);
  }
  out << dot_graph_end;
  return status;
}
