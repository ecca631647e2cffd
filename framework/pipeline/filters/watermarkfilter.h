// The watermark filter: reads the document's watermark at its start and,
// before the end of each page that should carry it (every page, or the
// first only), inserts the watermark command that the job state makes
// from the text, font and colour. The job state creates and releases the
// font. MakePatternBrush turns a watermark colour into a 16 x 16 one-bit
// ordered-dither pattern for the renderer.
//
// Stored part, after the GPeripheral part (file and virtual stream alike):
//   version:u32 (1)
// Another version leaves the members as they are.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/gstate/color.h"

class GBitmap;
class GJobState;

// What the job state's font creation receives for a watermark.
struct GWatermarkFontDescription {
  int32_t height = 0;    // negative: the character height in device units
  int32_t value392 = 0;  // setting 392
  int32_t size = 1;      // setting 387
  int32_t fixed = 4;
  int32_t zero[3] = {0, 0, 0};
  int32_t weight = 400;  // 700 bold
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeout = 0;
  RWWString face;
  int32_t value396 = 0;
  int32_t value397 = 0;
  int32_t escapement = 0;  // setting 393
  int32_t angle = 0;       // setting 394, the custom angle
};

class GWatermarkFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GWatermarkFilter)

 public:
  static constexpr uint32_t kVersion = 1;
  enum : int32_t { kNoWatermark = 0, kFirstPageOnly = 1, kEveryPage = 2 };

  GWatermarkFilter() = default;
  GWatermarkFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                   const uint32_t* key);
  // The peripheral part only; the document's watermark is read again.
  GWatermarkFilter(const GWatermarkFilter& other);
  ~GWatermarkFilter() override;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1102, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  uint32_t GetProcessingFlags() override { return 0; }
  uint16_t StartDocument(GDocumentStart* command) override;
  uint16_t EndDocument(GDocumentEnd* command) override;
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;  // 0
  uint16_t AbortJob(GJobAbort* command) override;

  // The filter's own operations, in slot order.
  // Shades a colour by the level (kept within 0 to 255; 255 prints as 232).
  virtual void ShadeColor(int16_t shade, uint8_t* red, uint8_t* green, uint8_t* blue);
  virtual void ReadSettings(MPersistentObject* watermark);
  virtual void BuildWatermark();
  virtual void ReleaseWatermark();
  virtual void EndWatermarks();
  virtual void ReadDetails(MPersistentObject* watermark);

  // The 16 x 16 one-bit pattern of a colour: index 0 the ink, 1 white.
  static void MakePatternBrush(GBitmap& out, const GRGBColor& colour);

  int32_t GetMode() const { return fMode; }
  int32_t IsActive() const { return fActive; }
  uint32_t GetPageCount() const { return fPageCount; }
  const GRGBColor& GetColor() const { return fColor; }
  const RWWString& GetText() const { return fText; }
  const GWatermarkFontDescription& GetDescription() const { return fDescription; }
  int16_t GetPointSize() const { return fPointSize; }

 private:
  void Restored(uint32_t version);
  bool MarksThisPage() const;

  GJobState* fJobState = nullptr;  // not owned
  uint32_t fPageCount = 0;
  int32_t fMode = kNoWatermark;
  int32_t fActive = 0;
  GCountedPtr fPending;
  std::optional<GMedia> fPageMedium;
  std::optional<GMedia> fNextPageMedium;
  RWWString fText;
  GWatermarkFontDescription fDescription;
  int16_t fPointSize = 0;
  GRGBColor fColor;
  int16_t fShade = 0;
  void* fFont = nullptr;  // the job state's
  uint32_t fFontExtra = 0;
};
