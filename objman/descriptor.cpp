// The services that cut a descriptor, for modules and for the manager: each takes its part from
// the one reader of descriptors.
#include "objman/descriptor.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "objman/h_obj_man.h"

namespace {

// Writes part, a view of text, into out. The service's result may be the descriptor itself: the
// part is then cut out of it where it stands.
std::string& put_part(std::string& out, const std::string& text, std::string_view part) {
  if (part.empty()) {
    out.clear();
  } else if (&out == &text) {
    const size_t at = static_cast<size_t>(part.data() - text.data());
    out.erase(at + part.size());
    out.erase(0, at);
  } else {
    out.assign(part);
  }
  return out;
}

}  // namespace

std::string& h_obj_man::interface_part(std::string& result, const std::string& text) {
  return put_part(result, text, descriptor::t_reader(text).interface_part());
}

std::string& h_obj_man::name_part(std::string& result, const std::string& text) {
  return put_part(result, text, descriptor::t_reader(text).name_part());
}

// Built from name_part and interface_part as the table gives them: a derived manager that
// replaced either sees the call.
std::string& h_obj_man::object_name_of(std::string& result, const std::string& descriptor_text) {
  // The result may be the descriptor itself.
  const std::string copy = &result == &descriptor_text ? descriptor_text : std::string();
  const std::string& text = &result == &descriptor_text ? copy : descriptor_text;
  std::string interface_name;
  std::string name;
  name_part(name, text);
  interface_part(interface_name, text);
  return descriptor::put_object_name(result, interface_name, name);
}

std::string h_obj_man::params_part(const std::string& text) {
  return std::string(descriptor::t_reader(text).group_list());
}
