// The device-mode side of a document-properties call without a dialog:
// which device mode is selected, what is copied out, and the stub block of
// mode 0x100A.
#include "driverui/devmode/devmode.h"
#include "driverui/server/prtbase.h"

namespace {

// DEVMODE request bits of a document-properties call.
constexpr uint32_t kDmUpdate = 1, kDmCopy = 2, kDmPrompt = 4, kDmModify = 8;
constexpr uint32_t kStubMode = 0x100A;

}  // namespace

int32_t GPrinterBase::DocumentPropertiesHeader(const uint8_t* input, size_t inputSize,
                                               uint8_t* output, size_t outputSize, uint32_t mode) {
  if (mode == 0 || !output) return static_cast<int32_t>(GetDevModeSize(1));
  bool useInput = (mode & (kDmPrompt | kDmModify)) != 0;
  SelectDevMode(useInput ? input : nullptr, useInput ? inputSize : 0);
  int32_t result = 1;
  if ((mode & (kDmCopy | kDmUpdate)) && fDevMode)
    result = fDevMode->CopyOut(output, outputSize) != 0 ? 1 : 0;
  if (mode == kStubMode) GDevModeBase::WriteStubBlock(output, outputSize);
  return result;
}
