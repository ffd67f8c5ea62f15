// system_faults.cpp: planting failures in the backend's table of system calls by name.
#include "platform.h"
#include "system_call.h"

namespace platform {

namespace {

seam::t_entry* entry_named(const std::string& name) noexcept {
  const seam::t_entries all = seam::entries();
  for (size_t i = 0; i < all.count; ++i) {
    if (name == all.first[i]->name) return all.first[i];
  }
  return nullptr;
}

}  // namespace

bool fail_system_call(const std::string& name, uint32_t after, uint32_t error) {
  seam::t_entry* entry = entry_named(name);
  if (entry == nullptr) return false;
  entry->pass = after;
  entry->error = error;
  entry->failures = 0;
  entry->armed = true;
  return true;
}

uint32_t system_call_failures(const std::string& name) {
  const seam::t_entry* entry = entry_named(name);
  return entry != nullptr ? entry->failures : 0;
}

void restore_system_calls() noexcept {
  const seam::t_entries all = seam::entries();
  for (size_t i = 0; i < all.count; ++i) all.first[i]->restore();
}

}  // namespace platform
