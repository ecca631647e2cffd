// Download records and their references.
#include "framework/pipeline/text/downloadedfont.h"

#include <limits>

GDownloadedFontDevice::~GDownloadedFontDevice() = default;

GDownloadedFont::GDownloadedFont(GDownloadedFontDevice* device) : fDevice(device) {}
GDownloadedFont::~GDownloadedFont() = default;

void GDownloadedFont::AddBytes(uint32_t n) {
  fBytes += n;
  if (fDevice) fDevice->ReserveDeviceMemory(n);
}

// Answers the n it was given, not the new total.
int16_t GDownloadedFont::AddGlyphCount(int16_t n) {
  fGlyphCount = static_cast<int16_t>(fGlyphCount + n);
  return n;
}

void GDownloadedFont::Release() {
  if (fBytes == 0) return;
  // Only kResident skips the removal; the other kinds are removed from the printer too.
  if (fDevice && fPermanent != kResident) fDevice->RemoveDownloadedFont(fName);
  ReleaseCounts();
}

void GDownloadedFont::ReleaseCounts() {
  // A second call finds 0 bytes, so the device is credited only once.
  if (fBytes == 0) return;
  if (fDevice) fDevice->ReleaseDeviceMemory(fBytes);
  fBytes = 0;
  fGlyphCount = 0;
  fGlyphs.Clear();
}

void GDownloadedFont::TakeUse() {
  if (fUseCount != std::numeric_limits<uint32_t>::max()) ++fUseCount;
}

int32_t GDownloadedFont::GiveUse() {
  // A pinned or unused count stays put and answers 0. Otherwise 2 drops to 1 and answers 0, and 1
  // drops to 0 and answers 1.
  if (fUseCount == std::numeric_limits<uint32_t>::max() || fUseCount == 0) return 0;
  return --fUseCount == 0 ? 1 : 0;
}

// The record must not be null, as its use is taken at once.
GDownloadedFontRef::GDownloadedFontRef(GDownloadedFont* record) : fRecord(record) {
  fRecord->TakeUse();
}

GDownloadedFontRef::~GDownloadedFontRef() {
  if (fRecord->GiveUse()) delete fRecord;
}
