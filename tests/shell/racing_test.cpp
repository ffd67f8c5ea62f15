// Two engines started at the same instant, many times over: the second always waits for the
// first, so that their runs never overlap. The main object marks its run in a folder that both
// share and notes when it finds the other's mark there.
#include "start_together.h"

using namespace engine_test;

namespace {

using RacingStarts = EngineTest;

TEST_F(RacingStarts, TwoEnginesStartedAtTheSameInstantNeverRunTogether) {
  t_fixture_folder shared;
  t_environment_variable overlap_folder("VEK_OVERLAP_DIR", shared.path().string().c_str());
  int overlaps = 0, runs = 0;
  for (int pair = 0; pair < racing_pairs; ++pair) {
    t_fixture_folder first, second;
    first.place_fixture("fixture_hostile", "bin/hostile.dll");
    second.place_fixture("fixture_hostile", "bin/hostile.dll");
    const std::vector<int> statuses = start_together({&first, &second}, "i_overlap:x", std::chrono::seconds(60));
    ASSERT_EQ(statuses, (std::vector<int>{0, 0})) << "pair " << pair;
    for (const t_fixture_folder* folder : {&first, &second}) {
      overlaps += int(folder->log_of("overlap").size());
      runs += int(folder->log_of("run").size());
    }
  }
  EXPECT_EQ(overlaps, 0) << "of " << racing_pairs << " pairs";
  EXPECT_EQ(runs, 2 * racing_pairs);
}

}  // namespace
