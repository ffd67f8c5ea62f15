// The demo crawler module: crawlers and their turrets.
//   i_crawler:NAME  needs its reactor i_reactor:NAME (a critical link) and may carry a turret
//                   i_turret:NAME (a plain link); each run drives it as far as the reactor's
//                   output. Saved: the distance driven.
//   i_turret:NAME   sits on the crawler i_crawler:NAME (a critical link); a run reports its
//                   rounds and where its crawler is, and changes nothing. Saved: the rounds.
#include <cstdio>
#include <string>

#include "demo.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/saved_block.h"

namespace {

// Written first by both on_save handlers and the only value both restore methods accept, so
// changing it makes crawler and turret blocks saved before unreadable.
constexpr uint32_t state_version = 1;
constexpr uint32_t farthest = 1000000000;
constexpr uint32_t most_rounds = 100;

// The name of the object of another interface that goes with this one: i_reactor:alpha for
// i_crawler:alpha.
std::string partner(i_objman* owner, const std::string& interface_name, const std::string& object_name) {
  std::string own;
  return interface_name + ":" + owner->name_part(own, object_name);
}

// A run asks the linked reactor for its reading through msg_demo_reading and adds it to the
// distance; the same message sent to the crawler returns that distance, which is how the turret
// learns it.
class h_crawler final : public h_object {
public:
  h_object* reactor = nullptr;  // filled by msg_link
  h_object* turret = nullptr;   // filled by msg_link, when there is one
  // Stays within 0 to farthest: on_run caps it and restore refuses more. The subtraction in on_run
  // relies on this.
  uint32_t distance = 0;

  h_crawler(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, object_saved) {
    // The link holds the address of this object's own field, so the object must stay where it was
    // built.
    links.push_back({partner(owner_, "i_reactor", name_), &reactor, link_critical});
    links.push_back({partner(owner_, "i_turret", name_), &turret, 0});
    static const t_handler_row table[] = {
        {msg_run, on_run, false},
        {msg_save, on_save, false},
        {msg_demo_reading, on_reading, false},
    };
    register_handlers(table);
  }

  // Reads the fields in the order on_save writes them, so the two must change together. Another
  // version throws before distance is touched.
  void restore(t_block_reader& block) {
    block.number(state_version, state_version);
    distance = block.number(0, farthest);
  }

private:
  static core::t_result on_run(h_object* self, void*) {
    auto& crawler = *static_cast<h_crawler*>(self);
    uint32_t output = 0;
    // The null test comes first, so nothing is dispatched without a reactor. A failed run leaves
    // the distance unchanged.
    if (crawler.reactor == nullptr || crawler.reactor->dispatch(msg_demo_reading, &output) != core::res_ok) {
      std::printf("%s: no reactor linked\n", crawler.name.c_str());
      return core::res_failed;
    }
    // Comparing with the room left avoids a sum that wraps: at distance 500, an output of
    // 4294967295 would add up to 499, but here it gives farthest. At 999999990 an output of 25
    // exceeds the 10 left and is capped too.
    crawler.distance = output > farthest - crawler.distance ? farthest : crawler.distance + output;
    std::printf("%s: drove to %u, %s\n", crawler.name.c_str(), static_cast<unsigned>(crawler.distance),
                crawler.turret != nullptr ? "turret on board" : "no turret");
    return core::res_ok;
  }

  static core::t_result on_save(h_object* self, void* arg) {
    t_block_writer block(*static_cast<h_msg_save*>(arg)->stream);
    block.number(state_version);
    block.number(static_cast<h_crawler*>(self)->distance);
    return core::res_ok;
  }

  // The argument is the caller's uint32_t, written only on success.
  static core::t_result on_reading(h_object* self, void* arg) {
    if (arg == nullptr) return core::res_failed;
    *static_cast<uint32_t*>(arg) = static_cast<h_crawler*>(self)->distance;
    return core::res_ok;
  }
};

// Mirrors the crawler's link: the turret names its crawler as critical, while the crawler treats
// the turret as optional. Its run only reads the crawler's distance through msg_demo_reading.
class h_turret final : public h_object {
public:
  h_object* crawler = nullptr;  // filled by msg_link
  // The count for a newly built turret; restore replaces it with a saved one from 0 to
  // most_rounds.
  uint32_t rounds = 12;

  h_turret(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, object_saved) {
    links.push_back({partner(owner_, "i_crawler", name_), &crawler, link_critical});
    static const t_handler_row table[] = {
        {msg_run, on_run, false},
        {msg_save, on_save, false},
    };
    register_handlers(table);
  }

  void restore(t_block_reader& block) {
    block.number(state_version, state_version);
    rounds = block.number(0, most_rounds);
  }

private:
  static core::t_result on_run(h_object* self, void*) {
    auto& turret = *static_cast<h_turret*>(self);
    uint32_t distance = 0;
    // The reading is the crawler's distance so far, so the number printed depends on whether the
    // crawler has already run.
    if (turret.crawler == nullptr || turret.crawler->dispatch(msg_demo_reading, &distance) != core::res_ok) {
      std::printf("%s: no crawler linked\n", turret.name.c_str());
      return core::res_failed;
    }
    std::printf("%s: %u rounds, %s at %u\n", turret.name.c_str(), static_cast<unsigned>(turret.rounds),
                turret.crawler->name.c_str(), static_cast<unsigned>(distance));
    return core::res_ok;
  }

  // Writes version, then rounds, the order in which restore reads them back.
  static core::t_result on_save(h_object* self, void* arg) {
    t_block_writer block(*static_cast<h_msg_save*>(arg)->stream);
    block.number(state_version);
    block.number(static_cast<h_turret*>(self)->rounds);
    return core::res_ok;
  }
};

// Both interfaces are listed in create, has_interface and offered_name; a new one has to be added
// to all three, along with the count of 2.
class h_crawler_factory final : public i_factory {
public:
  // The full name, such as i_turret:alpha, is built here because the constructors derive their
  // partners' names from it. An unknown interface gives null.
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    const std::string object_name = interface_name + ":" + request->name;
    if (interface_name == "i_crawler") return create_restored<h_crawler>(request, object_name);
    if (interface_name == "i_turret") return create_restored<h_turret>(request, object_name);
    return nullptr;
  }
  int32_t has_interface(const std::string& interface_name) override {
    return interface_name == "i_crawler" || interface_name == "i_turret";
  }
  void object_removed(const std::string&) override {}
  // A null name asks for the number of interfaces, whatever the index. Otherwise 1 means that name
  // was filled, and 0 that the index is past the end and name is untouched.
  uint32_t offered_name(uint32_t index, std::string* name) override {
    static const char* const names[] = {"i_crawler", "i_turret"};
    if (name == nullptr) return 2;
    if (index >= 2) return 0;
    *name = names[index];
    return 1;
  }
};

h_crawler_factory factory;

}  // namespace

// Hands out the address of a static object, which the caller must not delete.
extern "C" i_factory* GetFactory() { return &factory; }
