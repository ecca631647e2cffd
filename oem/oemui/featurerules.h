// The feature rules: the bridge between the universal driver's option items
// and the plug-in's own state. It reads device-class facts from hidden
// driver features into the private device mode, hides the driver items that
// the plug-in's pages replace, answers the pages' questions about the
// driver's features, and keeps the Tintwise list of the Color page.
// COemUI holds the sheet's rules object for its whole life; each option-item
// callback builds a temporary one pointed at the sheet's data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "oem/oemui/uihelper.h"
#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/base/windef.h"

struct DRAWITEMSTRUCT;

class CXmlRules;
struct PrinterContext;
struct FontInstallerContext;
struct FontNode;

// One node of the Tintwise list, allocated zeroed with LocalAlloc: 784 bytes
// of data and the two links (792 bytes where pointers have 32 bits). It
// never leaves the process.
struct TintwiseRecord {
  LONG kind;   // 1 group, 2 setting, 3 choice
  LONG value;  // kind 2: the item's selection - 3; otherwise -1
  WCHAR name[64];
  WCHAR choiceText[256];
  LONG numberA;
  LONG numberB;
  WCHAR textC[64];
  TintwiseRecord* next;
  TintwiseRecord* previous;
};
static_assert(offsetof(TintwiseRecord, next) == 784);
static_assert(sizeof(TintwiseRecord) == 784 + 2 * sizeof(void*));

// One node of the Tintwise snapshot list: the second word of its record.
struct TintwiseSnapshot {
  LONG value;
  TintwiseSnapshot* next;
  TintwiseSnapshot* previous;
};

// Codes of CFeatureRules::GetStapleLocation.
enum : int {
  kStapleDefault = 0,
  kStapleOneParallel = 1,
  kStapleTwoParallel = 2,
  kStapleThreeParallel = 3,
  kStapleSixParallel = 6,
  kStapleCustom = 7,
  kStapleOneDiagonal = 8,
  kStapleStitching = 9
};

// Answers of CFeatureRules::GetEconoModeState.
// Actions of CFeatureRules::SyncFeatureControl.
enum : int {
  kSyncHide = 0,
  kSyncFill = 1,
  kSyncShow = 2,
  kSyncApply = 3,
  kSyncCompare = 4,
  kSyncRefill = 5,
  kSyncHelp = 6
};
// SyncFeatureControl's answers beyond the option-item codes.
inline constexpr int kSyncNoEntry = 3;         // no option behind the selected entry
inline constexpr int kSyncShownAnother = 6;    // the current option is not in the combo
inline constexpr int kSyncControlHidden = 10;  // a help-only feature hid the control

enum : int { kEconoNoItem = 1, kEconoFirstOption = 2, kEconoOtherOption = 3 };

// The printer's forms at `level` in a new local-heap buffer (freed with
// LocalFree); null and a count of 0 when there are none or no memory.
LPBYTE EnumFormsAlloc(HANDLE printer, DWORD level, DWORD* count);

// True when the printer-data string under `key` reads "Lock" (ignoring
// case); the string read is handed out in *out (LocalFree) when asked.
BOOL IsSettingLocked(HANDLE printer, LPCWSTR key, LPCWSTR value, LPWSTR* out);

class CFeatureRules : public CUiHelper {
 public:
  CFeatureRules();
  ~CFeatureRules();
  CFeatureRules(const CFeatureRules&) = delete;
  CFeatureRules& operator=(const CFeatureRules&) = delete;

  // 1 and the index when the feature's current option keyword is exactly
  // one of `names`.
  BOOL ReadFeatureChoice(LPCWSTR keyword, const char16_t* const* names, int count,
                         int* index) const;
  // Fills the driver's OEM device mode from the hidden device-class
  // features; 0 without a sheet or its device mode.
  BOOL ReadDeviceClassOptions();
  BOOL ReadPdlType();
  // "JRConstraints" into the job-retention fields of `dm`; 0 and nothing
  // changed when its option keywords cannot be read.
  BOOL ReadJobRetentionConstraints(OemPrivateDevmode* dm) const;
  void ReadInstalledOptions(OemPrivateDevmode* dm) const;

  // Binds one dialog control to one driver item: the item with the public
  // id when its low byte is not 0, else the feature `keyword`. Actions:
  // 0 hide, 1 fill, 2 show, 3 apply, 4 compare with `previous`, 5 refill
  // without constrained options, 6 help index. `changed` and `helpId`
  // start at -1.
  int SyncFeatureControl(DWORD pubId, LPCWSTR keyword, HWND control, LONG* changed, DWORD mode,
                         int action, BOOL checkBox, LONG previous, LONG* helpId);

