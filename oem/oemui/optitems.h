// The one layer through which the plug-in reads, lists, selects, hides and
// disables the universal driver's option items: through the CommonUIProp
// record and the driver's two callbacks, never keeping a pointer into the
// items beyond a call. Lists handed out are local-heap arrays of separately
// allocated UTF-16 strings, freed with OemHelper::FreeStringList.
#pragma once

#include "platform/unidrv/optitem.h"

struct HWND__;

// Result codes of the option-item access.
enum OptionItemResult : int {
  kOptionDone = 0,
  kOptionConversionFailed = 1,
  kOptionNotFound = 2,  // no such item, or an empty setting
  kOptionNoMemory = 4,
  kOptionRefused = 5,  // no object, no option type, an index out of range, or refused
  kOptionKeywordUnreadable = 6,
  kOptionAlreadyHidden = 7,
  kOptionAlreadyDisabled = 8,
  kOptionNoMatch = 10,
};

// Reading.
int GetDriverSetting(OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR* out);
int FindOptItemByKeyword(OEMCUIPPARAM* param, LPCWSTR keyword, OPTITEM** out);
int FindOptItemByDMPubId(OEMCUIPPARAM* param, DWORD id, int n, OPTITEM** out);
int FindOemOptItemByDMPubId(OEMCUIPPARAM* param, DWORD id, OPTITEM** out);
int GetFeatureOptionKeywords(OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR** out, DWORD* count,
                             DWORD mode);
int GetOptionDisplayNames(OEMCUIPPARAM* param, LPCWSTR feature, LPWSTR** out, DWORD* count);
int GetOptionDisplayNamesByDMPubId(OEMCUIPPARAM* param, DWORD id, int n, LPWSTR** out,
                                   DWORD* count);
int GetCurrentOptionDisplayName(OEMCUIPPARAM* param, DWORD id, LPWSTR* out);
int GetOptionKeywordByDisplayName(OEMCUIPPARAM* param, LPCWSTR feature, LPCWSTR name, LPWSTR* out);
// The option index, the option count when none matches, -1 without a
// feature or item.
int GetOptionIndexByKeyword(OEMCUIPPARAM* param, LPCWSTR feature, LPCWSTR keyword, OPTITEM** item);
BOOL HasWarnedSelection(OEMCUIPPARAM* param);
int GetAllFeatureSettings(OEMCUIPPARAM* param, LPWSTR** names, LPWSTR** values, DWORD* count);
int GetPublicItemSettings(OEMCUIPPARAM* param, LPWSTR** names, LPWSTR** values, DWORD* count);

// Changing; each change is told to the driver with DrvUpdateUISetting.
int SelectFeatureOption(OEMCUIPPARAM* param, LPCWSTR feature, LONG index, DWORD mode);
int SelectOptionByDMPubId(OEMCUIPPARAM* param, DWORD id, int n, LONG index);
int ForceSelectOptionByDMPubId(OEMCUIPPARAM* param, DWORD id, int n, LONG index);
int SelectOptionByKeywordValue(OEMCUIPPARAM* param, LPCWSTR feature, LPCWSTR keyword, DWORD mode);
int SelectOptionByDisplayName(OEMCUIPPARAM* param, OPTITEM* item, LPCWSTR name, DWORD mode);
int HideOptItemByKeyword(OEMCUIPPARAM* param, LPCWSTR feature, DWORD mode);
int DisableOptItemByKeyword(OEMCUIPPARAM* param, LPCWSTR feature, DWORD mode);
int HideOptItemByDMPubId(OEMCUIPPARAM* param, DWORD id, int n);
int DisableOptItemByDMPubId(OEMCUIPPARAM* param, DWORD id, int n);
int HideOptionOfDMPubItem(OEMCUIPPARAM* param, DWORD id, int n, LONG index);

// Combo boxes of the pages tied to an item: the option whose display name
// is the text of entry `index`, and the entry whose text is `text`
// (compared exactly); -1 when there is none.
int FindComboOption(LONG index, HWND__* combo, const OPTITEM* item);
int FindComboText(LPCWSTR text, HWND__* combo);
