// Code pages of the stand-in layer, over iconv.
#include "platform/win32/system/codepage.h"

#include <iconv.h>

#include <cstring>
#include <vector>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

// Turns the two symbolic values into real numbers; others pass through. CP_ACP is looked up on
// each call, so a changed machine setting applies from the next conversion.
UINT Resolve(UINT codePage) {
  if (codePage == CP_ACP) return GetACP();
  if (codePage == CP_OEMCP) return 437;
  return codePage;
}

// 1252 gives "CP1252". A number iconv has no name for is not caught here; it shows up as a
// Converter that is not Ok().
std::string IconvName(UINT codePage) {
  return codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

// Owns one iconv descriptor for its lifetime. Copying is disabled because two owners would close
// the same descriptor twice.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : fCd(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Ok()) iconv_close(fCd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open reports failure as -1 cast to iconv_t, not as null, so a null check would not do.
  bool Ok() const { return fCd != reinterpret_cast<iconv_t>(-1); }
  // Converts all of `in`; false when some of it does not convert.
  bool Run(const char* in, size_t size, std::string* out) {
    // Puts the descriptor back in its initial state, since the same converter runs again after a
    // failed or partial conversion.
    iconv(fCd, nullptr, nullptr, nullptr, nullptr);
    // The output room is fixed up front. Should it ever run out, iconv fails and Run answers
    // false.
    std::vector<char> buffer(4 * size + 16);
    char* src = const_cast<char*>(in);
    size_t left = size;
    char* dst = buffer.data();
    size_t room = buffer.size();
    const bool ok = iconv(fCd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0;
    out->assign(buffer.data(), buffer.size() - room);
    // After a failure iconv leaves `left` at the first sequence it could not convert, so this is
    // where the caller may resume.
    fConsumed = size - left;
    return ok;
  }
  size_t Consumed() const { return fConsumed; }

 private:
  iconv_t fCd;
  size_t fConsumed = 0;
};

std::u16string FromBytes(const std::string& utf16) {
  return LoadUtf16(reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size() / 2);
}

}  // namespace

UINT GetACP() {
  KvRegValue v;
  // A setting of the wrong size is ignored rather than read past its end.
  if (KvMachineGetValue(kNamesKey, u"ANSICodePage", &v) && v.fData.size() == 4)
    return LoadU32(v.fData.data());
  return 1252;
}

void KvMachineSetAnsiCodePage(UINT codePage) {
  KvMachineSetDword(kNamesKey, u"ANSICodePage", codePage);
}

std::string KvToCodePage(UINT codePage, std::u16string_view text) {
  return KvToCodePageDefault(codePage, text, "?", nullptr);
}

std::u16string KvFromCodePage(UINT codePage, std::string_view text) {
  std::u16string out;
  Converter cd("UTF-16LE", IconvName(Resolve(codePage)));
  if (!cd.Ok()) {
    // With no converter, ASCII still passes and each other byte becomes one U+FFFD.
    for (unsigned char c : text) out.push_back(c < 0x80 ? c : 0xFFFD);
    return out;
  }
  size_t at = 0;
  while (at < text.size()) {
    std::string utf16;
    const bool ok = cd.Run(text.data() + at, text.size() - at, &utf16);
    out += FromBytes(utf16);
    // On failure `at` now stands on the offending byte; what came before it is already in `out`.
    at += cd.Consumed();
    if (ok) break;
    // An undefined byte (or a cut double-byte character) becomes U+FFFD.
    out.push_back(0xFFFD);
    // Skipping exactly one byte guarantees progress. In 1252, "a\x81z" yields "a", then U+FFFD for
    // 0x81, then a second run yields "z".
    ++at;
  }
  return out;
}

std::string KvToCodePageDefault(UINT codePage, std::u16string_view text, const char* fallback,
                                bool* usedDefault) {
  std::string out;
  Converter cd(IconvName(Resolve(codePage)), "UTF-16LE");
  // Goes character by character so that a failure replaces just that character and the text around
  // it survives.
  for (size_t i = 0; i < text.size(); ++i) {
    size_t units = 1;
    // A high surrogate followed by a low one is converted as a single character and so gets at
    // most one fallback. An unpaired surrogate goes alone.
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      units = 2;
    uint8_t raw[4];
    for (size_t k = 0; k < units; ++k) StoreU16(raw + 2 * k, text[i + k]);
    std::string piece;
    // ASCII bypasses iconv, so it comes through even when the code page has no converter.
    if (text[i] < 0x80) {
      out.push_back(static_cast<char>(text[i]));
    } else if (cd.Ok() && cd.Run(reinterpret_cast<const char*>(raw), 2 * units, &piece)) {
      out += piece;
    } else {
      out += fallback;
      if (usedDefault) *usedDefault = true;
    }
    // The loop's own increment covers the first unit; this adds the second one of a pair.
    i += units - 1;
  }
  return out;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR source, int sourceLength, LPSTR target,
                        int capacity, LPCSTR defaultChar, BOOL* usedDefault) {
  if (!source || sourceLength < -1 || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The extra 1 takes in the NUL, so the result is then terminated; with an explicit length no NUL
  // is added.
  size_t n = sourceLength >= 0 ? static_cast<size_t>(sourceLength) : KvWideLength(source) + 1;
  bool used = false;
  const std::string out =
      KvToCodePageDefault(codePage, std::u16string_view(source, n),
                          defaultChar ? std::string(defaultChar, 1).c_str() : "?", &used);
  // Set before the capacity checks, so a size query or a short buffer also reports whether a
  // character was replaced.
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  if (capacity == 0) return static_cast<int>(out.size());
  if (!target || out.size() > static_cast<size_t>(capacity)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, out.data(), out.size());
  return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR source, int sourceLength, LPWSTR target,
                        int capacity) {
  if (!source || sourceLength < -1 || capacity < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = sourceLength >= 0 ? static_cast<size_t>(sourceLength) : std::strlen(source) + 1;
  const std::u16string out = KvFromCodePage(codePage, std::string_view(source, n));
  if (capacity == 0) return static_cast<int>(out.size());
  if (!target || out.size() > static_cast<size_t>(capacity)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The capacity and the result count characters, while the copy needs bytes.
  std::memcpy(target, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}
