// Descriptors "interface:name,group list": cutting one into its parts, for the manager and for
// the services that modules call.
#include "objman/descriptor.h"

#include "objman/h_obj_man.h"

void descriptor::interface_of(const std::string& text, std::string& out) {
  const std::string::size_type colon = text.find(':');
  if (colon == std::string::npos) {
    out.clear();
  } else {
    out.assign(text, 0, colon);
  }
}

void descriptor::name_of(const std::string& text, std::string& out) {
  const std::string::size_type colon = text.find(':');
  if (colon == std::string::npos) {
    out.clear();
    return;
  }
  const std::string::size_type comma = text.find(',', colon + 1);
  out.assign(text, colon + 1, comma == std::string::npos ? std::string::npos : comma - colon - 1);
}

void descriptor::groups_of(const std::string& text, std::string& out) {
  const std::string::size_type comma = text.find(',');
  if (comma == std::string::npos) {
    out.clear();
  } else {
    out.assign(text, comma + 1);
  }
}

namespace {

// The service's result may be the descriptor itself: cut from a copy then.
std::string& cut_into(void (*cut)(const std::string&, std::string&), std::string& result, const std::string& text) {
  if (&result == &text) {
    const std::string copy = text;
    cut(copy, result);
  } else {
    cut(text, result);
  }
  return result;
}

}  // namespace

std::string& h_obj_man::interface_part(std::string& result, const std::string& text) {
  return cut_into(descriptor::interface_of, result, text);
}

std::string& h_obj_man::name_part(std::string& result, const std::string& text) {
  return cut_into(descriptor::name_of, result, text);
}

std::string& h_obj_man::object_name_of(std::string& result, const std::string& descriptor_text) {
  // The result may be the descriptor itself.
  const std::string copy = &result == &descriptor_text ? descriptor_text : std::string();
  const std::string& text = &result == &descriptor_text ? copy : descriptor_text;
  std::string interface_name;
  name_part(result, text);
  interface_part(interface_name, text);
  result.insert(0, 1, ':');
  result.insert(0, interface_name);
  return result;
}

std::string h_obj_man::params_part(const std::string& text) {
  std::string groups;
  descriptor::groups_of(text, groups);
  return groups;
}
