// Items of saved data: unsigned 32-bit little-endian integers and length-prefixed strings.
// A budget counts the bytes a reader may still take from the current block; a null budget reads
// outside any block. Reads that do not fit the budget fail without touching their destination.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

void write_u32(std::ostream& out, uint32_t value);
void write_string(std::ostream& out, const std::string& text);

// Reads n bytes into destination. When the budget is smaller than n, up to 256 bytes are read and
// discarded instead, the budget is kept and false is returned.
bool read_bounded(std::istream& in, void* destination, uint32_t n, uint32_t* budget);
// Reads an integer item under the budget; a short stream leaves the missing bytes zero.
bool read_u32(std::istream& in, uint32_t& value, uint32_t* budget);
// Reads a string item under the budget; on a budget failure the string keeps its value.
void read_string(std::istream& in, std::string& text, uint32_t* budget);
