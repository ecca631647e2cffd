// Soft-font decoder (see pcl5fontdecode.h), from the published layouts:
// every multi-byte field big-endian; a header's checksum byte makes the sum
// of its bytes from 64 to the end a multiple of 256; a TrueType character's
// checksum does the same for its bytes from 4 to the end.
#include "testing/pcl5fontdecode.h"

#include "testing/pcl5disasm.h"

namespace {

// Checks and unpacks downloaded fonts: headers with their segments, the TrueType tables inside a
// segment, and character blocks. Each parser stops at the first broken rule and gives its reason,
// possibly leaving its output partly filled. PclReadFontDownloads joins them: it disassembles a
// stream, turns the hex of the font lines back into bytes and passes these to the header parser or
// to one shared character decoder. Blocks must reach that decoder in stream order, because a
// continuation completes the character left open before it.
int U8(const uint8_t* p) { return p[0]; }
// None of these readers checks bounds; callers must have tested the length first.
int U16(const uint8_t* p) { return p[0] << 8 | p[1]; }
int S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// Widened before the shift, as a high half of 0x8000 or more would overflow a signed int.
uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) << 16 | uint32_t(U16(p + 2)); }

// Returns false every time, so a caller can report and leave in one statement. The error pointer
// may be null.
bool Failed(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool PclDecodeFontHeader(const uint8_t* d, size_t n, PclFontHeader* h, std::string* error) {
  *h = PclFontHeader();
  if (n < 64) return Failed(error, "header shorter than 64 bytes");
  h->descriptorSize = U16(d);
  h->format = U8(d + 2);
  if (h->format != 20 && h->format != 16 && h->format != 15)
    return Failed(error, "header format " + std::to_string(h->format));
  const size_t minimum = h->format == 20 ? 68 : 72;
  // Guarantees that the format's fields after byte 64 can be read, and that the segments start
  // inside the data.
  if (h->descriptorSize < static_cast<int>(minimum) || static_cast<size_t>(h->descriptorSize) > n)
    return Failed(error, "descriptor size " + std::to_string(h->descriptorSize));
  h->fontType = U8(d + 3);
  h->styleMsb = U8(d + 4);
  h->baseline = U16(d + 6);
  h->cellWidth = U16(d + 8);
  h->cellHeight = U16(d + 10);
  h->orientation = U8(d + 12);
  h->spacing = U8(d + 13);
  h->symbolSet = U16(d + 14);
  h->pitch = U16(d + 16);
  h->height = U16(d + 18);
  h->xHeight = U16(d + 20);
  // A signed byte: 0xFD reads as -3.
  h->widthType = static_cast<int8_t>(d[22]);
  h->styleLsb = U8(d + 23);
  h->strokeWeight = static_cast<int8_t>(d[24]);
  h->typefaceLsb = U8(d + 25);
  h->typefaceMsb = U8(d + 26);
  h->serifStyle = U8(d + 27);
  h->quality = U8(d + 28);
  h->placement = static_cast<int8_t>(d[29]);
  h->underlinePosition = static_cast<int8_t>(d[30]);
  h->underlineThickness = U8(d + 31);
  h->firstCode = U16(d + 36);
  h->lastCode = U16(d + 38);
  h->capHeight = U16(d + 42);
  h->fontName.assign(reinterpret_cast<const char*>(d + 48), 16);
  while (!h->fontName.empty() && h->fontName.back() == '\0') h->fontName.pop_back();
  if (h->format == 20) {
    h->xResolution = U16(d + 64);
    h->yResolution = U16(d + 66);
    // The bitmap format ends here, without segments or a checksum test.
    return true;
  }
  h->scaleFactor = U16(d + 64);
  h->scalingTechnology = U8(d + 70);
  // Segments: id, then a 32-bit (16) or 16-bit (15) size, then the data.
  const size_t sizeBytes = h->format == 16 ? 4 : 2;
  size_t at = static_cast<size_t>(h->descriptorSize);
  for (;;) {
    // Only the null segment ends this loop successfully; data that runs out before it is an error.
    if (at + 2 + sizeBytes > n) return Failed(error, "segment past the end");
    PclFontSegment s;
    s.id = std::string(reinterpret_cast<const char*>(d + at), 2);
    const uint64_t size = sizeBytes == 4 ? U32(d + at + 2) : uint32_t(U16(d + at + 2));
    at += 2 + sizeBytes;
    // The check above keeps n - at from going below zero, and comparing this way avoids a sum that
    // could wrap.
    if (size > n - at) return Failed(error, "segment " + s.id + " past the end");
    s.data.assign(reinterpret_cast<const char*>(d + at), static_cast<size_t>(size));
    at += static_cast<size_t>(size);
    h->segments.push_back(s);
    // The null segment has already been stored, so h->segments includes it as its last element.
    if (s.id == "\xFF\xFF") {
      if (size != 0) return Failed(error, "null segment with data");
      break;
    }
  }
  if (at + 2 != n) return Failed(error, "not a reserved and a checksum byte after the segments");
  uint32_t sum = 0;
  for (size_t i = 64; i < n; ++i) sum += d[i];
  if (sum % 256 != 0) return Failed(error, "header checksum");
  return true;
}

bool PclDecodeTrueTypeSegment(const std::string& gt, PclTrueTypeTables* t, std::string* error,
                              PclDirectoryCheck check) {
  // A copied directory need not have search values that fit or sorted tags; instead it must begin
  // with "gdir" and name no table twice.
  const bool copied = check == PclDirectoryCheck::kCopied;
  *t = PclTrueTypeTables();
  const auto* d = reinterpret_cast<const uint8_t*>(gt.data());
  const size_t n = gt.size();
  if (n < 12 || U32(d) != 0x00010000) return Failed(error, "not a TrueType offset table");
  t->numTables = U16(d + 4);
  t->searchRange = U16(d + 6);
  t->entrySelector = U16(d + 8);
  t->rangeShift = U16(d + 10);
  int power = 1, log = 0;
  // Finds the largest power of two not above the table count. Six tables give 4 and 2, hence a
  // search range of 64, an entry selector of 2 and a range shift of 96 - 64 = 32.
  while (power * 2 <= t->numTables) {
    power *= 2;
    ++log;
  }
  if (t->numTables == 0 || (!copied && (t->searchRange != power * 16 || t->entrySelector != log ||
                                        t->rangeShift != t->numTables * 16 - power * 16)))
    return Failed(error, "search values of the directory");
  if (12 + 16 * size_t(t->numTables) > n) return Failed(error, "directory past the end");
  std::string last;
  for (int i = 0; i < t->numTables; ++i) {
    const uint8_t* r = d + 12 + 16 * i;
    const std::string tag(reinterpret_cast<const char*>(r), 4);
    const uint32_t sum = U32(r + 4), offset = U32(r + 8), length = U32(r + 12);
    if (copied && i == 0 && tag != "gdir") return Failed(error, "\"gdir\" not first");
    // Strictly rising tags also rule out duplicates, so only the copied case needs the test below.
    if (!copied && !last.empty() && tag <= last)
      return Failed(error, "tags out of order at " + tag);
    if (copied && t->tables.count(tag)) return Failed(error, "table " + tag + " twice");
    last = tag;
    t->tags.push_back(tag);
    // An empty table is accepted whatever its offset and checksum say.
    if (length == 0) {
      t->tables[tag] = std::string();
      continue;
    }
    // Added in 64 bits, so a huge offset or length cannot wrap round and pass.
    if (offset % 4 != 0 || uint64_t{offset} + length > n)
      return Failed(error, "table " + tag + " outside the segment");
    std::string bytes = gt.substr(offset, length);
    std::string padded = bytes;
    // Checksums run over whole 32-bit words, so 5 bytes are summed as 8 with zeros at the end. The
    // stored table keeps its real length.
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    // Bytes 8 to 11 of "head" hold the adjustment for the whole font, which counts as zero in the
    // table's own checksum.
    if (copied && tag == "head" && padded.size() >= 12) padded.replace(8, 4, 4, '\0');
    uint32_t s = 0;
    for (size_t k = 0; k < padded.size(); k += 4)
      s += U32(reinterpret_cast<const uint8_t*>(padded.data()) + k);
    if (s != sum) return Failed(error, "checksum of table " + tag);
    t->tables[tag] = bytes;
  }
  return true;
}

bool PclCharacterDecoder::Block(const uint8_t* d, size_t n, std::string* error) {
  if (n < 2) return Failed(error, "character block shorter than 2 bytes");
  const int format = d[0], continuation = d[1];
  if (format == 4 && continuation == 1) {
    if (!fHasOpen) return Failed(error, "continuation without a character");
    // Tested before appending, so the open character never grows beyond its bitmap.
    if (n - 2 > fMissing) return Failed(error, "continuation past the bitmap");
    fOpen.bitmap.append(reinterpret_cast<const char*>(d + 2), n - 2);
    ++fOpen.blocks;
    fMissing -= n - 2;
    if (fMissing == 0) {
      fDone.push_back(fOpen);
      fHasOpen = false;
    }
    return true;
  }
  // Until the open bitmap is complete, nothing but a continuation is accepted.
  if (fHasOpen) return Failed(error, "a character before the last one's data");
  if (continuation != 0) return Failed(error, "continuation byte " + std::to_string(continuation));
  PclFontCharacter c;
  c.format = format;
  if (format == 4) {
    if (n < 16 || d[2] != 14) return Failed(error, "bitmap descriptor size");
    c.charClass = d[3];
    if (c.charClass != 1) return Failed(error, "bitmap class " + std::to_string(c.charClass));
    c.leftOffset = S16(d + 6);
    c.topOffset = S16(d + 8);
    c.width = U16(d + 10);
    c.height = U16(d + 12);
    c.deltaX = S16(d + 14);
    // Rows are padded to whole bytes: 10 pixels by 3 rows take 2 * 3 = 6 bytes. If the first block
    // brings 4, the character stays open with 2 missing.
    const size_t rows = size_t((c.width + 7) / 8) * size_t(c.height);
    if (n - 16 > rows) return Failed(error, "bitmap data past its rows");
    c.bitmap.assign(reinterpret_cast<const char*>(d + 16), n - 16);
    c.blocks = 1;
    if (n - 16 < rows) {
      fOpen = c;
      fMissing = rows - (n - 16);
      fHasOpen = true;
      return true;
    }
    fDone.push_back(c);
    return true;
  }
  if (format == 15) {
    if (n < 10 || d[2] != 2 || d[3] != 15) return Failed(error, "TrueType glyph descriptor");
    c.charClass = 15;
    const size_t size = size_t(U16(d + 4));
    // The size field counts itself, the glyph id and the glyph data, but not the 4 bytes before it
    // or the 2 after: 20 bytes of data make a block of 30 and a size of 24.
    if (size + 6 != n) return Failed(error, "TrueType glyph size field");
    c.glyphId = U16(d + 6);
    c.glyph.assign(reinterpret_cast<const char*>(d + 8), n - 10);
    if (d[n - 2] != 0) return Failed(error, "reserved byte of a glyph");
    uint32_t sum = 0;
    for (size_t i = 4; i < n; ++i) sum += d[i];
    if (sum % 256 != 0) return Failed(error, "glyph checksum");
    fDone.push_back(c);
    return true;
  }
  return Failed(error, "character format " + std::to_string(format));
}

// To be called after the last block, as only then is an open character known to be incomplete.
bool PclCharacterDecoder::Finish(std::string* error) {
  if (fHasOpen) return Failed(error, "a bitmap character without all its data");
  return true;
}

namespace {

std::string FromHex(const std::string& line) {
  const size_t open = line.find('['), close = line.rfind(']');
  std::string out;
  if (open == std::string::npos || close == std::string::npos) return out;
  // Reads two digits and skips the separator; empty brackets give an empty string.
  for (size_t i = open + 1; i + 1 < close; i += 3)
    out += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

PclFontDownloads PclReadFontDownloads(const std::string& bytes) {
  PclFontDownloads out;
  PclDisassembly d = PclDisassemble(bytes);
  // The disassembler already decodes the same headers and characters, so a malformed font is
  // normally reported here, with its offset.
  if (!d.ok) {
    out.ok = false;
    out.error = d.error;
    return out;
  }
  // One decoder for the whole stream, as a character's blocks may arrive in separate escapes.
  PclCharacterDecoder chars;
  for (const std::string& line : d.lines) {
    const bool header = line.rfind("ESC)s", 0) == 0 && line.find("W [") != std::string::npos;
    const bool character = line.rfind("ESC(s", 0) == 0 && line.find("W [") != std::string::npos;
    if (!header && !character) continue;
    const std::string data = FromHex(line);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    std::string why;
    if (header) {
      PclFontHeader h;
      if (!PclDecodeFontHeader(p, data.size(), &h, &why)) {
        out.ok = false;
        out.error = why;
        return out;
      }
      out.headers.push_back(h);
    } else if (!chars.Block(p, data.size(), &why)) {
      out.ok = false;
      out.error = why;
      return out;
    }
  }
  std::string why;
  if (!chars.Finish(&why)) {
    out.ok = false;
    out.error = why;
  }
  // Completed characters are handed over even when the last one was left unfinished.
  out.characters = chars.Characters();
  return out;
}
