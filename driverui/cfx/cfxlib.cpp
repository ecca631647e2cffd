/*
 * Binds the configuration functions of kvcfx.dll at run time and forwards calls to them, so the
 * program needs no import of the library. A constructor runs Load, which fills a table of entry
 * addresses; each wrapper then casts its slot to the matching function type and calls it. A
 * missing library or entry is not reported as an error: the wrapper returns 0, or null for
 * CFXCharToWide, and leaves the caller's buffers as they were. The two buffer classes at the end
 * provide storage for wide and narrow text.
 */
#include "driverui/cfx/cfxlib.h"

#include <cstring>

#include "framework/object/os/gosfactory.h"
#include "platform/win32/base/module.h"

// The position of a name is its index in fEntries, so this order must match the kStartConfig-style
// constants. A name moved on its own would put a function behind a wrapper that calls it with the
// wrong signature.
const char* const GCfxLibrary::kEntryNames[kEntryCount] = {"CFXStartConfig",
                                                           "CFXStartExport",
                                                           "CFXSetListSeparator",
                                                           "CFXSetContextRelative",
                                                           "CFXSetContext",
                                                           "CFXSetExport",
                                                           "CFXGetOptionAttribute",
                                                           "CFXGetNamedOptionAttribute",
                                                           "CFXGetNamedFeatureAttribute",
                                                           "CFXGetListSeparator",
                                                           "CFXGetFeatureAttribute",
                                                           "CFXGetContext",
                                                           "CFXGet",
                                                           "CFXGetPRV",
                                                           "CFXEnumOptions",
                                                           "CFXEnumOptionAttributes",
                                                           "CFXEnumListToken",
                                                           "CFXEnumFeatures",
                                                           "CFXEnumFeatureAttributes",
                                                           "CFXCharToWide",
                                                           "CFXWideToChar",
                                                           "CFXEndConfig",
                                                           "CFXEndExport"};

namespace {
using P0 = int32_t (*)();
using P1 = int32_t (*)(const char16_t*);
using P2 = int32_t (*)(const char16_t*, const char16_t*);
using PGet = int32_t (*)(const char16_t*, char16_t*);
using PTok = int32_t (*)(char16_t*, char16_t*);
using PAttr = int32_t (*)(const char16_t*, const char16_t*, char16_t*);
using PStart = int32_t (*)(const char16_t*, int32_t, const char16_t*, int32_t);
using PExport = int32_t (*)(const char16_t*, const char16_t*, int32_t);
using PW2C = int32_t (*)(char*, const char16_t*);
using PC2W = char16_t* (*)(char16_t*, const char*);

constexpr const char16_t* kDriverContext = u"CFX_DRIVER";

// Without a factory instance the folder is empty, which makes Load stop before it loads anything.
RWWString FactoryFolder() {
  GOSFactory* factory = GOSFactory::Instance();
  return factory ? factory->GetModuleDirectory() : RWWString();
}
}  // namespace

GCfxLibrary::GCfxLibrary() { Load(FactoryFolder()); }

GCfxLibrary::GCfxLibrary(const RWWString& folder) { Load(folder); }

// The library is loaded by its full path only, and nothing is run before:
// no registration step, no search of other folders.
void GCfxLibrary::Load(const RWWString& folder) {
  // Set before the early returns, so fPath is filled even when nothing gets loaded.
  fPath = folder + RWWString(u"\\kvcfx.dll");
  // An empty folder would leave "\kvcfx.dll", which Windows resolves against the root of the
  // current drive.
  if (folder.length() == 0) return;
  HMODULE module = LoadLibraryW(fPath.data());
  if (!module) return;
  fModule = module;
  // From here on the destructor has a module reference to release.
  fLoaded = 1;
  // The two conversions are looked up last.
  for (int pass = 0; pass < 2; ++pass) {
    for (int e = 0; e < kEntryCount; ++e) {
      bool conversion = e == kCharToWide || e == kWideToChar;
      // Pass 0 skips the two conversions and pass 1 skips all others, so each slot is filled
      // exactly once.
      if (conversion != (pass == 1)) continue;
      // An export that is not found leaves null in its slot, and loading goes on with the next
      // one.
      fEntries[e] = reinterpret_cast<void*>(GetProcAddress(module, kEntryNames[e]));
    }
  }
  // Means that the lookups were made, not that each of them succeeded.
  fBound = 1;
}

