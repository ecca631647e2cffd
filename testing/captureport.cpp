// The capturing output port.
#include "testing/captureport.h"

uint16_t CapturePort::WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  // The first write starts an opened port by itself; a failed start is returned before the write
  // is counted.
  if (GetState() == kOpened) {
    uint16_t result = Start();
    if (result != 0) return result;
  }
  if (GetState() != kStarted) return 1;
  ++fWrites;
  // A failing write still counts, and failure wins over shortness.
  if (fWrites == fFailAt) return fFailCode;
  uint32_t n = fWrites == fShortAt && fShortCount < count ? fShortCount : count;
  fBytes.append(reinterpret_cast<const char*>(data), n);
  fCount += n;
  if (written) *written = n;
  return 0;
}
