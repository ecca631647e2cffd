// The PCL XL device: turns the job's commands and graphics into a binary
// PCL XL stream, written through one buffered stream writer to the port.
//
// Stored part, after the GPdlDevice part (file and stream alike):
//   version:u32 (1) reserved:i16 pending-port-error:u16 port-healthy:i32
//   x-resolution:u16 y-resolution:u16 colour-output:i32
// Another version ends the part after the version word.
#pragma once

#include <cstdint>
#include <string>

#include "framework/pdl/pclxl/xlpage.h"
#include "framework/pdl/pclxl/xlpath.h"
#include "framework/pdl/pclxl/xlsession.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/raster/rastertypes.h"

class GBitmap;
class GClip;
class GDeviceFontDescription;
class GDownloadedFontRef;
class GFont;
class GScaledFont;
class GTextEscapements;
class GTextString;
struct GFontDescription;
class GDitherMatrix;
class GMedia;
class GShapeGraphic;
struct ShortRect;

// What the printer holds of text selection: what was last written, or a
// request of what the next text needs.
struct XLTextState {
  std::string fontName;  // a PCL selection string when it holds an escape
  float size = 0.0f;
  uint16_t symbolSet = 0;
  float bold = 0.0f;
  float shearX = 0.0f, shearY = 0.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  float angle = 0.0f;
  uint8_t subMode = 0;
  uint8_t writingMode = 0;
};

class GSaltor : public GPdlDevice, public XLStreamSink {
  KV_DECLARE_PERSISTENT(GSaltor)

 public:
  static constexpr uint32_t kBufferSize = 8192;

  GSaltor();
  explicit GSaltor(const uint32_t* key);
  GSaltor(const RWWString& name, GState* initialState, GConfiguration* configuration,
          const uint32_t* key);
  GSaltor(const GSaltor& other);
  GSaltor& operator=(const GSaltor& other);
  ~GSaltor() override;

  KV_DECLARE_STORED_PART;                          // device base + 20
  bool IsKindOf(RWClassID id) const override;      // 767 and the base's
  uint32_t Accept(GPeripheral* visitor) override;  // the visitor's HandleSaltor

  void ResetState() override;
  void NotifyChanged(GPeripheral* changed) override;

  // Drawing (paths and shapes).
  KV_DECLARE_DEVICE_DRAWING;