GCfxLibrary::~GCfxLibrary() {
  // The addresses in fEntries are invalid once the module is unloaded.
  if (fLoaded) FreeLibrary(static_cast<HMODULE>(fModule));
}

int32_t GCfxLibrary::CFXStartConfig(const char16_t* printer, int32_t mode) {
  // The compiler cannot check this cast from an untyped address: the alias must agree with the
  // export's real parameters and return type.
  auto f = reinterpret_cast<PStart>(fEntries[kStartConfig]);
  return f ? f(printer, mode, kDriverContext, 0) : 0;
}

int32_t GCfxLibrary::CFXEndConfig() {
  auto f = reinterpret_cast<P0>(fEntries[kEndConfig]);
  return f ? f() : 0;
}

int32_t GCfxLibrary::CFXStartExport(const char16_t* printer) {
  // Looked up again at every call.
  void* entry =
      fLoaded
          ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fModule), "CFXStartExport"))
          : nullptr;
  // The fresh result replaces the one from Load, even when it is null.
  fEntries[kStartExport] = entry;
  auto f = reinterpret_cast<PExport>(entry);
  return f ? f(printer, kDriverContext, 1) : 0;
}

int32_t GCfxLibrary::CFXEndExport() {
  auto f = reinterpret_cast<P0>(fEntries[kEndExport]);
  return f ? f() : 0;
}

int32_t GCfxLibrary::CFXEnumFeatures(const char16_t* context, char16_t* list) {
  auto f = reinterpret_cast<PGet>(fEntries[kEnumFeatures]);
  return f ? f(context, list) : 0;
}

// Both parameters are writable, so pass a modifiable copy of the list, never a literal.
int32_t GCfxLibrary::CFXEnumListToken(char16_t* token, char16_t* list) {
  auto f = reinterpret_cast<PTok>(fEntries[kEnumListToken]);
  return f ? f(token, list) : 0;
}

int32_t GCfxLibrary::CFXSetContext(const char16_t* path) {
  auto f = reinterpret_cast<P1>(fEntries[kSetContext]);
  return f ? f(path) : 0;
}

int32_t GCfxLibrary::CFXGet(const char16_t* path, char16_t* value) {
  auto f = reinterpret_cast<PGet>(fEntries[kGet]);
  return f ? f(path, value) : 0;
}

int32_t GCfxLibrary::CFXSetExport(const char16_t* path, const char16_t* text) {
  auto f = reinterpret_cast<P2>(fEntries[kSetExport]);
  return f ? f(path, text) : 0;
}

int32_t GCfxLibrary::CFXGetNamedFeatureAttribute(const char16_t* path, const char16_t* name,
                                                 char16_t* value) {
  auto f = reinterpret_cast<PAttr>(fEntries[kGetNamedFeatureAttribute]);
  return f ? f(path, name, value) : 0;
}

int32_t GCfxLibrary::CFXWideToChar(char* destination, const char16_t* source) {
  auto f = reinterpret_cast<PW2C>(fEntries[kWideToChar]);
  return f ? f(destination, source) : 0;
}

char16_t* GCfxLibrary::CFXCharToWide(char16_t* destination, const char* source) {
  auto f = reinterpret_cast<PC2W>(fEntries[kCharToWide]);
  return f ? f(destination, source) : nullptr;
}

// Allocates one element more than asked for and ends the run of spaces with a terminator. Until
// something is written, the buffer therefore reads as that many spaces, not as empty text.
GCfxBuffer::GCfxBuffer(size_t characters) : fData(characters + 1, u' ') { fData[characters] = 0; }

// Accepts the text only if its terminator lies within the first limit + 1 elements and inside the
// buffer; otherwise returns false and leaves out unchanged. With limit 3 and a buffer of 11
// elements, end is 4: "abc" stops at n = 3 and is copied, while "abcd" reaches n = 4 and is
// refused.
bool GCfxBuffer::Text(size_t limit, RWWString& out) const {
  size_t n = 0;
  // The smaller bound wins, so a limit beyond the allocation cannot make the scan read past it.
  size_t end = limit + 1 < fData.size() ? limit + 1 : fData.size();
  while (n < end && fData[n] != 0) ++n;
  if (n == end) return false;
  out = RWWString(fData.data(), n);
  return true;
}

// Reserves two bytes for each wide character plus a terminator, so 10 characters give 21 bytes,
// all zero at first.
GCfxNarrow::GCfxNarrow(size_t wideCharacters) : fData(2 * wideCharacters + 1, '\0') {}
