// What the core shares with its modules across the library boundary.
// VEK_SHARED keeps a class's type information and members visible from a module built with hidden
// visibility, so that an exception thrown in a module is caught as the same type in the core.
// VEK_EXPORT marks the one function a module exports, GetFactory.
#pragma once

#if defined(_WIN32)
#  define VEK_SHARED
#  define VEK_EXPORT __declspec(dllexport)
#else
#  define VEK_SHARED __attribute__((visibility("default")))
#  define VEK_EXPORT __attribute__((visibility("default")))
#endif
