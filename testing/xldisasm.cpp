// PCL XL disassembler for tests.
//
// Grammar read (binary, little-endian binding):
//   stream    := [header-line] item*
//   item      := value | 0xF8 attr-id | op-tag [0xFB len:u8 bytes | 0xFA len:u32 bytes]
//   value     := scalar-tag v | xy-tag v v | box-tag v v v v
//              | array-tag (0xC0 n:u8 | 0xC1 n:u16) v*n
// Every value must be followed by an attribute, and every attribute list by
// an operator. The data of image operators must decode (xlimagedecode.h).
#include "testing/xldisasm.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "framework/pdl/pclxl/xlattributes.h"
#include "framework/pdl/pclxl/xldatatypes.h"
#include "framework/pdl/pclxl/xloperators.h"

namespace {

// Names by tag, generated from the KV_XL_OPERATORS list, so an operator added there is known here
// without an edit. Item() treats a tag missing from this map as an error.
const std::map<uint8_t, const char*>& OperatorNames() {
  static const std::map<uint8_t, const char*> names = {
#define KV_XL_OPERATOR_NAME(name, tag) {kXLOp##name, #name},
      KV_XL_OPERATORS(KV_XL_OPERATOR_NAME)
#undef KV_XL_OPERATOR_NAME
  };
  return names;
}

// Names by attribute id, written out by hand. A missing id is no error: Attribute() prints it as
// Attr0x and two hex digits.
const std::map<uint8_t, const char*>& AttributeNames() {
  static const std::map<uint8_t, const char*> names = {
      {kXLAttrPaletteDepth, "PaletteDepth"},
      {kXLAttrColorSpace, "ColorSpace"},
      {kXLAttrNullBrush, "NullBrush"},
      {kXLAttrNullPen, "NullPen"},
      {kXLAttrPaletteData, "PaletteData"},
      {kXLAttrPatternSelectID, "PatternSelectID"},
      {kXLAttrGrayLevel, "GrayLevel"},
      {kXLAttrRGBColor, "RGBColor"},
      {kXLAttrPatternOrigin, "PatternOrigin"},
      {kXLAttrNewDestinationSize, "NewDestinationSize"},
      {kXLAttrAllObjectTypes, "AllObjectTypes"},
      {kXLAttrTextObjects, "TextObjects"},
      {kXLAttrVectorObjects, "VectorObjects"},
      {kXLAttrRasterObjects, "RasterObjects"},
      {kXLAttrDeviceMatrix, "DeviceMatrix"},
      {kXLAttrDitherMatrixDataType, "DitherMatrixDataType"},
      {kXLAttrDitherOrigin, "DitherOrigin"},
      {kXLAttrMediaDestination, "MediaDestination"},
      {kXLAttrMediaSize, "MediaSize"},
      {kXLAttrMediaSource, "MediaSource"},
      {kXLAttrMediaType, "MediaType"},
      {kXLAttrOrientation, "Orientation"},
      {kXLAttrPageAngle, "PageAngle"},
      {kXLAttrPageOrigin, "PageOrigin"},
      {kXLAttrPageScale, "PageScale"},
      {kXLAttrROP3, "ROP3"},
      {kXLAttrTxMode, "TxMode"},
      {kXLAttrCustomMediaSize, "CustomMediaSize"},
      {kXLAttrCustomMediaSizeUnits, "CustomMediaSizeUnits"},
      {kXLAttrPageCopies, "PageCopies"},
      {kXLAttrDitherMatrixSize, "DitherMatrixSize"},
      {kXLAttrDitherMatrixDepth, "DitherMatrixDepth"},
      {kXLAttrSimplexPageMode, "SimplexPageMode"},
      {kXLAttrDuplexPageMode, "DuplexPageMode"},
      {kXLAttrDuplexPageSide, "DuplexPageSide"},
      {kXLAttrArcDirection, "ArcDirection"},
      {kXLAttrBoundingBox, "BoundingBox"},
      {kXLAttrDashOffset, "DashOffset"},
      {kXLAttrEllipseDimension, "EllipseDimension"},
      {kXLAttrEndPoint, "EndPoint"},
      {kXLAttrFillMode, "FillMode"},
      {kXLAttrLineCapStyle, "LineCapStyle"},
      {kXLAttrLineJoinStyle, "LineJoinStyle"},
      {kXLAttrMiterLength, "MiterLength"},
      {kXLAttrLineDashStyle, "LineDashStyle"},
      {kXLAttrPenWidth, "PenWidth"},
      {kXLAttrPoint, "Point"},
      {kXLAttrNumberOfPoints, "NumberOfPoints"},
      {kXLAttrSolidLine, "SolidLine"},
      {kXLAttrStartPoint, "StartPoint"},
      {kXLAttrPointType, "PointType"},
      {kXLAttrControlPoint1, "ControlPoint1"},
      {kXLAttrControlPoint2, "ControlPoint2"},
      {kXLAttrClipRegion, "ClipRegion"},
      {kXLAttrClipMode, "ClipMode"},
      {kXLAttrColorDepth, "ColorDepth"},
      {kXLAttrBlockHeight, "BlockHeight"},
      {kXLAttrColorMapping, "ColorMapping"},
      {kXLAttrCompressMode, "CompressMode"},
      {kXLAttrDestinationBox, "DestinationBox"},
      {kXLAttrDestinationSize, "DestinationSize"},
      {kXLAttrPatternPersistence, "PatternPersistence"},
      {kXLAttrPatternDefineID, "PatternDefineID"},
      {kXLAttrSourceHeight, "SourceHeight"},
      {kXLAttrSourceWidth, "SourceWidth"},
      {kXLAttrStartLine, "StartLine"},
      {kXLAttrPadBytesMultiple, "PadBytesMultiple"},
      {kXLAttrBlockByteLength, "BlockByteLength"},
      {kXLAttrColorTreatment, "ColorTreatment"},
      {kXLAttrCommentData, "CommentData"},
      {kXLAttrDataOrg, "DataOrg"},
      {kXLAttrMeasure, "Measure"},
      {kXLAttrSourceType, "SourceType"},
      {kXLAttrUnitsPerMeasure, "UnitsPerMeasure"},
      {kXLAttrQueryKey, "QueryKey"},
      {kXLAttrStreamName, "StreamName"},
      {kXLAttrStreamDataLength, "StreamDataLength"},
      {kXLAttrPCLSelectFont, "PCLSelectFont"},
      {kXLAttrErrorReport, "ErrorReport"},
      {kXLAttrVUExtension, "VUExtension"},
      {kXLAttrVUDataLength, "VUDataLength"},
      {kXLAttrVUAttr1, "VUAttr1"},
      {kXLAttrCharAngle, "CharAngle"},
      {kXLAttrCharCode, "CharCode"},
      {kXLAttrCharDataSize, "CharDataSize"},
      {kXLAttrCharScale, "CharScale"},
      {kXLAttrCharShear, "CharShear"},
      {kXLAttrCharSize, "CharSize"},
      {kXLAttrFontHeaderLength, "FontHeaderLength"},
      {kXLAttrFontName, "FontName"},
      {kXLAttrFontFormat, "FontFormat"},
      {kXLAttrSymbolSet, "SymbolSet"},
      {kXLAttrTextData, "TextData"},
      {kXLAttrCharSubModeArray, "CharSubModeArray"},
      {kXLAttrWritingMode, "WritingMode"},
      {kXLAttrXSpacingData, "XSpacingData"},
      {kXLAttrYSpacingData, "YSpacingData"},
      {kXLAttrCharBoldValue, "CharBoldValue"},
  };
  return names;
}

// What a tag says about each component: the width tells Reader::LE how much to read, and the kind
// tells Component() and Number() how to interpret the bits.
struct TypeInfo {
  const char* name;
  int width;  // bytes of one component
  char kind;  // 'u' unsigned, 's' signed, 'r' real
};

// The scalar type of a tag's low three bits (0xC0 + n, 0xD0 + n, 0xE0 + n, 0xC8 + n).
bool ScalarType(uint8_t n, TypeInfo* out) {
  static const TypeInfo kTypes[6] = {{"ubyte", 1, 'u'},  {"uint16", 2, 'u'}, {"uint32", 4, 'u'},
                                     {"sint16", 2, 's'}, {"sint32", 4, 's'}, {"real32", 4, 'r'}};
  // Codes 6 and 7 name no type and leave the output untouched.
  if (n > 5) return false;
  *out = kTypes[n];
  return true;
}

// A forward cursor over borrowed bytes, which must outlive it. Has() is the only bounds check; the
// reading methods rely on the caller having asked first.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : fData(d), fSize(n) {}
  // Written as a subtraction because fPos + n could wrap. It holds as long as fPos does not pass
  // fSize, which the check before each read ensures.
  bool Has(size_t n) const { return fSize - fPos >= n; }
  size_t Pos() const { return fPos; }
  uint8_t Peek() const { return fData[fPos]; }
  uint8_t U8() { return fData[fPos++]; }
  // Lowest byte first: 34 12 with width 2 gives 0x1234. Nothing is sign-extended here; Component()
  // and Number() do that by kind.
  uint32_t LE(int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(fData[fPos + i]) << (8 * i);
    fPos += width;
    return v;
  }
  // Take(0) gives the current position without moving, which Array() uses to look ahead.
  const uint8_t* Take(size_t n) {
    const uint8_t* p = fData + fPos;
    fPos += n;
    return p;
  }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fPos = 0;
};

