/*
 * Checks the cache lister's text and exit status on files saved by the manager and on damaged
 * copies of them. Most tests save a file through the fixture, read back its bytes and hand them to
 * list_cache_file over string streams; the last few run the installed program or give it something
 * that is no proper file. The expected offsets follow from the layout of one small worked file, so
 * a change to the saved format shifts the numbers throughout.
 */
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tool_fixture.h"
#include "tools/cache_listing.h"


using namespace cache_bytes;

namespace {

class Listing : public tool_test {
protected:
  // The worked file of one core object "i_a:b", saved for real.
  std::string worked() {
    // The object must be in the manager before save_cache runs, as its one block is what the file
    // holds.
    auto* object = new h_object(manager, "i_a:b", object_saved);
    manager->add_to_group(object, nullptr);
    const std::string start = "i_a:b";
    EXPECT_EQ(manager->save_cache("worked.prc", &start, nullptr), core::res_ok);
    return read("worked.prc");
  }
  // Runs the lister in this process, without a file on disk; "f.prc" is just the name that it
  // prints.
  static int list(const std::string& bytes, std::string& listing) {
    std::istringstream in(bytes);
    std::ostringstream out;
    const int status = list_cache_file(in, "f.prc", out);
    listing = out.str();
    return status;
  }
};

TEST_F(Listing, SavedFileIsListedItemByItem) {
  std::string listing;
  EXPECT_EQ(list(worked(), listing), 0);
  // The 42 bytes add up as follows: magic, version, count and start length take 16, and the start
  // descriptor's 5 end at 21. The block then has a 4-byte length at 21, its 5-byte descriptor at
  // 25, flags at 30, size at 34 and 4 bytes of data at 38.
  EXPECT_EQ(listing,
            "file     f.prc, 42 bytes\n"
            "header   magic 0x41435250, version 256, count 1\n"
            "start    \"i_a:b\" (5 bytes)\n"
            "block 1 at 21: \"i_a:b\" (5 bytes)\n"
            "         flags 0x00000002, size 4, data at 38\n"
            "well formed: 1 block, 42 bytes\n");
}

TEST_F(Listing, BlocksShowTheirGroupsAndUnprintableBytesAreEscaped) {
  state_object("i_state:b,level,hud", 1, 2, "x");
  state_object(std::string("i_state:c\x01\""), 0, 0, "");
  // No start descriptor is given, so its length field is followed directly by the first block, at
  // 16 instead of 21.
  ASSERT_EQ(manager->save_cache("two.prc", nullptr, nullptr), core::res_ok);
  std::string listing;
  EXPECT_EQ(list(read("two.prc"), listing), 0);
  // The groups come out as hud, level although they were given the other way round. The data
  // begins at 16 + 4 + 21 + 4 + 4 = 49, and its 21 bytes put block 2 at 70.
  EXPECT_NE(listing.find("block 1 at 16: \"i_state:b, hud, level\" (21 bytes)\n"
                         "         flags 0x00000002, size 21, data at 49\n"),
            std::string::npos)
      << listing;
  // The quote is escaped like the control byte, so it cannot be mistaken for the end of the
  // descriptor. The length counts the raw bytes: 9 + 2 = 11.
  EXPECT_NE(listing.find("block 2 at 70: \"i_state:c\\x01\\x22\" (11 bytes)\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("well formed: 2 blocks,"), std::string::npos) << listing;
}

struct damage_case {
  const char* name;
  // A plain function pointer, which lambdas without captures convert to; a damage function
  // therefore works from the worked bytes alone.
  std::string (*damage)(const std::string& worked);
  const char* verdict;  // the listing's last line
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

class ListingDamage : public Listing, public testing::WithParamInterface<damage_case> {};

TEST_P(ListingDamage, SaysWhereTheFileGoesWrong) {
  std::string listing;
  EXPECT_EQ(list(GetParam().damage(worked()), listing), 1);
  const std::string verdict = std::string(GetParam().verdict) + "\n";
  // Stops the test if the listing is too short, because the subtraction below would wrap round and
  // substr would throw.
  ASSERT_GE(listing.size(), verdict.size());
  EXPECT_EQ(listing.substr(listing.size() - verdict.size()), verdict) << listing;
}

// Each case cuts the worked file or overwrites one field: version at 4, count at 8, start length
// at 12, descriptor length at 21. The verdict gives the offset of the item at fault, not the end
// of the file: cut to 40 bytes, the size at 34 claims 4 bytes where 2 remain, so 34 is reported.
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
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

TEST_F(Listing, InstalledProgramAnswersWithItsExitStatus) {
  // Called for the file that it leaves in the folder; the returned bytes are not needed.
  worked();
  std::string output;
  EXPECT_EQ(run_tool("worked.prc", output), 0);
  EXPECT_NE(output.find("well formed: 1 block, 42 bytes"), std::string::npos) << output;
  write("cut.prc", read("worked.prc").substr(0, 30));
  EXPECT_EQ(run_tool("cut.prc", output), 1);
  EXPECT_NE(output.find("not well formed at offset 30"), std::string::npos) << output;
  // A file that is not there gives 1, like a damaged one, while an empty argument string gives 2.
  EXPECT_EQ(run_tool("absent.prc", output), 1);
  EXPECT_EQ(run_tool("", output), 2);
}

TEST_F(Listing, InstalledProgramRefusesAFolder) {
  std::filesystem::create_directory(ws.path() / "folder.prc");
  std::string output;
  EXPECT_EQ(run_tool("folder.prc", output), 1);
  EXPECT_NE(output.find("folder.prc is a folder, not a program cache file"), std::string::npos) << output;
  // A listing opens with the file's size in bytes, so the word's absence shows that the folder was
  // refused before any listing began.
  EXPECT_EQ(output.find("bytes"), std::string::npos) << output;
}

// Too short for its header and not even its magic: the magic is the fault, at offset 0.
TEST_F(Listing, FileShorterThanTheHeaderWithAWrongMagicIsRefusedForTheMagic) {
  // The second string is given its length because it contains a zero byte, at which the
  // constructor would otherwise stop. The first and third are true beginnings of the magic, yet
  // count as wrong because they are incomplete.
  for (const std::string& bytes : {std::string("PRC"), std::string("XRCA\x00\x01", 6), std::string("\x50", 1)}) {
    std::string listing;
    EXPECT_EQ(list(bytes, listing), 1);
    EXPECT_NE(listing.find("not well formed at offset 0: the magic is not \"PRCA\"\n"), std::string::npos) << listing;
    write("short.prc", bytes);
    // The manager has to refuse the same bytes, which keeps the lister's verdict in step with real
    // loading.
    EXPECT_EQ(manager->load_cache("short.prc", nullptr, 0, nullptr), core::res_failed) << listing;
  }
}

}  // namespace
