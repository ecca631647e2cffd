/*
 * Numeric helpers for text output: the direction and length of integer vectors, conversions among
 * charsets, code pages and symbol sets, and lookups in raw font file bytes. The font lookups read
 * through View, which bounds-checks big-endian reads, so truncated data ends a search instead of
 * running past the buffer. For name searches, Members yields directory offsets, FindNameTable
 * validates the 'name' table of each, and the caller walks its records. IsCharacterCovered stands
 * apart: it takes an array of native 16-bit words. The functions keep no state apart from constant
 * tables built on first use.
 */
#include "render/device/nttextmath.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t Tag(char a, char b, char c, char d) {
  // The uint8_t casts stop a negative char from sign-extending into the higher bytes.
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
         uint8_t(d);
}
constexpr uint32_t kTtcf = Tag('t', 't', 'c', 'f');
constexpr uint32_t kName = Tag('n', 'a', 'm', 'e');

// floor(tan((k + 1/2) degrees) x 65536), k = 0..89.
const std::vector<int64_t>& Tangents() {
  static const std::vector<int64_t> t = [] {
    std::vector<int64_t> v(90);
    for (int k = 0; k < 90; ++k)
      v[k] = static_cast<int64_t>(std::floor(std::tan((k + 0.5) * M_PI / 180.0) * 65536.0));
    return v;
  }();
  return t;
}

// A big-endian reader over a view; every read outside answers false.
struct View {
  const uint8_t* data;
  size_t size;
  bool U16(size_t at, uint32_t* v) const {
    // Testing at > size first keeps the unsigned subtraction from wrapping. On failure *v is left
    // untouched.
    if (at > size || size - at < 2) return false;
    *v = uint32_t(data[at]) << 8 | data[at + 1];
    return true;
  }
  bool U32(size_t at, uint32_t* v) const {
    uint32_t hi = 0, lo = 0;
    if (!U16(at, &hi) || !U16(at + 2, &lo)) return false;
    *v = hi << 16 | lo;
    return true;
  }
};

// The directory offsets of a file's fonts: the members of a collection, or
// 0 for a single font.
std::vector<uint32_t> Members(const View& v) {
  uint32_t tag = 0, count = 0;
  // A single font yields one directory at offset 0, so callers can loop over both kinds of file
  // alike.
  if (!v.U32(0, &tag) || tag != kTtcf) return {0};
  std::vector<uint32_t> out;
  if (!v.U32(8, &count)) return out;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    // The count comes from the file; the first offset that lies outside ends the list, and those
    // already read are kept.
    if (!v.U32(12 + size_t{4} * i, &offset)) break;
    out.push_back(offset);
  }
  return out;
}

// A 'name' table that passes the checks: its offset, length, record count
// and string area offset.
struct NameTable {
  uint32_t at = 0, length = 0, count = 0, strings = 0;
};
bool FindNameTable(const View& v, uint32_t directory, NameTable* n) {
  uint32_t offset = 0;
  const int64_t length = FindTableInDirectory(v.data, v.size, directory, kName, &offset);
  // The directory lookup does not check that the table lies inside the file, so that happens here.
  // A missing table gives -1 and also fails the length test.
  if (length < 6 || offset > v.size || v.size - offset < static_cast<uint64_t>(length))
    return false;
  uint32_t format = 0, count = 0, strings = 0;
  if (!v.U16(offset, &format) || !v.U16(offset + 2, &count) || !v.U16(offset + 4, &strings))
    return false;
  if (format != 0 || count == 0) return false;
  // The string area must start after the 6-byte header and the 12-byte records, and within the
  // table: 3 records need strings >= 42.
  if (strings < count * 12 + 6 || strings > length) return false;
  *n = {offset, static_cast<uint32_t>(length), count, strings};
  return true;
}

}  // namespace

