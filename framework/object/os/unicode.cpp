// Text conversion and the process-wide code-page converter.
#include "framework/object/os/unicode.h"

#include <iconv.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "support/lebytes.h"

namespace {

// Guards only the name below; the converter has its own lock.
std::mutex sCodePageMutex;
std::string sAnsiCodePage = "CP1252";

GLock* sLock = nullptr;
// Atomic because GetCodePageConverter reads it before taking the lock.
std::atomic<GCodePageConverterList*> sConverter{nullptr};

// The value iconv_open returns on failure. It must reach neither iconv nor iconv_close, so each
// use below tests for it.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Runs one iconv conversion of a whole block; false when any of it fails.
bool Convert(iconv_t cd, const char* in, size_t inSize, std::string& out) {
  if (cd == kNoIconv) return false;
  // Returns the descriptor to its initial state, since cached descriptors are used again and an
  // earlier conversion may have stopped halfway.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Four output bytes for each input byte plus eight to spare: a two-byte code gets 16 bytes of
  // room. What stays unused is cut off below.
  out.assign(inSize * 4 + 8, '\0');
  char* src = const_cast<char*>(in);
  char* dst = out.data();
  size_t left = inSize, room = out.size();
  size_t rc = iconv(cd, &src, &left, &dst, &room);
  // A converter that combines characters (Hebrew, Vietnamese) holds the
  // last one back until told that the input ends.
  if (rc != static_cast<size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1))
    rc = static_cast<size_t>(-1);
  out.resize(out.size() - room);
  return rc != static_cast<size_t>(-1) && left == 0;
}

// Hands out a copy made under the mutex, so the name stays intact while iconv_open reads it, even
// if another thread sets a new one.
std::string Ansi() {
  std::lock_guard<std::mutex> lock(sCodePageMutex);
  return sAnsiCodePage;
}

// The wide text of ANSI bytes; bytes that do not convert stand for
// themselves.
std::u16string AnsiToWide(const char* s, size_t n) {
  iconv_t cd = iconv_open("UTF-16LE", Ansi().c_str());
  std::u16string text;
  std::string out;
  if (Convert(cd, s, n, out)) {
    for (size_t i = 0; i + 1 < out.size(); i += 2)
      text += static_cast<char16_t>(LoadU16(reinterpret_cast<const uint8_t*>(out.data() + i)));
  } else {
    // One failing byte sends the whole block down this path, including bytes that would have
    // converted. The cast through uint8_t keeps 0xE9 as 0x00E9 where char is signed, instead of
    // 0xFFE9.
    for (size_t i = 0; i < n; ++i) text += static_cast<char16_t>(static_cast<uint8_t>(s[i]));
  }
  if (cd != kNoIconv) iconv_close(cd);
  return text;
}

std::string WideToAnsi(const char16_t* s, size_t n) {
  iconv_t cd = iconv_open(Ansi().c_str(), "UTF-16LE");
  std::string text;
  // Converts one unit at a time, so a character the code page lacks costs one question mark and
  // not the whole text. The halves of a surrogate pair fail separately and give two.
  for (size_t i = 0; i < n; ++i) {
    char unit[2] = {static_cast<char>(s[i] & 0xFF), static_cast<char>(s[i] >> 8)};
    std::string out;
    text += Convert(cd, unit, 2, out) ? out : std::string("?");
  }
  if (cd != kNoIconv) iconv_close(cd);
  return text;
}

// Null means that no iconv table belongs to the code type. The symbol and Unicode types are among
// these, and the converter's two character methods handle them before they look for an entry.
const char* CharsetOf(int codeType) {
  switch (codeType) {
    case kCodeShiftJis:
      return "CP932";
    case kCodeGb1:
    case kCodeGb2:
      return "CP936";
    case kCodeWansung1:
    case kCodeWansung2:
      return "CP949";
    case kCodeJohab:
      return "JOHAB";
    case kCodeBig5:
      return "CP950";
    // The single-byte Windows code pages of the symbol-set numbers.
    case 4:
      return "CP1252";
    case 5:
      return "CP1250";
    case 6:
      return "CP1254";
    case 7:
      return "CP1253";
    case 8:
      return "CP1255";
    case 9:
      return "CP1256";
    case 12:
      return "CP1257";
    case 14:
      return "CP1251";
    case 15:
      return "CP874";
    default:
      return nullptr;
  }
}

}  // namespace