std::string Component(uint32_t raw, const TypeInfo& t) {
  char buf[32];
  if (t.kind == 'r') {
    float f;
    // The raw value is the float's bit pattern, so it is copied and not converted: 0x3F800000
    // prints as 1.
    std::memcpy(&f, &raw, 4);
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  } else if (t.kind == 's') {
    // The cast to the type's own width restores the sign: 0xFFFE as sint16 prints as -2, not
    // 65534.
    long v = t.width == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
    std::snprintf(buf, sizeof buf, "%ld", v);
  } else {
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(raw));
  }
  return buf;
}

std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char buf[4];
  // Only the first 32 bytes are shown. For 40 bytes the line from Data() says data[40], then 32
  // bytes in hex, then " ...".
  size_t shown = n > 32 ? 32 : n;
  for (size_t i = 0; i < shown; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
    out += buf;
  }
  if (shown < n) out += " ...";
  return out;
}

// Reads the stream in one pass. Value() and Array() fill fValue and fNumbers, Attribute() files
// them under its id in the two pending collections, and an operator in Item() uses those up. The
// first failure clears fOut->ok, which ends the loop in Run(); the lines gathered so far stay in
// the result.
class Disassembler {
 public:
  Disassembler(const uint8_t* d, size_t n, XLDisassembly* out, XLOperatorObserver* observer)
      : fIn(d, n), fOut(out), fObserver(observer) {}

