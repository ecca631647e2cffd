// The job state: frames a job with document and page commands built from
// the job's settings, sends every command down the chain, aborts the job on
// the first error, and keeps the job's copy split, print mode, page scaling
// and drawing state for the filters and devices. It is a settings store.
// Abstract: the driver's device object derives from it and supplies the
// store's printer-bound operations and the job id, by which a stored
// document start finds its job state again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/persist/countptr.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/colorconverter.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class GAttributeComposite;
class GCap;
class GClip;
class GCommand;
class GDocumentStart;
class GFontDownloadTable;
class GGraphicBundle;
class GJoint;
class GMedia;
class GMiterJoint;
class GPathGraphic;
class GState;

// The job settings that ResolveJobSettings derives at each job start from
// the job node, the configuration, the device and the application flags.
struct GResolvedJobSettings {
  int32_t ttAsBitmap = 0;       // TrueType as bitmap (on PostScript: from the TrueType choice)
  int32_t textAsBlack = 0;      // text as black
  uint16_t deviceClass = 765;   // class id of the page-description device
  int32_t postScript = 0;       // the device is a PostScript one
  int32_t passThrough = 0;      // application pass-through allowed
  int16_t psTrueTypeMode = -1;  // PostScript TrueType download mode; -1 when unset
  int16_t psOutput = 0;         // PostScript output option, 0 to 2
  int16_t printMode = 1;        // 1 vector, 2 mixed, 3 raster
  int32_t scalingAllowed = 0;   // page scaling allowed
  int16_t colorAsGray = 0;      // 1 colour as gray on, 2 its third mode, 0 off
  int32_t deviceOption1 = 0;
  int32_t deviceOption2 = 0;
  int32_t booklet = 0;  // booklet or N-up on a PostScript device

  bool operator==(const GResolvedJobSettings&) const = default;
};

class GJobState : public virtual GSettingsStore {
 public:
  // Results of the job flow.
  static constexpr uint16_t kNotReady = 403;
  static constexpr int32_t kErrorState = 3;

  GJobState();
  GJobState(const GJobState&) = delete;
  GJobState& operator=(const GJobState&) = delete;
  ~GJobState() override;

  // The 32-bit id under which the driver server keeps the job's device.
  virtual uint32_t GetJobId() const = 0;

  // The job state's operations, in slot order.
  virtual void ResolveJobSettings();
  virtual void SelectColorConverter(int16_t mode);
  // `hold` is kept for callers; nothing holds commands back.
  virtual uint16_t SendPassThrough(const uint8_t* bytes, uint16_t length, uint16_t targetDevice,
                                   int32_t withBundle, int32_t hold, int32_t direct);
  virtual void* CreateWatermarkFont(const void* description, const void* paperSize,
                                    uint32_t* value);
  virtual void ReleaseWatermarkFont(void* font);
  virtual GCountedPtr CreateWatermarkCommand(RWWString text, void* font, uint32_t value,
                                             const GRGBColor& color, GMedia* medium, uint32_t size);
  virtual int32_t IsAbortRequested();
  virtual void RequestAbort();
  virtual RWWString GetPortName();
  virtual uint32_t GetCodePage() = 0;
  virtual GState* BuildDocumentState();
  virtual GDocumentStart* CreateDocumentStart(const RWWString& documentName,
                                              const RWWString& outputName);
  virtual GCommand* CreateDocumentEnd();
  virtual GCommand* CreatePageStart();
  virtual GCommand* CreatePageEnd();
  virtual GMedia* GetMediaForPaperId(int16_t paperId);
  virtual GMedia* GetMediaForPaperIdAt(int16_t paperId, uint16_t xResolution, uint16_t yResolution,
                                       int32_t orientation);
  virtual GMedia* ApplyMediaBorders(GMedia* medium);
  virtual uint16_t SendPendingPageStart();
  virtual uint16_t GetStatus() = 0;
  // Takes the command; answers 0 or the first error code.
  virtual uint16_t Submit(GCommand* command);
  virtual uint16_t Send(GCommand* command);
  virtual int16_t SetCopyCount(int16_t* requested, int16_t* result);
  virtual void ResolveCopies(MPersistentObject* jobNode, MPersistentObject* documentNode,
                             MPersistentObject* pageNode, MPersistentObject* node365);
  virtual uint16_t SendDocumentStart();
  virtual void ReleaseDownloadedFonts();
  virtual uint16_t SendNoCommand();
  virtual GAttributeComposite* GetMediaSelection();
  virtual GAttributeComposite* FindFormMedia();
  virtual uint16_t BeginPath();
  virtual uint16_t EndPath(uint16_t value);
  virtual uint16_t SetClip(uint32_t fillMode, uint16_t code);
  // The derived class's path operations, used by EndPath.
  virtual uint16_t ClosePathAtTop(uint16_t value) = 0;
  virtual bool ShouldCloseSubpath(uint16_t value) = 0;
  virtual void PushGraphicsState();
  virtual void PopGraphicsState();
  virtual int32_t UsesSelectedMedia();

  // The settings store's operations that the job state supplies or extends.
  GJobState* GetDeviceInterface() override { return this; }
  GUISettingsStore* GetUIInterface() override { return nullptr; }
  void InvalidateMediaCache(const GPrinterKey* key) override;
  void ReleaseJobResources() override;
  // The job settings node (children 362 document, 363 page, 364 job, 365).
  virtual MPersistentObject* GetJobSettings() { return nullptr; }

