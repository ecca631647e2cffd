// The PCL 5 device: turns the job's commands into PCL 5 with KV-GL/2 vector
// graphics, every command with variable values expanded from a template
// into one buffered stream that goes to the port.
//
// Stored part, after the GPdlDevice part (file and stream alike):
//   version:u32 (1) current-pattern:i16 pending-error:u16 output-enabled:i32
//   x-resolution:u16 y-resolution:u16 colour-mode:i32 colour-mode-option:i32
// Another version ends the part after the version word.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/pdl/pcl5/pcl5estate.h"
#include "framework/pdl/pcl5/pcldownloadedfont.h"
#include "framework/pdl/pcl5/pclfontformat.h"
#include "framework/pdl/pcl5/pcltemplate.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/graphics/shapegraphic.h"
#include "framework/pipeline/gstate/transform.h"

class GBitmap;
class GClip;
class GDeviceFontDescription;
class GFont;
class GScaledFont;
class GTextEscapements;
class GTextString;
class GTextStringGraphic;
class GColorPaint;
class GDitherMatrix;
class GPaletteTable;
class GPclPatternTable;
class GPolygonGraphic;
class GShapeGraphic;
struct GRasterRect;

// The printer's capabilities as the device reads them (configuration node
// 112, set 136), by bit.
struct PclCapabilities {
  bool wideCodes = false;         // 0: codes from 128, the wide soft-font header
  bool rasterReset = true;        // 1: ESC*l1R at reset, PP1 in the vector set-up
  bool rasterOperations = true;   // 2: ESC*l..O and MC1 are sent
  bool swapQuarterTurns = false;  // 3: 90 and 270 exchanged in the media offsets
  bool fullOffsets = false;       // 4: the media offsets are not halved
  bool rectangleFill = false;     // 8: filled rectangles may use RQ
  bool marginlessCustom = false;  // 9: custom sizes are margin-less sheets
  bool logicalPage = false;       // 10: logical page and custom size commands
  bool duplexAllowed = false;     // 11 clear: the duplex command may be sent
};

class GPcl5e : public GPdlDevice, public XLStreamSink, public GPclFontHost {
  KV_DECLARE_PERSISTENT(GPcl5e)

 public:
  static constexpr uint32_t kBufferSize = 8192;

  GPcl5e();
  explicit GPcl5e(const uint32_t* key);
  GPcl5e(const RWWString& name, GState* initialState, GConfiguration* configuration,
         const uint32_t* key);
  GPcl5e(const GPcl5e& other);
  GPcl5e& operator=(const GPcl5e& other);
  ~GPcl5e() override;

  KV_DECLARE_STORED_PART;                          // device base + 24
  bool IsKindOf(RWClassID id) const override;      // 788 and the base's
  uint32_t Accept(GPeripheral* visitor) override;  // the visitor's HandlePcl5e

  void ResetState() override;
  void NotifyChanged(GPeripheral* changed) override;

  // Job.
  KV_DECLARE_DEVICE_JOB;
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;

  // Attributes.
  KV_DECLARE_DEVICE_ATTRIBUTES;

  // Drawing: every shape as KV-GL/2 vectors, every bitmap as PCL raster.
  KV_DECLARE_DEVICE_DRAWING;
  // The scan-line block (the stream commands around filled scan lines).
  void BeginScanLines();
  void EndScanLines();
  // The handlers of the rendering driver's shapes, on their shape part.
  uint16_t WriteEllipse(GShapeGraphic* shape);
  uint16_t WritePolyline(GShapeGraphic* shape);
  uint16_t WritePolylineTo(GShapeGraphic* shape);
  uint16_t WritePolyBezierTo(GShapeGraphic* shape);

  // Device operations.
  void RemoveDownloadedFont(const RWWString& name) override;
  KV_DECLARE_DEVICE_PAINTS;
  int32_t AcceptsText(const RWCString& text) override;  // ContainsEscape
  // 1 when the text holds an ESC byte.
  static int32_t ContainsEscape(const RWCString& text);
  // Selects the pen or brush colour of the paint kind; the colour output
  // fills it in.
  virtual void ApplyPaint(int32_t kind, int32_t which, int32_t restorePalette);
  void SelectPen(uint8_t pen);
  void SelectFillType(int16_t type);
  void SetForceBlackBrush(int32_t flag);
  // The gray level of a colour by the device's gray function.
  uint8_t GrayOf(uint8_t red, uint8_t green, uint8_t blue) const;
  virtual void ReadCapabilities();

