// The engine code-page converter and the job name.
#include "render/kernel/cpconvnt.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "framework/object/os/gosfactory.h"
#include "platform/ddi/winddi.h"
#include "support/utf8.h"

namespace {

// One row pairs a driver code-page id with a Windows code page. Two ids may share a page (18 and
// 19 both give 936), so a page does not lead back to one id.
struct IdPage {
  uint16_t id;
  uint32_t codePage;
};

// The gaps in the ids (10, 11, 13 and 16) are deliberate lookup misses: they give code page 0,
// which the converter methods treat as nothing to convert.
constexpr IdPage kPages[] = {
    {4, 1252}, {5, 1250}, {6, 1254}, {7, 1253}, {8, 1255}, {9, 1256}, {12, 1257}, {14, 1251},
    {15, 874}, {17, 932}, {18, 936}, {19, 936}, {20, 949}, {21, 949}, {22, 1361}, {23, 950},
};

// Counted in UTF-16 units, not bytes: in a double-byte page a name of 16 characters can fill 32
// bytes.
constexpr size_t kJobNameLength = 16;

}  // namespace

// A linear scan over the table. Since 0 stands for a miss, every method below that takes an id
// tests the page before it calls the engine.
uint32_t CodePageOfId(uint16_t id) {
  for (const IdPage& page : kPages)
    if (page.id == id) return page.codePage;
  return 0;
}

// Only the low byte counts, so 0x180 with id 4 converts byte 0x80 of page 1252, the euro sign. A 0
// answer means no page or a failed conversion, but byte 0 gives it as well.
uint16_t GCodePageConverterNT::CharToWide(uint16_t code, uint16_t id) {
  uint32_t page = CodePageOfId(id);
  char byte = static_cast<char>(code & 0xFF);
  char16_t wide = 0;
  // Engine sizes are bytes on both sides; an answer of 2 means that exactly one UTF-16 unit was
  // produced.
  if (!page || EngMultiByteToWideChar(page, &wide, 2, &byte, 1) != 2) return 0;
  return wide;
}

// Takes no id: the engine call converts with the system's current ANSI code page. The target needs
// room for count units, as each source byte gives at most one.
int32_t GCodePageConverterNT::AnsiToUnicode(const char* source, char16_t* target, int32_t count) {
  if (!source || !target || count <= 0) return 0;
  ULONG written = 0;
  EngMultiByteToUnicodeN(target, static_cast<ULONG>(count) * 2 + 1, &written,
                         const_cast<char*>(source), static_cast<ULONG>(count));
  // The engine reports bytes, the caller wants units.
  return static_cast<int32_t>(written / 2);
}

int32_t GCodePageConverterNT::MultiByteToWide(const char* source, char16_t* target, uint16_t id,
                                              int32_t count) {
  uint32_t page = CodePageOfId(id);
  // The upper limit keeps count * 2 + 1 inside a signed 32-bit value: 0x3FFFFFFF gives exactly
  // 0x7FFFFFFF.
  if (!page || !source || !target || count <= 0 || count > 0x3FFFFFFF) return 0;
  INT bytes = EngMultiByteToWideChar(page, target, count * 2 + 1, const_cast<char*>(source), count);
  return bytes < 0 ? 0 : bytes / 2;
}

// Packs a double-byte character with its lead byte on top: U+3042 with id 17 becomes bytes 0x82
// 0xA0 and is returned as 0x82A0. ToUnicode takes codes in this same form.
uint16_t GCodePageConverterNT::WideToMultiByteChar(char16_t character, uint16_t id) {
  uint32_t page = CodePageOfId(id);
  char bytes[4] = {};
  if (!page) return 0;
  INT n = EngWideCharToMultiByte(page, &character, 2, bytes, sizeof bytes);
  if (n == 1) return static_cast<uint8_t>(bytes[0]);
  if (n == 2)
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8 |
                                 static_cast<uint8_t>(bytes[1]));
  return 0;
}

// Here count is in UTF-16 units, and the target must hold count * 2 bytes, because that is the
// room announced to the engine. No terminator is added; the result is the number of bytes written.
int32_t GCodePageConverterNT::WideToMultiByte(const char16_t* source, char* target, uint16_t id,
                                              int32_t count) {
  uint32_t page = CodePageOfId(id);
  if (!page || !source || !target || count <= 0 || count > 0x3FFFFFFF) return 0;
  INT n = EngWideCharToMultiByte(page, const_cast<char16_t*>(source), count * 2, target, count * 2);
  return n < 0 ? 0 : n;
}

