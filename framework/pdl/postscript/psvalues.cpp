// Numbers, operator words, hex strings and the inline data of images.
//
//   int      := ["-"] digits " "
//   real     := ["-"] (int-part ["." 4-digits] | "." 4-digits | "0") " "
//   signed   := (" " | "-") ...  the same, the sign always present
//   operator := 1*4 characters (" " | CR LF)
//   hex      := "<" 2*hex-digit ">"        running hex: lines of 78 digits
//   ascii85  := groups of 5 ("!".."u") | "z", lines of 65 to 69 characters
#include <cmath>
#include <cstdio>

#include "framework/pdl/postscript/pslib.h"

namespace {

// Formats numbers, operators, hex strings and inline image data and passes them on through Put,
// PutChar, PutToken and WriteText. Reals go through SplitReal, and values it cannot split end in
// WriteNumberError. Image data run from BeginDataBlock through any number of WriteDataBlock calls
// to EndDataBlock, as binary, ASCII85 or hex. The column and the unfinished ASCII85 group live in
// members, so the way the data are divided among calls does not change the encoded text.
constexpr char kHexDigits[] = "0123456789ABCDEF";
// The percent signs make the message a PostScript comment, and the line breaks keep it from
// swallowing the tokens around it.
constexpr char kNumberError[] = "\r\n%% PSLIB error in converting GReal to asc\r\n";
// Hex data lines stay well within the 255 bytes a DSC line may hold.
constexpr int32_t kHexLineDigits = 78;
constexpr uint32_t kA85LineChars = 65;

// The zero prefix that pads four decimals.
const char* DecimalPrefix(uint32_t f) {
  // Without the prefix the decimals 500 of 12.05 would print as 12.500; with it they print as
  // 12.0500.
  if (f < 10) return "000";
  if (f < 100) return "00";
  if (f < 1000) return "0";
  return "";
}

// The sign is kept apart because a whole part of 0 could not carry it, as in -0.5. The decimals
// run from 0 to 9999.
struct RealParts {
  bool negative;
  uint32_t whole;
  uint32_t decimals;
};

// Splits a real into sign, integer part and four decimals; false for values
// that have no 32-bit integer part (NaN, infinities, beyond 2^31).
bool SplitReal(double v, RealParts& parts) {
  if (!std::isfinite(v)) return false;
  double magnitude = std::fabs(v);
  // Tested before the conversion to an integer, which is undefined for values that do not fit. NaN
  // and infinities have already left above.
  if (magnitude >= 2147483648.0) return false;
  parts.negative = std::signbit(v);
  // Four decimals, cut rather than rounded; the small allowance keeps a
  // decimal such as 12.001, held in binary as 12.000999..., from losing its
  // last digit.
  uint64_t scaled = static_cast<uint64_t>(std::floor(magnitude * 10000.0 + 1e-5));
  parts.whole = static_cast<uint32_t>(scaled / 10000);
  parts.decimals = static_cast<uint32_t>(scaled % 10000);
  return true;
}

}  // namespace

uint16_t GPSLib::WriteNumberError() {
  // The operator that follows still finds an operand.
  uint16_t rc = WriteText(kNumberError);
  if (rc == kPSOk) rc = WriteText("0 ");
  // A failed write is reported ahead of kPSBadNumber. Otherwise the caller gets kPSBadNumber even
  // though the message and the 0 went out.
  return rc != kPSOk ? rc : kPSBadNumber;
}

uint16_t GPSLib::WriteInt(int32_t v) {
  char text[16];
  int n = std::snprintf(text, sizeof text, "%d ", static_cast<int>(v));
  return PutToken(text, static_cast<uint32_t>(n));
}

uint16_t GPSLib::WriteShort(int16_t v) {
  char text[9];
  int n = std::snprintf(text, sizeof text - 1, "%d ", static_cast<int>(v));
  // snprintf answers the length the text would have needed, so this also catches a cut-off text.
  // The longest value, "-32768 ", takes 7 characters and fits.
  if (n <= 0 || n >= static_cast<int>(sizeof text - 1)) return WriteNumberError();
  return PutToken(text, static_cast<uint32_t>(n));
}

uint16_t GPSLib::WriteUShort(uint16_t v) {
  char text[9];
  int n = std::snprintf(text, sizeof text - 1, "%u ", static_cast<unsigned>(v));
  if (n <= 0 || n >= static_cast<int>(sizeof text - 1)) return WriteNumberError();
  return PutToken(text, static_cast<uint32_t>(n));
}

uint16_t GPSLib::WriteReal(double v) {
  RealParts p;
  if (!SplitReal(v, p)) return WriteNumberError();
  char text[32];
  int n = 0;
  // Negative zero counts as positive.
  if (p.negative && v != 0.0) text[n++] = '-';
  // A part that is zero is left out: 3 gives "3 ", 0.5 gives ".5000 ", and only when both parts
  // are zero is a 0 written.
  if (p.whole != 0) n += std::snprintf(text + n, sizeof text - n, "%u", p.whole);
  if (p.decimals != 0)
    n += std::snprintf(text + n, sizeof text - n, ".%s%u", DecimalPrefix(p.decimals), p.decimals);
  if (p.whole == 0 && p.decimals == 0) text[n++] = '0';
  text[n++] = ' ';
  return PutToken(text, static_cast<uint32_t>(n));
}

