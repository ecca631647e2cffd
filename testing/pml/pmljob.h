// Reads a raw printer job back for tests: the universal exit, PJL lines,
// PCL escape sequences (with the data of the W-terminated ones), PML set
// requests carried by ESC & b ... W, and runs of other bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct JobItem {
  enum Kind { kExit, kPjl, kReset, kPml, kCommand, kBytes, kError };
  explicit JobItem(Kind kind) : fKind(kind) {}
  Kind fKind;
  std::string fText;           // the PJL line, or the command as "&l2A", "*o5W"
  std::vector<uint8_t> fData;  // W data, or the bytes of a run
  // A PML request.
  int fOperation = 0;
  std::string fId;  // dotted, "1.4.1.5.1.1"
  int fType = 0;
  std::vector<uint8_t> fValue;
  // The value as a signed number (big-endian two's complement; 0 when empty).
  long long Number() const;
};

// Decodes the whole buffer; a malformed part ends the list with kError.
std::vector<JobItem> DecodeJob(const std::vector<uint8_t>& bytes);
// A line for each item, for readable failures.
std::string Describe(const std::vector<JobItem>& items);

}  // namespace kvtest
