// The test host: a real object manager for a module's tests, without the engine's process around
// it (no single-instance wait, no "build.txt", no fatal report shown). It loads modules from a
// folder, from given files, or takes the factories of module sources linked into the test itself,
// and it owns a scratch folder for the program cache files that the test saves and loads.
//
// The host owns its manager and shuts it down in its own destructor: every object is destroyed,
// then every module is unloaded, then the scratch folder goes, so a module's objects always go
// before the module's statics. Keep a host in the test's scope (a local, a fixture member, a
// std::optional or std::unique_ptr member of the fixture). Not in a global or static filled after
// start-up: at the end of the program the statics of the modules it loaded would be destroyed
// before it, and its objects would use them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/i_objman.h"

class h_host {
public:
  // A factory linked into the test program, entered under a module name.
  struct t_linked_factory {
    std::string module_name;
    i_factory* factory;
  };

  // Each of the three loads its modules and then makes the main object that descriptor names,
  // when it is not empty, as the engine's start does; what that start throws leaves them.
  // Every module of folder and its sub-folders, as the engine loads its module folder.
  static h_host over_folder(const std::string& folder, const std::string& descriptor = "");
  // Each file as the engine's scan loads a file of that name, in order. A file that does not
  // load throws std::runtime_error naming it (VEK1_TRACE=1 says why).
  static h_host over_files(const std::vector<std::string>& files, const std::string& descriptor = "");
  // The factories of modules whose sources the test links, entered in the module table in order.
  // A null factory throws std::invalid_argument naming its module; nothing is entered then.
  static h_host over_factories(const std::vector<t_linked_factory>& factories, const std::string& descriptor = "");

  h_host(h_host&&) noexcept;
  // Shuts this host down first, as its destructor does.
  h_host& operator=(h_host&&) noexcept;
  // Shuts down (errors on the way are dropped: call shutdown() to see them) and removes the
  // scratch folder with everything in it. A host that was moved from holds nothing.
  ~h_host();

  // The service table, as the module's objects reach it through owner.
  i_objman& manager();
  // The names of the modules loaded, in the order in which the manager asks their factories.
  std::vector<std::string> module_names() const;

  // Message 1, as the console sends it: the object the descriptor names, found or made; null
  // when no factory makes it or the creation was refused.
  h_object* create(const std::string& descriptor);
  // The object that find_object finds for text, or null.
  h_object* find(const std::string& text);
  // Message 3 to object, handed over as the manager hands a message to module code (a reload of
  // the object's module asked from inside it is refused); with none, to the manager, which runs the
  // main object as the engine does.
  core::t_result run(h_object* object = nullptr, void* arg = nullptr);
  // Message 4 to every object: each resolves its links (a critical one that does not resolve
  // throws errors::h_except_sync).
  void link();
  // Takes object out of "all", which destroys it.
  core::t_result destroy(h_object* object);
  // Destroys every object but keeps the modules, so that a saved program loads into an empty host.
  void destroy_all();

  // Message 32: the module that request names is loaded again and its objects are made again by the
  // new code, each from the state it saved, all or nothing (request's answer says what came over,
  // and what could not and why). The new build is the file new_build, which is the module's file
  // from then on; with none, the module's own file as it is now. Only a module loaded from a file
  // can be reloaded.
  core::t_result reload(h_msg_reload& request, const std::string& new_build = "");

  // save_cache and load_cache on a file of the scratch folder (file is a name relative to it).
  // A name that would leave the folder (absolute, with a drive, or with a ".." part) throws
  // std::invalid_argument, as path() does, and nothing is read or written.
  core::t_result save(const std::string& file, const std::string* start = nullptr, const std::string* group = nullptr);
  core::t_result load(const std::string& file, std::string* start_out = nullptr, bool start = false,
                      t_string_list* skipped = nullptr);
  // The path of relative inside the scratch folder, which is made on first use.
  std::string path(const std::string& relative);

  // Destroys every object, then unloads every module, and throws the first error that module
  // code threw on the way, as the engine's shutdown does. Afterwards the host has no module left.
  void shutdown();

private:
  struct t_parts;
  explicit h_host(std::unique_ptr<t_parts> parts);
  std::unique_ptr<t_parts> parts_;
};
