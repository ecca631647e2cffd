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
#include <memory>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/memtracker.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/rastertypes.h"
#include "framework/pipeline/text/downloadedfont.h"

class GCharCodeMapper;
class GDownloadedFontList;
class GFont;
class GPaint;

class GPdlDevice : public GPeripheralComposite,
                   public GColorPaintHandler,
                   public GDownloadedFontDevice {
 public:
  // No provider made a usable output port.
  static constexpr uint16_t kNoPort = 601;
  // The device's stream writer failed (a refused tag, a count too large for
  // its field, no memory): what reached the port is truncated.
  static constexpr uint16_t kStreamFailed = 602;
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
  int32_t fPortPolling = 1;

 private:
  template <class Sink>
  void SaveOwnPart(Sink sink) const;
};
