// The device object behind one PDEV of the rendering driver: at once the
// job state of the print pipeline and the printer object base over the
// settings store. It turns the engine's PDEV, surface, document, page and
// drawing calls into job objects, guards every call with the call-order
// validator and records failures as the engine's last error.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/server/prtbase.h"
#include "framework/object/persist/countptr.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "render/device/ntband.h"
#include "render/device/ntvdpform.h"
#include "render/device/passthrough.h"

class GBitmap;
struct GBitmapDescription;
class GClip;
class GFontCache;
class GGraphic;
class GGraphicBundle;
class GPathGraphic;
class GReal;
struct NTPdev;

// The wrapper in which the driver functions hand a path to the device: the
// path's flags word (0 without a path), the path, and whether the entry
// made it (and deletes it after the call).
struct PathRecord {
  FLONG flags = 0;
  PATHOBJ* path = nullptr;
  int32_t owned = 0;
};

// The process-wide answer to the surface-less GETFACENAME query: the
// PostScript flag of the job state of the last enabled PDEV.
extern std::atomic<int32_t> gFaceNameQueryFlag;

class GNTDevice : public GJobState, public GPrinterBase {
 public:
  // Document state D.
  static constexpr int32_t kNoDocument = 0, kResetInDocument = 1, kPdevEnabled = 2, kInError = 3,
                           kInDocument = 4;
  // Surface state S.
  static constexpr int32_t kSurfaceNone = 0, kPdevCompleted = 1, kSurfaceEnabled = 2;
  // Validator kinds.
  enum CallKind : int32_t {
    kEnablePDEV = 3,
    kCompletePDEV = 5,
    kDisablePDEV = 6,
    kResetNew = 7,
    kResetOld = 8,
    kEnableSurface = 9,
    kDisableSurface = 10,
    kStartDoc = 11,
    kEndDoc = 12,
    kStartPage = 13,
    kSendPage = 14,
    kStartBanding = 15,
    kNextBand = 16,
    kEscape = 17,
    kRealizeBrush = 18,
    kDrawing = 19,
  };
  static constexpr uint16_t kOutOfOrder = 401, kDeviceInError = 403;

  GNTDevice(void* printerHandle, const RWWString& printerName, const RWWString& driverName,
            const RWWString& portName, uint32_t keyWord);
  ~GNTDevice() override;

  // --- Job-state operations the device supplies.
  uint32_t GetJobId() const override;  // the ticket in the device's PDEV
  int32_t IsAbortRequested() override;
  uint32_t GetCodePage() override;
  uint16_t GetStatus() override { return 0; }
  uint16_t ClosePathAtTop(uint16_t) override { return 0; }
  bool ShouldCloseSubpath(uint16_t value) override { return value == 2; }
  MPersistentObject* GetJobSettings() override { return GetCurrentSettings(); }
  // Held pass-through data goes out before the command: what the
  // application sent stays in its place between the drawing.
  uint16_t Send(GCommand* command) override;

  // --- Settings-store operations the device supplies.
  GJobState* GetDeviceInterface() override { return this; }
  GUISettingsStore* GetUIInterface() override { return nullptr; }
  void InvalidateMediaCache(const GPrinterKey* key) override;  // the rebind
  // The spare device keeps no fonts: its readers may go with the pool.
  void PrepareForCache() override;
  GPrinterKey* GetPrinterKey() override;
  void* GetPrinterHandle() override { return fPrinterHandle; }

