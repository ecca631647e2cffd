// PCL 5 and KV-GL/2 disassembler (line forms in pcl5disasm.h). Written from
// the published syntax: an escape is ESC then a parameterised character
// (0x21-0x2F), an optional group character (0x60-0x7E), and value fields each
// ended by a parameter character, lower case (0x60-0x7E) when another value
// follows, upper case (0x40-0x5E) at the end; any other character after ESC
// (0x30-0x7E) makes a two-character escape.
#include "testing/pcl5disasm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "testing/pcl5fontdecode.h"
#include "testing/rasterdecode.h"

namespace {

// Walks a byte stream with one cursor in one of two modes, PCL or KV-GL/2, and writes a text line
// for each command; ESC%..B and ESC%..A switch the mode, and escapes take the same path in both.
// The first failure ends the walk but keeps the lines read so far. The raster functions work from
// those lines instead of the bytes: one replays them to gather images and palettes, the other
// expands an image's transfers into rows. The line format is therefore an interface, and a change
// to it must be matched in DataOf and ValueOf.
constexpr uint8_t kEsc = 0x1B;

bool IsGroup(uint8_t c) { return c >= 0x60 && c <= 0x7E; }
bool IsFinal(uint8_t c) { return c >= 0x40 && c <= 0x5E; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Only a to z change; other characters of the lower range, such as '{', come back as they are.
char Upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// The first byte takes two characters and each later one three, as in "01 02 03". The readers of
// the bracketed data step by three and depend on this spacing.
std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
    out += b;
  }
  return out;
}