uint16_t GPSLib::WriteRealSigned(double v) {
  RealParts p;
  if (!SplitReal(v, p)) return WriteNumberError();
  // The sign position is always filled, so the number stands apart from a token written directly
  // before it: 2.5 gives " 2.5000 ".
  char sign = (p.negative && v != 0.0) ? '-' : ' ';
  char text[32];
  int n;
  if (p.decimals == 0)
    n = std::snprintf(text, sizeof text, "%c%u ", sign, p.whole);
  else if (p.whole == 0)
    n = std::snprintf(text, sizeof text, "%c.%s%u ", sign, DecimalPrefix(p.decimals), p.decimals);
  else
    n = std::snprintf(text, sizeof text, "%c%u.%s%u ", sign, p.whole, DecimalPrefix(p.decimals),
                      p.decimals);
  return PutToken(text, static_cast<uint32_t>(n));
}

uint16_t GPSLib::WriteOperator(uint32_t code, bool newline) {
  if (code == 0) return kPSOk;  // no operator
  char text[7];
  uint32_t n = 0;
  // The characters are packed with the first in the lowest byte, so 0x7367 gives "gs". Four
  // characters and CR LF make at most 6 bytes.
  for (uint32_t rest = code; rest != 0; rest >>= 8) text[n++] = static_cast<char>(rest & 0xFF);
  if (newline) {
    text[n++] = '\r';
    text[n++] = '\n';
    return Put(text, n);
  }
  text[n++] = ' ';
  return PutToken(text, n);
}

uint16_t GPSLib::WriteOp(uint32_t code) { return WriteOperator(code, true); }

uint16_t GPSLib::WriteOpSpace(uint32_t code) { return WriteOperator(code, false); }

uint16_t GPSLib::WriteIntOp(int32_t v, uint32_t code) {
  uint16_t rc = WriteInt(v);
  return rc != kPSOk ? rc : WriteOpSpace(code);
}

uint16_t GPSLib::WriteRealOp(double v, uint32_t code) {
  uint16_t rc = WriteReal(v);
  return rc != kPSOk ? rc : WriteOpSpace(code);
}

// The first failure ends the sequence, so the operator is written only after both operands
// succeeded.
uint16_t GPSLib::WriteIntIntOp(int16_t a, int16_t b, uint32_t code) {
  uint16_t rc = WriteInt(a);
  if (rc == kPSOk) rc = WriteInt(b);
  return rc != kPSOk ? rc : WriteOpSpace(code);
}

uint16_t GPSLib::WriteRealRealOp(double a, double b, uint32_t code) {
  uint16_t rc = WriteReal(a);
  if (rc == kPSOk) rc = WriteReal(b);
  return rc != kPSOk ? rc : WriteOpSpace(code);
}

uint16_t GPSLib::WriteFourIntOp(int16_t a, int16_t b, int16_t c, int16_t d, uint32_t code) {
  const int16_t values[] = {a, b, c, d};
  for (int16_t v : values) {
    uint16_t rc = WriteInt(v);
    if (rc != kPSOk) return rc;
  }
  return WriteOpSpace(code);
}

// Each number brings its own trailing blank, so {1, 2} becomes "[1 2 ]".
uint16_t GPSLib::WriteIntArray(const int16_t* values, uint32_t count) {
  uint16_t rc = PutChar('[');
  for (uint32_t i = 0; i < count && rc == kPSOk; ++i) rc = WriteInt(values[i]);
  return rc != kPSOk ? rc : PutChar(']');
}

// The caller owns the column, which lets a line continue over several calls. Starting at 0, a line
// breaks after 39 bytes; starting at 1, as after "<", it also takes 39 bytes.
uint16_t GPSLib::WriteEncodedHex(const uint8_t* bytes, uint32_t count, int32_t& column) {
  // Digits collect in a small staging run, not one buffer call a byte.
  char out[512];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    out[n++] = kHexDigits[bytes[i] >> 4];
    out[n++] = kHexDigits[bytes[i] & 15];
    column += 2;
    if (column >= kHexLineDigits) {
      out[n++] = '\r';
      out[n++] = '\n';
      column = 0;
    }
    // One byte can add two digits and CR LF, so the run is flushed once fewer than 4 places are
    // left.
    if (n > sizeof out - 4) {
      uint16_t rc = Put(out, n);
      if (rc != kPSOk) return rc;
      n = 0;
    }
  }
  return n == 0 ? kPSOk : Put(out, n);
}

