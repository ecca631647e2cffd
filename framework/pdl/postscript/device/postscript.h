// The PostScript device: turns the job's commands, graphics and attributes
// into calls on its PostScript library, whose full buffers come back through
// the byte sink and go to the output port.
//
// Stored part, after the GPdlDevice part (file and stream alike):
//   version:u32 (1) document-kind:i16 pending-port-error:u16
//   output-enabled:i32 x-resolution:u16 y-resolution:u16 colour-mode:i32
// 20 bytes; another version ends the part after the version word.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/pdl/pdldevice.h"
#include "framework/pdl/postscript/device/psdownloadedfont.h"
#include "framework/pdl/postscript/psfontprocsets.h"
#include "framework/pdl/postscript/pslib.h"
#include "framework/pdl/postscript/pstruetype.h"
#include "framework/pipeline/graphics/shapegraphic.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/rastertypes.h"

class GClip;
class GDeviceFontDescription;
class GTextEscapements;
class GTextString;
class GDitherMatrix;
class GMedia;
class GShapeGraphic;

// What DrawImage draws: an image (pattern 0) or a pattern tile (pattern 1).
struct GPSImageRequest {
  GBitmap bitmap;
  const GClip* clip = nullptr;  // none for a tile
  GRasterRect source;
  GRasterRect destination;
  int32_t pattern = 0;
  int32_t transparent = 0;    // tiles only: the paint's transparent flag
  int32_t patternNumber = 0;  // tiles only: 1 brush, 2 pen (carried, not written)
};

class GPostScript : public GPdlDevice, public GPSByteSink, public GPSFontDevice {
  KV_DECLARE_PERSISTENT(GPostScript)

 public:
  // Output modes.
  static constexpr int32_t kNoOutput = 0;
  static constexpr int32_t kDeviceDrawing = 1;
  static constexpr int32_t kPassThroughData = 2;
  // Image data goes out in blocks below this many bytes.
  static constexpr uint32_t kBlockLimit = 16384;

  GPostScript();
  explicit GPostScript(const uint32_t* key);
  GPostScript(const RWWString& name, GState* initialState, GConfiguration* configuration,
              const uint32_t* key);
  GPostScript(const GPostScript& other);
  GPostScript& operator=(const GPostScript& other);
  ~GPostScript() override;

  KV_DECLARE_STORED_PART;                          // device base + 20
  bool IsKindOf(RWClassID id) const override;      // 768 and the base's
  uint32_t Accept(GPeripheral* visitor) override;  // the visitor's HandlePostScript

  void ResetState() override;
  void NotifyChanged(GPeripheral* changed) override;

  // Drawing.
  KV_DECLARE_DEVICE_DRAWING;
  uint16_t DownloadFace(GDownloadFace* command) override;
  uint16_t DrawTextString(GTextStringGraphic* graphic) override;

  // Job.
  KV_DECLARE_DEVICE_JOB;
  uint16_t DownloadHeader(GDownloadHeaderCommand* command) override;

  // Attributes.
  KV_DECLARE_DEVICE_ATTRIBUTES;

