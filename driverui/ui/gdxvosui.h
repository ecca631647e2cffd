// The per-printer object of the user-interface library: one instance serves
// the spooler's and the applications' calls for one printer. It is the
// printer base (device mode, settings trees, forms) over the settings store,
// plus the printer handles of its own, the property-sheet records and their
// hooks, the spooler's forms and the default watermarks, and the answers to
// the printer-driver user-interface calls (capabilities, document and device
// properties, device-mode conversion, the print query).
//
// Later parts of the library build on this class: the document events
// (uidocevent.cpp), the printer set-up (uiprinterevent.cpp: the
// initialisation event, the driver upgrade, the refresh from the network
// registry agent), the
// extensions (RegisterExtension reaches the store's registration) and the
// configuration import and export (the prepared configuration of kvcfx:
// imported into a new default tree, exported after a sheet applied in the
// desktop shell).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/server/prtbase.h"
#include "driverui/ui/extuimgr.h"
#include "framework/object/os/gosfactory.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/window/compstui.h"

class GDXVOSUI;
struct DocumentContext;
class GDisplayString;
class GMedia;

// The record that ties one property sheet to its per-printer object; handed
// to the page builders and to the pages' hook. The size field keeps the
// value 60 of the 32-bit layout; the words the sheet fills are the compstui
// callback record and its user data.
struct GUIData {
  uint32_t fSize = 60;
  GUISettingsStore* fInterface = nullptr;
  OsVersionRecord* fVersion = nullptr;  // a heap copy
  MPersistentObject* fSheetTree = nullptr;
  MPersistentObject* fStoredTree = nullptr;
  void* fModule = nullptr;
  HANDLE fSheetHandle = nullptr;        // the compstui handle (or the module handle)
  PFNCOMPROPSHEET fCallback = nullptr;  // the compstui callback (or NonPropPageSheet)
  uint32_t fKind = 0;                   // 3 document sheet, 4 device sheet
  uint32_t fFlagWord = 0;               // flag bits for the page builders
  uint32_t fApplied = 0;                // set by PSN_APPLY
  uint32_t fPageResult = 0;             // reserved
  uint32_t fReserved = 0;
  uint32_t fTwo = 2;
  uint32_t fZero = 0;
};

// Builds a sheet's pages through the page-extension managers and adds them
// to the sheet, or shows them as a stand-alone dialog.
class PropertySheetBuilder {
 public:
  static constexpr uint32_t kStandAloneMode = 0x789A;

  PropertySheetBuilder(GDXVOSUI* owner, GExtensionUIManagerList* managers);
  ~PropertySheetBuilder();
  PropertySheetBuilder(const PropertySheetBuilder&) = delete;
  PropertySheetBuilder& operator=(const PropertySheetBuilder&) = delete;

  // The managers' answer; above 0 the pages were added or shown.
  int32_t Build(GUIData* data, uint32_t mode);
  int32_t AddPages(GUIData* data);
  void Release();

  const std::vector<PROPSHEETPAGEW>& Pages() const { return fPages; }
  // Set once the first page of the process has extended its sheet's title.
  static std::atomic<bool>& TitleExtended();

 private:
  GDXVOSUI* fOwner;
  GExtensionUIManagerList* fManagers;
  std::unique_ptr<PageExtensionRecord> fRecord;
  std::vector<PROPSHEETPAGEW> fPages;  // the pages placed, as added to the sheet
  std::u16string fNames[3];
};

// A paper size in tenths of a millimetre.
struct PaperSize {
  int32_t cx;
  int32_t cy;
};

class GDXVOSUI : public GPrinterBase, public GUISettingsStore {
 public:
  GDXVOSUI(void* printerHandle, const RWWString& printer, const RWWString& driver,
           const RWWString& port);
  ~GDXVOSUI() override;