  // Owner-draws one entry of a combo box bound to the item (as for
  // SyncFeatureControl): its background, focus and text, and the stop icon
  // at its top-left corner when its option is constrained (never for the
  // public paper-source item). 1 when it drew an entry with a known option.
  BOOL DrawConstrainedComboItem(LPCWSTR keyword, DWORD pubId, const DRAWITEMSTRUCT* draw,
                                HWND combo) const;

  // Builds the Tintwise list of the Color page once per sheet from the
  // driver items "KVTintwise_<group>_<setting>...", hiding each.
  void BuildTintwiseList();

  // Hides the driver items of the document sheet that the pages replace.
  void HideDriverItems();

  // Hides the device sheet's items the plug-in replaces: the scaling
  // option, the first tray items of a printer of at most two trays, and
  // the cleaning data.
  void HideDeviceItems();
  // Device sheet, "ScaleFromLargePaper" installed: hides the options of the
  // tray form items (driver items 1 to "KVTrayCount") that name a form
  // beyond the custom range, and the trays' help-index items.
  void HideOversizedTrayForms();
  // The fit-to target paper of `dm` becomes the public paper size when the
  // public form item's option of that paper is constrained.
  void CheckTargetPaperSize(OemPrivateDevmode* dm) const;
  // Gives every driver item whose last option is "HelpIndex_<n>" help
  // index n and the extension record, and hides that option.
  void ApplyFeatureHelpIndexes(OIEXT* extension, DWORD mode);

  int GetStapleLocation() const;
  // The installed output accessory, -1 when it cannot be told.
  int GetOutputAccessory() const;
  int GetEconoModeState() const;
  BOOL IsMonochromeSelected(BOOL* monochrome) const;
  // "W_H" of the setting "ActualCustomRange", in thousandths of a millimetre.
  void GetActualCustomRange(LONG* width, LONG* height) const;
  BOOL IsScaleFromLargePaperInstalled() const;
  // The paper of the public form item's selection is beyond the custom
  // range while "ScaleFromLargePaper" is installed.
  BOOL IsPaperTooLarge(const PrinterContext* context) const;
  int SetAutoDuplexScaling(LONG selection);
  // Enables "MailboxModes" for the mailbox accessories and disables it
  // (option 0) for the others; 1 when it changed the item.
  BOOL UpdateMailboxModes();
  // Writes printer data "CombinedMediaStatus" from the driver's setting.
  void WriteCombinedMediaStatus() const;
  // Writes the watermark of the driver's OEM device mode as pool record
  // "WatermarkPool:<slot>" (1,568 bytes) of the printer.
  void SaveWatermarkToPool(int slot) const;
  // Takes the watermark and its font from the imported configuration into
  // the driver's OEM device mode and saves it to its pool slot; 1 when it
  // set a watermark name.
  BOOL ImportWatermarkFromCfx();
  // PostScript: the selection of the third item without a public id.
  void ReadPsItemSelection();

  // Predicates over the driver's features (none changes anything).
  BOOL IsDuplexUnitInstalled() const;
  BOOL IsManualDuplexAvailable() const;
  BOOL HasTintwiseItem() const;
  BOOL WatermarksAllowed() const;
  BOOL BookletAllowed() const;
  BOOL BackCoverAllowed() const;
  BOOL DifferentFirstPageAllowed() const;
  BOOL UseMediaTypeTreePopup() const;
  BOOL HasRotate180Feature() const;
  BOOL IsPosterPrintingAvailable() const;
  BOOL GetPosterOption(DWORD* option) const;
  BOOL HasSeveralSources() const;
  BOOL IsBannerPaperSelected() const;
  BOOL IsBorderlessPaperSelected() const;
  BOOL IsEnvelopeSelected() const;
  // 0 when no custom size is selected or no range applies, 1 inside every
  // range, 2 outside one.
  int CheckCustomSizeDuplexable() const;
  static int GetScalingMode(DWORD fit, DWORD percent);

  // Duplex and manual duplex kept consistent with the working device mode.
  void SelectDuplexFromDevmode(SHORT duplex);
  void UpdateManualDuplexItem();
  void UpdateManualDuplexForCustomSize();
  void SetManualDuplexOption(LONG on);
  void ForceSimplexWithoutDuplex(OemPrivateDevmode* dm, const DEVMODEW* publicDm,
                                 OemPrivateDevmode* dm2);