  void Run() {
    Header();
    while (fOut->ok && fIn.Has(1)) Item();
    // Whatever is left at the end belongs to no operator. An earlier error already explains
    // leftovers, so they are reported only if there was none.
    if (fOut->ok && (!fPending.empty() || fHaveValue)) Fail("attributes without an operator");
    // Moved out after a failure too, so the images gathered up to that point reach the caller.
    fOut->images = std::move(fImages.images);
  }

 private:
  void Fail(const std::string& why) {
    // The first error wins. Its position is where reading had got to, not where the item began: an
    // unknown tag in byte 0 is reported at 1.
    if (!fOut->ok) return;
    fOut->ok = false;
    fOut->error = "at " + std::to_string(fIn.Pos()) + ": " + why;
  }

  void Header() {
    // The header is optional: a stream that does not begin with ')' goes straight to its items.
    if (!fIn.Has(1) || fIn.Peek() != ')') return;
    std::string line;
    while (fIn.Has(1) && fIn.Peek() != '\n') line += static_cast<char>(fIn.U8());
    if (!fIn.Has(1)) return Fail("header line without a line feed");
    // Steps over the line feed, which is not part of the recorded header and would otherwise be
    // read as a tag.
    fIn.U8();
    fOut->lines.push_back("header \"" + line + "\"");
  }