  // Printer handles.
  void* GetPrinterHandle() override;
  virtual int32_t InstallForms();
  // The spooler's and applications' calls (device modes are read within
  // their dmSize + dmDriverExtra bytes).
  virtual int32_t DeviceCapabilities(void* printer, const char16_t* device, uint16_t index,
                                     void* output, const uint8_t* dm, size_t dmSize);
  virtual int32_t DocumentProperties(HWND window, void* printer, const char16_t* device,
                                     uint8_t* output, const uint8_t* input, size_t inputSize,
                                     uint32_t mode);
  virtual int32_t DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
  virtual int32_t AdvancedDocumentProperties(HWND window, void* printer, const char16_t* device,
                                             uint8_t* output, const uint8_t* input,
                                             size_t inputSize);
  virtual int32_t ConvertDevMode(const char16_t* printer, const uint8_t* input, size_t inputSize,
                                 uint8_t* output, LONG* size, uint32_t mode);
  virtual int32_t DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
  virtual int32_t PrinterProperties(HWND window, void* printer);
  virtual int32_t DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
  virtual int32_t UpgradePrinter(DWORD level, LPBYTE info);
  virtual int32_t PrinterEvent(const char16_t* printer, int event, DWORD flags, LPARAM param);
  virtual int32_t DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, void* in,
                                ULONG outSize, void* out);
  virtual void GetPrinterNameAndHandle(RWWString* name, void** handle, uint32_t* third);
  virtual RWWString GetResourceModulePath();
  virtual int32_t OpenOwnHandle();
  virtual int32_t CloseOwnHandle();
  virtual void UseOwnHandle(int32_t flag);
  virtual int32_t CanWritePrinterData();
  virtual int32_t UpdatePrinterInfo();
  virtual int32_t DocumentPropertiesHeader(DOCUMENTPROPERTYHEADER* header);
  virtual int32_t RunPropertySheet(HWND window, void* printer, const char16_t* device,
                                   uint8_t* output, const uint8_t* input, size_t inputSize,
                                   uint32_t mode);
  virtual GUIData* CreateUIData();
  virtual void FreeUIData(GUIData* data);
  virtual int32_t ShowStandAloneDialog();
  virtual int32_t CreateDefaultWatermarks();
  // The mass-storage fonts: the configured list file for the first memory
  // module, a connection's copies of the server's directory files, the two
  // printer events that make them, and the refresh at a document's start.
  virtual int32_t ApplyFontListSetting();
  virtual int32_t CopyServerFiles(const char16_t* printer);
  int32_t OnAddConnection(const char16_t* printer);
  int32_t OnCacheRefresh(const char16_t* printer);
  void RefreshAddedFonts();
  // The printer's set-up when it is installed: default settings and
  // watermarks, the outside installer, the dates, a new "PrinterUUID", and
  // after a pause the prepared configuration; 1 when the settings were made.
  int32_t OnInitialize(const char16_t* printer);
  // The configuration refreshed from the network registry agent, then the
  // page extensions' update (flag 0); 1 when an extension changed settings.
  int32_t RefreshFromAgent(int32_t flag);
  // The printer's location (PRINTER_INFO_2), or empty.
  std::u16string GetPrinterLocation();
  // The private escapes of a document's start and end.
  void SendIdentityEscapes(HDC dc);
  void SendApplicationInfo(HDC dc);
  void SendStartDocEscapes(HDC dc);
  int32_t SendManualDuplexMark(HDC dc, uint32_t mode);
  bool WantsManualDuplexPrompt(uint32_t pages, uint32_t copies);
  void StartJobNotice(HDC dc, DocumentContext& context);
  void WriteDontShowJobName();
  void PrepareWatermark(DocumentContext& context);
  void LoadWatermark(DocumentContext& context, MPersistentObject* mark);
  int32_t DrawWatermarkOnPage(HDC dc, const DocumentContext& context);

  // The settings-store operations this object answers.
  void UpdateApplicationFlags(uint32_t flags) override;
  void InvalidateMediaCache(const GPrinterKey* key) override;
  GPrinterKey* GetPrinterKey() override;
  int16_t RegisterExtension(const RWWString& name, int32_t registerFlag) override;
  int16_t DriverIdToFormId(int16_t formId) override;
  void PrepareForCache() override {}
  GJobState* GetDeviceInterface() override { return nullptr; }
  GUISettingsStore* GetUIInterface() override { return this; }
  int32_t PublishConfiguration(int32_t flag) override { return RefreshFromAgent(flag); }

  // The capability answers of the table, by index (with the output).
  int32_t GetPaperList(std::vector<std::u16string>* names, std::vector<uint16_t>* indices,
                       std::vector<PaperSize>* sizes);
  int32_t PrivateCapabilities(void* output);
  // Form id to the spooler's 1-based form index; 1 when found.
  int32_t FormIdToIndex(int16_t formId, int16_t* index);
  // Whether the spooler form is the medium (within the tolerances, in
  // thousandths of a millimetre), or carries its resource name.
  int32_t FormMatches(const FORM_INFO_1W& form, GMedia* medium, int32_t xTolerance,
                      int32_t yTolerance, HMODULE resources);
  void CheckHostProcess();
  void Rebind(const GPrinterKey& key);
  // Writes "LastUpdated" and "LastUpdateType" for a user's change.
  void RecordUserUpdate();
  // The write-rights step of the document sheets: 1 for a restricted user.
  int32_t IsRestrictedUser();

  void SetTicket(uint32_t ticket) { fTicket = ticket; }
  uint32_t GetTicket() const { return fTicket; }
  GUIData* GetSheetData() const { return fSheetData; }
  PropertySheetBuilder* GetSheetBuilder() const { return fBuilder.get(); }
  const std::u16string& GetHostPath() const { return fHostPath; }
  int32_t HasOwnHandle() const { return fOwnHandle != nullptr; }
  int32_t IsUsingOwnHandle() const { return fUseOwnHandle; }

  // The hook of every page (with the sheet's page-extension record) and the
  // pages' callback.
  static INT_PTR DlgProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             PageExtensionRecord* record);
  static UINT PropPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);

  // The page-extension managers the sheets use (a list without managers
  // unless set).
  static void SetExtensionManagers(GExtensionUIManagerList* managers);

  // Imports the printer's prepared configuration into the tree (mode 0);
  // the caller commits the tree.
  void ImportConfiguration(MPersistentObject* tree);
  static GExtensionUIManagerList* ExtensionManagers();

 private:
  int32_t BinCapabilities(uint16_t index, void* output);
  int32_t ResolutionCapabilities(void* output);
  int32_t ExtentCapability(int16_t mediumId);
  int32_t ConfigValue(uint32_t key, int16_t fallback);
  void ExportConfiguration(MPersistentObject* tree);
  void ReleaseOwnHandleAfterCall();

  void* fKeyHandle;
  void* fOwnHandle = nullptr;
  int32_t fUseOwnHandle = 0;
  std::u16string fHostPath;
  std::unique_ptr<PropertySheetBuilder> fBuilder;
  GUIData* fSheetData = nullptr;
  uint32_t fTicket = 0;
  int32_t fPaperListBuilt = 0;
  std::vector<std::u16string> fPaperNames;
  std::vector<uint16_t> fPaperIndices;
  std::vector<PaperSize> fPaperSizes;
};

// The library's process-wide values: its module handle and the flags that
// the application-flags library reported for the calling application.
void* UiModuleHandle();
uint32_t UiApplicationFlags();
// The code page that this library converts its texts with (set when the
// library is attached; the system's ANSI code page).
unsigned UiConversionCodePage();
// value x numerator / denominator over a 64-bit product, rounded to the
// nearest (halves away from zero); -1 for a zero denominator.
int32_t ScaleRounded(int32_t value, int32_t numerator, int32_t denominator);
// The default watermarks' font for the resource module's code page (-1:
// none): its character set, and its face name.
int16_t WatermarkFontForCodePage(int codePage, std::u16string* face);
// "ExportPrinting" and similar printer data go through the OS factory.
GOSFactory* UiFactory();
// The watermark list of the printer's stored shared settings (node 366)
// replaces the one of a new settings tree; nothing without either.
void CopyStoredWatermarks(MPersistentObject* storedShared, MPersistentObject* tree);
// Today's local date as the printer data keeps it, "MM/ DD/ YYYY"; empty
// when the time cannot be had.
std::u16string UiDateText();