  // Text: font selection, soft-font downloads, text output and the page
  // bitmap text of printers without universal support.
  uint16_t DrawTextString(GTextStringGraphic* graphic) override;
  uint16_t DrawBitmapText(GTextStringGraphic* graphic);
  uint8_t GetFontHandling(GFont* font) override;
  uint8_t SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind, uint16_t* code,
                           int32_t italic, int32_t weight, void* description) override;
  uint32_t QueryResidentFont(const GFontDescription& request, int32_t mode, int32_t value,
                             const uint16_t** coverage, int32_t italic, uint16_t weight,
                             const GDeviceFontDescription** resident) override;
  static int32_t GetDownloadKind(int32_t encoding);
  static uint16_t GetSymbolSetValue(int32_t encoding);
  // The request is a font's description or a description record.
  static int32_t MatchResidentFont(const GDeviceFontDescription& resident,
                                   const GFontDescription& request);
  // The first resident description the request matches, or none.
  const GDeviceFontDescription* FindMatchingResident(const GFontDescription& request);
  GDownloadedFontRef* FindResidentFont(GFont* font);
  void SelectResidentFont(GFont* font, const GDeviceFontDescription& d, int32_t encoding);
  void SelectResidentFontForLabels(GFont* font, const GDeviceFontDescription& d, int32_t encoding);
  void SelectTrueTypeFont(GFont* font, int32_t kind);
  void SelectBitmapFont(GScaledFont* font, int32_t kind);
  void SetLabelDirection(float angle);
  void SelectFontId(int16_t id);
  int16_t GetSelectedFontId() const { return fState.selectedFontId; }
  void SetTextPath(int16_t path);
  // The selection template of a resident description.
  static std::string ResidentTemplate(const GDeviceFontDescription& d);

  // Downloads.
  GDownloadedFontRef* CreateFontDownload(GFont* font, int32_t kind);
  void DownloadBitmapHeader(GScaledFont* font);
  std::vector<uint8_t> BuildBitmapHeader(GScaledFont* font, bool format20);
  int32_t DownloadTrueTypeHeader(GFont* font);
  uint16_t GetSpaceAdvance(GFont* font);
  uint16_t GetGlyphIndex(GFont* font, uint16_t code, int32_t encoding);
  std::string ReadFontTable(GFont* font, uint32_t position);
  uint32_t DownloadExtraGlyphs(GFont* font);
  void DownloadBitmapChars(GScaledFont* font, const GTextString& text, const GTextString& printed);
  void DownloadTrueTypeGlyphs(GFont* font, const GTextString& text, const GTextString& printed);
  uint32_t DownloadGlyph(GFont* font, GDownloadedFontRef* record, uint16_t glyph, uint16_t code);
  uint16_t GetPointSize(GScaledFont* font);
  // One bitmap character (blocks of 16,400 past 32,767 bytes); the bytes
  // charged (16 + data).
  uint32_t WriteBitmapChar(uint16_t code, const int16_t box[4], const uint8_t* data,
                           uint32_t length);

  // Text output.
  void PrintText(GDownloadedFontRef* record, GShortPoint origin, const GTextString& text,
                 const GTextString& measured, const GTextEscapements* escapements, int32_t textFlag,
                 const GFontDescription& description, int32_t unconverted, GFont* font);
  void GetVisibleBox(ShortRect* box);
  int32_t GetGlyphVisibility(uint16_t code, GFont* font, const GFontDescription& d,
                             const ShortRect& box, int16_t x, int16_t y);
  void TransformTextPoint(int16_t* x, int16_t* y, GFloatPair scale, GShortPair offset,
                          int16_t pageOffset);
  int32_t HasControlChars(const GTextString& text, const GFontDescription& d,
                          int32_t firstVisibility);
  void WriteTextRuns(const GTextString& text, int32_t transparent, uint8_t* buffer,
                     uint32_t pending, uint32_t chunk);

  // Page bitmap text.
  void DownloadPageHeader(GFont* font, int32_t pageId);
  void WritePageHeader(GScaledFont* font, int32_t pageId);
  std::vector<uint8_t> BuildPageHeader(GScaledFont* font);
  void DownloadPageChar(GScaledFont* font, uint16_t glyph, uint16_t mapped, int32_t pageId);
  void SelectPageFont(GScaledFont* font, int32_t pageId);
  void MoveToChar(int16_t x, int16_t y);
  void WritePageChar(uint16_t mapped);
  void WritePageLabel(uint16_t mapped, int32_t pageId);
  void WritePenUp(int16_t x, int16_t y);

  // Soft-font ids, the device's own counter.
  int32_t NextSoftFontId() override;
  void ResetSoftFontIds() override;
  void DeleteFont(int32_t id) override;

  // Language modes (refresh bits: the pending bits to send on the switch).
  void EnterVectorMode(uint32_t refresh);
  void LeaveVectorMode(uint32_t refresh, bool renewSetup);
  void SetVectorMode(int32_t mode);
  void SetPatternTransparency(int32_t value);
  void SetSourceTransparency(int32_t value);
  void MoveCursor(int16_t x, int16_t y, bool forceX, bool forceY);
  // The same decisions as MoveCursor, formatted into the array at *position
  // (capacity bytes in all); *position grows by the length. False, with
  // nothing written, when the command does not fit.
  bool FormatCursorMove(int16_t x, int16_t y, bool forceX, bool forceY, uint8_t* array,
                        uint32_t capacity, uint32_t* position);
  void SetOrientation(uint8_t index);
  void SetPenWidth(int16_t dots);
  void SetVectorRotation(int16_t degrees);
  void GetTransform(GFloatPair* scale, GShortPair* offset, int16_t* angle);
  void GetTransformScale(GFloatPair* scale);
  void SelectPalette(uint8_t palette);

  // Polygon helpers of the vector output.
  void BeginPolygon(int32_t fillRequest);
  void ClosePolygonPart();
  void EndPolygon(uint8_t flags);
  void FillAndEdge();
  void SelectPaint(int32_t kind, int32_t which);
  void SelectPaintForRaster(int32_t kind, int32_t which);

  // One rectangle as vectors; 0 or the pending error.
  uint16_t WriteRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom);
  // The last stand-alone polygon, which the printer still holds.
  void RememberPolygon(GPolygonGraphic* polygon);
  int32_t IsSameAsLastPolygon(GPolygonGraphic* polygon);
  uint16_t RefillLastPolygon();
  void ForgetLastPolygon();
  bool HoldsLastPolygon() const { return fLastPolygon != nullptr; }

  // Raster images, patterns and palettes.
  uint16_t DrawRasterClipped(GRasterGraphic* graphic, GClip* clip);
  // Answers whether anything went out (a pattern too large for one pattern
  // command, or a broken compressed bitmap, writes nothing).
  bool WriteImage(const GBitmap& bitmap, const GRasterRect& source, const GRasterRect& destination,
                  GClip* clip, int32_t pattern, uint16_t patternId,
                  const GPaletteTable* paletteOverride);
  // 1 when the paint's pixels went out as pattern id; 0 without pixels.
  int32_t DownloadPattern(GPaint* paint, uint16_t id, uint8_t* palette);
  // 1 for indexed rows (a palette was downloaded), 0 for direct colour.
  int32_t SelectImagePalette(const GPaletteTable* palette, uint32_t bitsPerPixel, int32_t pattern);
  void DownloadPalette(uint32_t bitsPerPixel, uint8_t id, const GPaletteTable& palette);
  GPclPatternTable* GetPatternTable() const { return fPatternTable.get(); }

  // The first failed port write's code, or the writer's failure (602), each
  // handed out once; then 0.
  uint16_t TakeError();
  // Keeps the first failure of a command for its answer.
  void Fail(uint16_t code) {
    if (fState.pendingError == 0) fState.pendingError = code;
  }
  int16_t WriteBuffer(XLStream& stream, uint32_t sinkData, const uint8_t* start,
                      uint32_t count) override;
  void SendCustomMediaOffsets();

  // Inspection.
  XLStream& Stream() { return *fStream; }
  GPclTemplateExpander& Expander() { return fExpander; }
  const GPcl5eState& State() const { return fState; }
  const PclCapabilities& Capabilities() const { return fCaps; }
  GDitherMatrix* GetDitherMatrix() const { return fDitherMatrix; }
  GMedia* GetCurrentMedium() const { return fCurrentMedium; }

 protected:
  // The page's colour set-up (colour mode and palettes); run by the page
  // start when the media type changes.
  virtual void SetUpPageColour();

 private:
  void NewStream();
  // The arc from its first point as a Bezier curve, filled as a polygon of
  // its own (and closed back to its start) when asked.
  void WriteArcCurve(const struct PclArcPoints& arc, int32_t fill, bool backToStart);
  void WriteBezierRun(GShapeGraphic* shape);
  void WriteLineRun(GShapeGraphic* shape);
  // One part of an image whose rows fit a transfer; false when nothing went out.
  bool WriteImagePart(const GBitmap& bitmap, const GRasterRect& source,
                      const GRasterRect& destination, GClip* clip, int32_t pattern,
                      uint16_t patternId, const GPaletteTable* paletteOverride);
  void NewFontBookkeeping();
  void CopyFrom(const GPcl5e& other);
  void Flush();
  // Writes each string of document setting 986 raw to the port.
  void WriteRawStrings(GState* documentGroup);
  void ChooseDitherMatrix(GState* documentGroup, int16_t colourSetting);
  // Answers whether the page is of a custom size.
  bool SendMedium(GState* pageGroup, uint8_t* orientation);
  void SendPageSize(const GMedia& medium, bool custom, uint8_t orientation,
                    const MPersistentObject* entry);
  void SendLogicalPage(const GMedia& medium, uint8_t orientation);
  void SendMediaType(const GMedia& medium);
  void SendRegistration(uint8_t orientation);
  // Expands a template from the configuration after checking it; false when
  // it is refused.
  bool ExpandConfigured(const RWCString& text);
  void WriteRawBytes(const uint8_t* data, uint32_t count);
  void WriteRaw(const std::string& text);
  // The record of a font for this device, or none.
  GDownloadedFontRef* RecordOf(GFont* font);
  int32_t SoftFontIdOf(GDownloadedFontRef* record);
  const PclFontTables& TablesOf(GFont* font);
  // The A argument of the font size commands: em height in hundredths of a
  // point at the page scale.
  int32_t HeightArgument(float emHeight);
  // The first label of a cut character in mixed mode.
  void WriteCutLabel(GDownloadedFontRef* record, GFont* font, const GTextString& text, uint32_t i,
                     int16_t x, int16_t y, int16_t labelShift, int32_t* directionReset,
                     int32_t* individual);
  // The font state and the expanded template of a resident selection; in
  // KV-GL/2 when rotated.
  void SendResidentSelection(GFont* font, const GDeviceFontDescription& d, const std::string& t,
                             bool rotated);
  void WriteLabelText(uint16_t code, bool twoByte, bool mixed);
  int32_t ResidentEncoding(const GDeviceFontDescription& d, int32_t encoding) const;
  void SendVectorSetup();
  int16_t ImageableOriginX() const;

  XLStreamPtr fStream;
  GPclTemplateExpander fExpander;
  GPcl5eState fState;
  PclCapabilities fCaps;
  GDitherMatrix* fDitherMatrix = nullptr;  // the configuration's or fOwnMatrix
  std::unique_ptr<GDitherMatrix> fOwnMatrix;
  GMedia* fCurrentMedium = nullptr;  // the page group's or fRotatedMedium
  GMedia fRotatedMedium;
  int32_t fLastSoftFontId = GPclFontHost::kFirstSoftFontId - 1;
  std::unique_ptr<GPclPatternTable> fPatternTable;
  std::unique_ptr<GColorPaint> fBrushColour;
  std::unique_ptr<GPolygonGraphic> fLastPolygon;
  // The colours last downloaded as a palette, red, green, blue each.
  std::vector<uint8_t> fPaletteColours;
  std::unique_ptr<PclFontTables> fFontTables;
  bool fPaletteDownloaded = false;
  int32_t fWriterErrorTaken = 0;
};
