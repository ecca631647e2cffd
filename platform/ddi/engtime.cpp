// The engine's local time (a fixed clock for tests) and its code pages.
#include <iconv.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/engstate.h"
#include "platform/ddi/winddi.h"

namespace {

// One shared set of settings behind the time and code page calls. The mutex guards the other three
// fields, and is not recursive: AnsiPage takes it too, so it must not be called with the lock
// held.
struct Clock {
  std::mutex mutex;
  // While this holds a value, EngQueryLocalTime answers it and does not read the system clock.
  std::optional<ENG_TIME_FIELDS> fixed;
  USHORT oem = 437;
  USHORT ansi = 1252;
};

Clock& TheClock() {
  // Allocated once and not deleted, so the clock stays usable while other static objects are being
  // destroyed at exit.
  static Clock* clock = new Clock;
  return *clock;
}

// The iconv name of a code page; empty for one the engine does not know.
std::string CharsetOf(UINT codePage) {
  if (codePage == 65001) return "UTF-8";
  if (codePage == 20127) return "ASCII";
  if (codePage == 28591) return "ISO-8859-1";
  // The range is only a coarse filter. A number inside it that iconv has no table for still gets a
  // name, and then fails at iconv_open in Convert.
  if (codePage >= 37 && codePage <= 1361) return "CP" + std::to_string(codePage);
  return {};
}

// Converts with iconv; answers the bytes written, or -1 for an unknown code
// page, an invalid sequence or a too small output.
int64_t Convert(const std::string& from, const std::string& to, const char* in, size_t inBytes,
                char* out, size_t outBytes) {
  if (from.empty() || to.empty()) return -1;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
  char* source = const_cast<char*>(in);
  size_t left = inBytes;
  char* target = out;
  size_t room = outBytes;
  size_t result = iconv(cd, &source, &left, &target, &room);
  iconv_close(cd);
  // A single iconv call does the whole input, so a partial conversion counts as failure even
  // though some of the output has already been written.
  if (result == static_cast<size_t>(-1)) return -1;
  return static_cast<int64_t>(outBytes - room);
}

UINT AnsiPage() {
  std::lock_guard lock(TheClock().mutex);
  return TheClock().ansi;
}

constexpr const char* kUtf16 = "UTF-16LE";

}  // namespace

void EngQueryLocalTime(ENG_TIME_FIELDS* time) {
  if (!time) return;
  {
    // The lock covers just the look at the fixed time; the system clock is read after it is
    // released.
    std::lock_guard lock(TheClock().mutex);
    if (TheClock().fixed) {
      *time = *TheClock().fixed;
      return;
    }
  }
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part below a second: 12345 ms since the epoch gives 345.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  *time = ENG_TIME_FIELDS{
      static_cast<USHORT>(local.tm_year + 1900), static_cast<USHORT>(local.tm_mon + 1),
      static_cast<USHORT>(local.tm_mday),        static_cast<USHORT>(local.tm_hour),
      static_cast<USHORT>(local.tm_min),         static_cast<USHORT>(local.tm_sec),
      static_cast<USHORT>(ms.count()),           static_cast<USHORT>(local.tm_wday)};
}

void EngGetCurrentCodePage(USHORT* oemCodePage, USHORT* ansiCodePage) {
  std::lock_guard lock(TheClock().mutex);
  if (oemCodePage) *oemCodePage = TheClock().oem;
  if (ansiCodePage) *ansiCodePage = TheClock().ansi;
}

// The engine converts what fits: a too small output keeps the whole
// characters that fit.
void EngMultiByteToUnicodeN(LPWSTR unicode, ULONG maxBytes, ULONG* bytesInUnicode, PCHAR text,
                            ULONG bytes) {
  if (bytesInUnicode) *bytesInUnicode = 0;
  if (!unicode || !text) return;
  std::string charset = CharsetOf(AnsiPage());
  // Convert is all or nothing, so the input is shortened byte by byte until a prefix converts and
  // fits. With maxBytes 5 the output is cut to 4 bytes, two UTF-16 units: "abc" needs 6 and fails,
  // "ab" needs 4 and is kept. Shortening also drops a character cut off at the end of the text. If
  // no prefix converts, the count stays 0.
  for (ULONG take = bytes; take > 0; --take) {
    int64_t n =
        Convert(charset, kUtf16, text, take, reinterpret_cast<char*>(unicode), maxBytes & ~1u);
    if (n >= 0) {
      if (bytesInUnicode) *bytesInUnicode = static_cast<ULONG>(n);
      return;
    }
  }
}

void EngUnicodeToMultiByteN(PCHAR text, ULONG maxBytes, ULONG* bytesInText, PWSTR unicode,
                            ULONG unicodeBytes) {
  if (bytesInText) *bytesInText = 0;
  if (!unicode || !text) return;
  // With //TRANSLIT, iconv may put a similar character in place of one that the code page lacks,
  // where a plain conversion would fail.
  std::string charset = CharsetOf(AnsiPage()) + "//TRANSLIT";
  // Clearing the low bit makes the length even, so steps of one UTF-16 unit land exactly on 0 and
  // the unsigned counter cannot wrap past it.
  for (ULONG take = unicodeBytes & ~1u; take > 0; take -= 2) {
    int64_t n =
        Convert(kUtf16, charset, reinterpret_cast<const char*>(unicode), take, text, maxBytes);
    if (n >= 0) {
      if (bytesInText) *bytesInText = static_cast<ULONG>(n);
      return;
    }
  }
}

// Unlike EngMultiByteToUnicodeN this does not shorten the input: whatever does not convert or fit
// as a whole answers -1. An odd wideBytes is rounded down to whole UTF-16 units.
INT EngMultiByteToWideChar(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR text, INT textBytes) {
  if (!wide || !text || wideBytes < 0 || textBytes < 0) return -1;
  int64_t n = Convert(CharsetOf(codePage), kUtf16, text, static_cast<size_t>(textBytes),
                      reinterpret_cast<char*>(wide), static_cast<size_t>(wideBytes) & ~size_t{1});
  return n < 0 ? -1 : static_cast<INT>(n);
}

// Takes the page from the caller, not from the clock, and converts without transliteration, so a
// character the page lacks makes the call answer -1.
INT EngWideCharToMultiByte(UINT codePage, LPWSTR wide, INT wideBytes, LPSTR text, INT textBytes) {
  if (!wide || !text || wideBytes < 0 || textBytes < 0) return -1;
  std::string charset = CharsetOf(codePage);
  if (charset.empty()) return -1;
  int64_t n =
      Convert(kUtf16, charset, reinterpret_cast<const char*>(wide),
              static_cast<size_t>(wideBytes) & ~size_t{1}, text, static_cast<size_t>(textBytes));
  return n < 0 ? -1 : static_cast<INT>(n);
}

namespace kvddi {

void SetLocalTime(const ENG_TIME_FIELDS& time) {
  std::lock_guard lock(TheClock().mutex);
  TheClock().fixed = time;
}

void ClearLocalTime() {
  std::lock_guard lock(TheClock().mutex);
  TheClock().fixed.reset();
}

void SetCurrentCodePages(USHORT oem, USHORT ansi) {
  std::lock_guard lock(TheClock().mutex);
  TheClock().oem = oem;
  TheClock().ansi = ansi;
}

void ResetClock() {
  std::lock_guard lock(TheClock().mutex);
  TheClock().fixed.reset();
  // These must stay equal to the initial values in Clock, so that a reset gives the state of a
  // fresh process.
  TheClock().oem = 437;
  TheClock().ansi = 1252;
}

}  // namespace kvddi
