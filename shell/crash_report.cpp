/*
 * Builds the part of the crash report that tells what the engine was handing to module code.
 * Arming passes describe_deliveries to the platform layer as a callback, so nothing here is
 * formatted until the platform calls it. It then walks the chain of deliveries from the innermost
 * outward, one line per step, adding straight to the text it is given.
 */
#include "shell/crash_report.h"

#include "object/h_object.h"
#include "objman/delivery_marks.h"
#include "platform/platform.h"

namespace {

// Deeper steps than these are not worth a line each.
constexpr int most_steps = 16;
constexpr int64_t most_counted = 100000;

// Null for a number without a name here; add_step then shows the number alone.
const char* message_name(int32_t msg) noexcept {
  switch (msg) {
    case msg_load_module: return "msg_load_module";
    case msg_create: return "msg_create";
    case msg_destroy: return "msg_destroy";
    case msg_run: return "msg_run";
    case msg_link: return "msg_link";
    case msg_save: return "msg_save";
    case msg_add_ref: return "msg_add_ref";
    case msg_release: return "msg_release";
    case msg_set_tag: return "msg_set_tag";
    default: return nullptr;
  }
}

// Names longer than this are cut: the object may be gone and its name's memory reused.
constexpr size_t longest_name = 256;

void add_name(platform::t_crash_text& lines, const h_object* object) noexcept {
  if (object == nullptr) {
    lines.add("an object");
    return;
  }
  lines.add_printable(object->name.data(), object->name.size(), longest_name);
}

void add_step(platform::t_crash_text& lines, const t_delivery& step) noexcept {
  switch (step.kind) {
    case t_delivery_kind::message:
      lines.add("message ").add_decimal(step.msg);
      if (const char* name = message_name(step.msg)) lines.add(" (").add(name).add(")");
      lines.add(" to ");
      add_name(lines, step.object);
      break;
    case t_delivery_kind::removal:
      lines.add("removal of ");
      add_name(lines, step.object);
      break;
    case t_delivery_kind::creation:
    case t_delivery_kind::loading:
      // Both kinds carry text instead of an object; when it is null, the line ends after these
      // words.
      lines.add(step.kind == t_delivery_kind::creation ? "creation of " : "loading of the module ");
      if (step.text != nullptr) lines.add_printable(step.text->data(), step.text->size(), longest_name);
      break;
  }
}

void describe_deliveries(platform::t_crash_text& lines) noexcept {
  const t_delivery* step = innermost_delivery();
  if (step == nullptr) {
    lines.add("Handling: nothing that the engine handed to a module\n");
    return;
  }
  // The walk's position outlives this loop, so the count below resumes at the first step not
  // shown.
  for (int depth = 0; step != nullptr && depth < most_steps; step = step->outer, ++depth) {
    lines.add(depth == 0 ? "Handling: " : "Within: ");
    add_step(lines, *step);
    lines.add("\n");
  }
  // Counted only so far: a damaged chain may lead round in a circle.
  int64_t more = 0;
  // With 20 steps, 16 are shown and 4 counted; a circle stops at 100000 with a step still left,
  // hence "or more".
  for (; step != nullptr && more < most_counted; step = step->outer) ++more;
  if (more > 0) lines.add("(").add_decimal(more).add(step != nullptr ? " or more" : "").add(" outer steps not shown)\n");
}

}  // namespace

void arm_crash_report() { platform::arm_crash_report(crash_report_name, describe_deliveries); }
