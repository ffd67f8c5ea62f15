// The routes of one service call of the manager, chosen once when the call begins: the plain
// route while the manager's services are this class's own (the steps read descriptors where they
// stand and work on the group table in place), the table's route for a derived manager (each step
// goes through the service table as written, so that the manager sees every call it replaced).
// The steps of a call ask it wherever the two routes differ, and nowhere else is the choice made.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "object/h_object.h"
#include "object/result.h"
#include "objman/h_obj_man.h"

class h_obj_man::h_routes {
public:
  // Plain when the services are this class's own: those that find_object and the duplicate test
  // stand on (find_object, object_name_of, name_part, interface_part), so that their result can
  // be computed in place, and those of the removal cascade (broadcast, remove_from_group), so that
  // it can run from the work list.
  explicit h_routes(h_obj_man& manager) noexcept
      : manager_(manager), plain_(typeid(manager) == typeid(h_obj_man)) {}
  h_routes(const h_routes&) = delete;
  h_routes& operator=(const h_routes&) = delete;

  // True on the plain route: the manager's own services, whose steps run no outside code.
  bool plain() const noexcept { return plain_; }

  // find_object's search for text through the service table, which the plain route takes for a
  // text whose object name is not a part of it (beside find_object, objman/groups.cpp).
  core::t_result find_through_table(const std::string& text, h_object** result) const;
  // Creation's test for an existing object: true when find_object finds the object that
  // descriptor names, which found then holds.
  bool existing(const std::string& descriptor, h_object*& found) const;
  // add_to_group's duplicate test: true when the group list group_list holds name. When the
  // plain route looks the group up itself, it gives what it found (null: none) in target.
  bool held(const std::string& name, const std::string& group_list, std::optional<t_group*>& target) const;
  // A step's filing of object in group, as add_to_group does it.
  core::t_result file(h_object* object, const std::string& group) const;
  // A step's removal of object from "all", as remove_from_group does it.
  core::t_result remove(h_object* object) const;
  // remove_from_group's removal from "all" of held, filed there under key.
  core::t_result remove_from_all(h_object* held, std::string_view key) const;
  // descriptor's group list as creation walks it: where it stands, or, where a derived manager's
  // code runs between its fields (and may change the text), a copy in copy.
  std::string_view group_list(const std::string& descriptor, std::string& copy) const;

private:
  h_obj_man& manager_;
  const bool plain_;
};
