// Message numbers that the core sends or handles. Modules may use further numbers;
// dispatch sets only msg_destroy apart from the rest.
#pragma once

#include <cstdint>

enum t_msg_number : int32_t {
  msg_load_module = 0,  // h_msg_module: load one module file (object manager)
  msg_create = 1,       // h_msg_create: find or create the object a descriptor names (object manager)
  msg_destroy = 2,      // no argument: dispatch deletes the receiver
  msg_run = 3,          // passed through: run (the manager forwards it to its main object)
  msg_link = 4,         // no argument: resolve the object's links
  msg_save = 5,         // h_msg_save: append the object's saved block to the stream
  msg_add_ref = 18,     // no argument: increment ref_count
  msg_release = 19,     // no argument: decrement ref_count
  msg_set_tag = 25,     // h_msg_tag: store a value into tag
  msg_reload_module = 32,  // h_msg_reload: load a module's file again, its objects kept (object manager)
  msg_list_modules = 33,   // h_msg_modules: every module with its file (object manager)
  msg_load_failure = 34,   // h_msg_load_failure: why the last load_cache failed (object manager)
  msg_write_file = 35,     // h_msg_write_file: write a file as a save does, whole or not at all (object manager)
};
