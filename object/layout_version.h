// The SDK's layout version: the one number that says which binary contract a module was built
// against. vek_add_module stamps it into every module (cmake/vek_stamp.cpp), and the module scan
// refuses a module whose stamp differs from the engine's.
//
// Bump it with every change that a module built earlier would not survive: the layout of h_object,
// of the handler chains, the message records or t_link; the order, number or signatures of the
// virtual operations of i_objman or i_factory; the meaning of a message number; and the installed
// include paths (a header moved, renamed or removed). A new header, or a new function outside
// those classes, needs no bump (the package's minor version says what was added); nor does a
// field added at the end of a message record that the manager fills only when the record's size
// says the sender has it.
#pragma once

#include <cstdint>

constexpr uint32_t vek_layout_version = 2;

// The exported data symbol that carries a module's stamp, read by the loader without a call into
// the module.
#define VEK_LAYOUT_STAMP_SYMBOL "vek_layout_stamp"