  // Text.
  uint16_t DrawTextString(GTextStringGraphic* graphic) override;
  uint8_t GetFontHandling(GFont* font) override;
  uint8_t SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind, uint16_t* code,
                           int32_t value1, int32_t value2, void* description) override;
  uint32_t QueryResidentFont(const GFontDescription& request, int32_t mode, int32_t value,
                             const uint16_t** coverage, int32_t italic, uint16_t weight,
                             const GDeviceFontDescription** resident) override;

  // Job.
  KV_DECLARE_DEVICE_JOB;
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;

  // Attributes.
  KV_DECLARE_DEVICE_ATTRIBUTES;

  // Device operations.
  void RemoveDownloadedFont(const RWWString& name) override;
  KV_DECLARE_DEVICE_PAINTS;
  uint16_t MapBinaryRasterOperation(int32_t code) override;
  // Setting 1130 = 1: whether the protocol reaches class 3; else whether the
  // text holds an exclamation mark.
  int32_t AcceptsText(const RWCString& text) override;

  // The device's own operations.
  virtual uint16_t WriteStreamHeader(int32_t plain);
  virtual void GetProtocolVersion(uint16_t* protocolClass, uint16_t* revision);
  virtual int32_t SupportsProtocol(uint16_t protocolClass, uint16_t revision);
  // An image (pattern 0) or a raster pattern under that id; the clip may be none.
  virtual void WriteImage(const GBitmap& bitmap, const GClip* clip, const GRasterRect& source,
                          const GRasterRect& destination, int32_t pattern, int16_t patternId);
  // 1 when the paint's pattern was written.
  virtual int32_t DownloadPattern(GPaint* paint, int16_t patternId);
  int32_t UseJpeg(const GBitmap& bitmap, const GRasterRect& source);

  // The first failed port write's code, or the writer's failure (602), each
  // handed out once; then 0.
  uint16_t TakePendingError();
  int16_t WriteBuffer(XLStream& stream, uint32_t sinkData, const uint8_t* start,
                      uint32_t count) override;
  bool GetPageCopies(GState* group, int16_t* copies);
  // The transform's scale in the graphics group; 1 for an absent or zero one.
  void GetCurrentScale(float* x, float* y);

  // Text selection: fonts on the printer, the requests of the three kinds of
  // font, and what of a request differs from what the printer holds.
  GDownloadedFontRef* FindDeviceFont(GFont* font);
  static int32_t MatchDeviceFont(const GDeviceFontDescription& d, const GFontDescription& s);
  static int32_t GetDownloadEncoding(int32_t encoding);
  static uint16_t GetSymbolSet(int32_t encoding);
  void SelectResidentFont(GFont* font, const GDeviceFontDescription& d, int32_t encoding);
  void SelectOutlineDownload(GFont* font, int32_t encoding);
  void SelectBitmapDownload(GScaledFont* font, int32_t encoding);
  void ApplyTextState(const XLTextState& request);
  void SendText(int16_t x, int16_t y, const GTextString& text, const GTextEscapements* spacing);

  // Font downloads: headers, their data blocks and the characters.
  GDownloadedFontRef* CreateDownload(GFont* font, int32_t downloadEncoding, int32_t textEncoding);
  void WriteBitmapFontHeader(GScaledFont* font);
  int32_t WriteTrueTypeFontHeader(GFont* font, int32_t textEncoding);
  uint32_t WriteFontTable(GFont* font, uint32_t position);
  void WriteFontData(const uint8_t* data, uint32_t length, bool pad);
  void DownloadInitialGlyphs(GFont* font);
  void DownloadTrueTypeGlyphs(GFont* font, const GTextString& text, const GTextString& sent);
  uint32_t DownloadGlyph(GFont* font, GDownloadedFontRef* record, uint16_t glyph, uint16_t code);
  void DownloadBitmapGlyphs(GScaledFont* font, const GTextString& text, const GTextString& sent);

  // Inspection.
  const XLTextState& GetTextState() const { return fText; }
  XLStream& Stream() { return *fStream; }
  int32_t IsColorOutput() const { return fColorOutput; }
  uint16_t GetXResolution() const { return fXResolution; }
  uint16_t GetYResolution() const { return fYResolution; }
  uint16_t GetRasterMethod() const { return fRasterMethod; }
  XLPoint GetCurrentPoint() const { return fCurrentPoint; }
  int16_t GetSideCounter() const { return fPage.sideCounter; }
  int32_t IsPortHealthy() const { return fPortHealthy; }
  GDitherMatrix* GetDitherMatrix() const { return fDitherMatrix; }

 private:
  void InitMembers();
  void NewStream();
  void NewFontBookkeeping();
  void CopyValues(const GSaltor& other);
  // The common shape of every handler's answer.
  uint16_t Done() { return TakePendingError(); }
  // Keeps the first failure of a command for its answer.
  void Fail(uint16_t code) {
    if (fPendingError == 0) fPendingError = code;
  }
  void Flush();
  void WriteRawStrings(GState* documentGroup);
  void ReadDocumentSettings(GState* documentGroup);
  void ChooseDitherMatrix(GState* documentGroup);
  void WriteColorOptions(GState* pageGroup);
  void WritePageSetup(GState* pageGroup);
  uint8_t ToGray(uint8_t red, uint8_t green, uint8_t blue) const;

  // Paths and shapes.
  void Open();
  void Paint(bool unlessClip);
  uint16_t ChordOrPie(GGraphic* graphic, bool pie);
  uint16_t WritePolyline(GShapeGraphic* shape);
  uint16_t WritePolylineTo(GShapeGraphic* shape);
  uint16_t WritePolyBezier(GShapeGraphic* shape);
  uint16_t WritePolyBezierTo(GShapeGraphic* shape);
  uint16_t WriteEllipse(GShapeGraphic* shape);
  void WriteClipMode(const GClip& clip);
  void DrawPieces(GPathGraphic* path);

  // Text and downloads.
  const GDeviceFontDescription* FindMatchingDeviceFont(const GFontDescription& d);
  std::string DownloadName(GDownloadedFontRef* record) const;
  // One character block and its components; with a name, a BeginChar with
  // it goes out first, but only when the block does.
  uint32_t SendGlyph(GFont* font, GDownloadedFontRef* record, uint16_t glyph, uint16_t code,
                     int depth, const std::string* beginName);

  XLStreamPtr fStream;
  int32_t fTransparent = 0;
  XLPaintKind fPenKind = kXLPaintNone;
  XLPaintKind fBrushKind = kXLPaintNone;
  int16_t fReserved = 1;
  GMedia* fCurrentMedia = nullptr;  // the page group's; not owned
  uint16_t fPendingError = 0;
  int32_t fPortHealthy = 1;
  int32_t fStreamErrorTaken = 0;
  uint16_t fXResolution = 0;
  uint16_t fYResolution = 0;
  int32_t fColorOutput = 0;
  int32_t fPatternScaling = 1;
  int32_t fNoDeviceHalftoning = 0;
  uint16_t fRasterMethod = 1;
  uint16_t fRasterMethodSetting = 0;
  GDitherMatrix* fDitherMatrix = nullptr;  // the configuration's; not owned
  int32_t fTextOffset = 0;
  XLPoint fCurrentPoint{0, 0};
  XLPageMemory fPage;
  uint32_t fPacingMark = 0;
  XLTextState fText;
};
