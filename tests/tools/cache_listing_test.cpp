/*
 * Checks the listing and the graph that the cache lister makes of a program cache file, down to
 * exact text and byte offsets. The input is either a file that the manager really saves, often cut
 * or patched at a known offset, or one put together from blocks by hand. Most tests hand the bytes
 * to the library functions through string streams, and the later ones run the installed program in
 * the test's folder and read its exit status and output. Expected offsets follow from the lengths
 * of the descriptors, so a changed name or format moves the numbers in the expected text too.
 */
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_fixture.h"
#include "tools/cache_listing.h"


using namespace cache_bytes;

namespace {

// Adds the two helpers the tests share to the fixture that supplies the manager, the folder and
// the program runner: one makes a known good file, the other lists bytes held in memory.
class Listing : public tool_test {
protected:
  // The worked file of one core object "i_a:b", saved for real.
  std::string worked() {
    auto* object = new h_object(manager, "i_a:b", object_saved);
    manager->add_to_group(object, nullptr);
    const std::string start = "i_a:b";
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and so
    // cannot stand in a function that returns a string. After a failed save the helper still goes
    // on to read the file.
    EXPECT_EQ(manager->save_cache("worked.prc", &start, nullptr), core::res_ok);
    return read("worked.prc");
  }
  // Returns the lister's status, 0 for well formed and 1 for not, and replaces `listing` with the
  // full text. The name "f.prc" is only a label that the first line repeats; no file of that name
  // is opened.
  static int list(const std::string& bytes, std::string& listing) {
    std::istringstream in(bytes);
    std::ostringstream out;
    const int status = list_cache_file(in, "f.prc", out);
    listing = out.str();
    return status;
  }
};

// The 42 bytes add up as follows: a 12-byte header, then the start descriptor's length at 12 and
// its 5 bytes at 16, so the block starts at 21. Its descriptor length takes 21 to 24, the text 25
// to 29, the flags 30 to 33 and the size 34 to 37. The data at 38 are just a link count of 0,
// which leaves 0 bytes of own data at 42. The damage cases below cut and patch at these offsets.
TEST_F(Listing, SavedFileIsListedItemByItem) {
  std::string listing;
  EXPECT_EQ(list(worked(), listing), 0);
  EXPECT_EQ(listing,
            "file     f.prc, 42 bytes\n"
            "header   magic 0x41435250, version 256, count 1\n"
            "start    \"i_a:b\" (5 bytes)\n"
            "block 1 at 21: \"i_a:b\" (5 bytes)\n"
            "         flags 0x00000002 (object_saved), size 4, data at 38\n"
            "         links 0\n"
            "         own data 0 bytes at 42\n"
            "well formed: 1 block, 42 bytes\n");
}

TEST_F(Listing, BlocksShowTheirGroupsAndUnprintableBytesAreEscaped) {
  // The descriptor is saved in another spelling than it is given here: the expected text has "hud"
  // before "level" and a space after each comma. That makes 21 bytes and not 19, and the later
  // offsets count on it.
  state_object("i_state:b,level,hud", 1, 2, "x");
  // The control byte and the quote are there for the escaping: the one is below 0x20, the other
  // would look like the end of the quoted text.
  state_object(std::string("i_state:c\x01\""), 0, 0, "");
  ASSERT_EQ(manager->save_cache("two.prc", nullptr, nullptr), core::res_ok);
  std::string listing;
  EXPECT_EQ(list(read("two.prc"), listing), 0);
  // With no start descriptor its length field ends at 16, where block 1 begins. Its text fills 20
  // to 40, flags and size follow at 41 and 45, and data start at 49. Of the 21 data bytes 4 are
  // the link count, leaving 17 from 53 on; the next block therefore starts at 70.
  EXPECT_NE(listing.find("block 1 at 16: \"i_state:b, hud, level\" (21 bytes)\n"
                         "         flags 0x00000002 (object_saved), size 21, data at 49\n"
                         "         links 0\n"
                         "         own data 17 bytes at 53\n"),
            std::string::npos)
      << listing;
  // The 11 counts the bytes in the file, 9 plain ones and the 2 escaped, not the characters that
  // the listing prints for them.
  EXPECT_NE(listing.find("block 2 at 70: \"i_state:c\\x01\\x22\" (11 bytes)\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("well formed: 2 blocks,"), std::string::npos) << listing;
}

// One way to spoil the worked file. `damage` is a plain function pointer, so the lambdas in the
// table can capture nothing and must build their result from the bytes passed in.
struct damage_case {
  // Becomes part of the test's name, so it has to be unique in the table and made of characters
  // gtest accepts there.
  const char* name;
  std::string (*damage)(const std::string& worked);
  const char* verdict;  // the listing's last line
};

// gtest finds this overload by the argument's type and prints the case's name in messages, instead
// of a dump of the struct's bytes.
void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

class ListingDamage : public Listing, public testing::WithParamInterface<damage_case> {};

TEST_P(ListingDamage, SaysWhereTheFileGoesWrong) {
  std::string listing;
  EXPECT_EQ(list(GetParam().damage(worked()), listing), 1);
  const std::string verdict = std::string(GetParam().verdict) + "\n";
  // Must be fatal: with a listing shorter than the verdict the unsigned subtraction below would
  // wrap around and substr would throw.
  ASSERT_GE(listing.size(), verdict.size());
  EXPECT_EQ(listing.substr(listing.size() - verdict.size()), verdict) << listing;
}

// Patches replace four bytes by four, so everything behind them keeps its offset: the count sits
// at 8, the start descriptor's length at 12, the block's descriptor length at 21. A length or size
// that runs too far is reported at the offset of its own field: cut to 40 bytes, the file has 2 of
// the 4 data bytes promised at 34, so the fault is at 34 and not at 40.
INSTANTIATE_TEST_SUITE_P(
    Files, ListingDamage,
    testing::Values(
        damage_case{"CutInTheBlockHead", [](const std::string& f) { return f.substr(0, 30); },
                    "not well formed at offset 30: block 1: an integer runs past the end of the file"},
        damage_case{"CutInTheData", [](const std::string& f) { return f.substr(0, 40); },
                    "not well formed at offset 34: block 1: a block size runs past the end of the file"},
        damage_case{"CountClaimsMoreBlocks", [](const std::string& f) { return f.substr(0, 8) + u32(3) + f.substr(12); },
                    "not well formed at offset 42: the file ends after 1 of 3 blocks"},
        damage_case{"DescriptorLengthLies", [](const std::string& f) { return f.substr(0, 21) + u32(1000) + f.substr(25); },
                    "not well formed at offset 21: block 1: a string length runs past the end of the file"},
        damage_case{"StartLengthLies", [](const std::string& f) { return f.substr(0, 12) + u32(0xFFFFFFFF) + f.substr(16); },
                    "not well formed at offset 12: start descriptor: a string length runs past the end of the file"},
        damage_case{"BytesLeftOver", [](const std::string& f) { return f + "xyz"; },
                    "not well formed at offset 42: 3 bytes left over after the last block (loading ignores them)"},
        damage_case{"WrongMagic", [](const std::string& f) { return "PRCB" + f.substr(4); },
                    "not well formed at offset 0: the magic is not \"PRCA\""},
        damage_case{"NewerVersion", [](const std::string& f) { return f.substr(0, 4) + u32(257) + f.substr(8); },
                    "not well formed at offset 4: the version is above 256"},
        damage_case{"NoBlocks", [](const std::string& f) { return f.substr(0, 8) + u32(0) + f.substr(12); },
                    "not well formed at offset 8: the count of blocks is 0"},
        damage_case{"ShorterThanItsHeader", [](const std::string& f) { return f.substr(0, 9); },
                    "not well formed at offset 9: the file is shorter than its header"}),
    [](const testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });

// Objects with links to each other, to one missing and to one outside the groups it names.
TEST_F(Listing, LinkBlocksAreDecodedAndDrawn) {
  // The four links cover the ways a lookup can end: "i_state:b" names an object and no group,
  // "i_state:gone" names no saved object, "i_state:a, hud" names a group the object is in, and
  // "i_state:a, level" names an existing object but a group it is not in, so it resolves to none.
  h_object* a = state_object("i_state:a, hud", 1, 2, "x");
  h_object* b = state_object("i_state:b", 3, 4, "");
  link(a, "i_state:b", link_critical);
  link(a, "i_state:gone");
  link(b, "i_state:a, hud");
  link(b, "i_state:a, level");
  ASSERT_EQ(manager->save_cache("links.prc", nullptr, nullptr), core::res_ok);
  std::string listing;
  EXPECT_EQ(list(read("links.prc"), listing), 0) << listing;
  // The size of 50 is 4 for the count, 4 + 9 and 4 + 12 for the two names with their lengths, and
  // 17 of own data. The links take 33 bytes, so own data start at 42 + 33 = 75.
  EXPECT_NE(listing.find("block 1 at 16: \"i_state:a, hud\" (14 bytes)\n"
                         "         flags 0x00000002 (object_saved), size 50, data at 42\n"
                         "         links 2: \"i_state:b\" (9 bytes), \"i_state:gone\" (12 bytes)\n"
                         "         own data 17 bytes at 75\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("         links 2: \"i_state:a, hud\" (14 bytes), \"i_state:a, level\" (16 bytes)\n"),
            std::string::npos)
      << listing;

  // The graph needs a stream that can seek: it reads the file once for the nodes, then again for
  // the links and once more for their targets.
  std::istringstream in(read("links.prc"));
  std::ostringstream graph;
  std::ostringstream errors;
  EXPECT_EQ(graph_cache_file(in, "links.prc", graph, errors), 0);
  EXPECT_EQ(errors.str(), "");
  // A file does not keep which links are critical: each is drawn plain. The graph is written as
  // the file is read: each object's node is named after its block, the node of a link that
  // resolves to none after the link.
  EXPECT_EQ(graph.str(),
            "digraph \"saved program links.prc\" {\n"
            "  graph [rankdir=LR, label=\"saved program links.prc\", labelloc=t, fontname=\"Helvetica\"];\n"
            "  node [shape=box, fontname=\"Helvetica\"];\n"
            "  edge [fontname=\"Helvetica\", fontsize=10];\n"
            "  o1 [label=\"i_state:a\\nhud\"];\n"
            "  o2 [label=\"i_state:b\"];\n"
            "  o1 -> o2 [style=solid];\n"
            "  \"not found i_state:gone\" [label=\"i_state:gone\\nnot found\", style=dashed, color=gray50, "
            "fontcolor=gray50];\n"
            "  o1 -> \"not found i_state:gone\" [style=dashed];\n"
            "  o2 -> o1 [style=solid, label=\"i_state:a, hud\"];\n"
            "  \"not found i_state:a, level\" [label=\"i_state:a, level\\nnot found\", style=dashed, color=gray50, "
            "fontcolor=gray50];\n"
            "  o2 -> \"not found i_state:a, level\" [style=dashed];\n"
            "}\n");
}

// A file of blocks behind an empty start descriptor: the first block starts at 16.
std::string file_of(const std::vector<std::string>& blocks) {
  // The count is taken from the vector, so the frame agrees with its blocks and only what is
  // inside a block can be wrong.
  std::string bytes = header(static_cast<uint32_t>(blocks.size())) + item("");
  for (const auto& one : blocks) bytes += one;
  return bytes;
}

struct block_damage_case {
  const char* name;
  std::string block;    // the first block; a good one follows
  // Has the form "offset: reason". The test splits it at the first ": ", so the offset must come
  // first; further colons in the reason do no harm.
  const char* damage;   // the block's damage line
};

void PrintTo(const block_damage_case& c, std::ostream* os) { *os << c.name; }

// Runs on hand-made files instead of the saved one. In the first row the count at 33 claims 3
// names with 9 bytes behind it; each name needs at least its 4-byte length, so 9 / 4 gives at most
// 2. In the row with the cut length, name 1 starts at 37 and takes 4 + 5 bytes, which puts name 2
// at 46.
class ListingBlockDamage : public Listing, public testing::WithParamInterface<block_damage_case> {};

// The frame holds, so the next block is still listed; the block says where it goes wrong and
// what was expected there, and the verdict names it.
TEST_P(ListingBlockDamage, NamesTheBlockTheOffsetAndWhatWasExpected) {
  // The good block has a link of its own, so finding that link in the listing shows that the walk
  // moved to the right offset after the damage and read on normally.
  const std::string good = block("i_a:c", u32(1) + item("i_a:b"));
  std::string listing;
  EXPECT_EQ(list(file_of({GetParam().block, good}), listing), 1);
  const std::string damage = GetParam().damage;
  const auto colon = damage.find(": ");
  EXPECT_NE(listing.find("         damaged at offset " + damage + "\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\"i_a:c\" (5 bytes)\n"), std::string::npos) << "the next block is listed\n" << listing;
  EXPECT_NE(listing.find("links 1: \"i_a:b\" (5 bytes)\n"), std::string::npos) << listing;
  const std::string verdict =
      "not well formed at offset " + damage.substr(0, colon) + ": block 1: " + damage.substr(colon + 2) + "\n";
  // Comparing the very end also shows that nothing is added to the verdict, as would happen if the
  // second block counted as damaged or bytes were left over.
  ASSERT_GE(listing.size(), verdict.size());
  EXPECT_EQ(listing.substr(listing.size() - verdict.size()), verdict) << listing;
}

// Block 1 at 16: its descriptor at 20, for "i_a:b" its flags at 25 and its data at 33.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ListingBlockDamage,
    testing::Values(
        block_damage_case{"CountBeyondTheBlock", block("i_a:b", u32(3) + item("i_x:y")),
                          "33: expected a link block: a count of 3 names, but the 9 bytes after it hold at most 2"},
        block_damage_case{"NameLengthBeyondTheBlock", block("i_a:b", u32(1) + u32(50) + "i_x:y"),
                          "37: expected the name of link 1 of 1: a length of 50 bytes, but the block has 5 left "
                          "after it"},
        block_damage_case{"NameLengthCut", block("i_a:b", u32(2) + item("i_x:y") + "ab"),
                          "46: expected the name of link 2 of 2: its length runs past the end of the block"},
        block_damage_case{"NameNoDescriptor", block("i_a:b", u32(1) + item("junk")),
                          "37: expected the name of link 1 of 1 to be a descriptor (interface:name), found \"junk\" "
                          "(4 bytes)"},
        block_damage_case{"DataTooShortForALinkBlock", block("i_a:b", "ab"),
                          "33: expected a link block (a count of names) at the start of its 2 data bytes"},
        block_damage_case{"DescriptorNamesNoObject", block("i_a\x01" "b", u32(0)),
                          "20: expected the descriptor to name an object (interface:name, then \", \" and its groups), "
                          "found \"i_a\\x01b\" (5 bytes)"},
        block_damage_case{"FlagsWithoutSaved", block("i_a:b", u32(0), 5),
                          "25: expected the flag object_saved (2), which a save writes every block with"}),
    [](const testing::TestParamInfo<block_damage_case>& info) { return std::string(info.param.name); });

// A damaged block's links are those before its damage: the graph draws them and nothing after,
// whether a name is no descriptor or the block cannot hold one.
TEST_F(Listing, GraphDrawsTheLinksOfADamagedBlockUpToItsDamage) {
  // Comes second in the file, so the one link in front of the damage resolves to node o2.
  const std::string target = block("i_a:c", u32(0));
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"a name that is no descriptor", block("i_a:b", u32(3) + item("i_a:c") + item("junk") + item("i_a:b"))},
      {"a name the block cannot hold", block("i_a:b", u32(3) + item("i_a:c") + u32(50) + "i_a:b")},
  };
  // The rows fail by different routes. In the first all three names can be read, and the list is
  // shortened to the one before "junk"; the valid third name would give an edge from o1 to itself
  // if it were kept. In the second the reader itself stops at name 2, whose length of 50 exceeds
  // the 5 bytes left.
  for (const auto& [behaviour, damaged] : rows) {
    std::istringstream in(file_of({damaged, target}));
    std::ostringstream graph;
    std::ostringstream errors;
    EXPECT_EQ(graph_cache_file(in, "d.prc", graph, errors), 1) << behaviour;
    EXPECT_NE(errors.str().find("block 1: expected the name of link 2 of 3"), std::string::npos)
        << behaviour << ": " << errors.str();
    const std::string text = graph.str();
    size_t edges = 0;
    // Counts the edges by their arrows, which catches an extra edge whatever its target.
    for (size_t at = text.find(" -> "); at != std::string::npos; at = text.find(" -> ", at + 1)) ++edges;
    EXPECT_EQ(edges, 1u) << behaviour << "\n" << text;
    EXPECT_NE(text.find("  o1 -> o2 [style=solid];\n"), std::string::npos) << behaviour << "\n" << text;
  }
}

