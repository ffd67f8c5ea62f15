// The object manager's service table: the contract between the core and every module. Modules
// call these operations by their place in the virtual table, so their order never changes:
// after the destructor and dispatch of the object base come the 25 services below. A change of the
// table is a break of the module contract and bumps vek_layout_version (object/layout_version.h).
#pragma once

#include <cstdint>
#include <string>

#include "object/export.h"
#include "object/h_object.h"

class VEK_SHARED i_objman : public h_object {
public:
  using h_object::h_object;
  // The manager never lets an error out of its destructor (see h_obj_man::shutdown).
  ~i_objman() noexcept override = default;

  // 3. Adds the object to a group (null: "all"); res_not_found when its name is already there.
  virtual core::t_result add_to_group(h_object* object, const std::string* group) = 0;
  // 4. Finds the object a descriptor names in the groups of its group list ("all" without one).
  virtual core::t_result find_object(const std::string& text, h_object** result) = 0;
  // 5. Removes the object's name from a group (null: "all", which destroys the object).
  virtual core::t_result remove_from_group(h_object* object, const std::string* group) = 0;
  // 6. Sends a message to every member of a group (null: "all").
  virtual core::t_result broadcast(int32_t msg, void* arg, const std::string* group) = 0;
  // 7. Saves the objects of a group into a program cache file.
  virtual core::t_result save_cache(const std::string& file, const std::string* start,
                                    const std::string* group) = 0;
  // 8. Restores the objects of a program cache file; with start set, links and runs them.
  virtual core::t_result load_cache(const std::string& file, std::string* start_out, int32_t start,
                                    t_string_list* skipped) = 0;
  // 9. Keeps its place in the table; always answers res_failed.
  virtual core::t_result reserved_op(uint32_t, uint32_t, uint32_t) = 0;
  // 10. Adds the object to the holder's own group; always res_ok.
  virtual core::t_result add_to_group_of(h_object* object, h_object* holder) = 0;
  // 11. Appends every name that the module factories offer.
  virtual void list_offered_names(t_string_list& names) = 0;
  // 12. Appends the name of every group.
  virtual void list_groups(t_string_list& names) = 0;
  // 13. Appends the member names of a group.
  virtual void list_group_objects(t_string_list& names, const std::string& group) = 0;
  // 14. The text before the descriptor's first ":".
  virtual std::string& interface_part(std::string& result, const std::string& descriptor) = 0;
  // 15. The text between the descriptor's first ":" and the next ",".
  virtual std::string& name_part(std::string& result, const std::string& descriptor) = 0;
  // 16. "interface:name" of a descriptor.
  virtual std::string& object_name_of(std::string& result, const std::string& descriptor) = 0;
  // 17. Deletes every group without members; true when no group is left.
  virtual bool drop_empty_groups() = 0;
  // 18. True when no group exists.
  virtual bool groups_empty() = 0;
  // 19. The object's own name field (not a copy).
  virtual const std::string* object_name(h_object* object) = 0;
  // 20. Appends the names of the object's links (only the critical ones when asked).
  virtual void list_links(h_object* object, t_string_list& names, bool critical_only) = 0;
  // 21. Renames the object's links to interface:name; throws res_failed on a mismatch.
  virtual void rename_links(const t_string_list& names, const t_string_list& interfaces,
                            h_object* object) = 0;
  // 22. Appends "object, link[, CRITICAL]" for every link of a group's members that does not resolve.
  virtual void list_unresolved_links(t_string_list& names, const std::string* group) = 0;
  // 23. True when both objects exist and their names have the same interface part.
  virtual bool same_interface(h_object* a, h_object* b) = 0;
  // 24. Creates the object and, breadth first, what its critical links name.
  virtual void create_with_dependencies(const std::string& descriptor, t_string_list& failed) = 0;
  // 25. The build text; answers the version word.
  virtual uint32_t build_info(std::string& text) = 0;
  // 26. Launches a program or document; a process handle when asked for one (flags value 1), else
  // null. The caller waits for it and closes it with object/process_handle.h.
  virtual void* shell_execute(const std::string& file, uint32_t flags, const std::string* parameters,
                              void* owner_window, const std::string* folder, const std::string* verb,
                              int32_t show) = 0;
  // 27. The program cache file that was last started.
  virtual std::string& current_cache_path(std::string& result) = 0;
};
