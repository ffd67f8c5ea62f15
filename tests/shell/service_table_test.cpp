// The service table from the outside: a module run as the real engine's main object calls every
// operation through its owner pointer and writes down what each answered. A wrong order or a
// wrong argument type between the core and a module shows here, most of all in the 32-bit build.
#include <map>

#include "engine.h"

using namespace engine_test;

namespace {

class ServiceTable : public EngineTest {
protected:
  t_fixture_folder folder;

  // Runs the probe as the main object; its answers by place in the table.
  std::map<int, std::string> probe_answers() {
    folder.place_fixture("fixture_probe", "bin/probe.dll");
    folder.place_fixture("fixture_linked", "bin/linked.dll");
    folder.write("links.txt",
                 "i_node:holder\ti_gun:a, weapons\tc\n"
                 "i_node:holder\ti_cam:b\t-\n"
                 "i_node:pet\ti_probe:main\tc\n"
                 "i_node:pet\ti_node:lost\t-\n"
                 "i_node:root\ti_node:leaf\tc\n"
                 "i_node:root\ti_missing:x\tc\n"
                 "i_node:root\ti_node:loose\t-\n"
                 "i_node:leaf\ti_node:root\tc\n");
    folder.write("probe_program.txt", recorder_path() + "\n");
    EXPECT_EQ(run(folder, "i_probe:main"), 0);
    EXPECT_FALSE(folder.has("last_bug.txt"));
    // The program that the probe started writes into the folder, which must not go before it has.
    EXPECT_TRUE(wait_for_file(folder.path() / "record.txt"));

    std::map<int, std::string> answers;
    std::istringstream lines(folder.read("services.txt"));
    int last = 0;
    for (std::string line; std::getline(lines, line);) {
      const auto space = line.find(' ');
      last = std::stoi(line.substr(0, space));
      EXPECT_TRUE(answers.emplace(last, line.substr(space + 1)).second) << "place " << last << " answered twice";
    }
    EXPECT_EQ(last, 1) << "the destructor's line comes last, from the shutdown";
    return answers;
  }
};

TEST_F(ServiceTable, EveryOperationButTheProgramCacheAnswersInItsPlace) {
  const std::map<int, std::string> answers = probe_answers();
  const std::map<int, std::string> expected = {
      {1, "destructor: reached the probe"},
      {2, "dispatch: 0 i_node:holder"},
      {3, "add_to_group: 0 2"},
      {4, "find_object: 0 holder 1"},
      {5, "remove_from_group: 0 1 2"},
      {6, "broadcast: 0 77 2"},
      {9, "reserved_op: 1"},
      {10, "add_to_group_of: 0 i_node:pet"},
      {11, "list_offered_names: kept|probe_offer"},
      {12, "list_groups: all|extra|i_node:holder|probe"},
      {13, "list_group_objects: i_node:holder"},
      {14, "interface_part: i_a same"},
      {15, "name_part: b same"},
      {16, "object_name_of: i_a:b same"},
      {17, "drop_empty_groups: false all|i_node:holder|probe"},
      {18, "groups_empty: false"},
      {19, "object_name: i_node:holder same"},
      {20, "list_links: i_gun:a, weapons|i_cam:b / i_gun:a, weapons"},
      {21, "rename_links: ok i_gun:x|i_cam:y; threw 1 i_gun:p|i_cam:y"},
      {22, "list_unresolved_links: i_node:holder, i_gun:p, CRITICAL|i_node:holder, i_cam:y"
           " / i_node:holder, i_gun:p, CRITICAL|i_node:holder, i_cam:y|i_node:pet, i_node:lost / kept"},
      {23, "same_interface: true false false"},
      {24, "create_with_dependencies: kept|i_missing:x root 0 leaf 0 loose 1"},
      {25, std::string("build_info: 1030 Build ") + VEK_BUILD_DATE + " " + VEK_BUILD_TIME},
      {26, "shell_execute: null"},
      {27, "current_cache_path: '' same"},
  };
  for (const auto& [place, answer] : expected) {
    const auto given = answers.find(place);
    ASSERT_NE(given, answers.end()) << "no answer from place " << place;
    EXPECT_EQ(given->second, answer) << "place " << place;
  }
  // The program that shell_execute started, with its argument.
  EXPECT_EQ(read_when_written(folder.path() / "record.txt"), "probe_arg\n");
}

// ---- the program cache --------------------------------------------------------------------------
// Its two rows, apart: a save and a load across the module boundary.
TEST_F(ServiceTable, ProgramCacheSavesAndRestoresAcrossTheModuleBoundary) {
  const std::map<int, std::string> answers = probe_answers();
  EXPECT_EQ(answers.count(7) != 0 ? answers.at(7) : "(none)", "save_cache: 0");
  // The saved object was destroyed before the load: the load makes it again from its block.
  EXPECT_EQ(answers.count(8) != 0 ? answers.at(8) : "(none)", "load_cache: 0 start i_node:box skipped 0 found 0");
}

}  // namespace