  // The document sheet's item handlers.
  LONG OnSelectionChanged();
  LONG OnSetActive();
  LONG ApplyDocumentSettings(const PrinterContext* context);
  void CommitWorkingDevmode();
  // The selections the revert button returns to, saved into and restored
  // from the sheet's rules object.
  void SaveRevertableSelections();
  LONG RestoreRevertableSelections(CFeatureRules* sheetRules);
  int SelectOptionIfValid(LPCWSTR keyword, LONG index);
  // Destroys the common page's controls 1503 and 1504 and hides 1 and 2.
  void HideSheetButtons(const CPSUICBPARAM* callback) const;
  // The language rules of PCL 3, PCL 6 and PostScript.
  void ApplyPcl3ItemRule(const PrinterContext* context);
  void ApplyTextAsBlackRule(const PrinterContext* context);
  void ApplyPsResolutionRule();
  BOOL IsResolution300() const;
  void ForceGl2GraphicsMode();
  BOOL HasWideWatermarkText() const;

  // Operations of the parts that come later; until then each finds
  // nothing to do and answers so.
  void StoreHelperSwitchValues(CXmlRules* rules);
  // After the import's install-time rules: the quality groups the rules
  // hid, and the turbo and photo-paper items they disabled.
  void ApplyHelperStateToItems(CXmlRules* rules);
  // The quality state the rules keep, pushed into the driver's items.
  void ApplyXmlQualityState(CXmlRules* rules);

  // Installable options and printer data.
  // In the install-time pass: with apply, the page is told to leave and to
  // apply, the sheet window hides and the sheet's loop is told to quit;
  // without, the sheet window only hides. Whether it acted.
  BOOL CloseSheetDuringInstallPass(HWND page, HANDLE printer, BOOL apply);
  BOOL SelectEachAllowedOption(OPTITEM* item, const CFeatureRules* owner);
  BOOL WriteCustomPaperSizeRanges();
  BOOL WritePaperSizeDuplexConstraints();
  BOOL FindSourceIdByKeyword(LPCWSTR keyword, const WORD* binIds, const WCHAR* binNames,
                             DWORD binCount, DWORD* out);
  void ReadResolutionName();
  BOOL ReadManualDuplexDialogItems();
  int ReadManualFeedOrientation();
  static BOOL IsBinName(const WCHAR* binNames, DWORD count, LPCWSTR name);
  // The device's own media names on the media-type options shown as one
  // space, copied into the sheet's heap.
  void FillUserDefinedMediaNames();
  // The PostScript tray tidying: forms beyond the custom range leave the
  // tray items; items named after a bin stay.
  void HidePsOversizeTrayForms();
  // 1 for release 5.0, 2 for 5.1, 3 for 5.2, 0 otherwise.
  static int GetNt5Release();
  int ConfigureCartridgeFromPenStatus(LPCWSTR printerName);
  // Steps 2 to 4 of the cartridge configuration for the device's pen
  // status `pen` (0 when the device gave none).
  void ApplyPenStatus(int pen);
  BOOL IsMemoryOrDiskItem(const OPTITEM* item) const;
  LONG RefreshRetentionItems(CFeatureRules* sheetRules, BOOL afterInstall);
  BOOL ReadTray2AndDuplexFromDevice();
  BOOL StampNotifyDateOnTrayChange(HANDLE printer);
  void SnapshotTraySelections(BOOL afterInstall);
  BOOL DetectTrayAssignmentChange();
  void PublishCustomRange();
  void SnapshotTraysIfInstalled(HANDLE printer, BOOL afterInstall);

  // The automatic configuration's items of the device sheet: the "Update
  // Now" button of "AutoConfiguration" (hidden without the server files)
  // and the hidden data features of its tray and accessory tables.
  void SetupAutoConfigurationItem();
  void HideAutoConfigDataItems();
  // Moves selections out of the states the driver's constraints forbid.
  void ResolveDisabledSelections();
  // The pages-per-sheet item from the working device mode, then hidden.
  void UpdateNupItem(const PrinterContext* context);
  void HideNupItem();

  // Device-mode synchronisation with the items.
  void UpdateDevmodeFromItems(const PrinterContext* context);
  void IsOutputFaceUp();
  void CopyOemOrderAndOrientationItems();
  void UpdateFirstPrivateItemState();

  // The fit-to target of a paper too large for the printer.
  void ChooseFitTargetPaperName(LPWSTR* out) const;
  void SetFitTargetForLargePaper();
  void AdjustDevmodeForPaper(OemPrivateDevmode* dm, const PrinterContext* context);

  // Snapshots of the pages' previous selections.
  void SnapshotFeatureSelections();
  void BuildTintwiseSnapshotList();
  void SnapshotTintwiseValues();
  void FreeTintwiseSnapshotList();

  // Smaller rules.
  void SetColorModeForQualityGroup();
  void SelectHighQualityOption(LPCWSTR feature);
  void DisablePosterPrinting(BOOL reset, LPCWSTR name, HWND control);
  BOOL AppendVersionToTitle(HWND page);
  int FindOptionByControlText(HWND control, LPCWSTR feature) const;