// Whole degrees from the positive y axis towards positive x, in 0..359: (0, 1) gives 0, (1, 0)
// gives 90, (0, -1) gives 180 and (-1, 0) gives 270. The zero vector gives 0.
int32_t VectorAngle(int32_t x, int32_t y) {
  int64_t vx = x, vy = y;
  // Halving both keeps the ratio roughly while bringing them into 16-bit range. It truncates
  // towards zero, so a small component can vanish: (100000, 1) becomes (25000, 0) and gives 90.
  while (vx < -32768 || vx > 32767 || vy < -32768 || vy > 32767) {
    vx /= 2;
    vy /= 2;
  }
  const int64_t a = std::llabs(vx), b = std::llabs(vy);
  int32_t t = 0;
  if (a == 0) {
    t = 0;
  } else if (b == 0) {
    t = 90;
  } else {
    // The largest m in 0..90 with b x T[m - 1] < a x 65536 (m = 0 always holds).
    const std::vector<int64_t>& T = Tangents();
    int32_t lo = 0, hi = 91;
    while (hi - lo > 1) {
      const int32_t mid = (lo + hi) / 2;
      // Compares tan(mid - 1/2) with a / b without dividing, which rounds to the nearest degree.
      // For a = b, tan(44.5) is below 1 and tan(45.5) above it, so the result is 45.
      if (b * T[mid - 1] < a * 65536) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    t = lo;
  }
  if (vx >= 0 && vy >= 0) return t;
  if (vx >= 0) return 180 - t;
  if (vy <= 0) return 180 + t;
  // A tiny angle left of the axis rounds to 0, and must not come out as 360.
  return t == 0 ? 0 : 360 - t;
}

// The length is rounded up: (3, 4) gives 5, while (1, 1) has sum 2 and gives 2.
int32_t VectorLength(int32_t x, int32_t y) {
  const uint64_t a = static_cast<uint64_t>(std::llabs(int64_t{x}));
  const uint64_t b = static_cast<uint64_t>(std::llabs(int64_t{y}));
  if (a == 0) return static_cast<int32_t>(b);
  if (b == 0) return static_cast<int32_t>(a);
  const uint64_t sum = a * a + b * b;
  // A double cannot hold each 64-bit sum exactly, so the root is only a first guess. The two loops
  // move it to the smallest r with r * r >= sum.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(sum)));
  while (r * r > sum) --r;
  while (r * r < sum) ++r;
  return static_cast<int32_t>(std::max<uint64_t>(r, std::max(a, b)));
}

// Charset 134 alone depends on the family name: 18 if the name carries a GB2312 mark, otherwise
// 19. Unlisted charsets give 0.
int32_t CharsetToSymbolSet(uint8_t charset, const std::string& familyName) {
  switch (charset) {
    case 0:
      return 4;
    case 2:
      return 3;
    case 128:
      return 17;
    case 129:
      return 21;
    case 130:
      return 22;
    case 136:
      return 23;
    case 238:
      return 5;
    case 161:
      return 7;
    case 162:
      return 6;
    case 177:
      return 8;
    case 178:
      return 9;
    case 186:
      return 12;
    case 204:
      return 14;
    case 222:
      return 15;
    case 134:
      break;
    default:
      return 0;
  }
  std::string s = familyName;
  if (!s.empty() && s[0] == '@') s.erase(0, 1);
  static const std::string kWideGB = "\xA3\xC7\xA3\xC2";
  static const std::string kWide2312 = "\xA3\xB2\xA3\xB3\xA3\xB1\xA3\xB2";
  for (size_t i = 0; i < s.size(); ++i) {
    // The first kWideGB settles the answer, whether plain or wide digits follow it or not. Near
    // the end of the name compare sees a shorter tail, which simply differs.
    if (s.compare(i, 4, kWideGB) == 0) {
      const std::string rest = s.substr(i + 4);
      return rest.compare(0, 4, "2312") == 0 || rest.compare(0, 8, kWide2312) == 0 ? 18 : 19;
    }
    if (s.compare(i, 6, "GB2312") == 0) return 18;
  }
  return 19;
}

uint8_t CodePageToCharset(uint32_t codePage) {
  switch (codePage) {
    case 874:
      return 222;
    case 932:
      return 128;
    case 936:
      return 134;
    case 949:
      return 129;
    case 950:
      return 136;
    case 1250:
      return 238;
    case 1251:
      return 204;
    case 1252:
      return 0;
    case 1253:
      return 161;
    case 1254:
      return 162;
    case 1255:
      return 177;
    case 1256:
      return 178;
    case 1257:
      return 186;
    case 1361:
      return 130;
    default:
      // An unknown code page, including the 0 that CodePageFromNameTable returns when it finds
      // nothing, becomes 255, which CharsetToSymbolSet maps to 0.
      return 255;
  }
}

// table[0] is taken as the number of readable words and table[1] as twice the segment count. Only
// the segment ranges are consulted.
bool IsCharacterCovered(uint16_t character, const uint16_t* table) {
  if (!table) return false;
  const uint32_t words = table[0];
  const uint32_t segments = table[1] / 2;
  // Five header words, the end codes, one spare word and the start codes must fit: 2 segments put
  // ends at 5..6 and starts at 8..9, so 10 words are needed.
  if (words < 5 || 5 + 2 * size_t{segments} + 1 > words) return false;
  const uint16_t* ends = table + 5;
  const uint16_t* starts = ends + segments + 1;
  // The segments are sorted by end code; a binary search gives the first
  // whose end is at least the character.
  uint32_t lo = 0, hi = segments;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (ends[mid] < character) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < segments && starts[lo] <= character;
}

// Returns the table's length, or -1 if it is not found, so an empty table (0) stays distinct. The
// offset and length are reported as stored, without checking them against size.
int64_t FindTableInDirectory(const uint8_t* file, size_t size, uint32_t directory, uint32_t tag,
                             uint32_t* offset) {
  if (offset) *offset = 0;
  const View v{file, size};
  uint32_t count = 0;
  if (!file || !v.U16(size_t{directory} + 4, &count)) return -1;
  int64_t answer = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = size_t{directory} + 12 + size_t{16} * i;
    uint32_t t = 0, o = 0, l = 0;
    if (!v.U32(at, &t) || !v.U32(at + 8, &o) || !v.U32(at + 12, &l)) break;
    if (t != tag) continue;
    // The scan goes on after a match, so the last of duplicate entries wins. A truncated directory
    // keeps what was found before the cut.
    answer = l;
    if (offset) *offset = o;
  }
  return answer;
}

