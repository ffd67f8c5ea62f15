// listing.cpp: the directory listing through the run-time library's _findfirst family.
#include "../platform.h"
#include "win32_common.h"

#include <cerrno>
#include <io.h>

namespace platform {

using namespace win32;

struct h_listing::t_state {
  intptr_t handle;
};

namespace {

void fill(t_entry& entry, const _finddata_t& data) {
  entry.name = data.name;
  entry.is_directory = (data.attrib & _A_SUBDIR) != 0;
  entry.is_regular = !entry.is_directory;  // a Windows folder holds only files and folders
}

}  // namespace

h_listing::h_listing() noexcept = default;
h_listing::h_listing(h_listing&& other) noexcept = default;

h_listing& h_listing::operator=(h_listing&& other) noexcept {
  if (this != &other) {
    close();
    state = std::move(other.state);
  }
  return *this;
}

h_listing::~h_listing() { close(); }

bool h_listing::first(const std::string& folder_and_pattern, t_entry& entry, std::string* error) {
  close();
  _finddata_t data;
  const intptr_t handle = _findfirst(folder_and_pattern.c_str(), &data);
  if (handle == -1) {
    set_errno_error(error, errno);
    return false;
  }
  state.reset(new t_state{handle});
  fill(entry, data);
  return true;
}

bool h_listing::next(t_entry& entry) {
  _finddata_t data;
  if (!state || _findnext(state->handle, &data) != 0) return false;
  fill(entry, data);
  return true;
}

void h_listing::close() noexcept {
  if (!state) return;
  _findclose(state->handle);
  state.reset();
}

}  // namespace platform
