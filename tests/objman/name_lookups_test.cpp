// Each creation looks its name up once and each removal once, in as many groups as they touch,
// and what the first lookup found serves the later steps (objman_bench counts the lookups in
// lookups_per_step). These tests hold the results: every step files and unfiles where the plain
// steps would, also when module code files, unfiles or renames between the lookup and the filing.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "object/i_factory.h"
#include "objman/h_obj_man.h"

#include "manager_steps.h"

namespace {

// Makes "interface:name" for every request, the first after running what the test put in during.
class local_factory final : public i_factory {
public:
  std::function<void(h_msg_construct&)> during;
  std::string rename_to;  // when set, the name the next object is given instead

  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (during) std::exchange(during, nullptr)(*request);  // once: not for what it creates
    std::string name = interface_name + ":" + request->name;
    if (!rename_to.empty()) name = std::exchange(rename_to, std::string());
    return new h_object(request->owner, name, 0);
  }
  int32_t has_interface(const std::string&) override { return 1; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

class NameLookups : public testing::Test {
public:  // the rows of a table act on the fixture
  local_factory factory;
  std::unique_ptr<h_obj_man> manager;

  void SetUp() override {
    manager = std::make_unique<h_obj_man>("", "none");
    manager->link_factory("local", &factory);
  }
  void TearDown() override {
    factory.during = nullptr;
    manager.reset();
  }
  h_object* create(const std::string& descriptor, h_object* sender = nullptr) {
    return create_expecting_ok(*manager, descriptor, sender);
  }
  std::vector<std::string> members(const std::string& group) { return members_of(*manager, group); }
  h_object* find(const std::string& text) {
    h_object* found = nullptr;
    manager->find_object(text, &found);
    return found;
  }
};

using strings = std::vector<std::string>;

// Creation and removal in none to several groups, first in an empty manager and then in one
// whose index has to grow, with names in an order that is neither ascending nor descending.
TEST_F(NameLookups, CreationAndRemovalFileAndUnfileWhateverTheGroups) {
  const strings lists = {"", ",scene", ",scene, hud", ",a,b,c,d,e,f,g,h,i,j,k"};
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    strings names;
    for (int i = 0; i < 50; ++i) names.push_back("i_x:n" + std::to_string((i * 37) % 50) + "_" + std::to_string(list.size()));
    const std::string first_group = list.empty() ? "" : list.substr(1, list.find(',', 1) - 1);
    std::vector<h_object*> made;
    for (const std::string& name : names) {
      made.push_back(create(name + list));
      ASSERT_NE(made.back(), nullptr);
      EXPECT_EQ(find(name), made.back());
      if (!first_group.empty()) {
        EXPECT_EQ(find(name + ", " + first_group), made.back());
      }
    }
    // The second request finds the object, and it joins no group.
    EXPECT_EQ(create(names[3] + ",later"), made[3]);
    EXPECT_TRUE(members("later").empty());
    for (size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(manager->remove_from_group(made[i], nullptr), core::res_ok);
      EXPECT_EQ(find(names[i]), nullptr);
      if (i + 1 < made.size()) {
        EXPECT_EQ(find(names[i + 1]), made[i + 1]) << "only the one removed goes";
      }
    }
    EXPECT_TRUE(members("all").empty());
    EXPECT_TRUE(members("scene").empty());
  }
}

TEST_F(NameLookups, LeavingOneGroupAndJoiningTheSenders) {
  h_object* holder = create("i_x:holder");
  h_object* child = create("i_x:child,scene", holder);
  EXPECT_EQ(members("i_x:holder"), strings{"i_x:child"});
  EXPECT_EQ(members("scene"), strings{"i_x:child"});
  const std::string scene = "scene";
  EXPECT_EQ(manager->remove_from_group(child, &scene), core::res_ok);
  EXPECT_EQ(members("i_x:holder"), strings{"i_x:child"});
  EXPECT_TRUE(members("scene").empty());
  EXPECT_EQ(find("i_x:child"), child);
}

// Destroying a group's members walks their records, and the cascade through own groups takes each
// member's record from the walk: every object goes, and each holder's own group with it.
TEST_F(NameLookups, DestroyingByBroadcastTakesEveryObject) {
  for (int i = 0; i < 20; ++i) {
    h_object* parent = create("i_x:p" + std::to_string((i * 7) % 20) + ",scene, hud");
    create("i_x:c" + std::to_string(i), parent);
  }
  ASSERT_EQ(members("all").size(), 40u);
  EXPECT_EQ(manager->broadcast(msg_destroy, nullptr, nullptr), core::res_ok);
  EXPECT_TRUE(members("all").empty());
  // The own groups went with their holders; the named ones stay, empty.
  strings groups;
  manager->list_groups(groups);
  EXPECT_EQ(groups, (strings{"hud", "scene"}));
  EXPECT_TRUE(members("scene").empty());
  EXPECT_TRUE(members("hud").empty());
}

// Module code between the first lookup and the filing: the constructor creates and removes
// other objects (the index grows, records come and go), or makes one under the very name being
// created, or the object comes out under another name. Every filing still lands where the plain
// steps would put it.
TEST_F(NameLookups, WhatChangedSinceTheLookupIsLookedUpAgain) {
  struct row {
    const char* what;
    std::function<void(NameLookups&, h_msg_construct&)> during;
    const char* rename;
  };
  const std::vector<row> rows = {
      {"others created", [](NameLookups& t, h_msg_construct&) {
         for (int i = 0; i < 40; ++i) t.create("i_y:o" + std::to_string(i) + ",scene");
       }, ""},
      {"one removed", [](NameLookups& t, h_msg_construct&) {
         t.manager->remove_from_group(t.find("i_y:gone"), nullptr);
       }, ""},
      {"same name made and removed meanwhile", [](NameLookups& t, h_msg_construct& request) {
         if (request.name != "target") return;
         h_object* const early = t.create("i_x:target,hud");
         t.manager->remove_from_group(early, nullptr);
       }, ""},
      {"renamed", nullptr, "i_x:other"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    manager.reset();
    SetUp();
    create("i_y:gone,scene");
    if (r.during) factory.during = [this, &r](h_msg_construct& request) { r.during(*this, request); };
    factory.rename_to = r.rename;
    h_object* const made = create("i_x:target,scene");
    factory.during = nullptr;
    ASSERT_NE(made, nullptr);
    const std::string name = made->name;
    EXPECT_EQ(find(name), made);
    EXPECT_EQ(find(name + ", scene"), made);
    strings all = members("all");
    EXPECT_NE(std::find(all.begin(), all.end(), name), all.end());
    EXPECT_TRUE(members("hud").empty());
    EXPECT_EQ(manager->remove_from_group(made, nullptr), core::res_ok);
    EXPECT_EQ(find(name + ", scene"), nullptr);
  }
}

// The object's constructor creates another under the very name: that one is in "all" by the time
// the first is filed, which the filing must see, so that the first joins its own groups alone.
TEST_F(NameLookups, AnObjectMadeUnderTheSameNameMeanwhileIsSeen) {
  h_object* early = nullptr;
  factory.during = [this, &early](h_msg_construct&) { early = create("i_x:target,hud"); };
  h_object* const late = create("i_x:target,scene");
  ASSERT_NE(early, nullptr);
  ASSERT_NE(late, early);
  EXPECT_EQ(find("i_x:target"), early);
  EXPECT_EQ(find("i_x:target, hud"), early);
  EXPECT_EQ(find("i_x:target, scene"), late);
  EXPECT_EQ(members("all"), strings{"i_x:target"});
  // "all" never took the late one: it is the test's to destroy.
  const std::string scene = "scene";
  EXPECT_EQ(manager->remove_from_group(late, &scene), core::res_ok);
  delete late;
}

}  // namespace