// Returns the directory offset of the first member with an exactly matching name. 0 means a single
// font or no match.
uint32_t FindFontInCollection(const uint8_t* file, size_t size, const std::u16string& faceName) {
  const View v{file, size};
  uint32_t tag = 0;
  if (!file || !v.U32(0, &tag) || tag != kTtcf) return 0;
  std::u16string face = faceName;
  if (!face.empty() && face[0] == u'@') face.erase(0, 1);
  for (uint32_t member : Members(v)) {
    NameTable n;
    if (!FindNameTable(v, member, &n)) continue;
    for (uint32_t r = 0; r < n.count; ++r) {
      const size_t at = size_t{n.at} + 6 + size_t{12} * r;
      uint32_t platform = 0, encoding = 0, id = 0, length = 0, start = 0;
      if (!v.U16(at, &platform) || !v.U16(at + 2, &encoding) || !v.U16(at + 6, &id) ||
          !v.U16(at + 8, &length) || !v.U16(at + 10, &start))
        break;
      // Windows platform, Unicode BMP encoding, full font name: such strings are stored as
      // big-endian UTF-16, hence two bytes per unit of face below.
      if (platform != 3 || encoding != 1 || id != 4) continue;
      // The sum is taken in 64 bits so that it cannot wrap before the comparison.
      if (uint64_t{n.strings} + start + length > n.length) continue;
      if (length != 2 * face.size()) continue;
      bool same = true;
      for (size_t i = 0; i < face.size() && same; ++i) {
        uint32_t c = 0;
        same = v.U16(size_t{n.at} + n.strings + start + 2 * i, &c) && c == face[i];
      }
      if (same) return member;
    }
  }
  return 0;
}

// The first Windows-platform record in one of the listed Chinese, Japanese or Korean languages
// decides, across the members in order. Other languages are passed over, and 0 means none was
// found.
uint32_t CodePageFromNameTable(const uint8_t* file, size_t size) {
  const View v{file, size};
  if (!file) return 0;
  for (uint32_t member : Members(v)) {
    NameTable n;
    if (!FindNameTable(v, member, &n)) continue;
    for (uint32_t r = 0; r < n.count; ++r) {
      const size_t at = size_t{n.at} + 6 + size_t{12} * r;
      uint32_t platform = 0, language = 0;
      if (!v.U16(at, &platform) || !v.U16(at + 4, &language)) break;
      if (platform != 3) continue;
      switch (language) {
        case 0x0404:
        case 0x0C04:
          return 950;
        case 0x0804:
        case 0x1004:
          return 936;
        case 0x0411:
          return 932;
        case 0x0412:
          return 949;
        default:
          // Leaves only the switch; the record loop continues.
          break;
      }
    }
  }
  return 0;
}
