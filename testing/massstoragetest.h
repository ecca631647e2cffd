// Mass-storage font devices for tests: an OS factory that keeps the
// printer's data, stored objects and files in memory, and a writer of font
// directory files that takes every offset from the file format's tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/testosfactory.h"

namespace mstest {

// Printer data (32-bit and text values), stored objects (in the binary
// stream form, read back as new objects) and files by name. Writes can be
// refused to show a printer whose data cannot be written.
class MassStorageFactory : public TestOSFactory {
 public:
  static MassStorageFactory* Install();

  GFileInStream* OpenFileReader(const char16_t* name, int kind) override;
  RWWString GetModuleDirectory() override { return RWWString(moduleDirectory); }
  int32_t WritePrinterDword(GSettingsStore*, const char16_t* name, uint32_t value) override;
  int32_t WritePrinterString(GSettingsStore*, const char16_t* name, const char16_t* text) override;
  uint32_t ReadPrinterDword(GSettingsStore*, const char16_t* name, uint32_t fallback) override;
  RWWString ReadPrinterString(GSettingsStore*, const char16_t* name,
                              const RWWString& fallback) override;
  int32_t SaveObjectByName(GSettingsStore*, const char16_t* name,
                           MPersistentObject* object) override;
  MPersistentObject* LoadObjectByName(GSettingsStore*, const char16_t* name, int) override;

  std::u16string moduleDirectory = u"C:\\drivers";
  std::map<std::u16string, uint32_t> dwords;
  std::map<std::u16string, std::u16string> strings;
  std::map<std::u16string, std::string> objects;  // the stored bytes
  std::map<std::u16string, std::string> files;
  int saves = 0;
  bool refuseWrites = false;
};

// One font record of a directory file.
struct FontRecord {
  std::string name;
  std::string data;
  uint16_t weight = 400;
  uint16_t italic = 0;
  uint8_t pitch = 0;  // bit 0 fixed pitch, bits 4-7 spacing class
  uint8_t type = 2;   // bit 7 hidden, bits 0-6 font type
  uint16_t value = 0;
  std::vector<uint16_t> codes{57};
};

// A directory file: header, offsets, then each record (28 bytes, its other
// codes, its name and its data). `headerLength` 0 writes the true length.
std::string FontDirectory(uint32_t revision, const std::vector<FontRecord>& records,
                          uint32_t headerLength = 0);
// The file offset of record i in what FontDirectory wrote.
uint32_t RecordOffset(const std::string& file, size_t i);
void PutU16(std::string& file, size_t at, uint16_t value);
void PutU32(std::string& file, size_t at, uint32_t value);

}  // namespace mstest
