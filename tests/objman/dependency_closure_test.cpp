// Creating an object with everything its critical links name, breadth first, through a real
// module.
#include <algorithm>

#include <gtest/gtest.h>

#include "linked_fixture.h"

namespace {

struct closure_case {
  const char* behaviour;
  std::vector<t_link_line> links;
  std::vector<std::string> existing;  // made before the closure
  std::string start;
  std::vector<std::string> dispatched;  // every msg_create of the closure, in order
  t_string_list failed;                 // after "kept"
  std::vector<std::string> made;        // factory creations during the closure
};

void PrintTo(const closure_case& c, std::ostream* os) { *os << c.behaviour; }

class Closure : public linked_test, public testing::WithParamInterface<closure_case> {};

TEST_P(Closure, HandlesEachQueuedDescriptorBreadthFirst) {
  const auto& c = GetParam();
  links(c.links);
  for (const auto& descriptor : c.existing) create(descriptor);
  manager->created.clear();
  ws.clear_log();
  t_string_list failed{"kept"};
  manager->create_with_dependencies(c.start, failed);
  EXPECT_EQ(manager->created, c.dispatched);
  t_string_list expected_failed{"kept"};
  expected_failed.insert(expected_failed.end(), c.failed.begin(), c.failed.end());
  EXPECT_EQ(failed, expected_failed);
  std::vector<std::string> made;
  for (const auto& line : ws.log_of("create linked ")) made.push_back(line.substr(14));
  EXPECT_EQ(made, c.made);
  for (const auto& name : c.made) {
    const auto all = members("all");
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name << " is in all";
  }
}

const std::string x = "i_node:x", y = "i_node:y", z = "i_node:z", w = "i_node:w";

INSTANTIATE_TEST_SUITE_P(
    Cases, Closure,
    testing::Values(
        closure_case{"an existing object without critical links is only asked for",
                     {}, {x}, x, {x}, {}, {}},
        closure_case{"a start that cannot be made is the only failure and nothing else is tried",
                     {{"i_missing:a", x, true}}, {}, "i_missing:a", {"i_missing:a"}, {"i_missing:a"}, {}},
        closure_case{"a target queued twice before it is handled is asked for twice",
                     {{x, y, true}, {x, z, true}, {y, z, true}}, {}, x, {x, y, z, z}, {}, {x, y, z}},
        closure_case{"a target that cannot be made fails each time it is asked for",
                     {{x, y, true}, {x, "i_missing:z", true}, {y, "i_missing:z", true}}, {}, x,
                     {x, y, "i_missing:z", "i_missing:z"}, {"i_missing:z", "i_missing:z"}, {x, y}},
        closure_case{"a link back to the start is not followed",
                     {{x, y, true}, {y, x, true}}, {}, x, {x, y}, {}, {x, y}},
        closure_case{"a link to the object's own descriptor asks once more and finds it",
                     {{x, x, true}}, {}, x, {x, x}, {}, {x}},
        closure_case{"plain links and empty names are not followed",
                     {{x, y, false}, {x, "", true}, {x, w, true}}, {}, x, {x, w}, {}, {x, w}},
        closure_case{"descriptors compare as texts: a group list makes another entry",
                     {{x, y, true}, {x, y + ", all", true}}, {}, x, {x, y, y + ", all"}, {}, {x, y}},
        closure_case{"breadth first: every target of the start before their own targets",
                     {{x, y, true}, {x, z, true}, {y, w, true}}, {}, x, {x, y, z, w}, {}, {x, y, z, w}}));

using DependencyClosure = linked_test;

TEST_F(DependencyClosure, ExceptionFromAFactoryLeavesTheClosureAndKeepsWhatWasMade) {
  links({{x, y, true}, {x, "i_boom:b", true}, {x, z, true}});
  t_string_list failed;
  EXPECT_THROW(manager->create_with_dependencies(x, failed), errors::h_except);
  EXPECT_EQ(manager->created, (std::vector<std::string>{x, y, "i_boom:b"}));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(members("all"), (std::vector<std::string>{x, y}));
}

// Twenty diamonds in a row: top -> left, right; left, right -> bottom, the next diamond's top.
// Each bottom is asked for twice, as any target that two objects need before it is handled, but
// the second time its links are not queued again: otherwise every diamond would double the work
// below it, a million requests here.
TEST_F(DependencyClosure, SharedDependenciesInARowCostTheirLinksAndNoMore) {
  const int diamonds = 20;
  std::vector<t_link_line> lines;
  const auto top = [](int i) { return "i_node:top" + std::to_string(i); };
  for (int i = 0; i < diamonds; ++i) {
    const std::string left = "i_node:left" + std::to_string(i), right = "i_node:right" + std::to_string(i);
    lines.insert(lines.end(), {{top(i), left, true}, {top(i), right, true}, {left, top(i + 1), true},
                               {right, top(i + 1), true}});
  }
  links(lines);
  t_string_list failed;
  manager->create_with_dependencies(top(0), failed);
  EXPECT_EQ(manager->created.size(), 1u + 4u * diamonds);
  EXPECT_EQ(std::count(manager->created.begin(), manager->created.end(), top(diamonds)), 2);
  EXPECT_EQ(members("all").size(), 1u + 3u * diamonds);
  EXPECT_TRUE(failed.empty());
}

TEST_F(DependencyClosure, ClosureFollowsTheListLinksThatADerivedManagerGives) {
  links({{x, y, true}});
  manager->extra_link = w;
  t_string_list failed;
  manager->create_with_dependencies(x, failed);
  // Every object, w included, now names w: once from x, once from y, once from itself, each
  // queued before w was done.
  EXPECT_EQ(manager->created, (std::vector<std::string>{x, y, w, w, w}));
  EXPECT_EQ(members("all"), (std::vector<std::string>{w, x, y}));
}

}  // namespace
