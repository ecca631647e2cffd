// The universal driver's user-interface module, as a printer's
// configuration file: it loads the user-interface plug-in by full path
// from the driver's directory (the dependent file named kvoemui.*), creates
// it through its class object, hands it the driver's helper interface and
// runs its device-mode, capability and event calls as the driver does.
// The paper, bin and media lists are the machine's set-up.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/unidrv/optitem.h"
#include "platform/win32/base/windef.h"

class KvUniItems;
struct KvUniDescription;
struct KvPrinterSetup;
struct HWND__;

// Registers the module under `configFile` (a full path in the driver's
// directory).
void KvRegisterUniversalDriverUI(std::u16string_view configFile);
// Installs the universal driver with its files in `driverDirectory` (a
// path with "\"; the plug-in `plugin` is one of its dependent files) and a
// printer on it; the printer's default device mode comes from the driver.
void KvInstallUniversalPrinter(const std::u16string& printer, const std::u16string& port,
                               const std::u16string& driverDirectory, const std::u16string& plugin);
// The same with more files among the driver's dependent files (plain names
// in the driver's directory) and the driver's language monitor (none when
// empty).
void KvInstallUniversalPrinterWith(const std::u16string& printer, const std::u16string& port,
                                   const std::u16string& driverDirectory,
                                   const std::u16string& plugin,
                                   const std::vector<std::u16string>& moreFiles,
                                   const std::u16string& monitor = u"");
// The same with the printer's own set-up (its port, print processor and
// attributes); its driver is the universal driver.
void KvInstallUniversalPrinterOn(const KvPrinterSetup& printer,
                                 const std::u16string& driverDirectory,
                                 const std::u16string& plugin,
                                 const std::vector<std::u16string>& moreFiles,
                                 const std::u16string& monitor = u"");

struct KvUniDriverList {
  std::vector<WORD> fIds;
  std::vector<std::u16string> fNames;
  // Papers only: width and height in tenths of a millimetre (DC_PAPERSIZE).
  std::vector<std::pair<LONG, LONG>> fSizes;
};
// The lists the driver answers for its own DC_BINS/DC_BINNAMES,
// DC_PAPERS/DC_PAPERNAMES/DC_PAPERSIZE and DC_MEDIATYPES/DC_MEDIATYPENAMES.
void KvUniDriverSetBins(const KvUniDriverList& bins);
void KvUniDriverSetPapers(const KvUniDriverList& papers);
void KvUniDriverSetMedia(const KvUniDriverList& media);

// The driver's calls on the plug-in since the last take, one line each:
// the method, its argument and its HRESULT.
std::vector<std::string> KvUniDriverTakeLog();

// The printer description the driver builds its sheets' items from; with
// it the driver answers its paper, bin and media lists.
void KvUniDriverSetDescription(const KvUniDescription& description);

// One open property sheet of the driver: the items of the description, the
// plug-in's items that CommonUIProp added, and the device mode the sheet
// edits. The plug-in stays loaded while the sheet is open.
class KvUniSheet {
 public:
  // Opens the document (OEMCUIP_DOCPROP) or device (OEMCUIP_PRNPROP) sheet
  // of `printer` on `devmode` (a whole device mode of the driver): asks the
  // plug-in how many items it adds, then hands it the items. Null when
  // there is no description, no plug-in, or the plug-in refuses (the
  // driver's log says which).
  static std::unique_ptr<KvUniSheet> Open(HANDLE printer, const std::u16string& device, DWORD mode,
                                          const std::vector<BYTE>& devmode);
  ~KvUniSheet();
  KvUniSheet(const KvUniSheet&) = delete;
  KvUniSheet& operator=(const KvUniSheet&) = delete;

  KvUniItems& Items();
  OEMCUIPPARAM& Param();
  // Calls the plug-in's item callback as the common page does, with the
  // current item (or none) and the page's window, then runs the sheet's
  // loop on what the callback queued; the callback's action, or -1 when
  // the plug-in installed none.
  LONG Event(WORD reason, OPTITEM* item, LONG oldSelection = 0);
  // The window of the sheet's option-item page (its parent is the sheet
  // window, whose title is the sheet's); null when none could be made.
  HWND__* PageWindow() const;
  // Whether the sheet's loop took a WM_QUIT (the sheet has ended), and
  // whether the page took a PSN_APPLY.
  bool Ended() const;
  bool Applied() const;
  // The device mode as the sheet holds it now.
  std::vector<BYTE> DevMode() const;
  // The plug-in's own pages of the document (OEMCUIP_DOCPROP) or device
  // sheet, run on the common sheet with the sheet's driver record: the
  // plug-in's DocumentPropertySheets or DevicePropertySheets answers each
  // reason. The sheet's result (CPSUI_OK or CPSUI_CANCEL), or -1 when it
  // did not run.
  LONG RunPages(DWORD mode);
  // The driver's font installer: the plug-in's FontInstallerDlgProc with a
  // font-installer parameter record of the sheet's printer, module and
  // heap and these flags, owned by `parent`; its HRESULT.
  LONG FontInstaller(HWND__* parent, DWORD flags);

 private:
  struct Impl;
  explicit KvUniSheet(std::unique_ptr<Impl> impl);
  // A notification of the sheet to the option-item page.
  LONG PageNotified(UINT code);
  std::unique_ptr<Impl> fImpl;
};