TEST_F(Listing, FlagBitsAreNamedAndEveryDamagedBlockCounted) {
  std::string listing;
  // The status of 1 comes from the first block, which claims 9 names in 4 bytes of data. The flags
  // do not cause it: bits without a name are listed as a number, and only a missing object_saved
  // counts as damage.
  EXPECT_EQ(list(file_of({block("i_a:b", u32(9), 0x80000007), block("i_a:c", u32(1) + item("x:y"), 0x12)}), listing),
            1);
  EXPECT_NE(listing.find("flags 0x80000007 (object_notify_removal | object_saved | object_refused | other bits "
                         "0x80000000), size 4"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("flags 0x00000012 (object_saved | other bits 0x00000010), size 11"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("not well formed at offset 33: block 1: expected a link block: a count of 9 names, but the 0 "
                         "bytes after it hold at most 0\n"),
            std::string::npos)
      << listing;
  // Two damaged blocks: the verdict names the first and counts the rest.
  EXPECT_EQ(list(file_of({block("i_a:b", u32(9)), block("i_a:c", ""), block("i_a:d", u32(0))}), listing), 1);
  // The second block has no data at all, so it lacks even the 4-byte count and is damaged, while
  // the third with a count of 0 is good. Two damaged less the one named gives "1 more".
  EXPECT_NE(listing.find("not well formed at offset 33: block 1: expected a link block: a count of 9 names, but the 0 "
                         "bytes after it hold at most 0 (and 1 more damaged)\n"),
            std::string::npos)
      << listing;
  // A damaged block and bytes after the last one: the damage is the verdict, the bytes a note to it.
  EXPECT_EQ(list(file_of({block("i_a:b", u32(9)), block("i_a:c", u32(0))}) + "xyz", listing), 1);
  EXPECT_NE(listing.find("not well formed at offset 33: block 1: expected a link block: a count of 9 names, but the 0 "
                         "bytes after it hold at most 0 (and 3 bytes left over after the last block)\n"),
            std::string::npos)
      << listing;
}

TEST_F(Listing, InstalledProgramAnswersWithItsExitStatus) {
  // Called for the file it leaves in the folder, where the program is run; the returned bytes are
  // not needed.
  worked();
  std::string output;
  EXPECT_EQ(run_tool("worked.prc", output), 0);
  EXPECT_NE(output.find("well formed: 1 block, 42 bytes"), std::string::npos) << output;
  write("cut.prc", read("worked.prc").substr(0, 30));
  EXPECT_EQ(run_tool("cut.prc", output), 1);
  EXPECT_NE(output.find("not well formed at offset 30"), std::string::npos) << output;
  // A wrong use answers 2, with the usage.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"absent.prc"}, {"--dot", "absent.prc"}, {}, {"--dot"}, {"--help"}, {"--graph", "worked.prc"},
        {"worked.prc", "--dot"}}) {
    // One of the rows is empty, so its first word may only be read after the check. "--graph" and
    // the trailing "--dot" come with a file that exists, which leaves the arguments themselves as
    // the reason for the 2.
    EXPECT_EQ(run_tool_with(wrong, output), 2) << (wrong.empty() ? "" : wrong[0]) << "\n" << output;
    EXPECT_NE(output.find("usage: vek1-cache [--dot] FILE"), std::string::npos) << output;
  }
}