// A single pass over bytes it does not own, which must outlive it. The state is never reset, so
// each stream needs a new Reader.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

  PclDisassembly Run() {
    // Each step consumes at least one byte or fails, which is what ends this loop.
    while (fPos < fSize && fOut.ok) {
      if (fVector)
        Vector();
      else
        Pcl();
    }
    std::string why;
    // A bitmap character still waiting for continuation blocks is an error only once the stream
    // has ended. The check is skipped after an earlier failure so that the first reason is kept.
    if (fOut.ok && !fCharacters.Finish(&why)) Fail("font character: " + why);
    return fOut;
  }

 private:
  // The offset is the cursor at the time of the call, which can lie just past the offending byte,
  // as it does for a bad parameter character.
  void Fail(const std::string& why) {
    fOut.ok = false;
    fOut.error = "at " + std::to_string(fPos) + ": " + why;
  }
  void Line(const std::string& s) { fOut.lines.push_back(s); }

  void Pcl() {
    uint8_t c = fData[fPos];
    if (c == kEsc) {
      Escape();
      return;
    }
    if (c >= 0x20 && c < 0x7F) {
      size_t start = fPos;
      while (fPos < fSize && fData[fPos] >= 0x20 && fData[fPos] < 0x7F) ++fPos;
      Line("TEXT \"" + std::string(reinterpret_cast<const char*>(fData + start), fPos - start) +
           "\"");
      return;
    }
    ++fPos;
    if (c == 0x0C)
      Line("FF");
    else if (c == 0x0D)
      Line("CR");
    else if (c == 0x0A)
      Line("LF");
    else
      Line("BYTE 0x" + Hex(&c, 1));
  }

  // PJL lines after a universal exit, up to the next ESC.
  void JobLanguage() {
    while (fPos < fSize && fData[fPos] == '@') {
      size_t start = fPos;
      while (fPos < fSize && fData[fPos] != '\n') ++fPos;
      size_t end = fPos;
      // A CR before the newline is dropped from the line. The last line may end with the stream
      // instead of a newline.
      if (end > start && fData[end - 1] == '\r') --end;
      if (fPos < fSize) ++fPos;
      Line(std::string(reinterpret_cast<const char*>(fData + start), end - start));
    }
  }

  void Escape() {
    size_t at = fPos++;
    if (fPos >= fSize) return Fail("ESC at the end");
    uint8_t p = fData[fPos++];
    if (p >= 0x30 && p <= 0x7E) {
      Line(std::string("ESC ") + static_cast<char>(p));
      return;
    }
    if (p < 0x21 || p > 0x2F) {
      // Steps back so that the error gives the offset of the ESC itself.
      fPos = at;
      return Fail("not an escape sequence");
    }
    std::string head = std::string("ESC") + static_cast<char>(p);
    if (fPos < fSize && IsGroup(fData[fPos])) head += static_cast<char>(fData[fPos++]);
    // One value and its parameter character per turn. The head is kept for the next turn, so every
    // line reads as a complete escape. The value may be empty, as in ESC*rC.
    for (;;) {
      size_t start = fPos;
      if (fPos < fSize && (fData[fPos] == '+' || fData[fPos] == '-')) ++fPos;
      while (fPos < fSize && ((fData[fPos] >= '0' && fData[fPos] <= '9') || fData[fPos] == '.'))
        ++fPos;
      std::string value(reinterpret_cast<const char*>(fData + start), fPos - start);
      if (fPos >= fSize) return Fail("escape without a parameter character");
      uint8_t t = fData[fPos++];
      if (!IsGroup(t) && !IsFinal(t)) return Fail("bad parameter character");
      std::string line = head + value + Upper(t);
      if (head == "ESC%" && Upper(t) == 'X' && value == "-12345") {
        Line("UEL");
        JobLanguage();
        return;
      }
      if (head == "ESC%" && (Upper(t) == 'B' || Upper(t) == 'A')) {
        Line(line);
        fVector = Upper(t) == 'B';
        // After a lower-case b or a the same escape goes on, so its remaining values are read here
        // although the mode has already changed.
        if (IsGroup(t)) continue;
        return;
      }
      // These parameters announce raw bytes, which have to be skipped by count: a 0x1B among them
      // would otherwise start a new escape.
      if (Upper(t) == 'W' || (head == "ESC&p" && Upper(t) == 'X')) {
        long n = std::strtol(value.c_str(), nullptr, 10);
        // Comparing with what remains, instead of adding n to the position, cannot overflow.
        if (n < 0 || static_cast<size_t>(n) > fSize - fPos) return Fail("data past the end");
        line += " [" + Hex(fData + fPos, static_cast<size_t>(n)) + "]";
        // Soft-font headers and characters must read as their formats.
        std::string why;
        PclFontHeader header;
        if (head == "ESC)s" && Upper(t) == 'W' &&
            !PclDecodeFontHeader(fData + fPos, static_cast<size_t>(n), &header, &why))
          return Fail("font header: " + why);
        // The decoder lives as long as the Reader, so a character split over several escapes is
        // joined and checked as a whole.
        if (head == "ESC(s" && Upper(t) == 'W' &&
            !fCharacters.Block(fData + fPos, static_cast<size_t>(n), &why))
          return Fail("font character: " + why);
        fPos += static_cast<size_t>(n);
      }
      Line(line);
      if (IsFinal(t)) return;
    }
  }

  void Vector() {
    uint8_t c = fData[fPos];
    if (c == kEsc) {
      Escape();
      return;
    }
    if (c == ';' || c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t') {
      ++fPos;
      return;
    }
    // A command needs two letters. Any other byte is printed and skipped alone, so reading can
    // pick up again at the next one.
    if (!IsLetter(c) || fPos + 1 >= fSize || !IsLetter(fData[fPos + 1])) {
      ++fPos;
      Line("GL BYTE 0x" + Hex(&c, 1));
      return;
    }
    std::string mnemonic{Upper(c), Upper(fData[fPos + 1])};
    fPos += 2;
    // Labels and encoded data leave before the general parameter scan, which would take their
    // letters for new mnemonics.
    if (mnemonic == "LB") return Label();
    if (mnemonic == "PE") return Encoded();
    size_t start = fPos;
    while (fPos < fSize) {
      uint8_t d = fData[fPos];
      // DT takes a character as its argument, so for it alone the scan also accepts punctuation
      // and control bytes.
      bool param = (d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.' || d == ',' ||
                   d == ' ' || (mnemonic == "DT" && d != ';' && d != kEsc && !IsLetter(d));
      if (!param) break;
      ++fPos;
    }
    std::string params(reinterpret_cast<const char*>(fData + start), fPos - start);
    while (!params.empty() && params.back() == ' ') params.pop_back();
    // The new terminator applies to all later labels: after DT* a label runs to the next '*'.
    if (mnemonic == "DT" && !params.empty()) fTerminator = static_cast<uint8_t>(params[0]);
    Line("GL " + mnemonic + params);
  }

  void Label() {
    size_t start = fPos;
    while (fPos < fSize && fData[fPos] != fTerminator) ++fPos;
    // The terminator must be present; it is consumed but left out of the printed text.
    if (fPos >= fSize) return Fail("label without its terminator");
    Line("GL LB\"" + std::string(reinterpret_cast<const char*>(fData + start), fPos - start) +
         "\"");
    ++fPos;
  }

  // Polyline-encoded data: flags and base-64 (or, after '7', base-32)
  // numbers, the sign in the lowest bit.
  void Encoded() {
    std::string out = "GL PE";
    bool seven = false;
    int fraction = 0;
    // Digits come lowest first, and the last one is marked by a higher byte range. In base 64 the
    // bytes 71, 194 are 8 + 3 * 64 = 200, which is even and so means 100; the single byte 202 is
    // 11, which is odd and so means -5. In base 32 the same 100 is 71, 101.
    auto number = [&](bool* ok) {
      uint64_t v = 0, scale = 1;
      const uint32_t base = seven ? 32 : 64;
      const uint8_t terminal = seven ? 95 : 191;
      const uint8_t top = seven ? 126 : 254;
      while (fPos < fSize) {
        uint8_t b = fData[fPos];
        bool last = b >= terminal && b <= top;
        bool digit = b >= 63 && b < (seven ? 95 : 127);
        // The unexpected byte is not consumed, so the caller's error points at it.
        if (!last && !digit) break;
        ++fPos;
        v += static_cast<uint64_t>(b - (last ? terminal : 63)) * scale;
        if (last) {
          *ok = true;
          return (v & 1) ? -static_cast<double>(v >> 1) : static_cast<double>(v >> 1);
        }
        // Limits the length: scale gets no higher than 2^55, so the sum fits in 64 bits. A number
        // that is still unfinished here is refused.
        if (scale > (uint64_t{1} << 50)) break;
        scale *= base;
      }
      *ok = false;
      return 0.0;
    };
    auto put = [&out](double v) {
      char b[32];
      std::snprintf(b, sizeof b, "%g", v);
      out += b;
    };
    while (fPos < fSize && fData[fPos] != ';' && fData[fPos] != kEsc) {
      uint8_t b = fData[fPos];
      out += ' ';
      bool ok = false;
      if (b == ':' || b == '>') {
        ++fPos;
        double v = number(&ok);
        if (!ok) return Fail("flag without its number");
        out += static_cast<char>(b);
        put(v);
        // The count of fraction bits is itself printed unscaled and holds for the coordinates
        // after it: with 2 in force, an encoded 10 prints as 2.5.
        if (b == '>') fraction = static_cast<int>(v);
      } else if (b == '<' || b == '=') {
        ++fPos;
        out += static_cast<char>(b);
      } else if (b == '7') {
        ++fPos;
        // Base 32 stays on until this command ends; the next PE starts in base 64 again.
        seven = true;
        out += '7';
      } else {
        double x = number(&ok);
        if (!ok) return Fail("bad encoded number");
        double y = number(&ok);
        if (!ok) return Fail("coordinate without its pair");
        put(std::ldexp(x, -fraction));
        out += ',';
        put(std::ldexp(y, -fraction));
      }
    }
    // Only ';' is consumed. An ESC also ends the data but is left for the next step to read as an
    // escape.
    if (fPos < fSize && fData[fPos] == ';') ++fPos;
    Line(out);
  }

  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
  bool fVector = false;
  // ETX ends labels until a DT names another character.
  uint8_t fTerminator = 0x03;
  PclCharacterDecoder fCharacters;
  PclDisassembly fOut;
};

}  // namespace

