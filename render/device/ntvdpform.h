// Variable-data forms: the record an application hands in with the form
// escapes, and what the device keeps of the forms it stored on the
// printer's disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The 76-byte form record, little-endian.
struct VdpFormRecord {
  static constexpr uint16_t kSize = 76;
  static constexpr size_t kNameOffset = 4, kNameSize = 32, kEndMarkOffset = 36, kIntentOffset = 38,
                          kBoxOffset = 40, kMatrixOffset = 52;
  static constexpr uint16_t kEndMark = 0x600;

  uint16_t size = 0;
  char name[kNameSize] = {};
  uint8_t byteAfterName = 0;  // the low byte at offset 36
  uint16_t intent = 0;        // 0 to 3; another value counts as 0
  uint16_t box[4] = {};       // lower-left x, y, upper-right x, y
  uint32_t matrix[6] = {};    // IEEE singles a, b, c, d, e, f

  // False unless the input holds the whole record and it declares 76.
  static bool Read(const void* in, size_t inSize, VdpFormRecord* record);
  // The name up to its zero, at most 32 bytes.
  std::string Name() const;
};

// The device's forms: every stored name under its 32-bit hash (names are
// compared whole), the form being defined, and the support answers.
struct GVdpFormState {
  static uint32_t Hash(const std::string& name);

  bool Contains(const std::string& name) const;
  void Add(const std::string& name);
  void Remove(const std::string& name);
  size_t Count() const { return table.size(); }

  std::multimap<uint32_t, std::string> table;
  bool defining = false;
  uint32_t openKey = 0;
  std::string openName;
  uint32_t requestedHash = 0;
  std::string requestedName;
  uint32_t renameCounter = 0;
  uint16_t availability = 0;
  uint16_t printerStatus = 0x8000;
  int16_t supportFlags = -1;
};
