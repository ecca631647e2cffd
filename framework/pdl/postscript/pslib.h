// The PostScript library of the PostScript device: one 8,192-byte buffer
// handed to a byte sink, the document structure (DSC 3.0), the page-device
// dictionary, numbers, operator words and inline image data.
//
// Text grammar of a document:
//   document := [0x04] [0x01 0x4D] header prolog setup page* trailer [0x04]
//   header   := "%!PS-Adobe-3.0" comment* "%%EndComments"
//   prolog   := "%%BeginProlog" [resource] procset procset "%%EndProlog"
//   setup    := "%%BeginSetup" fragment* colour-model [level-check]
//               [page-device] [colour-rendering] begin begin "%%EndSetup"
//   page     := "%%Page: n n" page-setup body page-trailer
//   trailer  := "%%Trailer" comment* end* "%%Pages: n" "%%EOF"
// Every line ends in CR LF; bytes are 8-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Receives each full buffer of the library.
class GPSByteSink {
 public:
  virtual ~GPSByteSink() = default;
  // Passes `count` bytes on; the device keeps the port's result itself.
  virtual void Write(const uint8_t* bytes, uint32_t count) = 0;
};

// Result codes of the library.
inline constexpr uint16_t kPSOk = 0;
inline constexpr uint16_t kPSBadIndex = 4;  // no procset of that index
inline constexpr uint16_t kPSNoSink = 5;
inline constexpr uint16_t kPSBadNumber = 6;  // a number that cannot be formatted

// Appends `text` as a PostScript string: "(", ")" and "\\" escaped, bytes
// outside 0x20-0x7E as "\\ddd". Every string built from settings goes this way.
void PSAppendString(std::string& out, std::string_view text);

inline constexpr uint32_t kPSBufferCapacity = 8192;
// Numbers and words end their line once it holds this many bytes.
inline constexpr uint32_t kPSSoftLineLimit = 200;
inline constexpr int kPSProcSetCount = 2;
inline constexpr int kPSProcSetAlias = 2;  // procset 0 again, for EmitProcSet only

class GPSLib {
 public:
  explicit GPSLib(GPSByteSink* sink);
  GPSLib(const GPSLib&) = delete;
  GPSLib& operator=(const GPSLib&) = delete;
  ~GPSLib();

  // Back to the start state; keeps the set-up texts, the error handler and
  // the rotate-landscape flag.
  void Reset();

  // ---- Document settings
  void SetDocumentTitle(std::string_view title);
  void SetSetupText1(std::string_view text);
  void SetSetupText2(std::string_view text);
  void SetPageSetupTexts(const std::string texts[6]);
  void SetColorModel(int32_t model) { fColorModel = model; }
  void SetBinary(bool on) { fBinary = on; }
  void SetASCII85(bool on) { fASCII85 = on; }
  void SetMirror(bool on) { fMirror = on; }
  void SetNegative(bool on) { fNegative = on; }
  bool IsBinary() const { return fBinary; }
  bool IsASCII85() const { return fASCII85; }

  // ---- Page-device setters: each stores and marks its key pending.
  void SetDeferredMediaSelection(int32_t value);
  void SetManualFeed(int32_t value);
  void SetCollate(int32_t value);
  void SetExtendedPrintArea(int32_t value);
  void SetPreRenderingEnhance(int16_t value);
  void SetDuplex(int16_t value);
  void SetPostRenderingEnhance(int16_t value);
  void SetEconoMode(int16_t value);
  void SetNumCopies(int16_t value);
  void SetMediaPosition(int16_t value);
  void SetMediaType(std::string_view name);
  void SetResolution(int16_t x, int16_t y);
  void SetMediaPair(int16_t a, int16_t b);
  void SetOrientation(uint8_t code);
  void SetPageSize(int16_t width, int16_t height);
  void SetRotateLandscape(bool on) { fRotateLandscape = on; }
  void SetFlipTumble() { fFlipTumble = true; }
  void SetErrorHandler(bool on);
  void SetColorRendering(int32_t value);
  void SetScreenFrequency(uint16_t tenths) { fScreenFrequency = tenths; }
  void SetScreenAngle(uint16_t tenths) { fScreenAngle = tenths; }

  int16_t PageWidth() const { return fPageWidth; }
  int16_t PageHeight() const { return fPageHeight; }
  uint32_t PageCount() const { return fPageCount; }

  // ---- Output
  uint16_t WriteText(std::string_view text);
  // WriteText of a string the library takes over and lets go.
  uint16_t WriteTextObject(std::string text) { return WriteText(text); }
  uint16_t WriteBytes(const uint8_t* bytes, uint32_t count);
  // Quoting of the tagged binary protocol: the nine control bytes go out as
  // 0x01 followed by the byte XOR 0x40.
  uint16_t WriteBytesQuoted(const uint8_t* bytes, uint32_t count);
  // Quoted in binary mode, as it stands otherwise.
  uint16_t WriteData(const uint8_t* bytes, uint32_t count);
  // A text built from settings, as a PostScript string "(...)".
  uint16_t WriteString(std::string_view text);
  uint16_t Flush();

