// An output port for tests that keeps what is written, and can fail or
// write short on the Nth raw write.
#pragma once

#include <string>

#include "framework/pipeline/chain/outputport.h"

class CapturePort : public GOutputPort {
 public:
  explicit CapturePort(const RWWString& name = u"capture") : GOutputPort(name) {}

  uint16_t WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) override;
  int32_t IsValid() override { return fValid; }

  // The nth raw write (1 = the first) answers code and writes nothing.
  void FailOnWrite(int n, uint16_t code) {
    fFailAt = n;
    fFailCode = code;
  }
  // The nth raw write writes only count bytes (and answers 0).
  void ShortOnWrite(int n, uint32_t count) {
    fShortAt = n;
    fShortCount = count;
  }
  void SetValid(int32_t valid) { fValid = valid; }
  const std::string& Bytes() const { return fBytes; }
  int Writes() const { return fWrites; }

 private:
  std::string fBytes;
  int fWrites = 0;
  int fFailAt = 0;
  uint16_t fFailCode = 0;
  int fShortAt = 0;
  uint32_t fShortCount = 0;
  int32_t fValid = 1;
};