  void Item() {
    uint8_t tag = fIn.U8();
    if (tag == kXLAttributeMark) return Attribute();
    if (tag >= 0xC0 && tag <= 0xEF) return Value(tag);
    auto it = OperatorNames().find(tag);
    if (it == OperatorNames().end()) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "unknown tag 0x%02X", tag);
      return Fail(buf);
    }
    // An operator may come without attributes, but a value must have been claimed by an attribute
    // id before it.
    if (fHaveValue) return Fail("value without an attribute");
    std::string line = it->second;
    // The stream sends attributes before their operator; the line shows them after its name, in
    // stream order, as in " Orientation=ubyte(0)".
    for (const std::string& a : fPending) line += " " + a;
    fPending.clear();
    fOut->lines.push_back(line);
    fOut->operators.push_back(it->second);
    // The image decoder sees the operator first, and the observer is asked only if the decoder had
    // no complaint. An empty string means success for both.
    std::string error = fImages.Operator(tag, fPendingValues);
    if (error.empty() && fObserver) error = fObserver->Operator(tag, fPendingValues);
    // Has to follow both calls, which read these values, and precede the next attribute, which
    // would otherwise join the old ones.
    fPendingValues.clear();
    if (!error.empty()) return Fail(error);
    // Embedded data is taken only directly after an operator, so it is looked for here and not as
    // an item of its own.
    if (fIn.Has(1) && (fIn.Peek() == kXLEmbeddedData || fIn.Peek() == kXLEmbeddedByte)) Data();
  }

  void Data() {
    int width = fIn.U8() == kXLEmbeddedData ? 4 : 1;
    if (!fIn.Has(width)) return Fail("truncated data length");
    uint32_t n = fIn.LE(width);
    // Tested before Take(), so a false length such as 0xFFFFFFFF in a short stream ends in an
    // error and not in a read past the end.
    if (!fIn.Has(n)) return Fail("truncated embedded data");
    const uint8_t* p = fIn.Take(n);
    fOut->lines.push_back("  data[" + std::to_string(n) + "]" + (n ? " " : "") + Hex(p, n));
    std::string error = fImages.Data(p, n);
    if (error.empty() && fObserver) error = fObserver->Data(p, n);
    if (!error.empty()) Fail(error);
  }

  void Attribute() {
    if (!fIn.Has(1)) return Fail("truncated attribute");
    uint8_t id = fIn.U8();
    if (!fHaveValue) return Fail("attribute without a value");
    auto it = AttributeNames().find(id);
    char buf[16];
    std::snprintf(buf, sizeof buf, "Attr0x%02X", id);
    // The text list keeps a repeated attribute twice, while the values below have one entry for
    // each id, so there the last one counts.
    fPending.push_back(std::string(it != AttributeNames().end() ? it->second : buf) + "=" + fValue);
    fPendingValues[id] = std::move(fNumbers);
    // A moved-from vector has no promised contents, so it is emptied before the next value appends
    // to it.
    fNumbers.clear();
    fHaveValue = false;
  }

  void Value(uint8_t tag) {
    if (fHaveValue) return Fail("two values without an attribute");
    TypeInfo t{};
    int components = 0;
    bool array = false;
    const char* shape = "";
    // The high four bits give the shape and the low three the type: 0xD3 is a sint16_xy, two
    // components of 2 bytes. Bit 0x08 marks an array and is accepted in row 0xC0 only, so 0xC9 is
    // a uint16 array and 0xD9 an error.
    uint8_t row = tag & 0xF0;
    if (row == 0xC0 && (tag & 0x08)) {
      array = true;
    } else if (row == 0xC0) {
      components = 1;
    } else if (row == 0xD0) {
      components = 2;
      shape = "_xy";
    } else if (row == 0xE0) {
      components = 4;
      shape = "_box";
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "tag 0x%02X", tag);
    if (!ScalarType(tag & 0x07, &t) || (!array && (tag & 0x08))) {
      return Fail(std::string("unknown data type ") + buf);
    }
    if (array) return Array(t);
    // Covers the whole value, up to 16 bytes for a box, so the loop below can read without further
    // checks.
    if (!fIn.Has(static_cast<size_t>(components) * t.width)) return Fail("truncated value");
    std::string v = std::string(t.name) + shape + "(";
    for (int i = 0; i < components; ++i) {
      if (i) v += ',';
      // Number() stores the value for the decoder and passes the bits on for Component() to print;
      // a pair comes out as uint16_xy(600,600).
      v += Component(Number(fIn.LE(t.width), t), t);
    }
    fValue = v + ")";
    fHaveValue = true;
  }

  void Array(const TypeInfo& t) {
    if (!fIn.Has(1)) return Fail("truncated array");
    uint8_t lengthTag = fIn.U8();
    // The length is itself a tagged value. Another type gives 0, which is refused next.
    int lw = lengthTag == kXLUByte ? 1 : lengthTag == kXLUInt16 ? 2 : 0;
    if (lw == 0) return Fail("array length of another type than ubyte or uint16");
    if (!fIn.Has(lw)) return Fail("truncated array length");
    uint32_t n = fIn.LE(lw);
    // At most 65535 * 4 = 262140 bytes, so the product cannot overflow.
    if (!fIn.Has(static_cast<size_t>(n) * t.width)) return Fail("truncated array");
    std::string v = std::string(t.name) + "[" + std::to_string(n) + "]";
    // One-byte elements print as a quoted string if they are all printable ASCII without a quote
    // mark, which would make the end ambiguous. Bytes 48 69 give ubyte[2]"Hi", while 48 00 give
    // ubyte[2](72,0).
    bool text = t.width == 1 && n > 0;
    if (text) {
      // Looks without consuming, since the branch chosen afterwards reads the same bytes.
      const uint8_t* p = fIn.Take(0);
      for (uint32_t i = 0; i < n; ++i) text = text && p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"';
    }
    if (text) {
      const uint8_t* p = fIn.Take(n);
      // This branch does not go through Number(), so it stores the values itself; the decoder gets
      // the same numbers in either form.
      for (uint32_t i = 0; i < n; ++i) fNumbers.push_back(p[i]);
      v.append(1, '"').append(reinterpret_cast<const char*>(p), n).append(1, '"');
    } else {
      // An empty array comes here too and prints as ubyte[0]().
      v += "(";
      for (uint32_t i = 0; i < n; ++i) {
        if (i) v += ',';
        v += Component(Number(fIn.LE(t.width), t), t);
      }
      v += ")";
    }
    fValue = v;
    fHaveValue = true;
  }

  // Keeps the numeric value of one component for the image decoder.
  uint32_t Number(uint32_t raw, const TypeInfo& t) {
    if (t.kind == 'r') {
      float f;
      std::memcpy(&f, &raw, 4);
      fNumbers.push_back(f);
    } else if (t.kind == 's') {
      fNumbers.push_back(t.width == 2 ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw));
    } else {
      fNumbers.push_back(raw);
    }
    return raw;
  }

  Reader fIn;
  XLDisassembly* fOut;
  XLOperatorObserver* fObserver;
  XLImageDecoder fImages;
  // Numeric twin of fPending, for the image decoder and the observer; both are filled by
  // Attribute() and emptied at the operator.
  XLImageDecoder::Values fPendingValues;
  // Components of the value being read. A double holds uint32, sint32 and real32 without loss.
  std::vector<double> fNumbers;
  std::vector<std::string> fPending;
  std::string fValue;
  // True from a complete value until its attribute id. It enforces the pairing: a second value, an
  // operator or the end of the stream is an error while it is set.
  bool fHaveValue = false;
};

}  // namespace

// The observer may be null; it is tested before each use.
XLDisassembly XLDisassemble(const uint8_t* data, size_t size, XLOperatorObserver* observer) {
  XLDisassembly out;
  Disassembler(data, size, &out, observer).Run();
  return out;
}

XLDisassembly XLDisassemble(const std::vector<uint8_t>& bytes) {
  return XLDisassemble(bytes.data(), bytes.size());
}

std::string XLDisassembleText(const std::vector<uint8_t>& bytes) {
  XLDisassembly d = XLDisassemble(bytes);
  std::string out;
  for (const std::string& l : d.lines) out += l + "\n";
  // A broken stream still gives the lines read before the fault, with the error as the last line.
  if (!d.ok) out += "error " + d.error + "\n";
  return out;
}

// Operator names on one line, parted by spaces. A fault adds " !" and its message, so comparing
// with an expected sequence also catches a stream that breaks after its last operator.
std::string XLOperatorSequence(const std::vector<uint8_t>& bytes) {
  XLDisassembly d = XLDisassemble(bytes);
  std::string out;
  for (const std::string& o : d.operators) out += (out.empty() ? "" : " ") + o;
  if (!d.ok) out += " !" + d.error;
  return out;
}