uint16_t GCodePageConverterNT::ToUnicode(uint16_t code, int codeType) {
  uint32_t page = CodePageOfId(static_cast<uint16_t>(codeType));
  if (!page) return 0;
  // A code below 0x100 is a single byte; anything larger is split into lead and trail, high byte
  // first.
  if (code < 0x100) return CharToWide(code, static_cast<uint16_t>(codeType));
  char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  char16_t wide = 0;
  return EngMultiByteToWideChar(page, &wide, 2, bytes, 2) == 2 ? wide : 0;
}

int32_t GCodePageConverterNT::BytesToUnicode(const char* bytes, uint16_t* out, int32_t length) {
  return AnsiToUnicode(bytes, reinterpret_cast<char16_t*>(out), length);
}

// Like AnsiToUnicode this uses the current ANSI page instead of an id. The capacity in bytes
// bounds the output, while the length in units is doubled for the engine.
int32_t GCodePageConverterNT::UnicodeToBytes(const uint16_t* text, int32_t length, char* out,
                                             int32_t capacity) {
  if (!text || !out || length <= 0 || capacity <= 0 || length > 0x3FFFFFFF) return 0;
  ULONG written = 0;
  EngUnicodeToMultiByteN(out, static_cast<ULONG>(capacity), &written,
                         reinterpret_cast<char16_t*>(const_cast<uint16_t*>(text)),
                         static_cast<ULONG>(length) * 2);
  return static_cast<int32_t>(written);
}

uint16_t GCodePageConverterNT::FromUnicode(uint16_t character, int codeType) {
  return WideToMultiByteChar(static_cast<char16_t>(character), static_cast<uint16_t>(codeType));
}

// A lead byte is one that does not convert alone but does with a trail.
int32_t GCodePageConverterNT::IsLeadByte(uint8_t byte, int codeType) {
  uint32_t page = CodePageOfId(static_cast<uint16_t>(codeType));
  // Bytes below 0x80 are answered without asking the engine.
  if (!page || byte < 0x80) return 0;
  char16_t wide[2];
  char one = static_cast<char>(byte);
  // A byte that converts alone is a complete character, as 0x82 is in page 1252.
  if (EngMultiByteToWideChar(page, wide, 4, &one, 1) > 0) return 0;
  // Not every trail is valid after a given lead, so several are tried and one success is enough.
  // The answer 2 means both bytes merged into a single unit; two separate characters would give 4.
  for (int trail : {0x40, 0x41, 0x80, 0xA1}) {
    char two[2] = {static_cast<char>(byte), static_cast<char>(trail)};
    if (EngMultiByteToWideChar(page, wide, 4, two, 2) == 2) return 1;
  }
  return 0;
}

// An upper bound, not the exact size: each half of a surrogate pair counts 3, so a pair counts 6
// although it encodes to 4 bytes. A null source gives 0.
uint16_t Utf8Length(const char16_t* source, const char16_t* end) {
  uint16_t room = 0;
  for (const char16_t* p = source; p && p < end; ++p)
    room = static_cast<uint16_t>(room + (*p < 0x80 ? 1 : *p < 0x800 ? 2 : 3));
  return room;
}

int ConvertUtf16ToUtf8(const char16_t** source, const char16_t* sourceEnd, uint8_t** target,
                       uint8_t* targetEnd, int lenient) {
  // The work is done on local copies that are stored back on every way out, so the caller sees how
  // far both sides got even after an error.
  const char16_t* in = *source;
  uint8_t* out = *target;
  int result = kUtfDone;
  while (in < sourceEnd) {
    // Kept so that a character that fails is left unread and the source pointer stops right at it.
    const char16_t* start = in;
    uint32_t c = *in++;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (in < sourceEnd) {
        uint32_t low = *in;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // For D83D DE00 this is (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
          c = ((c - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
          ++in;
        } else if (!lenient) {
          in = start;
          result = kUtfUnpaired;
          break;
        }
      }
      // A high surrogate that is the last unit is written as it is.
    } else if (!lenient && c >= 0xDC00 && c <= 0xDFFF) {
      in = start;
      result = kUtfUnpaired;
      break;
    }
    // The character is encoded aside first, so it reaches the target whole or not at all.
    std::string bytes;
    kvutf8::AppendUtf8(bytes, c);
    if (targetEnd - out < static_cast<std::ptrdiff_t>(bytes.size())) {
      in = start;
      result = kUtfTargetFull;
      break;
    }
    out = std::copy(bytes.begin(), bytes.end(), out);
    if (c == 0) break;  // a code point 0 ends the text
  }
  *source = in;
  *target = out;
  return result;
}