int ToWideString(const RWCString& in, RWWString& out) {
  out = RWWString(AnsiToWide(in.data(), in.length()));
  return 1;
}

int ToWideString(const char* in, RWWString& out) { return ToWideString(RWCString(in), out); }

int ToNarrowString(const RWWString& in, RWCString& out) {
  // Pure ASCII, the empty string included, is copied without iconv and so does not depend on the
  // ANSI code page.
  bool ascii = true;
  for (char16_t c : in.str()) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string s;
    for (char16_t c : in.str()) s += static_cast<char>(c);
    out = RWCString(std::move(s));
  } else {
    out = RWCString(WideToAnsi(in.data(), in.length()));
  }
  return 1;
}

int ToNarrowString(const char16_t* in, RWCString& out) {
  return ToNarrowString(RWWString(in), out);
}

int ToWideString(const RWWString& in, RWWString& out) {
  out = in;
  return 1;
}

int ToWideString(const char16_t* in, RWWString& out) {
  out = RWWString(in);
  return 1;
}

void SetAnsiCodePage(const char* name) {
  std::lock_guard<std::mutex> lock(sCodePageMutex);
  // A null name restores the default.
  sAnsiCodePage = name ? name : "CP1252";
}

const char* GetAnsiCodePage() {
  std::lock_guard<std::mutex> lock(sCodePageMutex);
  // Points into sAnsiCodePage, so a caller that keeps the name must copy it before the code page
  // is set again.
  return sAnsiCodePage.c_str();
}

GCodePageConverterList::GCodePageConverterList() = default;

GCodePageConverterList::~GCodePageConverterList() {
  for (auto& e : fEntries) {
    if (e->fToUnicode != reinterpret_cast<void*>(kNoIconv))
      iconv_close(static_cast<iconv_t>(e->fToUnicode));
    if (e->fFromUnicode != reinterpret_cast<void*>(kNoIconv))
      iconv_close(static_cast<iconv_t>(e->fFromUnicode));
  }
}

// Entries are held by unique_ptr, so a returned pointer stays good while the vector grows. A type
// without a charset gets an entry too, with both descriptors unavailable, and Convert then fails
// for it.
GCodePageConverterList::Entry* GCodePageConverterList::EntryFor(int codeType) {
  for (auto& e : fEntries)
    if (e->fCodeType == codeType) return e.get();
  const char* charset = CharsetOf(codeType);
  auto e = std::make_unique<Entry>();
  e->fCodeType = codeType;
  e->fToUnicode = charset ? static_cast<void*>(iconv_open("UTF-16LE", charset))
                          : reinterpret_cast<void*>(kNoIconv);
  e->fFromUnicode = charset ? static_cast<void*>(iconv_open(charset, "UTF-16LE"))
                            : reinterpret_cast<void*>(kNoIconv);
  fEntries.push_back(std::move(e));
  return fEntries.back().get();
}

uint16_t GIconvCodePageConverter::ToUnicode(uint16_t code, int codeType) {
  if (codeType == kCodeUnicode) return code;
  // Symbol codes map into the private use area: 0x41 becomes 0xF041, and FromUnicode takes the
  // same offset off again.
  if (codeType == kCodeSymbol) return static_cast<uint16_t>(0xF000 | (code & 0xFF));
  Entry* e = EntryFor(codeType);
  char bytes[2];
  size_t n = 0;
  // A two-byte code goes in with its lead byte first: 0x82A0 is passed as 82 A0 and gives 0x3042
  // in Shift-JIS. A smaller code is passed as a single byte.
  if (code > 0xFF) bytes[n++] = static_cast<char>(code >> 8);
  bytes[n++] = static_cast<char>(code & 0xFF);
  std::string out;
  // Exactly one UTF-16 unit must come out; a code that gives more does not fit the return type and
  // answers 0.
  if (!Convert(static_cast<iconv_t>(e->fToUnicode), bytes, n, out) || out.size() != 2) return 0;
  return LoadU16(reinterpret_cast<const uint8_t*>(out.data()));
}

