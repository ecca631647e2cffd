// The Print Task Quick Sets of one document sheet: named snapshots of the
// sheet's settings, kept as printer data "KVPresetRoot\PresetPoolData"
// "PresetPool:<n>" (or below the user's own key for a user who may not
// write the printer's data), and the Quick Sets control that every
// document tab carries. A member of COemUI for the life of the sheet.
#pragma once

#include <array>
#include <list>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"

class COemUI;
class CXmlRules;
class CWatermarkEditor;
struct PageContext;

// Flags of a set; the hidden flag is never stored.
inline constexpr DWORD kQuickSetUser = 0x10000;
inline constexpr DWORD kQuickSetReadOnly = 0x20000;
inline constexpr DWORD kQuickSetHidden = 0x40000;
// The kind's bit that says the record carries the poster-tile words.
inline constexpr DWORD kQuickSetKindPosterTiles = 2;

inline constexpr DWORD kQuickSetBlockSize = 1768;
inline constexpr DWORD kQuickSetHeadSize = 1952;
inline constexpr DWORD kQuickSetNameChars = 82;  // 81 characters and a terminator
inline constexpr size_t kQuickSetMaxSets = 25;

inline constexpr WCHAR kPresetRootKey[] = u"KVPresetRoot";
inline constexpr WCHAR kPresetPoolKey[] = u"KVPresetRoot\\PresetPoolData";
inline constexpr WCHAR kPresetPoolValue[] = u"PresetPool:";
inline constexpr WCHAR kPresetMaxIndexValue[] = u"PresetPoolMaxIndexCount";

// Controls of the Quick Sets group on every tab and of the name dialog.
enum : int {
  kQuickSetGroupId = 353,
  kQuickSetComboId = 355,
  kQuickSetSaveId = 359,
  kQuickSetDeleteId = 360,
  kQuickSetNameGroupId = 361,
  kQuickSetNameTextId = 362,
  kQuickSetNameEditId = 363,
  kQuickSetNameDialog = 150,
  kQuickSetNameDialogRtl = 152
};

// The settings group a tab's Quick Sets control compares.
enum : int {
  kQuickSetGroupColor = 1,
  kQuickSetGroupDestination = 2,
  kQuickSetGroupEffects = 3,
  kQuickSetGroupFinishing = 4,
  kQuickSetGroupPaperQuality = 5
};

struct QuickSetEntry {
  std::u16string key, value;
};

struct QuickSet {
  DWORD totalSize = 0;
  DWORD kind = kQuickSetKindPosterTiles;
  DWORD nameLength = kQuickSetNameChars;
  std::u16string name;
  DWORD blockLength = kQuickSetBlockSize;
  std::array<BYTE, kQuickSetBlockSize> block{};
  std::vector<QuickSetEntry> entries;
  DWORD flags = 0;
  DWORD index = 0;
};

// The stored record of a set (its total size is set on the way).
std::vector<BYTE> SerializeQuickSet(QuickSet* set);
// Reads a stored record into `set`; false, the set as it was, when a
// length of the head is beyond its field, a string has no terminator in
// the value, the record runs past the value, or (with `refuseShortNames`)
// its name field is shorter than 82 characters. An entry whose separator
// is not "." is dropped alone.
bool ReadQuickSetRecord(const BYTE* data, size_t size, bool refuseShortNames, QuickSet* set);

class CQuickSets : public CFeatureRules {
 public:
  CQuickSets();
  ~CQuickSets();
  CQuickSets(const CQuickSets&) = delete;
  CQuickSets& operator=(const CQuickSets&) = delete;

  // The sheet's record, and the working copy the sheet's pages edit (by
  // default the object's own).
  void TakeRecord(OEMCUIPPARAM* param);
  void TakeDevmode(const OemPrivateDevmode& working) { workingDevmode = working; }
  OemPrivateDevmode* Working() { return fWorking ? fWorking : &workingDevmode; }
  void UseWorkingDevmode(OemPrivateDevmode* working) { fWorking = working; }
  // The watermark list that applying a set looks its watermark up in.
  void UseWatermarks(CWatermarkEditor* watermarks) { fWatermarks = watermarks; }

