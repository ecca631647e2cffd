// The job's colour converter: red, green and blue bytes to the device value
// in the low byte. Each job state owns one, with its own coefficients and
// tables, so jobs on other threads never see each other's data and a pixel
// takes no lock.
#pragma once

#include <array>
#include <cstdint>

// The standard luminance, the converter of a job without conversion data.
uint16_t DefaultColorConverter(uint8_t red, uint8_t green, uint8_t blue);

class GColorConverter {
 public:
  enum Kind : uint8_t { kDefault, kLinear, kTable };

  Kind GetKind() const { return fKind; }
  uint16_t Convert(uint8_t red, uint8_t green, uint8_t blue) const;

  // Back to the default conversion.
  void Reset() { fKind = kDefault; }
  // Four bytes s, a, b, c: (a*red + b*green + c*blue) >> s. Shorter data
  // leaves the converter as it was and answers false.
  bool LoadLinear(const uint8_t* data, uint32_t length);
  // Five tables of 256 bytes, T1 to T5. Shorter data leaves the converter
  // as it was and answers false.
  bool LoadTables(const uint8_t* data, uint32_t length);

 private:
  Kind fKind = kDefault;
  uint8_t fShift = 0, fA = 0, fB = 0, fC = 0;
  std::array<std::array<uint8_t, 256>, 5> fTables{};
};