  // ---- Document structure
  uint16_t WriteDocumentHeader(bool endOfJobFirst);
  uint16_t WritePageHeader();
  uint16_t WritePageTrailer();
  uint16_t WriteDocumentTrailer(bool endOfJobLast);
  uint16_t EmitProcSet(int index);
  uint16_t BeginProcSet(int index);
  uint16_t EndProcSet(int index);
  uint16_t GetProcSetName(int index, std::string& name) const;
  uint16_t ShowPage();
  uint16_t GSave();
  uint16_t GRestore();

  // ---- Page device, page matrix, colour rendering
  uint16_t WritePageDevice();
  uint16_t WriteColorRendering();
  uint16_t SetupPageMatrix();

  // ---- Numbers and words
  uint16_t WriteInt(int32_t v);
  uint16_t WriteShort(int16_t v);
  uint16_t WriteUShort(uint16_t v);
  uint16_t WriteReal(double v);
  uint16_t WriteRealSigned(double v);
  uint16_t WriteOperator(uint32_t code, bool newline);
  uint16_t WriteOp(uint32_t code);
  uint16_t WriteOpSpace(uint32_t code);
  uint16_t WriteIntOp(int32_t v, uint32_t code);
  uint16_t WriteRealOp(double v, uint32_t code);
  uint16_t WriteIntIntOp(int16_t a, int16_t b, uint32_t code);
  uint16_t WriteRealRealOp(double a, double b, uint32_t code);
  uint16_t WriteFourIntOp(int16_t a, int16_t b, int16_t c, int16_t d, uint32_t code);
  uint16_t WriteIntArray(const int16_t* values, uint32_t count);
  uint16_t WriteHexString(const uint8_t* bytes, uint32_t count);
  uint16_t WriteHexRun(const uint8_t* bytes, uint32_t count);
  uint16_t WriteHexWords(const uint16_t* codes, uint32_t count);

  // ---- Text
  // "[ a b a*shear -d 0 0 ] -angle name DF " with a = size * x scale and
  // d = size * y scale; a size or scale of 0 or less counts as 0.01.
  uint16_t WriteDF(std::string_view name, double size, double shear, double b, double scaleX,
                   double scaleY, double angle);
  // The codes (one or two bytes each, by codeSize) and their advances:
  // XYS, XS or YS with advances and more than one code, else SH.
  uint16_t ShowText(const uint16_t* codes, uint32_t count, const int16_t* xAdvances,
                    const int16_t* yAdvances, int32_t codeSize, uint16_t pseudoBold);

  // ---- Data blocks
  void SetDataLength(int32_t bytes) { fDataLength = bytes; }
  uint16_t BeginDataBlock(int16_t compression, bool withMarker);
  uint16_t WriteDataBlock(const uint8_t* bytes, uint32_t count);
  uint16_t EndDataBlock(int16_t compression, bool withEnd);
  uint16_t EncodeASCII85(const uint8_t* bytes, uint32_t count);
  uint16_t EncodeHex(const uint8_t* bytes, uint32_t count);