  // Device operations.
  void RemoveDownloadedFont(const RWWString& name) override;  // nothing: records remove their own
  uint8_t GetFontHandling(GFont* font) override;
  // `description` receives the matching resident description
  // (const GDeviceFontDescription**), or none.
  uint8_t SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind, uint16_t* code,
                           int32_t value1, int32_t value2, void* description) override;
  uint32_t QueryResidentFont(const GFontDescription& request, int32_t mode, int32_t value,
                             const uint16_t** coverage, int32_t italic, uint16_t weight,
                             const GDeviceFontDescription** resident) override;
  KV_DECLARE_DEVICE_PAINTS;

  // The byte sink of the library: to the port while output is enabled.
  void Write(const uint8_t* bytes, uint32_t count) override;

  // The font records' services: ids from the device's own counter.
  uint32_t NextFontId() override { return ++fFontIdCounter; }
  void ResetFontIds() override { fFontIdCounter = 0; }
  void WriteFontRemoval(int16_t slot, int32_t kind) override;

  // The device's own operations.
  virtual void SwitchOutputMode(int32_t mode);
  // 1 when the image or tile was written; 0 when nothing was (an empty or
  // broken bitmap, a tile row too long for a block).
  virtual int32_t DrawImage(const GPSImageRequest& request);
  // 1 when the paint's tile was written as pattern `number` (1 brush, 2 pen).
  virtual int32_t DownloadPattern(GPaint* paint, int32_t number);

  // Which blocks (256 codes each) of which font slots the printer holds:
  // bit 0 of a bitmap font's slot stands for its one font. The record
  // grows with the highest slot the job uses.
  void AllocateGlyphBitmap();
  void FreeGlyphBitmap();
  int32_t IsBlockDefined(int32_t slot, int32_t block) const;
  void MarkBlockDefined(int32_t slot, int32_t block);
  void ClearFontSlot(int32_t slot);
  int32_t GetHighestGlyphSlot() const { return fHighestGlyphSlot; }

  // The first failed port write's code, handed out once; then 0.
  uint16_t TakePendingError();

  // Inspection.
  GPSLib& Lib() { return *fLib; }
  int32_t GetOutputMode() const { return fOutputMode; }
  int32_t IsOutputEnabled() const { return fOutputEnabled; }
  int32_t GetColorMode() const { return fColorMode; }
  uint16_t GetXResolution() const { return fXResolution; }
  uint16_t GetYResolution() const { return fYResolution; }
  int32_t GetPassThroughMode() const { return fPassThroughMode; }
  int16_t GetTrueTypeDownload() const { return fTrueTypeDownload; }
  int16_t GetResidentFontSetting() const { return fResidentFontSetting; }
  int32_t GetPageCount() const { return fPageCount; }
  int32_t IsDefaultSpace() const { return fDefaultSpace; }
  GDitherMatrix* GetDitherMatrix() const { return fDitherMatrix; }
  GShortPoint GetCurrentPoint() const { return fCurrentPoint; }

 private:
  struct TextState {
    std::string name;
    int32_t size = 0;
    int16_t symbolSet = 0, codeSize = 0;
    int32_t shear = 0, matrix1 = 0, matrix2 = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t angle = 0;
    uint8_t flags[2] = {0, 0};
  };

  void NewLibrary();
  void NewFontBookkeeping();
  void CopyValues(const GPostScript& other);
  uint16_t Done() { return TakePendingError(); }
  void ReadDocumentSettings(GState* doc, GDocumentStart* command);
  void ChooseDitherMatrix();
  void SelectPaperSource(GState* page);
  void SelectMedium(GState* page, GState* doc);
  void SetPageSetupTexts(GState* doc);
  void WriteProcSetPrelude(bool withMappings);
  uint8_t ToGray(uint8_t red, uint8_t green, uint8_t blue) const;
  // The current medium's imageable origin and paper height; the page in
  // device pixels at the origin without a medium.
  void PageGeometry(int16_t* originX, int16_t* originY, int16_t* height) const;

  // Shapes.
  void Open();
  void Finish();
  void WritePoint(const GShortPoint& point);
  void WritePoints(const GShapeGraphic& shape, uint32_t count);
  uint16_t ChordOrPie(GGraphic* graphic, uint32_t code);
  uint16_t WritePolylineTo(GShapeGraphic* shape);
  uint16_t WritePolyline(GShapeGraphic* shape);
  uint16_t WritePolyBezierTo(GShapeGraphic* shape);
  uint16_t WriteEllipse(GShapeGraphic* shape);
  void WriteClipFillRule(const GClip& clip);

  // ---- Text and fonts
 public:
  struct FontData;  // the tables of the font being downloaded

 private:
  GDownloadedFontRef* FindResidentFont(GFont& font);
  GDownloadedFontRef* CreateDownloadRecord(GFont& font, int32_t recordEncoding,
                                           int32_t textEncoding);
  GDownloadedFontRef* AddRecord(GFont& font, std::unique_ptr<GDownloadedFontRef> record);
  std::unique_ptr<GTextString> ConvertToSingleByte(const GTextString& text,
                                                   const GDeviceFontDescription& face);
  const GDeviceFontDescription* SearchDeviceFonts(const GFontDescription& wanted, GFont* font,
                                                  const void** list);
  void SelectFont(GFont& font, int32_t kind, int32_t slot, const GDeviceFontDescription* face,
                  int32_t encodingType, int32_t codeSize, int32_t subFont);
  void DrawTextRun(GFont& font, int32_t kind, int32_t slot, const GDeviceFontDescription* face,
                   int32_t encodingType, GShortPoint origin, const GTextString& text,
                   const GTextEscapements* advances);
  void StampUse(GDownloadedFontRef& record);
  // The font's tables for the TrueType download, read once per font.
  FontData* TablesOf(GFont& font);
  int32_t CanDownloadType42(GFont& font);
  void DownloadType42Block(GFont& font, GDownloadedFontRef& record, int32_t block, int32_t whole);
  void DownloadType42Glyphs(GFont& font, GDownloadedFontRef& record, const GTextString& text);
  int32_t BuildType42GlyphTable(GFont& font, int32_t block, psfont::GlyphTable* table,
                                int32_t whole, int32_t textEncoding);
  void WriteType42Sfnts(GFont& font, GDownloadedFontRef& record, int32_t slot, int32_t block,
                        int32_t whole);
  void SendType42Glyph(FontData& data, int32_t slot, int32_t block, uint16_t glyph);
  void DownloadType1Glyphs(GFont& font, GDownloadedFontRef& record, const GTextString& text,
                           const GTextString& codes);
  void DownloadType3Glyphs(GFont& font, GDownloadedFontRef& record, const GTextString& text,
                           const GTextString& codes);
  void DefineType1Font(GFont& font, GDownloadedFontRef& record, int32_t subFont);
  void DefineType3Font(GFont& font, GDownloadedFontRef& record, int32_t subFont);
  void WriteEexecSection(std::string text);
  // The glyph index for a text code (the code itself for glyph-index texts).
  uint16_t GlyphOf(GFont& font, uint16_t code, int32_t textEncoding);
  void WriteGlyphImage(GFont& font, int32_t slot, uint16_t code, uint32_t glyph, int32_t encoding,
                       int32_t subFont, const char* op, uint32_t* bytes);

  std::unique_ptr<GPSLib> fLib;
  int16_t fDocumentKind = 1;
  GMedia* fCurrentMedia = nullptr;  // the page group's; not owned
  uint16_t fPendingError = 0;
  int32_t fOutputEnabled = 1;
  std::string fScratch;
  uint16_t fXResolution = 600;
  uint16_t fYResolution = 600;
  int32_t fColorMode = 0;
  int32_t fPatternOption = 1;
  int32_t fPreRendering = 0;
  int16_t fEncodingOption = 1;
  GDitherMatrix* fDitherMatrix = nullptr;  // the configuration's; not owned
  int32_t fFirstPagePending = 0;
  int32_t fPageCount = 0;
  int32_t fHostFlagA = 0;
  int32_t fForceBitmap = 0;
  int32_t fOutputMode = kNoOutput;
  int32_t fDefaultSpace = 0;
  GShortPoint fCurrentPoint;
  int16_t fLastPaperSource = -1;
  std::string fLastMediaName;
  uint32_t fPolledCount = 0;
  int32_t fDocumentFlags[4] = {0, 0, 0, 0};
  int16_t fResidentFontSetting = 2;
  int32_t fCurrentEncoding = 0;
  int16_t fTrueTypeDownload = 0;
  int32_t fRecordPrepared = 0;
  std::vector<std::array<uint8_t, 32>> fGlyphBitmap;
  GPSSentMappings fSentMappings;
  // The tables of each font of the document downloaded as TrueType, read
  // once: a job that switches between its fonts reads none of them again.
  std::map<std::pair<const GFontImp*, uint32_t>, std::shared_ptr<FontData>> fFontData;
  int32_t fPassThroughMode = 0;
  int32_t fHighestGlyphSlot = -1;
  int32_t fDoubleByte = 0;
  TextState fText;
  uint32_t fFontIdCounter = 0;
};
