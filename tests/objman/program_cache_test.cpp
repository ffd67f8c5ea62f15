/*
 * Checks the binary cache file from both sides: saves are compared byte for byte with files put
 * together from helpers such as header, item and block, and loads are fed intact, cut or altered
 * bytes. A typical test fills the manager, saves, calls fresh() to get a manager without those
 * objects, loads and inspects what came back. Loading works block by block, so objects made before
 * a failure stay, and linking and running the start object come after the last block, when asked
 * for. The parameterised suites hold the failure tables, where results, offsets and reasons are
 * part of the contract.
 */
#include <gtest/gtest.h>

#include "cache_support.h"
#include "objman/h_obj_man.h"
#include "platform/platform.h"

using namespace cache_bytes;

namespace {

// GoogleTest wants a single fixture class for a whole suite, so the plain tests share this one and
// each parameterised suite below derives its own from cache_test.
class ProgramCache : public cache_test {};

TEST_F(ProgramCache, WorkedSaveGivesTheFortyTwoByteFile) {
  // An object of the core's own class: the base handler alone writes its data.
  auto* object = new h_object(manager, "i_a:b", 2);
  // The null group is enough for the save below, which names no group either, to reach the object.
  // No group appears in the written descriptor.
  ASSERT_EQ(manager->add_to_group(object, nullptr), core::res_ok);
  const std::string start = "i_a:b";
  ASSERT_EQ(manager->save_cache("worked.prc", &start, nullptr), core::res_ok);
  // Little-endian layout: 12 bytes of header (magic, version 256, count 1), 9 of start descriptor
  // (length 5 and its text), then the block: 9 of descriptor, 4 of flags, 4 of data size and 4 of
  // data. 12 + 9 + 9 + 4 + 4 + 4 = 42.
  const char expected[] = "\x50\x52\x43\x41" "\x00\x01\x00\x00" "\x01\x00\x00\x00"
                          "\x05\x00\x00\x00" "i_a:b"
                          "\x05\x00\x00\x00" "i_a:b" "\x02\x00\x00\x00" "\x04\x00\x00\x00"
                          "\x00\x00\x00\x00";
  // The array also holds the literal's terminating zero, which is not part of the file; hence the
  // minus 1 here and in the comparison.
  static_assert(sizeof expected - 1 == 42);
  EXPECT_EQ(read("worked.prc"), std::string(expected, sizeof expected - 1));
}

TEST_F(ProgramCache, BlockDescriptorNamesTheGroupsInAscendingOrderAndLoadingRefilesThem) {
  ASSERT_NE(state_object("i_state:b,level,hud", 1, 2, "x"), nullptr);
  ASSERT_EQ(manager->save_cache("groups.prc", nullptr, nullptr), core::res_ok);
  // The level (1) is the second number and the score (2) the third; the label follows them with
  // its own length in front.
  const std::string data = u32(0) + u32(1) + u32(2) + u32(0) + item("x");
  EXPECT_EQ(read("groups.prc"), header(1) + item("") + block("i_state:b, hud, level", data));

  fresh();
  ASSERT_EQ(manager->load_cache("groups.prc", nullptr, 0, nullptr), core::res_ok);
  // "all" is not written in the descriptor, yet the loaded object is in it again: membership there
  // comes with creation, while hud and level come from the block.
  for (const char* group : {"all", "hud", "level"}) EXPECT_EQ(members(group), t_string_list{"i_state:b"}) << group;
  t_string_list groups;
  manager->list_groups(groups);
  EXPECT_EQ(groups, (t_string_list{"all", "hud", "level"}));
}

TEST_F(ProgramCache, RoundTripRestoresStateGroupsAndLinksAndSavesTheSameBytes) {
  h_object* player = state_object("i_state:player,scene", 7, 1200, "Ann");
  // The length is given because a plain literal would end at the zero byte after "bin". The label
  // must survive as 7 bytes, which a length-prefixed string allows.
  h_object* level = state_object("i_state:level,scene, maps", 3, 0, std::string("bin\0ary", 7));
  state_object("i_state:hud", 0, 0, "");
  // No group is named here, so the target is found although its own descriptor lists scene and
  // maps.
  link(player, "i_state:level", link_critical);
  link(player, "i_state:hud,maps");  // looked for in "maps" only: stays unresolved
  link(level, "i_state:player,scene");
  const std::string start = "i_state:player";
  ASSERT_EQ(manager->save_cache("round.prc", &start, nullptr), core::res_ok);
  const std::string first = read("round.prc");

  fresh();
  std::string start_out = "old";
  // A start argument of 1 makes this load link the objects and run the start object, which the run
  // counts and link targets below depend on.
  ASSERT_EQ(manager->load_cache("round.prc", &start_out, 1, nullptr), core::res_ok);
  EXPECT_EQ(start_out, start);
  EXPECT_EQ(members("all"), (t_string_list{"i_state:hud", "i_state:level", "i_state:player"}));
  EXPECT_EQ(members("scene"), (t_string_list{"i_state:level", "i_state:player"}));
  EXPECT_EQ(members("maps"), t_string_list{"i_state:level"});

  player = find("i_state:player");
  level = find("i_state:level");
  ASSERT_NE(player, nullptr);
  ASSERT_NE(level, nullptr);
  const t_state player_state = state_of(player);
  EXPECT_EQ(player_state.level, 7u);
  EXPECT_EQ(player_state.score, 1200u);
  EXPECT_EQ(player_state.label, "Ann");
  EXPECT_EQ(player_state.runs, 1u) << "the start object runs once";
  EXPECT_EQ(state_of(level).label, std::string("bin\0ary", 7));
  EXPECT_EQ(state_of(level).runs, 0u);
  ASSERT_EQ(player->links.size(), 2u);
  EXPECT_EQ(player->links[0].flags, link_critical);
  // A link's target is reached through a second pointer, so it takes one more dereference to get
  // the object. An unresolved link has null there, as the hud link shows.
  EXPECT_EQ(*player->links[0].target, level);
  EXPECT_EQ(*player->links[1].target, nullptr);
  EXPECT_EQ(*level->links[0].target, player);
  EXPECT_TRUE(player->linked);

  // By now the player has run once and its links are resolved. Equal bytes therefore also show
  // that neither the run count nor the resolved targets get into the file.
  ASSERT_EQ(manager->save_cache("again.prc", &start, nullptr), core::res_ok);
  EXPECT_EQ(read("again.prc"), first);
}

TEST_F(ProgramCache, SavesOnlyObjectsWithFlagTwoAndAGroupOfNoneGivesAFileThatIsRefused) {
  create("i_alpha:plain,level");
  state_object("i_state:kept,level", 1, 0, "");
  const std::string level = "level";
  ASSERT_EQ(manager->save_cache("level.prc", nullptr, &level), core::res_ok);
  EXPECT_EQ(read("level.prc"), header(1) + item("") + block("i_state:kept, level", u32(0) + u32(1) + u32(0) + u32(0) + item("")));

  const std::string plain = "i_alpha:plain";
  // Saving a group that does not exist still answers res_ok and writes a file with a block count
  // of 0. That file cannot be read back, since the loader refuses a count of 0.
  ASSERT_EQ(manager->save_cache("none.prc", nullptr, &plain), core::res_ok) << "a group that does not exist";
  EXPECT_EQ(read("none.prc"), header(0) + item(""));
  EXPECT_EQ(manager->load_cache("none.prc", nullptr, 0, nullptr), core::res_failed);
}

TEST_F(ProgramCache, BroadcastOfSaveCountsAndFramesIntoAnyStream) {
  state_object("i_state:a", 5, 0, "");
  create("i_alpha:b");
  std::ostringstream out;
  // The message carries the stream and a counter. Only the object that wrote a block is counted,
  // so i_alpha:b leaves the count at 1, and the stream gets bare blocks with no header or start
  // descriptor.
  h_msg_save record(&out);
  EXPECT_EQ(manager->broadcast(msg_save, &record, nullptr), core::res_ok);
  EXPECT_EQ(record.count, 1u);
  EXPECT_EQ(out.str(), block("i_state:a", state_data(5)));
  const std::string missing = "missing";
  // Unlike save_cache, the broadcast itself reports a missing group.
  EXPECT_EQ(manager->broadcast(msg_save, &record, &missing), core::res_not_found);
  // With no stream nothing is written or counted, but the broadcast still succeeds.
  h_msg_save streamless(nullptr);
  EXPECT_EQ(manager->broadcast(msg_save, &streamless, nullptr), core::res_ok);
  EXPECT_EQ(streamless.count, 0u);
}

// ---- loading: the header, the blocks and the failure table --------------------------------------

struct load_case {
  const char* name;
  std::string bytes;
  core::t_result expected;
  t_string_list created;  // the members of "all" afterwards
  // What message 34 answers then: the block (from 1; 0 outside the blocks), its offset and why.
  uint32_t block = 0;
  // Where the failing block begins, not the byte that was wrong: a bad block size gives 16 here
  // and 33 in the text of why. Failures in the header or the start descriptor leave it 0 and give
  // their offset in the text only.
  uint64_t offset = 0;
  std::string why;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of a
// dump of the struct's bytes.
void PrintTo(const load_case& c, std::ostream* os) { *os << c.name; }

class ProgramCacheLoad : public cache_test, public testing::WithParamInterface<load_case> {};

TEST_P(ProgramCacheLoad, AnswersAndKeepsWhatWasCreated) {
  write("case.prc", GetParam().bytes);
  t_string_list skipped;
  EXPECT_EQ(manager->load_cache("case.prc", nullptr, 0, &skipped), GetParam().expected);
  EXPECT_EQ(members("all"), GetParam().created);
  // The list is offered in every case and must stay empty: a bad head or a refused creation ends
  // the load and is not treated as a block to skip.
  EXPECT_TRUE(skipped.empty());

  h_msg_load_failure failure;
  ASSERT_EQ(manager->dispatch(msg_load_failure, &failure), core::res_ok);
  EXPECT_EQ(failure.result, GetParam().expected);
  EXPECT_EQ(failure.block, GetParam().block);
  EXPECT_EQ(failure.offset, GetParam().offset);
  EXPECT_EQ(failure.why, GetParam().why);
  // A load that does not fail leaves nothing to say.
  write("good.prc", header(1) + item("") + block("i_state:good", state_data()));
  // The same manager is used, so objects kept from the first load are still there. The name
  // i_state:good differs from theirs, because a block for an existing object counts as a mismatch
  // and would fail this load.
  ASSERT_EQ(manager->load_cache("good.prc", nullptr, 0, nullptr), core::res_ok);
  h_msg_load_failure after;
  ASSERT_EQ(manager->dispatch(msg_load_failure, &after), core::res_ok);
  EXPECT_EQ(after.result, core::res_ok);
  EXPECT_EQ(after.why, "");
}

// Takes 41 bytes: 4 + 9 for the descriptor, 4 for the flags, 4 for the size and 20 of data. The
// offsets expected in the table rest on this length.
const std::string good_block = block("i_state:a", state_data());

// With an empty start descriptor the first block begins at 12 + 4 = 16, and the size field of
// i_state:a lies at 16 + 13 + 4 = 33. A second block after good_block begins at 16 + 41 = 57. The
// huge lengths matter because a 32-bit sum would wrap: 37 + 0xFFFFFFF0 comes to 21, which looks
// like a place inside the file. In BlockSizeCutInside the lone byte reads as size 1 with no byte
// left to fill it.
INSTANTIATE_TEST_SUITE_P(
    Files, ProgramCacheLoad,
    testing::Values(
        load_case{"Version255Accepted", header(1, 255) + item("") + good_block, core::res_ok, {"i_state:a"}, 0, 0, ""},
        load_case{"Version257Refused", header(1, 257) + item("") + good_block, core::res_failed, {}, 0, 0, "the header: the version is above 256 (at offset 4)"},
        load_case{"WrongMagic", header(1, 256, 0x41435251) + item("") + good_block, core::res_failed, {}, 0, 0, "the header: the magic is not \"PRCA\" (at offset 0)"},
        load_case{"CountZero", header(0) + item("") + good_block, core::res_failed, {}, 0, 0, "the header: the count of blocks is 0 (at offset 8)"},
        load_case{"EmptyFile", "", core::res_failed, {}, 0, 0, "the header: the magic is not \"PRCA\" (at offset 0)"},
        // Cut short, the count reads its missing bytes as 0 and the blocks ask for an empty descriptor.
        load_case{"ShortHeader", header(1).substr(0, 10), core::res_not_found, {}, 1, 10, "no factory makes an empty interface"},
        load_case{"ShortHeaderWithoutItsCount", header(1).substr(0, 8), core::res_failed, {}, 0, 0, "the header: the count of blocks is 0 (at offset 8)"},
        load_case{"StartLengthPastTheEnd", header(1) + u32(0xFFFFFFFF) + "i_state:a", core::res_failed, {}, 0, 0, "the start descriptor: a string length runs past the end of the file (at offset 12)"},
        load_case{"DescriptorLengthPastTheEnd", header(1) + item("") + u32(1000) + "i_state:a", core::res_failed, {}, 1, 16, "its head: a string length runs past the end of the file (at offset 16)"},
        load_case{"BlockSizePastTheEnd", header(1) + item("") + item("i_state:a") + u32(2) + u32(0xFFFFFFF0) + state_data(),
                  core::res_failed, {}, 1, 16, "its head: a block size runs past the end of the file (at offset 33)"},
        // The missing size reads as 0: the object is made from a block of no bytes, which it reads exactly.
        load_case{"BlockHeadCutShort", header(1) + item("") + item("i_state:a") + u32(2), core::res_ok, {"i_state:a"}, 0, 0, ""},
        load_case{"BlockSizeCutInside", header(1) + item("") + item("i_state:a") + u32(2) + "\x01", core::res_failed, {}, 1, 16, "its head: a block size runs past the end of the file (at offset 33)"},
        load_case{"CountBeyondTheBlocksKeepsTheEarlierOnes", header(2) + item("") + good_block, core::res_not_found,
                  {"i_state:a"}, 2, 57, "no factory makes an empty interface"},
        load_case{"NoFactoryKeepsTheEarlierBlocks",
                  header(3) + item("") + good_block + block("i_none:x", "") + block("i_state:c", state_data()),
                  core::res_not_found, {"i_state:a"}, 2, 57, "no factory makes i_none"},
        load_case{"RefusedObject", header(1) + item("") + block("i_refused:r", ""), core::res_not_found, {}, 1, 16, "the factory of module alpha refused it (flags 4)"},
        load_case{"FactoryThrowsAResult", header(1) + item("") + block("i_throws_result:t", ""), core::res_failed, {}, 1, 16, "the factory of module alpha threw res_failed"},
        load_case{"BytesAfterTheLastBlockAreNotRead", header(1) + item("") + good_block + "xyz", core::res_ok,
                  {"i_state:a"}, 0, 0, ""}),
    [](const testing::TestParamInfo<load_case>& info) { return std::string(info.param.name); });

// ---- files that end early: what is missing reads as 0 --------------------------------------------

// A manager that answers message 1 for the empty descriptor itself, and counts how often it is
// asked: what the blocks that a short file lacks receive.
class empty_descriptor_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
  core::t_result answer = core::res_ok;
  int asked = 0;
  // Catches the loader's own creation requests, so it works only while load_cache sends them
  // through the virtual dispatch. An empty descriptor is answered without making an object;
  // everything else takes the normal path, so real blocks in the same file still load.
  core::t_result dispatch(int32_t msg, void* arg) override {
    if (msg == msg_create && arg != nullptr && static_cast<h_msg_create*>(arg)->descriptor.empty()) {
      ++asked;
      return answer;
    }
    return h_obj_man::dispatch(msg, arg);
  }
};

struct short_case {
  const char* name;
  std::string bytes;
  core::t_result expected;      // with no factory for the empty descriptor
  std::string start;            // copied out
  // The header's count less the blocks really present: CountBeyondTheBlocks announces 3, holds 1
  // and so leaves 2.
  int empty_blocks;             // blocks read as the empty descriptor when each is answered with 0
  t_string_list created;
};

void PrintTo(const short_case& c, std::ostream* os) { *os << c.name; }

class ProgramCacheShortFile : public cache_test, public testing::WithParamInterface<short_case> {};

TEST_P(ProgramCacheShortFile, ReadsOnWithZerosAndCopiesTheStartDescriptorOut) {
  const short_case& c = GetParam();
  write("short.prc", c.bytes);
  // Both start options must give the same outcome, because the failure comes while blocks are
  // being read, before linking or starting. The list is passed only without start, the combination
  // that allows skipping, and still gets no entry.
  for (const int32_t start : {0, 1}) {
    fresh();
    std::string start_out = "old";
    t_string_list skipped;
    EXPECT_EQ(manager->load_cache("short.prc", &start_out, start, start != 0 ? nullptr : &skipped), c.expected);
    // The start descriptor is copied out even though the load fails. "old" must be replaced by an
    // empty string when the file holds none.
    EXPECT_EQ(start_out, c.start);
    EXPECT_EQ(members("all"), c.created);
    EXPECT_EQ(skipped, t_string_list{});
  }

  // Message 1 is sent for every missing block, and its answer is the load's.
  end();
  auto counting = std::make_unique<empty_descriptor_manager>("", "mods");
  counting->answer = core::res_stop;
  // Any answer other than success ends the load at once and becomes its result, so the manager is
  // asked once even where two blocks are missing.
  EXPECT_EQ(counting->load_cache("short.prc", nullptr, 0, nullptr), core::res_stop);
  EXPECT_EQ(counting->asked, 1);
  // CountBeyondTheBlocks has already created i_state:a in the first pass. Left in place, it would
  // make the second load fail on an object that exists.
  counting->broadcast(msg_destroy, nullptr, nullptr);
  counting->answer = core::res_ok;
  counting->asked = 0;
  EXPECT_EQ(counting->load_cache("short.prc", nullptr, 0, nullptr), core::res_ok) << "each empty block read exactly";
  EXPECT_EQ(counting->asked, c.empty_blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramCacheShortFile,
    testing::Values(short_case{"CutInTheCount", header(1).substr(0, 9), core::res_not_found, "", 1, {}},
                    short_case{"NoStartDescriptor", header(2), core::res_not_found, "", 2, {}},
                    short_case{"StartDescriptorOnly", header(1) + item("i_state:s"), core::res_not_found, "i_state:s", 1, {}},
                    short_case{"CountBeyondTheBlocks", header(3) + item("i_state:a") + block("i_state:a", state_data()),
                               core::res_not_found, "i_state:a", 2, {"i_state:a"}}),
    [](const testing::TestParamInfo<short_case>& info) { return std::string(info.param.name); });

TEST_F(ProgramCache, MissingOrUnnamedFileIsNotFound) {
  // Both calls ask for a start, yet the current cache path stays empty: a file that was not found
  // does not become the current one.
  EXPECT_EQ(manager->load_cache("", nullptr, 1, nullptr), core::res_not_found);
  EXPECT_EQ(manager->load_cache("absent.prc", nullptr, 1, nullptr), core::res_not_found);
  std::string path;
  EXPECT_EQ(manager->current_cache_path(path), "");
}

// ---- blocks that are not consumed exactly -------------------------------------------------------

struct consumption_case {
  const char* name;
  bool start;
  bool with_skipped;
  core::t_result expected;
  // Whether i_state:z, whose block follows the odd one, is loaded too.
  bool later_block_loaded;
};

void PrintTo(const consumption_case& c, std::ostream* os) { *os << c.name; }

class ProgramCacheConsumption : public cache_test, public testing::WithParamInterface<consumption_case> {
protected:
  // Expects odd.prc to hold the block of the odd object ahead of that of i_state:z, and the
  // manager to be in the state the load should meet.
  void check(const std::string& odd) {
    const consumption_case& c = GetParam();
    // The entry put in beforehand shows that a load appends to the caller's list and does not
    // clear it.
    t_string_list skipped = {"earlier"};
    EXPECT_EQ(manager->load_cache("odd.prc", nullptr, c.start, c.with_skipped ? &skipped : nullptr), c.expected);
    EXPECT_NE(find(odd), nullptr) << "the mismatched object stays";
    EXPECT_EQ(find("i_state:z") != nullptr, c.later_block_loaded);
    if (c.with_skipped) {
      EXPECT_EQ(skipped, (c.later_block_loaded ? t_string_list{"earlier", odd} : t_string_list{"earlier"}));
    }
    if (h_object* later = find("i_state:z")) {
      // Level 9 proves that reading resumed exactly at the next block, however much or little the
      // odd object consumed.
      EXPECT_EQ(state_of(later).level, 9u);
    }
    EXPECT_FALSE(find(odd)->linked) << "no linking after a failed block";
  }
};

TEST_P(ProgramCacheConsumption, ObjectThatReadsTooLittle) {
  // Both objects are set up alike; the name alone makes the fixture's object read less than it
  // saved. The greedy object in the next test works the same way in the other direction.
  state_object("i_state:short", 1, 0, "");
  state_object("i_state:z", 9, 0, "");
  ASSERT_EQ(manager->save_cache("odd.prc", nullptr, nullptr), core::res_ok);
  fresh();
  check("i_state:short");
}

TEST_P(ProgramCacheConsumption, ObjectThatReadsPastItsBlock) {
  state_object("i_state:greedy", 1, 0, "");
  state_object("i_state:z", 9, 0, "");
  ASSERT_EQ(manager->save_cache("odd.prc", nullptr, nullptr), core::res_ok);
  fresh();
  check("i_state:greedy");
}

TEST_P(ProgramCacheConsumption, ObjectThatAlreadyExists) {
  state_object("i_state:here", 1, 0, "saved");
  state_object("i_state:z", 9, 0, "");
  ASSERT_EQ(manager->save_cache("odd.prc", nullptr, nullptr), core::res_ok);
  fresh();
  // Put in place before the load, with another level and label than the saved ones, so that any
  // reading of the block would show.
  state_object("i_state:here", 2, 0, "live");
  check("i_state:here");
  EXPECT_EQ(state_of(find("i_state:here")).label, "live") << "its block is not read";
}

// A mismatch is skipped only when a list is given and no start is asked for. With a start it fails
// the load and the list gets no entry.
INSTANTIATE_TEST_SUITE_P(
    Options, ProgramCacheConsumption,
    testing::Values(consumption_case{"NoStartNoList", false, false, core::res_failed, false},
                    consumption_case{"NoStartWithList", false, true, core::res_ok, true},
                    consumption_case{"StartWithList", true, true, core::res_failed, false}),
    [](const testing::TestParamInfo<consumption_case>& info) { return std::string(info.param.name); });

// The reader keeps a window of the file; skipping a damaged block must reach past it, wherever
// the block starts, and the block after it must still load.
TEST_F(ProgramCache, DamagedBlockThatEndsBeyondTheReadWindowIsSkippedAndTheNextOneLoads) {
  struct row {
    size_t before;  // bytes of the label of an intact block in front
    size_t extra;   // bytes the damaged block holds beyond what its object reads
  };
  // The second row puts the damaged block across the 1 MiB mark: it begins at 16 + 41 + 1048476 =
  // 1048533, 43 bytes before the mark, and its data begins 16 bytes before it, so even the part
  // its object reads is split. The other rows leave 2 MiB and a little over 3 MiB to pass over.
  for (const row& r : {row{0, size_t{2} << 20}, row{(size_t{1} << 20) - 100, 200}, row{10, (size_t{3} << 20) + 7}}) {
    fresh();
    write("big.prc", header(3) + item("") + block("i_state:a", u32(0) + u32(1) + u32(0) + u32(0) + item(std::string(r.before, 'a'))) +
                         block("i_state:damaged", state_data(2) + std::string(r.extra, 'x')) +
                         block("i_state:z", state_data(9)));
    t_string_list skipped;
    EXPECT_EQ(manager->load_cache("big.prc", nullptr, 0, &skipped), core::res_ok) << r.before;
    EXPECT_EQ(skipped, t_string_list{"i_state:damaged"});
    ASSERT_NE(find("i_state:z"), nullptr) << r.before;
    EXPECT_EQ(state_of(find("i_state:z")).level, 9u);
    EXPECT_EQ(state_of(find("i_state:a")).label.size(), r.before);
  }
}

// The head of a block (L, descriptor, flags) goes out in one write where it fits a small buffer:
// the lengths around that buffer's end must come out whole (and, under the sanitizers, without a
// byte written past it).
TEST_F(ProgramCache, BlockDescriptorsAroundTheHeadBufferSizeAreWrittenWhole) {
  for (size_t length = 244; length <= 256; ++length) {
    fresh();
    // The 8 is the length of "i_state:" and the 4 that of ", ab", the form in which the group is
    // written. For length 244 that gives 232 letters and a name of 240.
    const std::string name = "i_state:" + std::string(length - 8 - 4, 'n');
    ASSERT_NE(state_object(name + ",ab", 1, 0, ""), nullptr);
    const std::string descriptor = name + ", ab";
    ASSERT_EQ(descriptor.size(), length);
    ASSERT_EQ(manager->save_cache("head.prc", nullptr, nullptr), core::res_ok);
    EXPECT_EQ(read("head.prc"), header(1) + item("") + block(descriptor, state_data(1))) << length;
    fresh();
    ASSERT_EQ(manager->load_cache("head.prc", nullptr, 0, nullptr), core::res_ok) << length;
    EXPECT_EQ(members("ab"), t_string_list{name});
  }
}

// ---- the start option ---------------------------------------------------------------------------

TEST_F(ProgramCache, LoadWithoutStartNeitherLinksNorRunsAndKeepsTheCachePath) {
  h_object* a = state_object("i_state:a", 1, 0, "");
  // The target is saved in the same file, so the null target found after loading comes from
  // linking not having been done, not from a missing object.
  link(a, "i_state:b");
  state_object("i_state:b", 2, 0, "");
  const std::string start = "i_state:a";
  ASSERT_EQ(manager->save_cache("first.prc", &start, nullptr), core::res_ok);
  fresh();
  write("other.prc", header(1) + item("i_state:other") + block("i_state:other", state_data()));
  // A load with start sets the current cache path, giving the later load without start something
  // it must leave alone.
  ASSERT_EQ(manager->load_cache("other.prc", nullptr, 1, nullptr), core::res_ok);

  std::string start_out;
  ASSERT_EQ(manager->load_cache("first.prc", &start_out, 0, nullptr), core::res_ok);
  EXPECT_EQ(start_out, start);
  a = find("i_state:a");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->linked);
  EXPECT_EQ(*a->links[0].target, nullptr);
  EXPECT_EQ(state_of(a).runs, 0u);
  std::string path;
  EXPECT_EQ(manager->current_cache_path(path), "other.prc");
}

TEST_F(ProgramCache, StartLoadSetsTheCachePathEvenWhenTheStartObjectIsMissing) {
  state_object("i_state:a", 1, 0, "");
  const std::string missing = "i_state:missing";
  ASSERT_EQ(manager->save_cache("missing.prc", &missing, nullptr), core::res_ok);
  const std::string empty;
  ASSERT_EQ(manager->save_cache("nostart.prc", &empty, nullptr), core::res_ok);

  fresh();
  // Every block loads and is linked first; only then is the start object looked up and found
  // missing.
  EXPECT_EQ(manager->load_cache("missing.prc", nullptr, 1, nullptr), core::res_not_found);
  std::string path;
  EXPECT_EQ(manager->current_cache_path(path), "missing.prc");
  EXPECT_TRUE(find("i_state:a")->linked);

  fresh();
  // An empty start descriptor is a different failure from an unknown one: res_failed here,
  // res_not_found above.
  EXPECT_EQ(manager->load_cache("nostart.prc", nullptr, 1, nullptr), core::res_failed);
  EXPECT_EQ(manager->current_cache_path(path), "nostart.prc");
  EXPECT_TRUE(find("i_state:a")->linked) << "loaded and linked before the empty start is refused";
  EXPECT_EQ(state_of(find("i_state:a")).runs, 0u);
}

TEST_F(ProgramCache, CriticalLinkThatFailsWhileStartingPassesItsExceptionThrough) {
  // The unresolvable link does no harm while saving, since links are stored by name; it is looked
  // up only when the load links its objects.
  link(state_object("i_state:a", 1, 0, ""), "i_state:gone", link_critical);
  const std::string start = "i_state:a";
  ASSERT_EQ(manager->save_cache("critical.prc", &start, nullptr), core::res_ok);
  fresh();
  // The exception leaves load_cache instead of becoming a result. The object already created
  // stays, but linking comes before running, so it has not run.
  EXPECT_THROW(manager->load_cache("critical.prc", nullptr, 1, nullptr), errors::h_except_sync);
  EXPECT_EQ(state_of(find("i_state:a")).runs, 0u);
}

// ---- attributes ---------------------------------------------------------------------------------

// Where the attribute binds (a user other than root on POSIX) the same steps run in the POSIX tests.
TEST_F(ProgramCache, SavingOverAReadOnlyFileSucceedsAndLeavesItReadOnly) {
  ASSERT_EQ(save_over_read_only("kept.prc"), 0);
  fresh();
  ASSERT_EQ(manager->load_cache("kept.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(members("all"), (t_string_list{"i_state:a", "i_state:b"}));
  EXPECT_EQ(side_files("kept.prc"), t_string_list{});
  // Windows does not delete a file while it is read-only, so the attribute is taken off before the
  // test's files are cleared away.
  platform::set_file_attributes("kept.prc", platform::attr_normal);
}

TEST_F(ProgramCache, SaveThatCannotCreateItsFileFailsAndLeavesNothing) {
  state_object("i_state:a", 1, 0, "");
  // A save does not create missing parent folders. In the second case a folder already has the
  // file's name; it must survive, with no side file left beside it.
  EXPECT_EQ(manager->save_cache("no_such_folder/a.prc", nullptr, nullptr), core::res_failed);
  std::filesystem::create_directory(ws.path() / "folder.prc");
  EXPECT_EQ(manager->save_cache("folder.prc", nullptr, nullptr), core::res_failed);
  EXPECT_TRUE(std::filesystem::is_directory(ws.path() / "folder.prc"));
  EXPECT_EQ(side_files("folder.prc"), t_string_list{});
}

TEST_F(ProgramCache, PathsWithBackslashesReachTheFile) {
  std::filesystem::create_directory(ws.path() / "saves");
  state_object("i_state:a", 4, 0, "");
  // On POSIX a backslash is an ordinary character in a file name, so finding saves/slot.prc shows
  // that the manager turns it into a separator. The load must convert it in the same way.
  ASSERT_EQ(manager->save_cache("saves\\slot.prc", nullptr, nullptr), core::res_ok);
  EXPECT_TRUE(exists("saves/slot.prc"));
  fresh();
  ASSERT_EQ(manager->load_cache("saves\\slot.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(state_of(find("i_state:a")).level, 4u);
}

}  // namespace
