// The plug-in's own formatter of PCL and KV-GL/2 command templates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// One argument of a template: a 32-bit word, or an 8-bit text for "%s".
struct PclArg {
  PclArg(int32_t value) : word(value) {}
  PclArg(uint32_t value) : word(int32_t(value)) {}
  PclArg(const char* value) : text(value) {}
  int32_t word = 0;
  const char* text = nullptr;
};

// Formats `format` into buffer: %d %l signed, %u unsigned, %x %X upper-case
// hexadecimal of at least two digits, %f a signed number in millionths
// without trailing zeros, %b true/false, %c the low byte, %s a text; any
// other character after "%" stands for itself and takes no argument. The
// result is terminated; answers its length without the terminator, or -1
// (and an empty buffer) when it does not fit in capacity bytes. A missing
// argument counts as 0 or the empty text.
int FormatPcl(char* buffer, size_t capacity, const char* format,
              std::initializer_list<PclArg> args);
