// library.cpp: dynamic libraries through dlopen, dlsym and dlclose.
#include "../platform.h"
#include "posix_common.h"
#include "../library_names.h"
#include "system_calls.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

// The loader names a missing symbol as the compiler mangled it ("undefined symbol: _Z1fv"): a C++
// name is shown as its source spells it ("f()"). Only that part of the text changes.
std::string demangled(std::string text) {
  static const std::string mark = "undefined symbol: ";
  const size_t from = text.find(mark);
  if (from == std::string::npos) return text;
  const size_t start = from + mark.size();
  const size_t end = text.find_first_of(" ,;\t\n", start);
  const std::string symbol = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                    std::free);
  if (status != 0 || name == nullptr) return text;
  return text.replace(start, symbol.size(), name.get());
}

void take_dl_error(std::string* error, const char* otherwise) {
  const char* text = dlerror();
  set_error(error, text ? demangled(text) : otherwise);
}

// The entry that names the file at `native` by `module_file`, absolute and in the system's form;
// -1 when there is none.
int name_loaded_file(const std::string& native, const std::string& module_file) noexcept {
  struct stat info;
  if (stat(native.c_str(), &info) != 0) return -1;
  char absolute[t_library_names::longest_name];
  size_t size = 0;
  if (module_file.empty() || (module_file[0] != '/' && module_file[0] != '\\')) {
    if (getcwd(absolute, sizeof absolute - 1) == nullptr) return -1;
    size = std::strlen(absolute);
    if (absolute[size - 1] != '/') absolute[size++] = '/';
  }
  for (size_t i = 0; i < module_file.size() && size < sizeof absolute; ++i)
    absolute[size++] = module_file[i] == '\\' ? '/' : module_file[i];
  return library_names.name(uint64_t(info.st_dev), uint64_t(info.st_ino), absolute, size);
}

}  // namespace

t_library load_library(const std::string& path, std::string* error, const std::string* module_file) {
  std::string native = native_path(path);
  // A bare file name means the current directory, as on Windows, not the loader's search path.
  if (native.find('/') == std::string::npos) native = "./" + native;
  const int named = module_file != nullptr ? name_loaded_file(native, *module_file) : -1;
  void* handle = sys.dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  library_names.loaded(named, handle);
  if (!handle) take_dl_error(error, "the library could not be loaded");
  return static_cast<t_library>(handle);
}

void* find_symbol(t_library library, const char* name, std::string* error) {
  if (!library) {
    set_error(error, "no library");
    return nullptr;
  }
  dlerror();
  void* address = dlsym(library, name);
  if (!address) take_dl_error(error, "the symbol's address is null");
  return address;
}

bool unload_library(t_library library, std::string* error) {
  if (!library) {
    set_error(error, "no library");
    return false;
  }
  library_names.forget(library);
  if (dlclose(library) == 0) return true;
  take_dl_error(error, "the library could not be unloaded");
  return false;
}

// ---- A library's dependencies looked for beside another file ------------------------------------

namespace {

// What the dynamic section of a library file asks for: the libraries it needs and the folders to
// find them in (run paths), read from the file without loading it.
struct t_needs {
  std::vector<std::string> needed;
  std::vector<std::string> run_paths;
};

bool read_at(int fd, uint64_t offset, void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, static_cast<char*>(data) + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

template <class t_ehdr, class t_phdr, class t_dyn>
bool read_needs(int fd, t_needs& needs) {
  t_ehdr header;
  if (!read_at(fd, 0, &header, sizeof header) || header.e_phentsize != sizeof(t_phdr) || header.e_phnum > 256)
    return false;
  std::vector<t_phdr> segments(header.e_phnum);
  if (!read_at(fd, header.e_phoff, segments.data(), segments.size() * sizeof(t_phdr))) return false;
  const t_phdr* dynamic = nullptr;
  for (const t_phdr& segment : segments)
    if (segment.p_type == PT_DYNAMIC) dynamic = &segment;
  if (dynamic == nullptr || dynamic->p_filesz > (1u << 20)) return false;
  std::vector<t_dyn> entries(dynamic->p_filesz / sizeof(t_dyn));
  if (!read_at(fd, dynamic->p_offset, entries.data(), entries.size() * sizeof(t_dyn))) return false;
  uint64_t strings_at = 0, strings_size = 0;
  for (const t_dyn& entry : entries) {
    if (entry.d_tag == DT_STRTAB) strings_at = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) strings_size = entry.d_un.d_val;
  }
  // The string table's address, as the file offset of the segment that holds it.
  bool placed = false;
  for (const t_phdr& segment : segments) {
    if (segment.p_type != PT_LOAD || strings_at < segment.p_vaddr || strings_at >= segment.p_vaddr + segment.p_filesz)
      continue;
    strings_at = strings_at - segment.p_vaddr + segment.p_offset;
    placed = true;
    break;
  }
  if (!placed || strings_size == 0 || strings_size > (1u << 24)) return false;
  std::string strings(strings_size, '\0');
  if (!read_at(fd, strings_at, strings.data(), strings.size())) return false;
  const auto text = [&strings](uint64_t at) {
    return at < strings.size() ? std::string(strings.c_str() + at) : std::string();
  };
  for (const t_dyn& entry : entries) {
    if (entry.d_tag == DT_NEEDED) needs.needed.push_back(text(entry.d_un.d_val));
    if (entry.d_tag != DT_RPATH && entry.d_tag != DT_RUNPATH) continue;
    const std::string list = text(entry.d_un.d_val);
    for (size_t from = 0; from <= list.size();) {
      const size_t end = std::min(list.find(':', from), list.size());
      needs.run_paths.push_back(list.substr(from, end - from));
      from = end + 1;
    }
  }
  return true;
}

bool read_needs(const std::string& path, t_needs& needs) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char ident[EI_NIDENT];
  bool read = read_at(fd, 0, ident, sizeof ident) && std::memcmp(ident, ELFMAG, SELFMAG) == 0;
  if (read && ident[EI_CLASS] == ELFCLASS64) {
    read = read_needs<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(fd, needs);
  } else if (read && ident[EI_CLASS] == ELFCLASS32) {
    read = read_needs<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(fd, needs);
  } else {
    read = false;
  }
  close(fd);
  return read;
}

