// A TrueType font source for tests: a reader whose font argument is a
// font file's bytes (TTFontBytes). A directory record that reaches past
// the end of the file is an absent table. Table reads are counted and the
// platform's glyph services record their calls, so that tests can tell
// what was read from the source and what came from the caches.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/pipeline/text/ttftfile.h"
#include "testing/testosfactory.h"

namespace ttftest {

// A font file's bytes and its table directory.
class TTFontBytes {
 public:
  TTFontBytes() = default;
  explicit TTFontBytes(std::string bytes);
  // The file's bytes; empty when it cannot be read.
  static TTFontBytes FromFile(const char* path);

  bool IsOpen() const { return !fBytes.empty(); }
  const std::string& Bytes() const { return fBytes; }
  // The table's offset and length; false when the font has no such table.
  bool Find(uint32_t tag, uint32_t* offset, uint32_t* length) const;
  std::string Table(const char* tag) const;

 private:
  std::string fBytes;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> fTables;
};

uint32_t Tag(const char* four);

// The reader over TTFontBytes font arguments.
class TestTTFontReader : public GTTFontReader {
 public:
  static constexpr RWClassID kId = 9870;

  TestTTFontReader() = default;
  explicit TestTTFontReader(uint32_t identity) : GTTFontReader(identity) {}
  TestTTFontReader(const TestTTFontReader& other) : GTTFontReader(other) {}
  ~TestTTFontReader() override { ++destroyed; }

  TestTTFontReader* NewSpecies() const override { return new TestTTFontReader(); }
  TestTTFontReader* Copy() const override { return new TestTTFontReader(*this); }
  RWClassID IsA() const override { return kId; }
  bool IsKindOf(RWClassID id) const override { return id == kId || GTTFontReader::IsKindOf(id); }

  uint32_t GetTableLength(void* font, uint32_t tag) override;
  uint32_t GetTableData(void* font, uint32_t tag, std::unique_ptr<GTableData>* out,
                        uint32_t length) override;
  uint32_t ReadTableBytes(void* font, uint32_t tag, uint32_t offset, uint8_t* destination,
                          uint32_t length) override;
  int32_t IsCachingAllowed() override { return cachingAllowed; }
  int32_t GetUnderlineMetrics(void* font, int32_t value, int16_t* position, int16_t* size) override;
  int32_t GetStrikeoutMetrics(void* font, int32_t value, int16_t* position, int16_t* size) override;
  uint32_t GetGlyphOutline(void* font, int32_t cacheFlag, uint16_t glyph,
                           std::unique_ptr<GTableData>* out, const void* params, uint16_t code,
                           int32_t value) override;
  uint32_t GetGlyphOutlineSize(void* font, uint16_t glyph, const void* params) override;

  struct OutlineCall {
    uint16_t glyph;
    uint16_t code;
    int32_t value;
  };
  int32_t cachingAllowed = 1;
  bool outlinesFail = false;
  uint32_t wholeReads = 0;  // GetTableData calls
  uint32_t rangeReads = 0;  // ReadTableBytes calls
  // A range read of the table tagged shortTag gives back shortBy bytes fewer.
  uint32_t shortTag = 0, shortBy = 0;
  std::vector<OutlineCall> outlineCalls;
  static inline int destroyed = 0;  // readers destroyed in the process
};

// Enters the test reader in the class factory (once).
void RegisterTestReader();

// An OS factory for the font tests: the host's code-page converter, user-
// mode locks (or locks whose acquire fails), and binary file streams.
class FontTestFactory : public TestOSFactory {
 public:
  // Makes it the process's factory; DestroyOSFactory() removes it.
  static FontTestFactory* Install();
  GCodePageConverterList* CreateCodePageConverter() override;
  GLock* CreateLock() override;
  void EnsureLock(GLock** slot) override;
  GFileInStream* OpenFileReader(const char16_t* name, int kind) override;
  GFileOutStream* OpenFileWriter(const char16_t* name, int kind) override;

  bool failingLocks = false;
};

// Counts the fatal reports made while it lives.
class FatalCounter {
 public:
  FatalCounter();
  ~FatalCounter();
  static int Count(unsigned code);
};

}  // namespace ttftest
