// A stand-in object manager for the object model's own tests: find_object answers from a table
// and records the names it was asked for; interface_part cuts as the manager does; every other
// service answers its neutral value.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "object/i_objman.h"

// Tests fill known before a dispatch and read asked after it; find_object is the one method that
// uses either. No group, cache or rename is kept, so calls for those leave no trace here.
class fake_objman final : public i_objman {
public:
  // Keys are matched whole, so "i_t:t, g" misses an entry "i_t:t". The pointers are plain: the
  // test keeps the objects alive.
  std::map<std::string, h_object*> known;  // link name -> object that find_object returns
  std::vector<std::string> asked;          // names find_object was called with, in order

  fake_objman() : i_objman(this, "i_objman:fake", 0) {}

  // The name is recorded before the lookup, so misses appear in asked too. A miss writes null over
  // whatever the caller's variable held; with a null result pointer the caller gets just the
  // answer code.
  core::t_result find_object(const std::string& text, h_object** result) override {
    asked.push_back(text);
    const auto hit = known.find(text);
    if (result != nullptr) *result = hit == known.end() ? nullptr : hit->second;
    return hit == known.end() ? core::res_failed : core::res_ok;
  }

  core::t_result add_to_group(h_object*, const std::string*) override { return core::res_failed; }
  core::t_result remove_from_group(h_object*, const std::string*) override { return core::res_failed; }
  core::t_result broadcast(int32_t, void*, const std::string*) override { return core::res_failed; }
  core::t_result save_cache(const std::string&, const std::string*, const std::string*) override {
    return core::res_failed;
  }
  core::t_result load_cache(const std::string&, std::string*, int32_t, t_string_list*) override {
    return core::res_failed;
  }
  core::t_result reserved_op(uint32_t, uint32_t, uint32_t) override { return core::res_failed; }
  core::t_result add_to_group_of(h_object*, h_object*) override { return core::res_ok; }
  void list_offered_names(t_string_list&) override {}
  void list_groups(t_string_list&) override {}
  void list_group_objects(t_string_list&, const std::string&) override {}
  // "i_reactor:beta" gives "i_reactor". Without a colon find returns npos and substr keeps the
  // whole text. substr builds a new string first, so result and descriptor may be the same object.
  std::string& interface_part(std::string& result, const std::string& descriptor) override {
    return result = descriptor.substr(0, descriptor.find(':'));
  }
  std::string& name_part(std::string& result, const std::string&) override { return result; }
  std::string& object_name_of(std::string& result, const std::string&) override { return result; }
  bool drop_empty_groups() override { return true; }
  bool groups_empty() override { return true; }
  // Points into the object itself: the pointer shows later changes of the name and is valid as
  // long as the object, which must not be null.
  const std::string* object_name(h_object* object) override { return &object->name; }
  void list_links(h_object*, t_string_list&, bool) override {}
  void rename_links(const t_string_list&, const t_string_list&, h_object*) override {}
  void list_unresolved_links(t_string_list&, const std::string*) override {}
  bool same_interface(h_object*, h_object*) override { return false; }
  void create_with_dependencies(const std::string&, t_string_list&) override {}
  uint32_t build_info(std::string&) override { return 0; }
  void* shell_execute(const std::string&, uint32_t, const std::string*, void*, const std::string*,
                      const std::string*, int32_t) override {
    return nullptr;
  }
  std::string& current_cache_path(std::string& result) override { return result; }
};