  // The job's font download table (none between ReleaseJobResources and
  // the next InvalidateMediaCache).
  GFontDownloadTable* GetFontDownloadTable() const { return fFontTable.get(); }

  // The job's private spool folder, made by the first page filter that holds
  // a page (empty before). The job state removes it with its files when the
  // document end has gone down the chain, after an abort and at the end of
  // the job.
  const RWCString& GetSpoolFolder() const { return fSpoolFolder; }
  void SetSpoolFolder(const RWCString& folder) { fSpoolFolder = folder; }
  void RemoveSpoolFolder();
  // A held page replayed without its fonts: the Send under way aborts the
  // job with that code.
  void SetSpoolError(uint16_t code) { fSpoolError = code; }

  // Services read by filters, devices and the derived class.
  const GColorConverter& GetColorConverter() const { return fColorConverter; }
  int32_t TestPrintMode(int32_t flag) const;
  int16_t GetPrintMode() const { return fResolved.printMode; }
  const GResolvedJobSettings& GetResolvedSettings() const { return fResolved; }
  int32_t GetBookletFlag() const { return fResolved.booklet; }
  const float* GetPageScaleFactors() const { return fScale; }
  int32_t IsPageScaled() const { return fPageScaled; }
  int32_t IsScalingAllowed() const { return fResolved.scalingAllowed; }
  int32_t GetPassThrough() const { return fResolved.passThrough; }
  int32_t GetErrorState() const { return fErrorState; }
  uint32_t GetPageCounter() const { return fPageCounter; }
  uint16_t GetDeviceClassId() const { return fResolved.deviceClass; }
  // Duplex pages turn on the short edge (the PostScript device's tumble).
  int32_t GetDuplexFlip() const { return fDuplexFlip; }
  // Moves the job information attributes between document nodes.
  static void TransferJobInformation(MPersistentObject* target, MPersistentObject* source);
  void ReloadJobSettings();
  // Re-orients the medium in place, keeping its key.
  void ReorientMedia(GMedia* medium, int32_t orientation);
  void AddMediaForState(GState* state, MPersistentObject* jobNode);
  void ApplyMediaTypeRules(GState* bundle, MPersistentObject* jobNode);
  void ResetPrintOptions(GState* bundle);
  GGraphicBundle* GetGraphicBundle();
  GCap* GetCapAttribute(uint32_t style);
  GJoint* GetJointAttribute(uint32_t style, float miterLimit);

  // The nodes of the job settings.
  MPersistentObject* DocumentNode();
  MPersistentObject* PageNode();
  MPersistentObject* JobNode();
  MPersistentObject* DeviceNode();

 protected:
  // Members the derived class sets.
  int32_t fReady = 0;
  int32_t fDocumentStarted = 0;
  RWWString fDocumentName;
  RWWString fOutputName;
  RWCString fJobName;
  int32_t fPageStartPending = 0;
  int32_t fInPage = 0;
  int32_t fJobValue = 0;
  int32_t fCoverOverride = 0;
  int32_t fPathFlag = 0;
  int32_t fStyleFlag = 0;
  int32_t fDuplexFlip = 0;

  // The path being built, the clip of the current graphics state.
  GPathGraphic* GetCurrentPath() const;
  GClip* GetCurrentClip() const;
  int32_t GetPathDepth() const { return fPathDepth; }

 private:
  struct SavedGraphicsState {
    uint32_t cap;
    uint32_t joint;
    float miterLimit;
    int32_t lineValue;
    GCountedPtr clip;
  };
  void ClearDrawingState();
  // Disposes of the font download table; alive: the job id may still be
  // asked of the derived class.
  void DestroyFontTable(bool alive);
  GGraphicBundle* Bundle();
  uint16_t Abort(uint16_t code);
  GResolvedJobSettings ResolveSettings(const GResolvedJobSettings& previous);

  int32_t fErrorState = 0;
  GColorConverter fColorConverter;
  uint32_t fPageCounter = 0;
  float fScale[2] = {1.0f, 1.0f};
  int32_t fPageScaled = 0;
  GCountedPtr fDocumentState;
  std::unique_ptr<GFontDownloadTable> fFontTable;
  uint32_t fLastScalePage = 0;
  uint32_t fCurrentFont = 0x8000;
  GResolvedJobSettings fResolved;
  int32_t fAbortRequested = 0;
  RWCString fSpoolFolder;
  uint16_t fSpoolError = 0;

  // Drawing state.
  GRGBColor fCurrentColor;
  GRGBColor fStoredColor;
  uint32_t fStoredCap = 0, fStoredJoint = 1;
  float fStoredMiter = 10.0f;
  uint32_t fCap = 0, fJoint = 1;
  float fMiter = 10.0f;
  int32_t fLineValue = 0;
  GCountedPtr fClip;
  std::vector<SavedGraphicsState> fGraphicsStack;
  int32_t fPathDepth = 0;
  GCountedPtr fPath;
  std::vector<GCountedPtr> fPathStack;
  GCountedPtr fBundle;
  GCountedPtr fCapCache, fJointCache, fMiterCache;
  const MPersistentObject* fLastCap = nullptr;
  const MPersistentObject* fLastJoint = nullptr;
};

// The driver server's device table as the commands see it: the job state
// registered under a handle id, or null. Until a lookup is installed (the
// user-interface build has an empty table) every id answers null.
using GJobStateLookup = GJobState* (*)(uint32_t handleId);
void SetJobStateLookup(GJobStateLookup lookup);
GJobState* FindJobState(uint32_t handleId);
