#include "objman/trace.h"

#include <cstdio>
#include <cstdlib>

void trace_module(const std::string& path, const std::string& outcome) {
  if (std::getenv("VEK1_TRACE") == nullptr) return;
  std::fprintf(stderr, "vek1: module %s: %s\n", path.c_str(), outcome.c_str());
}