  // ---- Drawing operations
  uint16_t NewPath();
  uint16_t ClosePath();
  uint16_t Paint();
  uint16_t MoveOrLine(int16_t x, int16_t y);
  uint16_t Polyline(uint16_t count);
  uint16_t PolyBezier(uint16_t count);
  uint16_t Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, bool paint);
  uint16_t RoundRect(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t ew,
                     int16_t eh);
  uint16_t Arc(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
               int16_t x2, int16_t y2, int16_t direction);
  uint16_t Chord(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
                 int16_t x2, int16_t y2);
  uint16_t Pie(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1, int16_t y1,
               int16_t x2, int16_t y2);
  uint16_t Ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom);
  uint16_t ScanLines(int16_t y, int16_t x, uint16_t count);
  uint16_t SetFillMode(int16_t mode);
  uint16_t SetClipMode(int16_t mode);
  uint16_t ClipToRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t mode);
  uint16_t ClipToPath(int16_t mode);
  uint16_t InitClip();
  uint16_t SetLineWidth(int16_t w);
  uint16_t SetDash(const int16_t* values, uint32_t count);
  uint16_t SetSolidLine() { return SetDash(nullptr, 0); }
  uint16_t SetLineCap(int16_t cap);
  uint16_t SetLineJoin(int16_t join);
  uint16_t SetMiterLimit(int16_t limit);
  uint16_t SetNullBrush();
  uint16_t SetBrushGray(uint8_t g);
  uint16_t SetBrushRGB(uint8_t r, uint8_t g, uint8_t b);
  uint16_t SetPatternBrush();
  uint16_t SetNullPen();
  uint16_t SetPenGray(uint8_t g);
  uint16_t SetPenRGB(uint8_t r, uint8_t g, uint8_t b);
  uint16_t SetPatternPen(int16_t id);
  uint16_t SetImageColorSpace(int32_t rgb);
  uint16_t SetPalette(int16_t kind, int16_t depth, const uint8_t* bytes, uint32_t count);
  uint16_t BeginImage(int16_t mapping, int16_t depth, int16_t srcW, int16_t srcH, int16_t destW,
                      int16_t destH);
  uint16_t BeginPattern(int16_t mapping, int16_t depth, int16_t srcW, int16_t srcH, int16_t destW,
                        int16_t destH, int16_t transparent);
  uint16_t ImageBlock(int16_t startLine, int16_t lines, int16_t compression);
  uint16_t PatternBlock(int16_t startLine, int16_t lines, int16_t compression);
  uint16_t EndImage();
  uint16_t NoOp();
  uint16_t SetRop(uint16_t code);
  uint16_t SetTransparency(int32_t mode);
  uint16_t Translate(int16_t x, int16_t y);
  uint16_t Rotate(double angle);
  uint16_t Scale(double sx, double sy);
  uint16_t BeginFigure() { return kPSOk; }
  uint16_t EndFigure() { return kPSOk; }
  // True when the kept raster operation draws one-bit images as masks.
  bool IsMaskRop() const;
  uint16_t CurrentRop() const { return fRop; }
  const uint8_t* LastColor() const { return fLastColor; }

 private:
  uint16_t Put(const char* bytes, uint32_t count);
  uint16_t PutChar(char c) { return Put(&c, 1); }
  // A token whose last byte is its space; the space becomes CR LF on a long
  // line, so that no line passes the DSC limit. `text` has room for one more byte.
  uint16_t PutToken(char* text, uint32_t n);
  uint16_t PutLine(std::string_view line);
  uint16_t WriteNumberError();
  uint16_t WriteArcShape(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
                         int16_t y1, int16_t x2, int16_t y2, uint32_t code);
  uint16_t WriteColorOp(const uint8_t* rgb, int n, uint32_t code);
  uint16_t WriteDataBlockHeader(int16_t startLine, int16_t lines, int16_t compression,
                                uint32_t code, bool lineAfterLength);
  uint16_t FinishASCII85();
  uint16_t WriteEncodedHex(const uint8_t* bytes, uint32_t count, int32_t& column);
  std::string BuildHeaderComments() const;
  void AppendProcSetResourceLine(std::string& out, int index) const;
  void ClearPageDevice();
  void Mark(bool& pending);

  // Procset bookkeeping.
  uint32_t fEmittedProcSets = 0;
  uint32_t fBegunProcSets = 0;
  int32_t fOpenProcSets[3] = {0, 0, 0};
  int32_t fOpenProcSetCount = 0;

  int32_t fDataLength = 0;
  uint8_t fLastColor[3] = {0, 0, 0};
  bool fColorRenderingArmed = false;
  uint16_t fScreenFrequency = 1060;
  uint16_t fScreenAngle = 450;
  int32_t fColorRendering = 0;
  bool fMirror = false;
  bool fNegative = false;
  bool fBinary = false;
  bool fASCII85 = false;
  bool fPageSetupTextsPresent = false;
  std::string fPageSetupTexts[6];
  bool fSetupText1Present = false;
  std::string fSetupText1;
  bool fSetupText2Present = false;
  std::string fSetupText2;
  int32_t fColorModel = 0;

  std::unique_ptr<uint8_t[]> fBuffer;
  uint32_t fFill = 0;
  uint32_t fLineLength = 0;      // bytes since the last line end
  GPSByteSink* fSink = nullptr;  // not owned
  uint32_t fPageCount = 0;
  int32_t fHexColumn = 0;
  std::string fTitle;

  // Page-device state.
  bool fPageDeviceChanged = false;
  bool fDeferredMediaPending = false;
  int32_t fDeferredMedia = 0;
  bool fResolutionPending = false;
  int16_t fXResolution = 600;
  int16_t fYResolution = 600;
  bool fPreRenderingPending = false;
  int16_t fPreRendering = 0;
  bool fPageSizePending = false;
  uint8_t fOrientation = 0;
  int16_t fPageWidth = 0;
  int16_t fPageHeight = 0;
  bool fMediaTypePending = false;
  std::string fMediaType;
  bool fManualFeedPending = false;
  int32_t fManualFeed = 0;
  bool fRotateLandscape = false;
  bool fMediaPositionPending = false;
  int16_t fMediaPosition = 0;
  bool fMediaPairPending = false;
  int16_t fMediaPair[2] = {0, 0};
  bool fCopiesPending = false;
  int16_t fCopies = 1;
  bool fCollatePending = false;
  int32_t fCollate = 0;
  bool fDuplexPending = false;
  int16_t fDuplex = 0;
  bool fFlipTumble = false;
  bool fPostRenderingPending = false;
  int16_t fPostRendering = 0;
  bool fEconoModePending = false;
  int16_t fEconoMode = 0;
  bool fLevelCheckPending = false;
  bool fErrorHandler = false;
  bool fExtendedAreaPending = false;
  int32_t fExtendedArea = 0;
  // Largest page of the document, for the trailer's bounding box.
  int16_t fMaxPageWidth = 0;
  int16_t fMaxPageHeight = 0;

  uint16_t fRop = 204;
  bool fInDataBlock = false;
  int32_t fDataColumn = 0;  // characters on the current line of a data block
  uint32_t fA85Count = 0;
  uint32_t fA85Group = 0;
};
