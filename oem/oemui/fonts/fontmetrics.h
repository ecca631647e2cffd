// Printer font metrics: reading a font's metric file (a single font's PFM
// or a cartridge's PCM of several) within its bytes, and building the
// universal driver's font metrics record (UFM) from it. Every number in
// these files is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/base/windef.h"

namespace kvfonts {

inline constexpr size_t kPfmHeaderSize = 117;
inline constexpr size_t kEtmSize = 52;
inline constexpr uint16_t kPcmMagic = 0x0CAC;
inline constexpr size_t kFaceNameChars = 79;
inline constexpr char kXlMarker[] = "~XL~";

// The 256 characters of the ANSI code page in UTF-16 (U+FFFD where the
// code page defines none).
struct AnsiTable {
  char16_t ch[256];
  static AnsiTable Current();
  std::u16string Convert(std::string_view text) const;
};

// One PFM's bytes, bounded by the file and by its own dfSize: whatever lies
// at or past that limit reads as 0, and an offset field that points there
// reads as absent (0).
class PfmReader {
 public:
  PfmReader(const BYTE* data, size_t size);

  size_t Limit() const { return fLimit; }
  uint8_t U8(size_t at) const;
  uint16_t U16(size_t at) const;
  int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const;
  // The offset stored at `at` when it lies inside the PFM, else 0.
  size_t Offset(size_t at) const;
  // The zero-terminated text at `at`, cut at the limit and at `maxChars`.
  std::string Text(size_t at, size_t maxChars = SIZE_MAX) const;

  bool Proportional() const { return U8(90) & 1; }
  uint8_t FirstChar() const { return U8(95); }
  uint8_t LastChar() const { return U8(96); }
  // Entries of the width table: dfLastChar - dfFirstChar + 2.
  int WidthCount() const { return LastChar() - FirstChar() + 2; }
  size_t Extension() const;
  size_t Etm() const { return Offset(Extension() + 2); }
  size_t KernTable() const { return Offset(Extension() + 14); }
  size_t DriverInfo() const { return Offset(Extension() + 22); }
  // The selection string's offset, 0 without driver information or string.
  size_t Selection() const;
  std::string Face() const;

 private:
  const BYTE* fData;
  size_t fLimit;
};

// The part of the selection string that carries a command of the language
// (1 PCL 5: ESC, 2 PCL 6: "!"): the whole string, or what follows the
// marker "~XL~". False when neither starts so, and for any other language.
bool SelectionPart(std::string_view selection, DWORD pdl, std::string_view* part);
// The command the universal driver sends to select the font.
std::string SelectionCommand(std::string_view selection, DWORD pdl);
// Appends " %dpt" with the height before the first "v" (else "V") of the
// selection string, rounded half up, when that height is not 0.
void AppendPointSize(std::string* name, std::string_view selection);
// The display name of an accepted PFM (in the ANSI code page); false when
// the PFM suits no command of the language.
bool PfmDisplayName(const PfmReader& pfm, DWORD pdl, std::string* name);

// One member of a cartridge file, walked from its first PFM.
struct PcmMember {
  size_t offset;
  size_t size;
};
// The cartridge's title and members: the walk ends at a member of size 0,
// one shorter than a PFM header or one running past the end offset (itself
// cut to the file). False when the magic is not 0x0CAC.
bool ReadPcm(const BYTE* data, size_t size, std::string* title, std::vector<PcmMember>* members);

// The font's UFM: empty when the PFM has no driver information.
std::vector<BYTE> BuildUfm(const PfmReader& pfm, DWORD pdl, const AnsiTable& ansi,
                           std::u16string_view displayName);
// The IFIMETRICS part of the record (184 bytes, the 24-byte extra block and
// the two copies of the display name.
std::vector<BYTE> BuildIfiMetrics(const PfmReader& pfm, const AnsiTable& ansi,
                                  std::u16string_view displayName);

// Little-endian writers over a growing buffer.
void PutU16(std::vector<BYTE>* out, size_t at, uint16_t value);
void PutU32(std::vector<BYTE>* out, size_t at, uint32_t value);
inline size_t RoundUp8(size_t n) { return (n + 7) & ~size_t{7}; }

}  // namespace kvfonts