  // The current option keyword of a feature, "" when it cannot be read.
  std::u16string Setting(LPCWSTR feature) const;
  // The feature's name in the current page-description language.
  LPCWSTR FeatureName(LPCWSTR name) const;
  // TRUE when the setting reads INSTALLED or TRUE; FALSE when it reads
  // something else; `readable` says whether it could be read at all.
  BOOL SettingInstalled(LPCWSTR feature, BOOL* readable = nullptr) const;
  TintwiseRecord* TintwiseHead() const { return tintwiseHead; }

  // The DIMM font installer (fonts/): the font list, the metric files and
  // the installed-font file. Names are compared without regard to case.
  BOOL ReadInstalledFonts(FontInstallerContext* c);
  void SetFontFolder(FontInstallerContext* c, LPCWSTR folder);
  int ScanFontFolder(FontInstallerContext* c);
  int ReadFontFile(FontInstallerContext* c, LPCWSTR fileName, int kind);
  FontNode* AddFontNode(FontInstallerContext* c, LPCWSTR folder, LPCWSTR file, LPCWSTR name,
                        LPCWSTR cartridge);
  void DeleteFontNode(FontInstallerContext* c, LPCWSTR name);
  BOOL MarkFontToAdd(FontInstallerContext* c, LPCWSTR name);
  BOOL MarkFontToRemove(FontInstallerContext* c, LPCWSTR name);
  void FillFontLists(FontInstallerContext* c);
  void BrowseFontFolder(FontInstallerContext* c);
  void FreeFontList(FontInstallerContext* c);
  // The display name of an accepted PFM (LocalFree), else null.
  LPWSTR GetPfmDisplayName(FontInstallerContext* c, const BYTE* pfm, size_t size) const;
  BOOL CommitFonts(FontInstallerContext* c);
  BOOL CreateFontFileName(FontInstallerContext* c);
  // The size written so far; 0 on failure.
  DWORD CreateFontFile(FontInstallerContext* c, DWORD newFonts);
  DWORD RewriteFontFile(FontInstallerContext* c, DWORD newFonts, DWORD keptFonts);
  // The UFM of the font's PFM appended to *out; its size, 0 without the
  // PFM's driver information.
  DWORD BuildUfm(FontInstallerContext* c, const FontNode* node, std::vector<BYTE>* out,
                 const BYTE* pfm, size_t size) const;
  // Shows string `id` (with `argument` for its "%s") titled with string
  // 1107, with `icon`.
  void ShowFontMessage(UINT id, LPCWSTR fallback, UINT icon, LPCWSTR argument) const;
  HWND fontDialog = nullptr;

  LONG trayChanged = 0;
  LONG mediaTypeHidden = 0;
  LONG startPageIndex = -1;
  LONG rightToLeft = 0;
  OEMCUIPPARAM* sheetParam = nullptr;
  TintwiseRecord* tintwiseHead = nullptr;
  TintwiseRecord* tintwiseTail = nullptr;
  DWORD pdlType = INVALID_PDL;
  WCHAR helpFile[256] = {};
  HANDLE stopIcon = nullptr;
  LONG bookletMark = 0;
  // Economode, PrintFinish, KVEmulateTarnelMargins, KVSymmetricMargins,
  // CMYKInks, colour, OutputBin, stapling.
  LONG savedSelections[8] = {};
  OemPrivateDevmode workingDevmode{};
  LONG selectionSnapshot[13] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  TintwiseSnapshot* snapshotHead = nullptr;
  TintwiseSnapshot* snapshotTail = nullptr;
  OemPrivateDevmode* devmode = nullptr;
  LONG sheetTitleMarked = 0;
  LONG* traySnapshot = nullptr;
  DWORD traySnapshotCount = 0;
  CXmlRules* xmlRules = nullptr;

 private:
  bool IsPostScript() const { return pdlType == PDL_PS; }
  // The working device mode's language (the sheet's, without one).
  DWORD Language() const;
  // The feature's name by the working device mode's language.
  LPCWSTR PairName(LPCWSTR name) const;
  // The current paper's option keyword, "" when it cannot be told.
  std::u16string CurrentPaperKeyword() const;
  void Notify(OPTITEM* item, LONG previous, DWORD mode = OEMCUIP_DOCPROP) const;
  // Selects `option` of `item` even when the driver's constraints mark it.
  void ForceSelection(OPTITEM* item, LONG option) const;
  // Manual duplex option 0 for the flag 0, else option 1 even where the
  // driver marks it.
  void SelectManualDuplexByFlag(OPTITEM* manual);
  // Drops duplex from the working device mode.
  void DropDuplex();
  TintwiseRecord* AppendTintwise();
  int FillCombo(OEMCUIPPARAM* p, OPTITEM* item, LPCWSTR feature, BYTE pubId, HWND control,
                DWORD mode, bool refill) const;
};