  // The pool (quicksetpool.cpp).
  void Initialize(CXmlRules* rules, const OemPrivateDevmode* opened);
  size_t LoadPool();
  size_t ResetPool(CXmlRules* rules);
  size_t BuildPool(CXmlRules* rules);
  // A helper-file preset: the sheet's settings with the preset's
  // "feature.option" texts laid over them.
  void BuildSetFromPreset(QuickSet* set, const LPWSTR* settings, DWORD count);
  void CopySettingsBlock(OemPrivateDevmode* devmode, BYTE* block, int direction);
  void CaptureSet(const OemPrivateDevmode& devmode, QuickSet* set);
  BOOL FeaturesDiffer(const QuickSet& set);
  BOOL MatchesDevmode(OemPrivateDevmode devmode, const QuickSet& set);
  BOOL ColorDiffers(OemPrivateDevmode devmode, const QuickSet& set) const;
  BOOL JobStorageDiffers(OemPrivateDevmode devmode, const QuickSet& set) const;
  BOOL EffectsDiffer(OemPrivateDevmode devmode, const QuickSet& set) const;
  BOOL FinishingDiffers(OemPrivateDevmode devmode, const QuickSet& set) const;
  BOOL PaperDiffers(OemPrivateDevmode devmode, const QuickSet& set) const;
  BOOL LayoutDiffers(OemPrivateDevmode devmode, const QuickSet& set) const;
  void CheckAvailability(QuickSet* set);
  // Stores the set: its own index when replacing, else a new one that no
  // stored value uses; false when it could not be stored.
  BOOL WriteSet(QuickSet* set, BOOL replace);
  BOOL DeleteStoredSet(const QuickSet& set);
  void ReadMaxIndex();
  BOOL WriteMaxIndex();
  QuickSet* FindSet(const std::u16string& name);
  QuickSet* FindDefaultSet();
  BOOL IsDefaultSetName(const std::u16string& name) const;
  BOOL IsPromptName(const std::u16string& name) const;
  // Applies the set to the working device mode and the driver's items.
  void ApplySet(const QuickSet& set);
  // The device mode's watermark as the watermark list holds it under its
  // name; the list's none entry (and offset 1748 cleared) when the name is
  // not there.
  void ApplyWatermarkByName(OemPrivateDevmode* dm);

  // The control (quicksetcontrol.cpp).
  void InitControls(HWND tab);
  void CheckTabSettings(OemPrivateDevmode devmode, HWND combo, HWND save, HWND del, int group);
  void FillCombo(HWND combo, HWND save, HWND del);
  void UpdateButtons(HWND save, HWND del);
  void ShowCustomSettings(HWND combo, HWND save, HWND del);
  void OnEditChange(HWND combo, HWND save, HWND del);
  void SaveSet(HWND tab, HWND combo, HWND save, HWND del, OemPrivateDevmode* working,
               BOOL rightToLeft);
  void DeleteSet(HWND tab, HWND combo, HWND save, HWND del);
  void ApplySelectedSet(HWND tab, HWND combo, HWND save, HWND del, COemUI* ui);
  void MarkSheetChanged(HWND tab);
  void RecheckSelection();
  void DropSelectionOnConflict();
  void UpdateCurrentName(OemPrivateDevmode* devmode);
  static intptr_t NameDlgProc(HWND dialog, UINT message, uintptr_t wParam, intptr_t lParam);

  std::list<QuickSet> sets;
  std::list<QuickSet> rebuildSets;  // only while the pool is rebuilt
  size_t setCount = 0;
  DWORD printerIndex = 0;
  DWORD userIndex = 0;
  BOOL restricted = FALSE;
  HANDLE writeHandle = nullptr;
  BOOL ownWriteHandle = FALSE;
  std::u16string currentName;
  BOOL selected = FALSE;
  std::u16string customText = u"Type new Quick Set name here";
  std::u16string caption = u"Print Task Quicksets";
  std::u16string defaultName = u" Default Print Settings";
  BOOL sheetNotified = FALSE;
  DWORD differentFirstPage = 0;
  int posterGridSide = 5;
  HWND tabControls[4] = {};  // 353, 355, 359, 360 of the last tab set up
  HWND nameEdit = nullptr, nameText = nullptr, nameGroup = nullptr, nameOk = nullptr,
       nameCancel = nullptr;

 private:
  std::u16string Text(UINT id, const char16_t* fallback, size_t chars) const;
  QuickSet* NewSet();
  // A pool read from the store: the values of the printer data, then the
  // user's (at most 25 in all).
  size_t ReadStoredSets(std::list<QuickSet>* into, bool withUserSets, bool rebuild);
  void CaptureEntries(QuickSet* set);
  void PushRecentMediaType(OemPrivateDevmode* dm);
  void ApplyEntries(const QuickSet& set);
  void RefreshTintwiseValues();
  void NotifyItem(OPTITEM* item, LONG previous) const;
  int MessageBoxOf(HWND owner, UINT id, const char16_t* fallback, UINT type) const;
  void StopSave(HWND combo, HWND save, HWND del, bool showName);

  OemPrivateDevmode* fWorking = nullptr;
  CWatermarkEditor* fWatermarks = nullptr;
  COemUI* fUi = nullptr;
};

// The Quick Sets group of a document tab, run from the tab's procedure:
// its controls set up and checked at WM_INITDIALOG, the list filled at
// PSN_SETACTIVE, a selection dropped at PSN_APPLY on a conflict, and the
// commands of the combo box, Save and Delete; TRUE for a command it took.
BOOL QuickSetsPageMessage(PageContext& context, HWND page, UINT message, uintptr_t wParam,
                          intptr_t lParam);
// The Quick Sets control of a tab shows the set that matches the tab's
// settings group in the working device mode.
void QuickSetsMatchPage(PageContext& context, HWND page);
