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

#include "framework/object/paper/mediapool.h"
#include "framework/pdl/pcl5/pcl5estate.h"
#include "framework/pdl/pcl5/pcldownloadedfont.h"
#include "framework/pdl/pcl5/pcltemplate.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/gstate/transform.h"

class GDitherMatrix;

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

  RWspace BinaryStoreSize() const override;  // device base + 24
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 788 and the base's
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* visitor) override;  // the visitor's HandlePcl5e

  void ResetState() override;
  void NotifyChanged(GPeripheral* changed) override;

  // Job.
  uint16_t StartDocument(GDocumentStart* command) override;
  uint16_t EndDocument(GDocumentEnd* command) override;
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
  uint16_t StartPage(GPageStart* command) override;
  uint16_t EndPage(GPageEnd* command) override;
  uint16_t AbortJob(GJobAbort* command) override;
  uint16_t PassThrough(GPassThroughCommand* command) override;

  // Attributes.
  uint16_t SetBrush(GBrush* brush) override;
  uint16_t SetCap(GCap* cap) override;
  uint16_t ClipToPage(GClipToPage* clip) override;
  uint16_t ClipToPath(GClipToPath* clip) override;
  uint16_t ClipToRectangle(GClipToRectangle* clip) override;
  uint16_t ClipToSingleRectangle(GClipToSingleRectangle* clip) override;
  uint16_t SetColorMap(GColorMap* attribute) override;
  uint16_t SetDashedPen(GDashedPen* pen) override;
  uint16_t SetFillMode(GFillMode* mode) override;
  uint16_t SetHalftone(GHalftone* attribute) override;
  uint16_t SetJoint(GJoint* joint) override;
  uint16_t SetMiterJoint(GMiterJoint* joint) override;
  uint16_t SetNoBrush(GNoBrush* brush) override;
  uint16_t SetNoPen(GNoPen* pen) override;
  uint16_t SetPen(GPen* pen) override;
  uint16_t SetRasterOperation(GRasterOperation* operation) override;
  uint16_t SetValueAttribute(GValueAttribute* attribute) override;
  uint16_t SetStringAttribute(GStringAttribute* attribute) override;
  uint16_t SetEnumAttribute(GEnumAttribute* attribute) override;
  uint16_t SetRangeAttribute(GRangeAttribute* attribute) override;
  uint16_t SetTransform(GTransformAttribute* transform) override;

  // Device operations.
  void RemoveDownloadedFont(const RWWString& name) override;
  uint16_t SetPenColorPaint(GColorPaint* paint) override;
  uint16_t SetBrushColorPaint(GColorPaint* paint) override;
  uint16_t SetPenRasterPaint(GPaint* paint) override;
  uint16_t SetBrushRasterPaint(GPaint* paint) override;
  int32_t AcceptsText(const RWCString& text) override;  // ContainsEscape
  // 1 when the text holds an ESC byte.
  static int32_t ContainsEscape(const RWCString& text);
  // Selects the pen or brush colour of the paint kind; the colour output
  // fills it in.
  virtual void ApplyPaint(int32_t kind, int32_t which, int32_t forRaster);
  virtual void ReadCapabilities();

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

  // The first failed port write's code, or the writer's failure (602), each
  // handed out once; then 0.
  uint16_t TakeError();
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
  int32_t fWriterErrorTaken = 0;
};