// A run path that names the library's own folder ($ORIGIN), with that folder put in its place.
std::string beside(std::string run_path, const std::string& folder) {
  for (const char* origin : {"${ORIGIN}", "$ORIGIN"}) {
    const size_t at = run_path.find(origin);
    if (at != std::string::npos) return run_path.replace(at, std::strlen(origin), folder);
  }
  return {};
}

// A folder without its trailing separators; the current one for none.
std::string folder_itself(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? std::string(1, '.') : folder;
}

}  // namespace

t_library load_library_from(const std::string& path, const std::string& dependency_folder, std::string* error,
                            const std::string* module_file) {
  // The loader finds what a library needs in its own folder through the run paths that name
  // $ORIGIN, which for a copy is the copy's folder. Where it finds nothing, what the original
  // folder holds is loaded first; the library's lookup by name then finds it loaded.
  if (t_library library = load_library(path, nullptr, module_file)) return library;
  std::vector<void*> companions;
  t_needs needs;
  const std::string folder = folder_itself(native_path(dependency_folder));
  if (read_needs(native_path(path), needs)) {
    for (const std::string& needed : needs.needed) {
      if (needed.find('/') != std::string::npos) continue;
      for (const std::string& run_path : needs.run_paths) {
        const std::string place = beside(run_path, folder);
        if (place.empty()) continue;
        const std::string candidate = place + "/" + needed;
        if (access(candidate.c_str(), F_OK) != 0) continue;
        if (void* companion = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) companions.push_back(companion);
        break;
      }
    }
  }
  t_library library = load_library(path, error, module_file);
  for (void* companion : companions) dlclose(companion);  // the library holds what it needs
  return library;
}

std::string library_file(t_library library) {
  link_map* map = nullptr;
  if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return {};
  return map->l_name;
}

// ---- A data object of the library's own -----------------------------------------------------------

namespace {

struct t_image {
  ElfW(Addr) base = 0;
  const ElfW(Phdr)* segments = nullptr;
  size_t count = 0;
};

// The library's program headers, where its ELF header is mapped: at its base, inside the mapping
// that the loader made of it (asked of the loader's own table of objects, without walking them).
bool find_image(const link_map* map, t_image& image) {
  dl_find_object found;
  if (_dl_find_object(reinterpret_cast<void*>(map->l_addr), &found) != 0 || found.dlfo_link_map != map)
    return false;
  const auto* const start = static_cast<const unsigned char*>(found.dlfo_map_start);
  const auto* const end = static_cast<const unsigned char*>(found.dlfo_map_end);
  const auto* const header = reinterpret_cast<const ElfW(Ehdr)*>(map->l_addr);
  const auto* const at = reinterpret_cast<const unsigned char*>(header);
  if (at < start || end - at < ptrdiff_t(sizeof *header) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
      header->e_phentsize != sizeof(ElfW(Phdr)) || header->e_phoff > size_t(end - at) ||
      header->e_phnum > (size_t(end - at) - header->e_phoff) / sizeof(ElfW(Phdr)))
    return false;
  image.base = map->l_addr;
  image.segments = reinterpret_cast<const ElfW(Phdr)*>(at + header->e_phoff);
  image.count = header->e_phnum;
  return true;
}

// Addresses in the dynamic section: the loader turns them into run-time addresses in place on
// most systems, and leaves them as they are where that section is read-only.
template <class t_value>
const t_value* at_run_time(ElfW(Addr) base, ElfW(Addr) value) {
  return reinterpret_cast<const t_value*>(value < base ? base + value : value);
}

uint32_t gnu_hash(const char* name) {
  uint32_t hash = 5381;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) hash = hash * 33 + *c;
  return hash;
}

