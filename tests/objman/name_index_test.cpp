#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "objman/name_index.h"

namespace {

// Random adds, replacements and removals against a plain map, with few names so that runs of
// colliding slots form, grow and close again.
TEST(NameIndex, AgreesWithAPlainMap) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("i_n:" + std::to_string(i * 7919 % 1000));
  std::vector<h_object*> objects;
  for (int i = 1; i <= 50; ++i) objects.push_back(reinterpret_cast<h_object*>(static_cast<uintptr_t>(i * 16)));

  t_name_index index;
  std::map<std::string, h_object*> model;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[random() % names.size()];
    if (random() % 3 == 0) {
      index.erase(name);
      model.erase(name);
    } else {
      h_object* object = objects[random() % objects.size()];
      const auto before = model.find(name);
      if (random() % 2 == 0) {
        index.set(name, object);
      } else {
        ASSERT_EQ(index.exchange(name, object), before == model.end() ? nullptr : before->second) << name;
      }
      model[name] = object;
    }
    if (step % 97 == 0) {
      for (const auto& probe : names) {
        const auto hit = model.find(probe);
        ASSERT_EQ(index.find(probe), hit == model.end() ? nullptr : hit->second) << "step " << step << " " << probe;
      }
      ASSERT_EQ(index.size(), model.size());
    }
  }
  index.clear();
  EXPECT_EQ(index.find(names[0]), nullptr);
  EXPECT_EQ(index.size(), 0u);
}

}  // namespace
