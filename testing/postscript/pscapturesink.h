// A byte sink that keeps every buffer the PostScript library hands on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/pdl/postscript/pslib.h"

class PSCaptureSink : public GPSByteSink {
 public:
  void Write(const uint8_t* bytes, uint32_t count) override {
    fBytes.append(reinterpret_cast<const char*>(bytes), count);
    fWrites.push_back(count);
  }
  std::string fBytes;
  std::vector<uint32_t> fWrites;  // the size of every hand-over
};