uint32_t sysv_hash(const char* name) {
  uint32_t hash = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
    hash = (hash << 4) + *c;
    const uint32_t high = hash & 0xF0000000u;
    if (high != 0) hash ^= high >> 24;
    hash &= ~high;
  }
  return hash;
}

const ElfW(Sym)* own_symbol(const t_image& image, const ElfW(Dyn)* dynamic, const char* name) {
  const ElfW(Sym)* symbols = nullptr;
  const char* strings = nullptr;
  const uint32_t* gnu = nullptr;
  const uint32_t* sysv = nullptr;
  for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_SYMTAB) symbols = at_run_time<ElfW(Sym)>(image.base, entry->d_un.d_ptr);
    if (entry->d_tag == DT_STRTAB) strings = at_run_time<char>(image.base, entry->d_un.d_ptr);
    if (entry->d_tag == DT_GNU_HASH) gnu = at_run_time<uint32_t>(image.base, entry->d_un.d_ptr);
    if (entry->d_tag == DT_HASH) sysv = at_run_time<uint32_t>(image.base, entry->d_un.d_ptr);
  }
  if (symbols == nullptr || strings == nullptr) return nullptr;
  const auto named = [&](uint32_t index) { return std::strcmp(strings + symbols[index].st_name, name) == 0; };
  if (gnu != nullptr) {
    const uint32_t buckets = gnu[0], first = gnu[1], bloom_words = gnu[2];
    if (buckets == 0) return nullptr;
    const uint32_t* const bucket = reinterpret_cast<const uint32_t*>(
        reinterpret_cast<const ElfW(Addr)*>(gnu + 4) + bloom_words);
    const uint32_t* const chain = bucket + buckets;
    const uint32_t hash = gnu_hash(name);
    uint32_t index = bucket[hash % buckets];
    for (; index >= first; ++index) {
      const uint32_t link = chain[index - first];
      if ((link | 1u) == (hash | 1u) && named(index)) return &symbols[index];
      if ((link & 1u) != 0) break;
    }
    // The symbols before the hashed ones are those the library takes from others.
    for (index = 1; index < first; ++index)
      if (named(index)) return &symbols[index];
    return nullptr;
  }
  if (sysv != nullptr) {
    const uint32_t buckets = sysv[0];
    if (buckets == 0) return nullptr;
    const uint32_t* const chain = sysv + 2 + buckets;
    for (uint32_t index = sysv[2 + sysv_hash(name) % buckets]; index != STN_UNDEF; index = chain[index])
      if (named(index)) return &symbols[index];
  }
  return nullptr;
}

}  // namespace

t_data_symbol find_data_object(t_library library, const char* name, size_t size, const void*& address,
                               std::string& reason) {
  address = nullptr;
  link_map* map = nullptr;
  if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr) {
    reason = "its symbols cannot be read";
    return t_data_symbol::refused;
  }
  t_image image;
  if (!find_image(map, image)) {
    reason = "its image cannot be found";
    return t_data_symbol::refused;
  }
  const ElfW(Sym)* const symbol = own_symbol(image, map->l_ld, name);
  if (symbol == nullptr) return t_data_symbol::absent;
  const unsigned type = ELF64_ST_TYPE(symbol->st_info);
  if (symbol->st_shndx == SHN_UNDEF) {
    reason = std::string(name) + " is defined by another library";
  } else if (symbol->st_shndx == SHN_ABS) {
    reason = std::string(name) + " is an absolute symbol";
  } else if (type == STT_GNU_IFUNC) {
    reason = std::string(name) + " is resolved by code at run time";
  } else if (type != STT_OBJECT) {
    reason = std::string(name) + " is not a data object";
  } else if (symbol->st_size < size) {
    // At least: an address sanitizer pads a global with its red zone, and counts it in.
    reason = std::string(name) + " is " + std::to_string(symbol->st_size) + " bytes, fewer than " + std::to_string(size);
  } else {
    const ElfW(Addr) start = image.base + symbol->st_value;
    for (size_t i = 0; i < image.count; ++i) {
      const ElfW(Phdr)& segment = image.segments[i];
      if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0) continue;
      const ElfW(Addr) from = image.base + segment.p_vaddr;
      if (start >= from && start + size <= from + segment.p_memsz) {
        address = reinterpret_cast<const void*>(start);
        return t_data_symbol::found;
      }
    }
    reason = std::string(name) + " lies outside the library's image";
  }
  return t_data_symbol::refused;
}

}  // namespace platform
