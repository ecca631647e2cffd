// The PCL 5 device's table of the user-defined patterns it downloaded in
// the job: dithered gray patterns, found again by the range of gray levels
// that give the same pixels, and raster-paint patterns, each in a new slot.
// Slots are used in turn and wrap after 256; a pattern's id is its slot + 1.
#pragma once

#include <cstdint>

#include "framework/pipeline/raster/rastertypes.h"

class GPaint;
class GPcl5e;

inline constexpr uint32_t kPclPatternFree = 0;
inline constexpr uint32_t kPclPatternGray = 1;
inline constexpr uint32_t kPclPatternRaster = 2;

// One slot: a gray pattern holds its palette byte 2 and the gray levels
// from low up to (not including) high; a raster pattern the palette that
// was current at its download (0 when nothing went out) and its slot.
struct PclPatternEntry {
  uint32_t kind = kPclPatternFree;
  uint8_t palette = 0;
  uint8_t low = 0;
  uint8_t high = 0;
  uint8_t reserved = 0;
};

class GPclPatternTable {
 public:
  static constexpr uint16_t kSlots = 256;

  explicit GPclPatternTable(GPcl5e* device) : fDevice(device) {}

  // Only for a key of the gray kind: the first used gray slot whose range
  // holds the key's level.
  int32_t FindGrayPattern(const PclPatternEntry& key, uint16_t* slot) const;
  // The next slot in turn, marked free until it is set. The slot of the
  // pattern the device is drawing with is passed over.
  int32_t AllocateSlot(uint16_t* slot);
  void SetEntry(uint16_t slot, const PclPatternEntry& entry);
  const PclPatternEntry& GetEntry(uint16_t slot) const { return fEntries[slot % kSlots]; }
  // The palette byte of pattern id (1 to 256); 0 for any other id.
  int32_t GetEntryPalette(uint16_t id, uint8_t* palette) const;
  // The id of the dithered gray pattern of the colour, downloaded when no
  // stored range holds its gray level.
  uint16_t GetGrayPattern(uint8_t red, uint8_t green, uint8_t blue);
  // Downloads the paint as a new pattern and answers its id.
  uint16_t AddRasterPattern(GPaint* paint);
  uint16_t GetUsedCount() const { return fUsed; }
  uint16_t GetNextSlot() const { return fNext; }

  // The gray level of a colour: the percentages 30, 59 and 11 in place of
  // the standard luminance, any other function's own answer.
  static uint8_t GrayLevel(GGrayConverter function, bool standard, uint8_t red, uint8_t green,
                           uint8_t blue);

 private:
  GPcl5e* fDevice;
  PclPatternEntry fEntries[kSlots];
  uint16_t fUsed = 0;
  uint16_t fNext = 0;
  GGrayConverter fGray = nullptr;
};
