// The page-description device base: the document life and output port, path
// and font bookkeeping, the printer-memory account and the device operations
// that paints, downloaded-font records and the rendering driver call.
//
// Stored part, after the GPeripheralComposite part (file and stream alike):
//   version:u32 (1) document-open:i32 raster-scan-open:i32 path-depth:i16
//   building-clip-path:i32
// Another version ends the part after the version word.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/memtracker.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/rastertypes.h"
#include "framework/pipeline/text/downloadedfont.h"

class GCharCodeMapper;
class GDeviceFontDescription;
struct GFontDescription;
class GClip;
class GDownloadedFontList;
class GFont;
class GPaint;
struct ShortRect;

class GCodePageConverterList;

class GPdlDevice : public GPeripheralComposite,
                   public GColorPaintHandler,
                   public GDownloadedFontDevice {
 public:
  // No provider made a usable output port.
  static constexpr uint16_t kNoPort = 601;
  // The device's stream writer failed (a refused tag, a count too large for
  // its field, no memory): what reached the port is truncated.
  static constexpr uint16_t kStreamFailed = 602;
  // The device could not allocate what a command needs.
  static constexpr uint16_t kNoMemory = 603;
  // A text whose font or glyph no download form of the device can carry.
  static constexpr uint16_t kTextUnprintable = 604;
  static constexpr uint32_t kPrinterMemoryKey = kvkeys::kPrinterMemory;
  static constexpr uint32_t kMemoryUnit = 10485;
  static constexpr uint32_t kDeviceFontListKey = kvkeys::kDeviceFontList;

  GPdlDevice();
  explicit GPdlDevice(const uint32_t* key);
  GPdlDevice(const RWWString& name, GState* initialState, GConfiguration* configuration,
             const uint32_t* key, const uint32_t* addOnListKey, uint32_t addOnKind,
             uint32_t addOnMode);
  GPdlDevice(const GPdlDevice& other);
  GPdlDevice& operator=(const GPdlDevice& other);
  ~GPdlDevice() override;

  RWspace BinaryStoreSize() const override;  // composite + 18
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 765, 770, 760, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // A command through the device and its add-on children, in the order of
  // every page-description device (page and document ends to the children
  // first).
  GCountedPtr Process(const GCountedPtr& command) override;

  // Takes the document start's port, or makes one through the provider
  // registry and opens it; sizes the memory account. 601 without a port.
  uint16_t StartDocument(GDocumentStart* command) override;
  uint16_t StartPage(GPageStart* command) override;  // 0; no state change

  // Device operations.
  void ReleaseDeviceMemory(uint32_t bytes) override;
  void ReserveDeviceMemory(uint32_t bytes) override;
  void RemoveDownloadedFont(const RWWString& name) override = 0;
  virtual uint16_t SetPenRasterPaint(GPaint* paint) = 0;
  virtual uint16_t SetBrushRasterPaint(GPaint* paint) = 0;
  // Flag set of how the device handles the font; the base answers 1.
  virtual uint8_t GetFontHandling(GFont* font);
  // The base sets the code to 0 and answers 1.
  virtual uint8_t SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind, uint16_t* code,
                                   int32_t value1, int32_t value2, void* description);
  // The text path's resident-font query for a logical font: answer bits
  // (8: a resident font matches; 0x40: keep it where bitmap glyphs would be
  // chosen; 0x80: the device cannot serve the request with its own fonts),
  // the matched font's description and a coverage table of its characters
  // (native 16-bit words, the first their count), both owned by the device.
  // The base has no resident fonts and answers 1.
  virtual uint32_t QueryResidentFont(const GFontDescription& request, int32_t mode, int32_t value,
                                     const uint16_t** coverage, int32_t italic, uint16_t weight,
                                     const GDeviceFontDescription** resident);
  // The characters a resident font carries in a symbol set (through the
  // process's code-page converter), as the text path's coverage table; none
  // for Unicode or a set the converter does not know. Made once per set and
  // kept by the device.
  const uint16_t* SymbolSetCoverage(int32_t symbolSet);
  // The coverage table of a symbol set in a converter: the characters of
  // its codes 32 to 255 as the segments of a format 4 character map, closed
  // by the 0xFFFF segment; empty when the set gives none.
  static std::vector<uint16_t> BuildSymbolSetCoverage(GCodePageConverterList& converter,
                                                      int32_t symbolSet);
  // Binary raster operation 1-16 to a ternary code.
  virtual uint16_t MapBinaryRasterOperation(int32_t code);
  virtual int32_t AcceptsText(const RWCString& text);  // 0

  // The gray conversion of the job's raster rows: the job's own converter,
  // or luminance without a job.
  GGrayConverter GrayConverter() const;

  bool IsInPath() const { return fPathDepth > 0; }
  bool IsBuildingClipPath() const { return fBuildingClipPath != 0; }
  void SetBuildingClipPath(bool on) { fBuildingClipPath = on ? 1 : 0; }
  bool IsDocumentOpen() const { return fDocumentOpen != 0; }
  bool IsRasterScanOpen() const { return fRasterScanOpen != 0; }
  int16_t GetPathDepth() const { return fPathDepth; }
  GJobState* GetJobState() const { return fJobState; }
  const GMemoryTracker& GetMemoryAccount() const { return fMemory; }
  GDownloadedFontList* GetDownloadList() const { return fDownloadList.get(); }
  GCharCodeMapper* GetCharCodeMap() const { return fCharCodeMap.get(); }
  // The configuration's device-font lists (node 414), or none.
  MPersistentObject* GetDeviceFontLists() const { return fDeviceFontLists; }
  int32_t IsPortPolling() const { return fPortPolling; }

 protected:
  void LoadDeviceFontList();
  // Sends the bytes to the output port while *enabled: a refused or short
  // write clears *enabled and keeps its code in *pending, and the job goes
  // on composing. Then, while the port is polled, asks it whether it was
  // closed: at every write within its first 100,000 bytes, then once each
  // further 100,000 (*polled keeps its count at the last question).
  void SendToPort(const uint8_t* bytes, uint32_t count, int32_t* enabled, uint16_t* pending,
                  uint32_t* polled);
  // Evicts downloaded fonts, least recently used first, until the printer's
  // memory account has `need` bytes left or nothing more can go; never
  // `kept`, the download being sent into, whose glyphs the current text
  // already counts on.
  void FreeFontMemory(uint32_t need, const GDownloadedFont* kept = nullptr);
  // A page size in device units at the transform's scale, within 0..32767
  // (32767 for a size that cannot be scaled).
  static int16_t PageExtent(int32_t size, float scale);
  // Narrows a bitmap's box to the clip's bounds (a clip of region 1 or one
  // without bounds leaves it); false when nothing of the box is left.
  static bool NarrowToClip(GClip* clip, ShortRect* box);

  int32_t fDocumentOpen = 0;
  int32_t fRasterScanOpen = 0;
  std::unique_ptr<GDownloadedFontList> fDownloadList;
  std::unique_ptr<GCharCodeMapper> fCharCodeMap;
  int32_t fDeviceFontUsed = 0;
  uint32_t fDownloadNameCounter = 0;
  uint32_t fUseStampCounter = 0;
  int16_t fPathDepth = 0;
  int32_t fBuildingClipPath = 0;
  GJobState* fJobState = nullptr;                 // not owned
  MPersistentObject* fDeviceFontLists = nullptr;  // the configuration's; not owned
  GMemoryTracker fMemory;
  std::map<int32_t, std::vector<uint16_t>> fCoverage;  // by symbol set
  int32_t fPortPolling = 1;

 private:
  template <class Sink>
  void SaveOwnPart(Sink sink) const;
};