uint16_t GIconvCodePageConverter::FromUnicode(uint16_t character, int codeType) {
  if (codeType == kCodeUnicode) return character;
  if (codeType == kCodeSymbol) return (character & 0xFF00) == 0xF000 ? character & 0xFF : 0;
  Entry* e = EntryFor(codeType);
  char unit[2] = {static_cast<char>(character & 0xFF), static_cast<char>(character >> 8)};
  std::string out;
  if (!Convert(static_cast<iconv_t>(e->fFromUnicode), unit, 2, out) || out.empty() ||
      out.size() > 2)
    return 0;
  // Undoes the packing of ToUnicode: a single byte is the code itself, and the bytes 82 A0 become
  // 0x82A0. The casts keep bytes from 0x80 up from being sign-extended.
  return out.size() == 1 ? static_cast<uint8_t>(out[0])
                         : static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 |
                                                 static_cast<uint8_t>(out[1]));
}

int32_t GIconvCodePageConverter::BytesToUnicode(const char* bytes, uint16_t* out, int32_t length) {
  if (!bytes || !out || length <= 0) return 0;
  std::u16string text = AnsiToWide(bytes, static_cast<size_t>(length));
  // No capacity is passed in, so the caller must provide the room. With CP1252 each byte gives one
  // character, and a buffer of length characters is enough. No terminator is written.
  std::memcpy(out, text.data(), text.size() * 2);
  return static_cast<int32_t>(text.size());
}

int32_t GIconvCodePageConverter::UnicodeToBytes(const uint16_t* text, int32_t length, char* out,
                                                int32_t capacity) {
  if (!text || !out || length <= 0 || capacity <= 0) return 0;
  std::u16string wide(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
  std::string bytes = WideToAnsi(wide.data(), wide.size());
  // Bytes beyond the capacity are dropped, and no terminator is added.
  size_t n = std::min(bytes.size(), static_cast<size_t>(capacity));
  std::memcpy(out, bytes.data(), n);
  return static_cast<int32_t>(n);
}

int32_t GIconvCodePageConverter::IsLeadByte(uint8_t byte, int codeType) {
  // Turns away the single-byte types first, because an unassigned byte such as 0x81 in type 4 also
  // fails to convert alone and would pass for a lead byte below.
  if (codeType < kCodeShiftJis || !CharsetOf(codeType) || byte < 0x81) return 0;
  // A lead byte is one that does not convert alone but does with a trail.
  Entry* e = EntryFor(codeType);
  std::string out;
  char one = static_cast<char>(byte);
  // In Shift-JIS 0x82 fails alone and answers 1, while 0xB1, a half-width katakana, converts alone
  // and answers 0.
  return Convert(static_cast<iconv_t>(e->fToUnicode), &one, 1, out) ? 0 : 1;
}

GCodePageConverterList* GetCodePageConverter() {
  // Once the converter exists, calls end here without touching the lock.
  if (GCodePageConverterList* c = sConverter.load()) return c;
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return nullptr;
  factory->EnsureLock(&sLock);
  if (!sLock) return nullptr;
  if (sLock->Acquire() != 0) ReportFatal(2, kFatalLockAcquire, "unicode", 138);
  // Tested again under the lock, since another thread may have made the converter while this one
  // waited.
  if (!sConverter.load()) {
    // If the factory makes none, null is stored and the next call tries again.
    GCodePageConverterList* made = factory->CreateCodePageConverter();
    delete sConverter.exchange(made);
  }
  if (sLock->Release() == -2) ReportFatal(2, kFatalLockRelease, "unicode", 153);
  return sConverter.load();
}

// Pointers handed out earlier are dead after this, so the users must be finished. A later
// GetCodePageConverter builds lock and converter anew.
void DestroyCodePageConverter() {
  delete sConverter.exchange(nullptr);
  delete sLock;
  sLock = nullptr;
}
