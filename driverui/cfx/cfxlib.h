// The binding of the configuration library kvcfx: loaded by its full path
// from the folder that holds kvdrvui, its entry points looked up by name.
// Every wrapper answers 0 (or null) when its entry point is absent.
#pragma once

#include <cstdint>

#include "platform/rw/wstring.h"

class GCfxLibrary {
 public:
  // Slots of the entry points, in their lookup order.
  enum Entry {
    kStartConfig,
    kStartExport,
    kSetListSeparator,
    kSetContextRelative,
    kSetContext,
    kSetExport,
    kGetOptionAttribute,
    kGetNamedOptionAttribute,
    kGetNamedFeatureAttribute,
    kGetListSeparator,
    kGetFeatureAttribute,
    kGetContext,
    kGet,
    kGetPRV,
    kEnumOptions,
    kEnumOptionAttributes,
    kEnumListToken,
    kEnumFeatures,
    kEnumFeatureAttributes,
    kCharToWide,
    kWideToChar,
    kEndConfig,
    kEndExport,
    kEntryCount
  };
  static const char* const kEntryNames[kEntryCount];

  // From the OS factory's module folder.
  GCfxLibrary();
  explicit GCfxLibrary(const RWWString& folder);
  ~GCfxLibrary();
  GCfxLibrary(const GCfxLibrary&) = delete;
  GCfxLibrary& operator=(const GCfxLibrary&) = delete;

  int32_t IsLoaded() const { return fLoaded; }
  int32_t IsBound() const { return fBound; }
  const RWWString& GetPath() const { return fPath; }
  bool Has(Entry e) const { return fEntries[e] != nullptr; }

  int32_t CFXStartConfig(const char16_t* printer, int32_t mode);
  int32_t CFXEndConfig();
  int32_t CFXStartExport(const char16_t* printer);
  int32_t CFXEndExport();
  int32_t CFXEnumFeatures(const char16_t* context, char16_t* list);
  int32_t CFXEnumListToken(char16_t* token, char16_t* list);
  int32_t CFXSetContext(const char16_t* path);
  int32_t CFXGet(const char16_t* path, char16_t* value);
  int32_t CFXSetExport(const char16_t* path, const char16_t* text);
  int32_t CFXGetNamedFeatureAttribute(const char16_t* path, const char16_t* name, char16_t* value);
  int32_t CFXWideToChar(char* destination, const char16_t* source);
  char16_t* CFXCharToWide(char16_t* destination, const char* source);

 private:
  void Load(const RWWString& folder);

  int32_t fLoaded = 0;
  void* fModule = nullptr;
  int32_t fBound = 0;
  RWWString fPath;
  void* fEntries[kEntryCount] = {};
};

// A buffer handed to the library: filled with spaces, its last character a
// terminator. The library is never told its size.
class GCfxBuffer {
 public:
  static constexpr size_t kValue = 254;
  static constexpr size_t kList = 1023;
  explicit GCfxBuffer(size_t characters);
  char16_t* data() { return fData.data(); }
  // The text up to its terminator; false when the library left none inside
  // the first `limit` + 1 characters.
  bool Text(size_t limit, RWWString& out) const;

 private:
  std::u16string fData;
};

// A narrow buffer for the library's conversions, twice the source's
// characters and a terminator, so that no conversion writes past it.
class GCfxNarrow {
 public:
  explicit GCfxNarrow(size_t wideCharacters);
  char* data() { return fData.data(); }
  const char* c_str() const { return fData.data(); }

 private:
  std::string fData;
};