// The text goes from the job's code page to UTF-16, is cut there, and is converted again into both
// names. Cutting in UTF-16 keeps a double-byte character from being split.
std::string MakeJobName(JobNameFields& job, const RWWString& fileDescription, GOSFactory& factory) {
  GCodePageConverterNT converter;
  std::string text;
  std::u16string document = job.documentName.str();
  // The source is chosen before the folders are stripped, so a document name ending in a separator
  // gives an empty job name and does not fall back to the description.
  if (!document.empty()) {
    // Both separators are stripped in turn, which handles mixed paths such as /srv/share\sub/name.
    size_t slash = document.rfind(u'/');
    if (slash != std::u16string::npos) document.erase(0, slash + 1);
    size_t backslash = document.rfind(u'\\');
    if (backslash != std::u16string::npos) document.erase(0, backslash + 1);
    std::vector<char> narrow(document.size() * 2 + 2, 0);
    int32_t n = converter.WideToMultiByte(document.data(), narrow.data(), job.codePageId,
                                          static_cast<int32_t>(document.size()));
    text.assign(narrow.data(), static_cast<size_t>(n));
    // The search is not anchored: everything up to the end of the match goes. The word may hold
    // only letters and commas, so "Microsoft Word 2 - x" keeps its prefix.
    static const std::regex kOfficePrefix("Microsoft [A-Z,a-z]+ - ");
    std::smatch match;
    if (std::regex_search(text, match, kOfficePrefix))
      text.erase(0, static_cast<size_t>(match.position(0) + match.length(0)));
  } else {
    RWCString narrow;
    if (!fileDescription.isNull() && !fileDescription.str().empty()) {
      std::u16string description = fileDescription.str();
      std::vector<char> bytes(description.size() * 2 + 2, 0);
      int32_t n = converter.WideToMultiByte(description.data(), bytes.data(), job.codePageId,
                                            static_cast<int32_t>(description.size()));
      text.assign(bytes.data(), static_cast<size_t>(n));
    } else {
      OsDateTime local{}, shifted{};
      int32_t bias = 0;
      factory.GetTimes(&local, &shifted, &bias);
      char stamp[32];
      // Fixed widths make 14 digits, for instance 20260704090503, which the cut to 16 leaves
      // whole.
      std::snprintf(stamp, sizeof stamp, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", local.year, local.month,
                    local.day, local.hour, local.minute, local.second);
      text = stamp;
    }
  }
  // Widened at its real length (each byte gives at most one character),
  // then cut to 16 characters.
  std::u16string wide(text.size() + 1, u'\0');
  int32_t characters = text.empty()
                           ? 0
                           : converter.MultiByteToWide(text.data(), wide.data(), job.codePageId,
                                                       static_cast<int32_t>(text.size()));
  // An id without a code page gives 0 characters here, and both names end up empty.
  wide.resize(std::min<size_t>(static_cast<size_t>(characters), kJobNameLength));
  std::vector<char> narrow(wide.size() * 2 + 2, 0);
  int32_t n = wide.empty() ? 0
                           : converter.WideToMultiByte(wide.data(), narrow.data(), job.codePageId,
                                                       static_cast<int32_t>(wide.size()));
  job.narrowName.assign(narrow.data(), static_cast<size_t>(n));
  // 16 units at up to 3 bytes each make 48, plus one zero. The end passed below never goes beyond
  // 48, so the buffer stays terminated for the assignment that reads it as a C string.
  uint8_t utf8[49] = {};
  const char16_t* from = wide.data();
  uint8_t* to = utf8;
  ConvertUtf16ToUtf8(
      &from, wide.data() + wide.size(), &to,
      utf8 + std::min<uint16_t>(Utf8Length(wide.data(), wide.data() + wide.size()), 48), 0);
  job.utf8Name.assign(reinterpret_cast<char*>(utf8));
  return job.utf8Name;
}