PclDisassembly PclDisassemble(const uint8_t* data, size_t size) { return Reader(data, size).Run(); }

PclDisassembly PclDisassemble(const std::string& bytes) {
  return PclDisassemble(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string PclDisassembleText(const std::string& bytes) {
  PclDisassembly d = PclDisassemble(bytes);
  std::string out;
  for (const std::string& line : d.lines) out += line + "\n";
  if (!d.ok) out += "ERROR " + d.error + "\n";
  return out;
}

namespace {

// The bytes of a line's "[..]" data.
std::vector<uint8_t> DataOf(const std::string& line) {
  std::vector<uint8_t> out;
  size_t open = line.find('[');
  if (open == std::string::npos) return out;
  // Two digits and a separator per byte: "[01 02]" is read at offsets 1 and 4 from the bracket,
  // and "[]" gives no bytes.
  for (size_t i = open + 1; i + 1 < line.size() && line[i] != ']'; i += 3)
    out.push_back(static_cast<uint8_t>(std::strtoul(line.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// The value of "ESC*r<value><letter>" style lines.
bool ValueOf(const std::string& line, const std::string& head, char letter, int* value) {
  if (line.size() < head.size() + 1 || line.compare(0, head.size(), head) != 0) return false;
  // Cuts off the data part, so "ESC*b3W [01 02 03]" leaves "3W", which ends in the letter and
  // reads as 3. A value that was not written reads as 0.
  size_t end = line.find_first_of(" [", head.size());
  std::string body = line.substr(head.size(), end == std::string::npos ? end : end - head.size());
  if (body.empty() || body.back() != letter) return false;
  *value = std::atoi(body.c_str());
  return true;
}

}  // namespace

std::vector<PclRasterImage> PclRasterImages(const std::string& bytes) {
  std::vector<PclRasterImage> images;
  // The ok flag is not consulted, so a stream that fails midway still gives the images found
  // before the failure.
  PclDisassembly d = PclDisassemble(bytes);
  int width = -1, height = -1, method = 0;
  PclRasterImage* open = nullptr;
  struct Palette {
    int pixelEncoding = -1, bitsPerIndex = 0;
    std::vector<uint8_t> entries;
  };
  std::map<int, Palette> palettes;  // by palette id
  int active = 0, controlId = 0;
  int components[3] = {};
  for (const std::string& line : d.lines) {
    int v = 0;
    if (line == "ESC E") {
      palettes.clear();
      active = 0;
    } else if (ValueOf(line, "ESC*v", 'W', &v)) {
      const std::vector<uint8_t> cid = DataOf(line);
      // Configuring drops the old entries. With fewer than 6 data bytes the palette stays marked
      // as unconfigured.
      Palette& p = palettes[active] = Palette{};
      if (cid.size() >= 6) {
        p.pixelEncoding = cid[1];
        p.bitsPerIndex = cid[2];
      }
    } else if (ValueOf(line, "ESC*v", 'A', &v)) {
      components[0] = v;
    } else if (ValueOf(line, "ESC*v", 'B', &v)) {
      components[1] = v;
    } else if (ValueOf(line, "ESC*v", 'C', &v)) {
      components[2] = v;
    } else if (ValueOf(line, "ESC*v", 'I', &v) && v >= 0 && v < 256) {
      std::vector<uint8_t>& entries = palettes[active].entries;
      // Grows to reach the index and never shrinks: index 2 needs 9 bytes, and entries skipped on
      // the way are black zeros.
      if (entries.size() < 3 * (size_t(v) + 1)) entries.resize(3 * (size_t(v) + 1), 0);
      for (int i = 0; i < 3; ++i) {
        entries[3 * size_t(v) + size_t(i)] =
            static_cast<uint8_t>(std::clamp(components[i], 0, 255));
        // Components do not carry over: one not set again before the next index counts as 0.
        components[i] = 0;
      }
    } else if (ValueOf(line, "ESC&p", 'I', &v)) {
      controlId = v;
    } else if (ValueOf(line, "ESC&p", 'C', &v)) {
      // These act on the control id set earlier, so the order of the lines matters. The active
      // palette survives both kinds of deletion.
      if (v == 0) std::erase_if(palettes, [&](const auto& p) { return p.first != active; });
      if (v == 2 && controlId != active) palettes.erase(controlId);
      if (v == 6) palettes[controlId] = palettes[active];
    } else if (ValueOf(line, "ESC&p", 'S', &v)) {
      active = v;
    } else if (ValueOf(line, "ESC*r", 'S', &v)) {
      width = v;
    } else if (ValueOf(line, "ESC*r", 'T', &v)) {
      height = v;
    } else if (ValueOf(line, "ESC*b", 'M', &v)) {
      method = v;
      // Keeps the image's method at the latest one; each transfer records its own separately.
      if (open) open->method = v;
    } else if (ValueOf(line, "ESC*r", 'A', &v)) {
      images.emplace_back();
      // Taken anew after every insertion, because growing the vector may move the images.
      open = &images.back();
      open->width = width;
      open->height = height;
      open->method = method;
      open->presentation = v;
      const Palette& p = palettes[active];
      open->pixelEncoding = p.pixelEncoding;
      open->bitsPerIndex = p.bitsPerIndex;
      // A copy, so palette changes after the start do not reach this image.
      open->palette = p.entries;
    } else if (line == "ESC*rC") {
      if (open) open->ended = true;
      open = nullptr;
    } else if (open && ValueOf(line, "ESC*b", 'W', &v)) {
      open->transfers.push_back(DataOf(line));
      open->transferMethods.push_back(method);
    }
  }
  return images;
}

std::optional<std::vector<std::vector<uint8_t>>> PclDecodeRaster(const PclRasterImage& image,
                                                                 size_t rowBytes) {
  std::vector<std::vector<uint8_t>> rows;
  // The first delta row builds on a row of zeros.
  std::vector<uint8_t> seed(rowBytes, 0);
  for (size_t i = 0; i < image.transfers.size(); ++i) {
    const std::vector<uint8_t>& t = image.transfers[i];
    // The image's own method serves for an image that was filled in without a method per transfer.
    int method = i < image.transferMethods.size() ? image.transferMethods[i] : image.method;
    switch (method) {
      case 0: {
        std::vector<uint8_t> row(rowBytes, 0);
        // A short transfer is padded with zeros and a long one is cut at the row's length.
        std::copy_n(t.begin(), std::min(t.size(), rowBytes), row.begin());
        rows.push_back(row);
        seed = row;
        break;
      }
      case 1: {
        std::vector<uint8_t> row;
        if (t.size() % 2 != 0) return std::nullopt;
        // The count is one less than the repeats: the pair 2, 0xFF gives three bytes of 0xFF.
        for (size_t i = 0; i < t.size(); i += 2) row.insert(row.end(), size_t{t[i]} + 1, t[i + 1]);
        row.resize(rowBytes, 0);
        rows.push_back(row);
        seed = row;
        break;
      }
      case 2: {
        auto row = kvtest::UnpackBits(t.data(), t.size());
        if (!row) return std::nullopt;
        row->resize(rowBytes, 0);
        rows.push_back(*row);
        seed = *row;
        break;
      }
      case 3:
        if (!kvtest::ApplyDeltaRow(t.data(), t.size(), seed)) return std::nullopt;
        // The seed has become the new row, so a copy of it is stored and the next delta starts
        // from it.
        rows.push_back(seed);
        break;
      case 5: {
        auto block = kvtest::DecodeAdaptive(t.data(), t.size(), rowBytes, seed);
        if (!block) return std::nullopt;
        // One transfer can add several rows here, so rows and transfers need not match in number.
        rows.insert(rows.end(), block->begin(), block->end());
        break;
      }
      default:
        // An unknown method fails the whole image, since later delta rows would have no valid
        // seed.
        return std::nullopt;
    }
  }
  return rows;
}
