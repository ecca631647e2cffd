// A small disassembler of binary PCL XL streams for tests: it turns bytes
// into one line per operator (its attributes with their data types, then any
// embedded data) so that a test compares a stream as readable text. Image
// blocks are decoded as they come; a block that does not decode fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/xlimagedecode.h"

struct XLDisassembly {
  std::vector<std::string> lines;      // the header line, then one line per operator
  std::vector<std::string> operators;  // operator names in stream order
  bool ok = true;
  std::string error;            // "at <offset>: <reason>" when not ok
  std::vector<XLImage> images;  // every image and raster pattern, decoded to rows
};

// Sees every operator with its attributes' numeric values (a text attribute
// as its byte values) and then its embedded data, in stream order; an
// answer other than empty stops the disassembly with that error.
class XLOperatorObserver {
 public:
  using Values = XLImageDecoder::Values;
  virtual ~XLOperatorObserver() = default;
  virtual std::string Operator(uint8_t tag, const Values& attributes) = 0;
  virtual std::string Data(const uint8_t* data, size_t size) = 0;
};

// Reads a whole stream: an optional header line, then operators.
XLDisassembly XLDisassemble(const uint8_t* data, size_t size,
                            XLOperatorObserver* observer = nullptr);
XLDisassembly XLDisassemble(const std::vector<uint8_t>& bytes);

// The lines joined by '\n' (and the error as a last line when there is one).
std::string XLDisassembleText(const std::vector<uint8_t>& bytes);

// The operator names joined by single spaces.
std::string XLOperatorSequence(const std::vector<uint8_t>& bytes);
