// Steps that the manager's tests take through it: a creation by message 1 that is to succeed, and
// the members of a group as the manager lists them.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"

inline h_object* create_expecting_ok(h_obj_man& manager, const std::string& descriptor, h_object* sender = nullptr) {
  h_msg_create request(descriptor, sender, nullptr, true, 0);
  EXPECT_EQ(manager.dispatch(msg_create, &request), core::res_ok) << descriptor;
  return request.object;
}

inline std::vector<std::string> members_of(h_obj_man& manager, const std::string& group) {
  t_string_list names;
  manager.list_group_objects(names, group);
  return names;
}
