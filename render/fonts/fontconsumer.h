// The driver's record on an engine font's consumer pointer. The text path
// makes it (with new) the first time it meets the font; DrvDestroyFont
// frees it. Fields in the record's order.
#pragma once

#include <cstdint>
#include <memory>

struct FontConsumerRecord {
  struct Slot {
    uint32_t asked = 0;         // 0/1
    uint32_t deviceMatch = 0;   // 1 when the device's answer has bit 3 set
    uint32_t deviceAnswer = 1;  // the raw answer bits; 1 until asked
  };
  // The character-coverage table the device returned for the font, copied
  // once; none until a device answer brings one.
  std::unique_ptr<uint8_t[]> coverage;
  std::unique_ptr<uint8_t[]> secondBlock;
  // The engine's view of the TrueType file, fetched again on every call
  // that uses the record; none for other fonts.
  const void* trueTypeFile = nullptr;
  // Offset of the font's table directory inside a collection ('ttcf'); 0
  // for a single font or when no member matches.
  int32_t collectionOffset = 0;
  uint32_t deviceForAllCharsets = 0;
  Slot slots[20];
};