TEST_F(Listing, InstalledProgramDrawsTheProgramWithDot) {
  worked();
  std::string output;
  EXPECT_EQ(run_tool_with({"--dot", "worked.prc"}, output), 0);
  std::erase(output, '\r');  // standard output is text on Windows: its lines end in CR LF
  // rfind with position 0 can only match at the start, so this asks whether the output begins with
  // the graph's head.
  EXPECT_EQ(output.rfind("digraph \"saved program worked.prc\" {\n", 0), 0u) << output;
  // The closing brace right behind the only node shows that an object without links gets no edges.
  EXPECT_NE(output.find("  o1 [label=\"i_a:b\"];\n}\n"), std::string::npos) << output;
  // Keeps the block head with its size of 4 and replaces the link count of 0 by 7. The file still
  // has 42 bytes and its frame holds, so the damage lies inside the block and the graph is still
  // drawn.
  write("damaged.prc", read("worked.prc").substr(0, 38) + u32(7));
  EXPECT_EQ(run_tool_with({"--dot", "damaged.prc"}, output), 1);
  EXPECT_NE(output.find("not well formed at offset 38: block 1: expected a link block: a count of 7 names"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("digraph"), std::string::npos) << "the graph of what was read: " << output;
}

TEST_F(Listing, InstalledProgramRefusesAFolder) {
  std::filesystem::create_directory(ws.path() / "folder.prc");
  std::string output;
  EXPECT_EQ(run_tool("folder.prc", output), 1);
  EXPECT_NE(output.find("folder.prc is a folder, not a program cache file"), std::string::npos) << output;
  // A listing opens with the file's size in bytes, so the absence of that word shows that none was
  // begun for the folder.
  EXPECT_EQ(output.find("bytes"), std::string::npos) << output;
}

// Too short for its header and not even its magic: the magic is the fault, at offset 0.
TEST_F(Listing, FileShorterThanTheHeaderWithAWrongMagicIsRefusedForTheMagic) {
  // The second string is built with its length because it holds a zero byte, at which a plain
  // literal would end. "PRC" and the single 0x50, which is "P", are right as far as they go, yet
  // an incomplete magic counts as a wrong one; a file of 9 bytes with the whole magic is reported
  // as too short instead.
  for (const std::string& bytes : {std::string("PRC"), std::string("XRCA\x00\x01", 6), std::string("\x50", 1)}) {
    std::string listing;
    EXPECT_EQ(list(bytes, listing), 1);
    EXPECT_NE(listing.find("not well formed at offset 0: the magic is not \"PRCA\"\n"), std::string::npos) << listing;
    write("short.prc", bytes);
    // The same bytes go to the manager from a real file, so that the lister and a load agree on
    // refusing them.
    EXPECT_EQ(manager->load_cache("short.prc", nullptr, 0, nullptr), core::res_failed) << listing;
  }
}

}  // namespace
