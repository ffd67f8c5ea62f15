// Message records: the arguments of messages that carry data. The sender builds one (as a rule on
// its stack), passes its address to dispatch, reads its result fields afterwards and destroys it.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "object/export.h"
#include "object/result.h"

class h_object;
class i_objman;

class VEK_SHARED h_msg {
public:
  h_object* sender;  // the object on whose behalf the message is sent; may be null
  uint32_t size;     // size in bytes of the concrete record class

  h_msg(h_object* sender, uint32_t size);
  h_msg(const h_msg&) = default;
  h_msg& operator=(const h_msg&) = default;
  virtual ~h_msg();
};

// msg_load_module: a module file was found.
class VEK_SHARED h_msg_module : public h_msg {
public:
  std::string name;  // the file name cut before its first "."
  std::string path;  // the searched folder with a trailing backslash, then the file name

  h_msg_module(const std::string& name, const std::string& path, h_object* sender = nullptr);
  ~h_msg_module() override;
};

// msg_create: find or create the object that a descriptor names.
class VEK_SHARED h_msg_create : public h_msg {
public:
  h_object* object;        // result: the object found or created; null until then
  std::string descriptor;  // "interface:name[,group list]"
  bool join_sender_group;  // add the object to the sender's own group (sender set, not the manager)
  std::istream* stream;    // the program cache at the object's saved block, or null
  uint32_t block_size;     // bytes of the saved block that follow in stream; 0 without stream

  h_msg_create(const std::string& descriptor, h_object* sender, std::istream* stream,
               bool join_sender_group, uint32_t block_size);
  ~h_msg_create() override;
};

// The request that object creation hands to a module factory's create (not a message).
class VEK_SHARED h_msg_construct : public h_msg {
public:
  std::string name;      // the name part of the descriptor
  i_objman* owner;       // the object manager
  std::istream* stream;  // copied from the h_msg_create being served
  uint32_t block_size;   // copied from the h_msg_create being served

  h_msg_construct(const std::string& name, i_objman* owner, h_object* sender, std::istream* stream,
                  uint32_t block_size);
  ~h_msg_construct() override;
};

// msg_save: append the object's saved block.
class VEK_SHARED h_msg_save : public h_msg {
public:
  std::ostream* stream;  // the program cache, positioned where the object's block goes
  uint32_t count;        // result: objects written; 0 when built

  explicit h_msg_save(std::ostream* stream, h_object* sender = nullptr);
  ~h_msg_save() override;
};

// msg_set_tag.
class VEK_SHARED h_msg_tag : public h_msg {
public:
  uint32_t value;  // stored into the receiver's tag

  explicit h_msg_tag(uint32_t value, h_object* sender = nullptr);
  ~h_msg_tag() override;
};

// One object of a reload that could not come over with its state, and why.
struct t_reload_refusal {
  std::string name;  // the object's name
  std::string why;   // what its new code did: refused, read less or more than its block, threw...
};

// msg_reload_module: the manager loads the named module's file again and makes the module's
// objects again with the new code, each from the state it saved. All or nothing: when any object
// cannot come over, the reload is refused (res_failed) and the old objects and the old code stay
// as they were, unless the request asks to go ahead without state. Refused as well when the new
// file does not load or an object of the module is in a dispatch.
class VEK_SHARED h_msg_reload : public h_msg {
public:
  std::string module;                    // the module's name in the module table
  uint32_t with_state;                   // result: objects made again from their saved state
  uint32_t without_state;                // result: objects made again without it
  std::vector<std::string> made_without_state;  // result: their names
  std::vector<std::string> failed;       // result: objects that the new code did not make (gone)
  std::string reason;                    // result: why the reload was refused, when it was
  // The fields below came later: the manager reads and fills them only when size covers them.
  bool go_ahead_without_state;           // the objects that cannot come over are made again
                                         // without state (or not at all), and the reload goes ahead
  std::vector<t_reload_refusal> refused;  // result: each object that could not come over with its
                                          // state, and why; set whether or not the reload went ahead

  explicit h_msg_reload(const std::string& module, h_object* sender = nullptr);
  ~h_msg_reload() override;
};

// msg_write_file, sent to the object manager: writes `content` as the file `path` (an engine path)
// the way a save writes the program cache: into a new file beside it, put in its place only once
// whole and on the disk, so that an interrupted write costs nothing. Only a regular file (or a
// missing one) is written, never a FIFO, a device or a folder. res_ok when written; res_failed,
// with `why`, when not.
class VEK_SHARED h_msg_write_file : public h_msg {
public:
  std::string path;     // the file to write
  std::string content;  // its new bytes
  std::string why;      // result: why it was not written

  h_msg_write_file(const std::string& path, const std::string& content, h_object* sender = nullptr);
  ~h_msg_write_file() override;
};

// One module of msg_list_modules.
struct t_module_info {
  std::string name;  // its name in the module table
  std::string file;  // the file it was loaded from, as the system names it; empty for none
  bool changed;      // the file is not what it was when the module was loaded from it (or is gone)
};

// A module file that the loader refused.
struct t_refused_module {
  std::string file;    // as the system names it
  std::string reason;  // why, in words
};

// msg_list_modules: the module table, in module-name order. The fields after modules were added
// later: the manager fills them only for a record whose size says that it has them.
class VEK_SHARED h_msg_modules : public h_msg {
public:
  std::vector<t_module_info> modules;  // result: appended to
  // result: the modules among them loaded in place (VEK1_MODULES_IN_PLACE) whose file was
  // written over where it lies, so that the library may no longer be what the file held
  std::vector<std::string> rewritten;
  std::vector<t_refused_module> refused;  // result: the files refused since the start, by path

  explicit h_msg_modules(h_object* sender = nullptr);
  ~h_msg_modules() override;
};

// msg_load_failure, sent to the object manager: why the last load_cache failed. The manager fills
// every field; a load that did not fail (or no load yet) leaves result res_ok and the rest empty.
class VEK_SHARED h_msg_load_failure : public h_msg {
public:
  core::t_result result;   // result: what the last load answered
  uint32_t block;          // result: the block it stopped at, counted from 1; 0: not in a block
  uint32_t count;          // result: the blocks that the file's header announces (0 before it)
  std::string descriptor;  // result: that block's descriptor, as far as the file gave it
  uint64_t offset;         // result: the file offset of that block
  uint32_t size;           // result: the size of its data, as the file gives it
  std::string why;         // result: what went wrong, in words (with the offset outside a block)

  explicit h_msg_load_failure(h_object* sender = nullptr);
  ~h_msg_load_failure() override;
};