// The handlers that every printer-language device overrides, by group.
// Each is written with a semicolon after it.
// The document and page handlers.
#define KV_DECLARE_DEVICE_JOB   \
  KV_DECLARE_DOCUMENT_HANDLERS; \
  uint16_t PassThrough(GPassThroughCommand* command) override

// The attribute and clip handlers.
#define KV_DECLARE_DEVICE_ATTRIBUTES                                     \
  uint16_t SetBrush(GBrush* brush) override;                             \
  uint16_t SetCap(GCap* cap) override;                                   \
  uint16_t ClipToPage(GClipToPage* clip) override;                       \
  uint16_t ClipToPath(GClipToPath* clip) override;                       \
  uint16_t ClipToRectangle(GClipToRectangle* clip) override;             \
  uint16_t ClipToSingleRectangle(GClipToSingleRectangle* clip) override; \
  uint16_t SetColorMap(GColorMap* attribute) override;                   \
  uint16_t SetDashedPen(GDashedPen* pen) override;                       \
  uint16_t SetFillMode(GFillMode* mode) override;                        \
  uint16_t SetHalftone(GHalftone* attribute) override;                   \
  uint16_t SetJoint(GJoint* joint) override;                             \
  uint16_t SetMiterJoint(GMiterJoint* joint) override;                   \
  uint16_t SetNoBrush(GNoBrush* brush) override;                         \
  uint16_t SetNoPen(GNoPen* pen) override;                               \
  uint16_t SetPen(GPen* pen) override;                                   \
  uint16_t SetRasterOperation(GRasterOperation* operation) override;     \
  uint16_t SetValueAttribute(GValueAttribute* attribute) override;       \
  uint16_t SetStringAttribute(GStringAttribute* attribute) override;     \
  uint16_t SetEnumAttribute(GEnumAttribute* attribute) override;         \
  uint16_t SetRangeAttribute(GRangeAttribute* attribute) override;       \
  uint16_t SetTransform(GTransformAttribute* transform) override

// The shapes, the bitmaps and the scan-line block (the stream commands
// around filled scan lines).
#define KV_DECLARE_DEVICE_DRAWING                                    \
  uint16_t DrawArc(GGraphic* graphic) override;                      \
  uint16_t DrawChord(GGraphic* graphic) override;                    \
  uint16_t DrawEllipse(GEllipseGraphic* graphic) override;           \
  uint16_t DrawPath(GPathGraphic* path) override;                    \
  uint16_t DrawPie(GGraphic* graphic) override;                      \
  uint16_t DrawPolyBezier(GPolyBezierGraphic* graphic) override;     \
  uint16_t DrawPolyBezierTo(GPolyBezierToGraphic* graphic) override; \
  uint16_t DrawPolyline(GPolyLineGraphic* graphic) override;         \
  uint16_t DrawPolylineTo(GPolyLineToGraphic* graphic) override;     \
  uint16_t DrawPolygon(GPolygonGraphic* graphic) override;           \
  uint16_t DrawRectangle(GRectangleGraphic* graphic) override;       \
  uint16_t DrawRaster(GRasterGraphic* graphic) override;             \
  uint16_t DrawRoundRect(GGraphic* graphic) override;                \
  uint16_t FillScanLines(GGraphic* graphic) override;                \
  uint16_t BeginStream(GCommand* command) override;                  \
  uint16_t EndStream(GCommand* command) override

// The colour and raster paints of pen and brush.
#define KV_DECLARE_DEVICE_PAINTS                            \
  uint16_t SetPenColorPaint(GColorPaint* paint) override;   \
  uint16_t SetBrushColorPaint(GColorPaint* paint) override; \
  uint16_t SetPenRasterPaint(GPaint* paint) override;       \
  uint16_t SetBrushRasterPaint(GPaint* paint) override
