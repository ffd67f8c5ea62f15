// Helpers for the program cache tests: a test host over the state fixture in a fresh folder, and
// the items from which test files are built byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/h_host.h"
#include "object/h_msg.h"
#include "platform/platform.h"
#include "state_fixture.h"
#include "support/files.h"
#include "workspace.h"

namespace cache_bytes {

inline std::string u32(uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}
inline std::string item(const std::string& text) { return u32(static_cast<uint32_t>(text.size())) + text; }
inline std::string header(uint32_t count, uint32_t version = 256, uint32_t magic = 0x41435250) {
  return u32(magic) + u32(version) + u32(count);
}
// The data of an "i_state" object without links: links, level, score, critical mask, label.
inline std::string state_data(uint32_t level = 0) { return u32(0) + u32(level) + u32(0) + u32(0) + item(""); }
inline std::string block(const std::string& descriptor, const std::string& data, uint32_t flags = 2) {
  return item(descriptor) + u32(flags) + item(data);
}

}  // namespace cache_bytes

class cache_test : public testing::Test {
protected:
  workspace ws;
  std::optional<h_host> host;
  i_objman* manager = nullptr;  // the host's

  void SetUp() override {
    ws.place_fixture("fixture_state", "mods/state.dll");
    ws.place_fixture("fixture_alpha", "mods/alpha.dll");
    fresh();
  }
  void TearDown() override { end(); }

  // Ends the manager (every object, every module) and starts another over the same modules.
  void fresh() {
    end();
    host = h_host::over_folder("mods");
    manager = &host->manager();
  }
  void end() {
    manager = nullptr;
    host.reset();
  }
  h_object* create(const std::string& descriptor) {
    h_msg_create request(descriptor, nullptr, nullptr, true, 0);
    EXPECT_EQ(manager->dispatch(msg_create, &request), core::res_ok) << descriptor;
    return request.object;
  }
  h_object* state_object(const std::string& descriptor, uint32_t level, uint32_t score, const std::string& label) {
    h_object* made = create(descriptor);
    if (made == nullptr) return nullptr;
    t_state state{level, score, label};
    made->dispatch(msg_state_set, &state);
    return made;
  }
  void link(h_object* from, const std::string& name, uint32_t flags = 0) {
    t_state_link request{name, flags};
    from->dispatch(msg_state_link, &request);
  }
  h_object* find(const std::string& name) {
    h_object* found = nullptr;
    manager->find_object(name, &found);
    return found;
  }
  t_state state_of(h_object* object) {
    t_state state;
    object->dispatch(msg_state_get, &state);
    return state;
  }
  t_string_list members(const std::string& group) {
    t_string_list names;
    manager->list_group_objects(names, group);
    return names;
  }
  // Saves to `file`, makes it read-only and saves over it again: 0 when the second save succeeds,
  // leaves the file read-only and holds its object; else the step that went wrong (1, 3: a save
  // failed; 2: the new file is not normal, or cannot be made read-only; 4: the file is writable
  // afterwards; 5: it holds the first save).
  int save_over_read_only(const std::string& file) {
    const auto read_only = [&file] { return (platform::file_attributes(file) & platform::attr_read_only) != 0; };
    state_object("i_state:a", 1, 0, "");
    if (manager->save_cache(file, nullptr, nullptr) != core::res_ok) return 1;
    if (read_only() || !platform::set_file_attributes(file, platform::attr_read_only)) return 2;
    state_object("i_state:b", 2, 0, "");
    if (manager->save_cache(file, nullptr, nullptr) != core::res_ok) return 3;
    if (!read_only()) return 4;
    if (read(file).find("i_state:b") == std::string::npos) return 5;
    return 0;
  }
  static std::string read(const std::string& file) { return test_support::read_file(file); }
  void write(const std::string& file, const std::string& bytes) const { ws.write(file, bytes); }
  bool exists(const std::string& file) const { return std::filesystem::exists(ws.path() / file); }
  // The side files that saves of `file` (a name in the workspace, or in one of its folders) have
  // left: "NAME.<unique part>.saving", or "vek1-save.<unique part>.saving" for a long name.
  t_string_list side_files(const std::string& file) const {
    const std::filesystem::path target = ws.path() / file;
    const std::string base = target.filename().string();
    const std::string stem = base.size() > 200 ? "vek1-save." : base + ".";
    const std::string suffix = ".saving";
    t_string_list found;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() == stem.size() + 10 + suffix.size() && name.starts_with(stem) && name.ends_with(suffix))
        found.push_back(name);
    }
    return found;
  }
};