uint16_t GPSLib::WriteHexString(const uint8_t* bytes, uint32_t count) {
  int32_t column = 1;  // the "<"
  uint16_t rc = PutChar('<');
  if (rc == kPSOk) rc = WriteEncodedHex(bytes, count, column);
  return rc != kPSOk ? rc : PutChar('>');
}

uint16_t GPSLib::WriteHexRun(const uint8_t* bytes, uint32_t count) {
  // The member column carries over to the next call, so data given in pieces break at the same
  // places as data given whole.
  return WriteEncodedHex(bytes, count, fHexColumn);
}

uint16_t GPSLib::WriteHexWords(const uint16_t* codes, uint32_t count) {
  uint16_t rc = PutChar('<');
  int32_t digits = 0;
  for (uint32_t i = 0; i < count && rc == kPSOk; ++i) {
    uint16_t c = codes[i];
    char word[4] = {kHexDigits[c >> 12], kHexDigits[(c >> 8) & 15], kHexDigits[(c >> 4) & 15],
                    kHexDigits[c & 15]};
    rc = Put(word, 4);
    digits += 4;
    // Tested after whole codes, so no code is split: the 19th brings the count to 76 and ends the
    // line.
    if (rc == kPSOk && digits > 74) {
      rc = Put("\r\n", 2);
      digits = 0;
    }
  }
  return rc != kPSOk ? rc : WriteText("> ");
}

// ---- Data blocks

uint16_t GPSLib::BeginDataBlock(int16_t /*compression*/, bool withMarker) {
  fInDataBlock = true;
  fDataColumn = 0;
  // Binary data get neither a line break nor an opening marker.
  if (fBinary) return kPSOk;
  uint16_t rc = Put("\r\n", 2);
  if (rc == kPSOk && withMarker) rc = WriteText(fASCII85 ? "<~" : "<");
  return rc;
}

uint16_t GPSLib::WriteDataBlock(const uint8_t* bytes, uint32_t count) {
  if (fBinary) return WriteBytesQuoted(bytes, count);
  if (fASCII85) return EncodeASCII85(bytes, count);
  return EncodeHex(bytes, count);
}

uint16_t GPSLib::EndDataBlock(int16_t compression, bool withEnd) {
  uint16_t rc = kPSOk;
  if (withEnd) {
    if (fBinary) {
      // The run-length end of data; the byte needs no quoting.
      if (compression == 1) rc = PutChar(static_cast<char>(0x80));
    } else if (fASCII85) {
      // The held-back partial group must come out before the end marker, or the last one to three
      // bytes would be lost.
      rc = FinishASCII85();
      if (rc == kPSOk) rc = WriteText("~>");
    } else {
      rc = PutChar('>');
    }
  }
  if (rc == kPSOk) rc = Put("\r\n", 2);
  fInDataBlock = false;
  return rc;
}

uint16_t GPSLib::EncodeHex(const uint8_t* bytes, uint32_t count) {
  return WriteEncodedHex(bytes, count, fDataColumn);
}

// Bytes gather in fA85Group across calls, and each full group is written as five base-85 digits,
// filled in from the last. The bytes of "Man " give "9jqo^".
uint16_t GPSLib::EncodeASCII85(const uint8_t* bytes, uint32_t count) {
  char out[kA85LineChars + 8];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    fA85Group = (fA85Group << 8) | bytes[i];
    if (++fA85Count < 4) continue;
    if (fA85Group == 0) {
      out[n++] = 'z';
    } else {
      uint32_t v = fA85Group;
      for (int k = 4; k >= 0; --k) {
        out[n + k] = static_cast<char>('!' + v % 85);
        v /= 85;
      }
      n += 5;
    }
    fA85Group = 0;
    fA85Count = 0;
    // Checked after whole groups, so a line can run to 64 + 5 = 69 characters. With CR LF that is
    // 71, within the buffer.
    if (static_cast<uint32_t>(fDataColumn) + n >= kA85LineChars) {
      out[n++] = '\r';
      out[n++] = '\n';
      uint16_t rc = Put(out, n);
      if (rc != kPSOk) return rc;
      n = 0;
      fDataColumn = 0;
    }
  }
  fDataColumn += static_cast<int32_t>(n);
  return n == 0 ? kPSOk : Put(out, n);
}

// The zero padding supplies the missing low bytes, and the digits that only describe padding are
// dropped. A single byte 0xFF becomes "rr"; a single zero byte becomes "!!", since "z" stands only
// for a full group.
uint16_t GPSLib::FinishASCII85() {
  if (fA85Count == 0) return kPSOk;
  // A partial group of n bytes: padded with zeros, its first n + 1 characters.
  uint32_t v = fA85Group << (8 * (4 - fA85Count));
  char digits[5];
  for (int k = 4; k >= 0; --k) {
    digits[k] = static_cast<char>('!' + v % 85);
    v /= 85;
  }
  uint32_t n = fA85Count + 1;
  fA85Group = 0;
  fA85Count = 0;
  fDataColumn += static_cast<int32_t>(n);
  return Put(digits, n);
}