  // --- The device's own operations.
  virtual BOOL EnablePDEV(NTPdev* pdev, const DEVMODEW* devmode, const WCHAR* logicalAddress,
                          ULONG patternCount, HSURF* patterns, ULONG capsSize, ULONG* gdiInfo,
                          ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev, const WCHAR* deviceName,
                          HANDLE printer);
  virtual BOOL ResetPDEV(GNTDevice* newDevice);
  virtual uint16_t CompletePDEV(HDEV hdev);
  virtual uint16_t DisablePDEV();
  virtual HSURF EnableSurface();
  virtual void DisableSurface();
  virtual BOOL StartDoc(const WCHAR* documentName, DWORD jobId);
  virtual BOOL EndDoc(FLONG flags);
  virtual BOOL StartPage(SURFOBJ* surface);
  virtual BOOL SendPage();
  virtual BOOL TextOut(STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                       MIX);
  virtual int32_t StrokePath(PathRecord& path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                             POINTL* brushOrigin, LINEATTRS* line, MIX mix);
  virtual int32_t FillPath(PathRecord& path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                           MIX mix, FLONG options);
  virtual int32_t StrokeAndFillPath(PathRecord& path, CLIPOBJ* clip, XFORMOBJ* transform,
                                    BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                                    POINTL* brushOrigin, MIX mix, FLONG options);
  virtual int32_t Paint(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
  virtual BOOL BitBlt(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                      RECTL* target, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                      POINTL* brushOrigin, ROP4 rop4);
  virtual BOOL StretchBlt(SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                          COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin, RECTL* target,
                          RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
  virtual BOOL CopyBits(SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* target,
                        POINTL* sourcePoint);
  virtual BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* translation,
                            ULONG hatch);
  virtual ULONG Escape(ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);
  virtual ULONG DrawEscape(ULONG escape, CLIPOBJ* clip, RECTL* rectangle, ULONG inSize, PVOID in);
  virtual ULONG FontManagement(FONTOBJ* font, ULONG mode, ULONG inSize, PVOID in, ULONG outSize,
                               PVOID out);
  // The face queries of the font-management call (nttext.cpp): the name
  // under which the font exists on the printer, and its download now.
  ULONG GetFaceName(FONTOBJ* font, ULONG outSize, PVOID out);
  ULONG DownloadFace(FONTOBJ* font, ULONG inSize, PVOID in);
  virtual BOOL StartBanding(POINTL* origin);
  virtual BOOL NextBand(POINTL* origin);
  // The size query of the band controller: answers 1.
  virtual BOOL NextBandRect(SIZEL* size, LONG* workingWidth, LONG* workingHeight);
  virtual BOOL StartBandingOnSurface(SURFOBJ*, POINTL*) { return 0; }
  virtual BOOL NextBandOnSurface(SURFOBJ*, POINTL*) { return 0; }

  // --- The engine variants: the engine draws into a surface that is not
  // the device's own (a band bitmap, an application's bitmap).
  virtual BOOL BitBltOnSurface(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint,
                               LONG width, LONG height, POINTL* maskPoint, BRUSHOBJ* brush,
                               POINTL* brushOrigin, ROP4 rop4);
  virtual BOOL StretchBltOnSurface(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment,
                                   POINTL* halftoneOrigin, RECTL* targetRect, RECTL* sourceRect,
                                   POINTL* maskPoint, ULONG mode);
  virtual BOOL CopyBitsOnSurface(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip,
                                 XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint,
                                 LONG width, LONG height);
  virtual BOOL RealizeBrushOnSurface(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    return 1;
  }
  // A temporary engine bitmap of the source in the target's format and the
  // rectangle's size (the caller unlocks and deletes it), or none when the
  // source serves as it is; *source is replaced by the bitmap.
  HSURF PrepareSourceForEngine(SURFOBJ* target, SURFOBJ** source, XLATEOBJ* translation,
                               const RECTL* targetRect, const POINTL* sourcePoint, LONG width,
                               LONG height);
  GBandController& Band() { return fBand; }
  // The job's pass-through channel, which holds the pass-through buffer.
  GPassThroughChannel& PassThroughChannel() { return fPassThrough; }
  // The store's printer name, the printer handle and the key word.
  void GetDeviceNames(RWWString* name, void** handle, uint32_t* keyWord) const;

  // --- Escapes (ntescape.cpp).
  // The private escape codes of the user interface.
  static constexpr ULONG kEscAppDescription = 0x303EB8E7, kEscJobText = 0x303EB8E8,
                         kEscAppInfo = 0x303EB8E9, kEscDomainName = 0x303EB8EB,
                         kEscComputerName = 0x303EB8EC, kEscWatermarkState = 0x303EB8ED,
                         kEscManualDuplexMark = 0x303EB8EE, kEscUserName = 0x303EB8EF,
                         kEscOsInfo = 0x303EB8F0, kEscJobUuid = 0x303EB8F1,
                         kEscFileName = 0x303EB8F9;
  static constexpr ULONG kXLPassThroughEscape = 0x4A51;
  // The kind tags of the watermark and manual-duplex records.
  static constexpr uint32_t kWatermarkStateTag = 0x4B565753, kManualDuplexTag = 0x4B564D44;
  // The longest private text kept; the user name is cut to 16.
  static constexpr size_t kPrivateTextLimit = 256, kUserNameLimit = 16;
  ULONG QueryEscapeSupport(ULONG escape);
  ULONG SetCopyCountEscape(const void* in, ULONG inSize, void* out, ULONG outSize);
  ULONG GetTechnology(void* out, ULONG outSize);
  ULONG GetExtDeviceCaps(uint16_t index, void* out, ULONG outSize);
  ULONG XLPassThrough(const void* data, ULONG length);
  ULONG PassThrough(const void* data, ULONG length);
  ULONG WatermarkBracket(const void* in, ULONG inSize);
  ULONG ManualDuplexMark(const void* in, ULONG inSize);
  // The text of a private escape as a string setting of node 362: a new
  // value replaces the one of its key.
  void StorePrivateText(uint32_t key, const void* in, ULONG inSize, size_t limit);
  // The job-name query: 1 with the name and its zero in the output, 0 when
  // they do not fit.
  ULONG QueryJobName(void* out, ULONG outSize);
  // At document start: the job name from the document name, else the
  // application's description, else the local time.
  void FormJobName();
  const RWCString& GetJobName() const { return fJobName; }

  // --- PostScript escapes and variable-data forms (ntvdpform.cpp).
  ULONG PostScriptEscape(ULONG escape, ULONG inSize, const void* in, ULONG outSize, void* out);
  ULONG QueryPostScriptEscape(uint16_t code);
  ULONG GuardedPassThrough(const void* data, ULONG length);
  ULONG DownloadHeader(const void* in, ULONG inSize, void* out, ULONG outSize);
  ULONG StartForm(const void* in, ULONG inSize);
  ULONG EndForm(const void* in, ULONG inSize, void* out, ULONG outSize);
  ULONG UseForm(const void* in, ULONG inSize);
  ULONG DeleteForm(const void* in, ULONG inSize);
  ULONG GetFormSupport(void* out, ULONG outSize);
  uint16_t IsFormSupportAvailable();
  // Keeps a valid, unused name; else puts the generated one in its place.
  int32_t MakeFormName(char (&name)[VdpFormRecord::kNameSize]);
  // The number as "<sign><digits> ", or empty when it has no 32-bit form.
  static std::string FormatPostScriptNumber(const GReal& value);
  const GVdpFormState& FormState() const { return fForms; }
  int32_t IsPostScriptMode() const { return fPostScript; }
  int32_t IsIgnoringPostScript() const { return fIgnorePostScript; }
  int32_t GetChannelMode() const { return fChannelMode; }

  // --- Call order and errors.
  // 0 allows the call; 401 out of order, 403 device in error.
  uint16_t Validate(int32_t kind) const;
  // A pipeline code as the engine's last error; 0 sets nothing.
  static void RecordError(uint16_t code);
  static ULONG EngineErrorFor(uint16_t code);

  // --- Attribute builders of the drawing operations.
  GGraphicBundle* BuildGraphicBundle(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix,
                                     BRUSHOBJ* stroke, LINEATTRS* line, bool withPen);
  GAttribute* MakeClipAttribute(CLIPOBJ* clip);
  GAttribute* MakeBrushAttribute(BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix);
  GAttribute* MakePenAttribute(BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix, LINEATTRS* line);
  GAttribute* MakeJointAttribute(LINEATTRS* line);
  GAttribute* MakeCapAttribute(LINEATTRS* line);
  GAttribute* MakeTextBrushAttribute(BRUSHOBJ* brush);
  GPaint* PaintFromBrushObject(BRUSHOBJ* brush);
  // As PaintFromBrushObject; with the monochrome flag, solid colours other
  // than white are black.
  GPaint* TextPaintFromBrushObject(BRUSHOBJ* brush);
  // A raster paint of a realisation record, or none when the record does
  // not describe itself consistently.
  GPaint* PaintFromRealizedBrush(const void* record);
  // The raster operation of a mix (foreground low byte, background high).
  static uint16_t RasterOperationFromMix(MIX mix);
  // While the watermark bracket is open: the page-description device's
  // copy-pen operation (binary code 13) with the high byte 0xA0, so the
  // pattern's white leaves what lies under the watermark.
  uint16_t WatermarkRasterOperation();
  // ROP3 byte to binary raster operation 1-16, 0 when it is not one.
  static uint32_t BinaryOperationOf(uint8_t rop3);
  // A counted bitmap of the source surface, or none.
  GCountedPtr ConvertSurfaceToBitmap(SURFOBJ* source, XLATEOBJ* translation, const RECTL* rect,
                                     int32_t flip, int32_t mirror);

  // --- Paths.
  // Records a path graphic: 1, or -1 when the chain refused it.
  int32_t DrawPath(PathRecord& path, GGraphicBundle* bundle, FLONG options);
  // The graphic of the path (a rectangle or a path of sub-paths), or none
  // for an empty path.
  GGraphic* BuildPathGraphic(PathRecord& path, FLONG options, GGraphicBundle* bundle);
  static bool IsRectanglePath(const PathRecord& path, const PATHDATA& subPath);

  // --- State the entries and tests read.
  int32_t GetDocumentState() const { return fD; }
  int32_t GetSurfaceState() const { return fS; }
  int32_t IsInPage() const { return fP; }
  int32_t IsBetweenPages() const { return fA; }
  int32_t IsBanding() const { return fB; }
  int32_t GetRenderingMode() const { return GetPrintMode(); }
  bool RendersAsRaster(bool text) const;
  NTPdev* GetPdev() const { return fPdev; }
  void SetPdev(NTPdev* pdev) { fPdev = pdev; }
  HSURF GetSurface() const { return fSurface; }
  HDEV GetHdev() const { return fHdev; }
  // The engine device the PDEV was enabled for (its data file, its forms).
  HDEV GetEngineDevice() const { return fEngineDevice; }
  void SetEngineDevice(HDEV device) { fEngineDevice = device; }
  // The colour of a palette index (the index itself without a table, white
  // beyond it).
  ULONG PaletteColour(ULONG index) const;
  int32_t IsDocumentStartPending() const { return fStartPending; }
  // The job's font cache (GFontCacheNT), made through the OS factory on
  // first use; null when it cannot be made.
  GFontCache* GetFontCache();
  // The engine destroyed a font this device registered: drops (key, slot)
  // from the font cache without telling the registry.
  void DropEngineFont(uint32_t key, uint32_t slot);
  int32_t GetWatermarkBracket() const { return fWatermarkBracket; }
  // Whether the job prints text in black (any colour but white).
  int32_t GetMonochrome() const { return fMonochrome; }
  // Bits per pixel of an uncompressed bitmap format; 0 for any other.
  static int32_t BitsPerPixel(ULONG format);
  // Whether the job's page-description device clips to paths (complex
  // clips then reach it as they are).
  int32_t CanClipToPath() const { return fClipToPath; }
  void SetClipToPath(int32_t on) { fClipToPath = on; }
  ULONG GetWatermarkValue() const { return fWatermarkValue; }

 protected:
  // The medium of the settings tree's form (node 260) for the page metrics.
  GMedia* GetPageMedium();
  // A 16-bit value of the current settings tree, 600 when absent.
  int32_t TreeValueOf(uint32_t key);
  bool FillGdiInfo(GDIINFO* info, GMedia* medium);
  bool FillDevInfo(DEVINFO* info);
  int32_t SubmitGraphic(GGraphic* graphic);
  void EnterError(uint16_t code);
  void ReleaseRasterCache();
  // A 16-bit value of the current settings tree, or the fallback.
  int32_t TreeValueOr(uint32_t key, int32_t fallback);
  // Whether sources of this depth are recorded as 8-bit grey.
  bool ConvertsToGrey(int32_t bits);
  // The grey, LZW-compressed (when that is shorter) form of a 24-bit image.
  GBitmap GreyBitmap(const GBitmapDescription& colour);

  void* fPrinterHandle = nullptr;
  NTPdev* fPdev = nullptr;
  HDEV fHdev = nullptr;
  HDEV fEngineDevice = nullptr;
  HSURF fSurface = nullptr;
  int32_t fD = kNoDocument;
  int32_t fS = kSurfaceNone;
  int32_t fP = 0;  // in a page
  int32_t fA = 0;  // between pages
  int32_t fB = 0;  // banding
  int32_t fStartPending = 0;
  uint32_t fKeyWord = 0;
  DWORD fJobId = 0;
  SURFOBJ* fPageSurface = nullptr;
  GCountedPtr fCachedBitmap;
  ULONG fCachedUniq = 0;
  ULONG fCachedBytes = 0;
  const void* fCachedBits = nullptr;
  std::vector<ULONG> fPaletteTable;
  int32_t fOneBand = 0;
  int32_t fBandingSurface = 0;
  int32_t fWatermarkBracket = 0;
  ULONG fWatermarkValue = 0;
  int32_t fIgnoreOutput = 0;
  int32_t fPreScaled = 0;
  int32_t fBracketOpen = 0;
  GCountedPtr fBracket;  // the path bracket's GPathGraphic
  int32_t fColorMode = 0;
  int32_t fOneBit = 0;
  int32_t fMonochrome = 0;
  int32_t fPostScript = 0;
  int32_t fDeviceFont = 0;
  int32_t fClipToPath = 1;
  GBandController fBand{this};
  GPassThroughChannel fPassThrough;
  std::unique_ptr<GFontCache> fFontCache;
  // Escapes: the pass-through state (0x8000 until asked), the
  // pass-through mark, the PostScript ignore flag and channel mode.
  uint32_t fPassThroughState = 0x8000;
  int32_t fPassThroughMark = 0;
  int32_t fIgnorePostScript = 0;
  int32_t fChannelMode = 0;
  GVdpFormState fForms;
  // Sends a PostScript text in one pass-through command for the job's
  // page-description device.
  uint16_t SendPostScriptText(const std::string& text);
  uint16_t SendFormHeader(uint32_t header);
};
