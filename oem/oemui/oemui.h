// The plug-in object that the universal driver creates: every call of the
// driver on the plug-in arrives at one method of COemUI, which holds the
// whole user-interface state of one printer session by value.
#pragma once

#include <string>

#include "oem/oemui/aboutpage.h"
#include "oem/oemui/cfxitemmap.h"
#include "oem/oemui/colorpage.h"
#include "oem/oemui/destinationpage.h"
#include "oem/oemui/effectspage.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/finishingpage.h"
#include "oem/oemui/paperqualitypage.h"
#include "oem/oemui/preview.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/watermarkeditor.h"
#include "oem/oemui/xmlrules.h"
#include "platform/unidrv/prcomoem.h"

// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}
inline constexpr CLSID CLSID_OEMUI = {
    0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

struct ServicesTab;

class COemUI final : public IPrintOemUI2 {
 public:
  COemUI();
  ~COemUI();
  COemUI(const COemUI&) = delete;
  COemUI& operator=(const COemUI&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetInfo(DWORD dwMode, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) override;
  HRESULT DevMode(DWORD dwMode, OEMDMPARAM* pOemDMParam) override;
  HRESULT PublishDriverInterface(IUnknown* pIUnknown) override;
  HRESULT CommonUIProp(DWORD dwMode, OEMCUIPPARAM* pOemCUIPParam) override;
  HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) override;
  HRESULT DevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) override;
  HRESULT DevQueryPrintEx(OEMUIOBJ* poemuiobj, DEVQUERYPRINT_INFO* pDQPInfo, DEVMODEW* pPublicDM,
                          void* pOEMDM) override;
  HRESULT DeviceCapabilities(OEMUIOBJ* poemuiobj, HANDLE hPrinter, LPWSTR pDeviceName,
                             WORD wCapability, void* pOutput, DEVMODEW* pPublicDM, void* pOEMDM,
                             DWORD dwOld, DWORD* dwResult) override;
  HRESULT UpgradePrinter(DWORD dwLevel, BYTE* pDriverUpgradeInfo) override;
  HRESULT PrinterEvent(LPWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                       LPARAM lParam) override;
  HRESULT DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, BYTE* pDriverInfo,
                      LPARAM lParam) override;
  HRESULT QueryColorProfile(HANDLE hPrinter, OEMUIOBJ* poemuiobj, DEVMODEW* pPublicDM, void* pOEMDM,
                            ULONG ulQueryMode, void* pvProfileData, ULONG* pcbProfileData,
                            FLONG* pflProfileData) override;
  HRESULT FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) override;
  HRESULT UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, LPWSTR pwstrCartridges) override;
  HRESULT QueryJobAttributes(HANDLE hPrinter, DEVMODEW* pDevmode, DWORD dwLevel,
                             BYTE* lpAttributeInfo) override;
  HRESULT HideStandardUI(DWORD dwMode) override;
  HRESULT DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, void* pvIn, ULONG cbOut,
                        void* pvOut, INT* piResult) override;

  IPrintOemDriverUI* DriverHelper() const { return fHelper; }
  HMODULE StringLibrary() const { return fStringLibrary; }
  PrinterContext& Printer() { return fPrinterContext; }
  CFeatureRules& FeatureRules() { return fFeatureRules; }
  // Loads the string library of the printer's driver once and gives it to
  // the feature rules; FALSE when it cannot be had.
  BOOL EnsureStringLibrary(LPCWSTR printerName);
  // The extension record every item of the plug-in carries.
  OIEXT* ItemExtension() { return &fItemExtension; }
  CXmlRules& XmlRules() { return fXmlRules; }
  CQuickSets& QuickSets() { return fQuickSets; }
  // Reads the port, print processor, attributes, servers and help files of
  // the printer into the printer context.
  void ReadPrinterContext(HANDLE printer);
  // Fills the extension record: the string library as the calling instance
  // and a copy of the first help file in the driver's heap of the call.
  void FillItemExtension(HANDLE heap);
  // The plug-in's three document items, and the sheets' callback data.
  void BuildDocumentOemItems(OEMCUIPPARAM* param);
  void BuildDeviceOemItems(OEMCUIPPARAM* param);
  // The configuration store's export: only in the desktop shell's process
  // (the part "Printing/" or "Physical/").
  void ExportCfxIfExplorerHost(LPCWSTR part);
  void ExportCfxConfiguration(LPCWSTR part);
  CCfxItemMap& CfxItemMap() { return fCfxItemMap; }

  // The pages and what the sheet assembly wires them with.
  CPaperQualityPage& PaperQualityPage() { return fPaperQualityPage; }
  CFinishingPage& FinishingPage() { return fFinishingPage; }
  CEffectsPage& EffectsPage() { return fEffectsPage; }
  CDestinationPage& DestinationPage() { return fDestinationPage; }
  CColorPage& ColorPage() { return fColorPage; }
  CAboutPage& AboutPage() { return fAboutPage; }
  CPreview& Preview() { return fPreview; }
  static constexpr int kPageContexts = 7;
  // The page records' lParams: one a tab of the open sheets.
  PageContext* PageContexts() { return fPageContexts; }
  // The document sheet's record while it lives (null otherwise).
  OEMUIPSPARAM* DocumentSheet() const { return fDocumentSheet; }
  void SetDocumentSheet(OEMUIPSPARAM* sheet) { fDocumentSheet = sheet; }
  ServicesTab*& ServicesTabRecord() { return fServicesTab; }
  // Merges every present page's groups into the document sheet's private
  // device mode (the sheet's last page calls it on Apply).
  void CommitPageSettings();
  // The helper file that the driver's "KVXMLFileUsed" names, from the
  // driver's folder; XmlFileInUse() is 1 once it is loaded.
  void LoadXmlHelperFile();
  LONG XmlFileInUse() const { return fXmlFileInUse; }
  // The working device mode from the document sheet's, with the print path
  // worked out into the sheet's (DetectPrintPath) first.
  void RefreshWorkingDevmode();
  void DetectPrintPath(OemPrivateDevmode* dm);
  // The groups, each from its page's copy into `out`.
  void CommitPaperGroup(OemPrivateDevmode* out, const DEVMODEW* in);
  void CommitLayoutGroups(OemPrivateDevmode* out, const DEVMODEW* in);
  void CommitEffectsGroup(OemPrivateDevmode* out, const DEVMODEW* in);
  void CommitJobStorageGroup(OemPrivateDevmode* out, const DEVMODEW* in);
  void CommitColorGroup(OemPrivateDevmode* out, const DEVMODEW* in);

 private:
  // In the order the object builds them.
  HMODULE fStringLibrary = nullptr;
  CFinishingPage fFinishingPage;
  CCfxItemMap fCfxItemMap;
  CEffectsPage fEffectsPage;
  CQuickSets fQuickSets;
  CWatermarkEditor fWatermarkEditor;
  CFeatureRules fFeatureRules;
  CXmlRules fXmlRules;
  IPrintOemDriverUI* fHelper = nullptr;
  LONG volatile fRefs = 1;
  CColorPage fColorPage;
  CAboutPage fAboutPage;
  CDestinationPage fDestinationPage;
  CPaperQualityPage fPaperQualityPage;
  CPreview fPreview;
  PrinterContext fPrinterContext;
  ServicesTab* fServicesTab = nullptr;
  PageContext fPageContexts[kPageContexts] = {};
  OEMUIPSPARAM* fDocumentSheet = nullptr;
  LONG fXmlFileInUse = 0;
  OIEXT fItemExtension{sizeof(OIEXT), 0, nullptr, nullptr, {}};
  // The copies of the context's server and processor names.
  std::u16string fServerName, fPrintProcessor;
};

// The class object of COemUI.
class COemUIClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  LONG volatile fRefs = 1;
};

// The entries of the in-process server.
HRESULT OemDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
HRESULT OemDllCanUnloadNow();
