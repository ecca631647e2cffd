// The Quick Set pool: loading the stored sets, the first-run rebuild with
// the built-in sets, storing and deleting sets and the index counters.
#include <algorithm>
#include <cstring>
#include <set>

#include "oem/oemui/cfxitemmap.h"
#include "oem/oemui/pages/poolstore.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/xmlrules.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

// Loads a printer's stored Quick Sets into `sets` and writes them back. Initialize opens the write
// handle, then either rebuilds the store, when InstallationComplete reads 1, or loads the sets and
// works out the current name. The result of that opening sets `restricted`, which selects the
// user's pool or the printer's for writes, deletions and the counter. WriteSet, DeleteStoredSet
// and WriteMaxIndex return FALSE without the handle, so Initialize has to come first. Each stored
// set is a value named by its index, and a counter for each pool says where the search for a new
// index starts.
constexpr UINT kIdsDefaultSet = 3041, kIdsUserGuideSet = 3042, kIdsPrompt = 3043,
               kIdsCaption = 3008;
// Byte offset of the first tile word in the settings block. The 25 words of 4 bytes fill 1668 to
// 1767, the end of the 1768-byte block.
constexpr size_t kTileWordAt = 1668;
constexpr DWORD kIndexMask = 0xFFFF;  // the counter is stored in 16 bits

// The number behind ":" of a value name; 0 without one.
DWORD IndexOfValueName(const std::u16string& name) {
  const size_t colon = name.find(u':');
  DWORD n = 0;
  // Without a colon the loop starts at the end and leaves n at 0. "PresetPool:46" goes through 4
  // to 46, and the first character that is not a digit ends the number.
  for (size_t i = colon == std::u16string::npos ? name.size() : colon + 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') break;
    n = n * 10 + static_cast<DWORD>(name[i] - u'0');
  }
  return n;
}

// A failed read gives 0 as well, so a caller that must tell a stored 0 from a missing value has to
// look at `found`, which must not be null.
DWORD ReadDataDword(HANDLE printer, LPCWSTR name, bool* found) {
  DWORD type = 0, value = 0, needed = 0;
  *found =
      GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof value, &needed) == ERROR_SUCCESS;
  return *found ? value : 0;
}

void SetAllTiles(QuickSet* set) {
  for (size_t i = 0; i < kOemPosterTiles; ++i) StoreU32(set->block.data() + kTileWordAt + 4 * i, 1);
}

// A stored name holds at most 81 characters and its terminator. Cutting both sides there lets a
// longer resource string still match the name that was cut from it.
bool EqualsOnFirst81(const std::u16string& a, LPCWSTR b) {
  return KvNameEquals(std::u16string_view(a).substr(0, kQuickSetNameChars - 1),
                      std::u16string_view(b).substr(0, kQuickSetNameChars - 1));
}

// Whether `name` equals string `id` in any of the 25 languages.
bool IsReservedName(HMODULE module, UINT id, const std::u16string& name) {
  LPWSTR* list = nullptr;
  const BOOL all = LoadStringAllLanguages(module, id, &list);
  bool found = false;
  for (int i = 0; all && list && i < kLanguageRows && !found; ++i)
    found = EqualsOnFirst81(name, list[i]);
  // The list is released whenever the loader handed one out, even if it reported failure.
  if (list) OemHelper().FreeStringList(reinterpret_cast<void**>(list), kLanguageRows);
  return found;
}

}  // namespace

CQuickSets::CQuickSets() = default;

CQuickSets::~CQuickSets() {
  // The handle may be one that Initialize did not have to reopen; that one belongs to someone else
  // and stays open.
  if (ownWriteHandle && writeHandle) ClosePrinter(writeHandle);
}

// Keeps the pointer and copies nothing, so the record must outlive its use here.
void CQuickSets::TakeRecord(OEMCUIPPARAM* param) {
  sheetParam = param;
  pageSheetParam = param;
}

// Cuts the resource string, or the fallback if loading fails, to `chars` characters. Callers pass
// one less than the field size to leave room for the terminator.
std::u16string CQuickSets::Text(UINT id, const char16_t* fallback, size_t chars) const {
  WCHAR text[kUiTextChars] = {};
  std::u16string s = LoadResString(id, text) ? KvWide(text) : std::u16string(fallback);
  if (s.size() > chars) s.resize(chars);
  return s;
}

// `sets` is a list, so the returned pointer stays valid while more sets are added and ends when
// the set is erased or the list cleared.
QuickSet* CQuickSets::NewSet() {
  sets.emplace_back();
  return &sets.back();
}

// The pool may hold the default name in another language than the one now in use, so the text of
// each language counts as a match.
BOOL CQuickSets::IsDefaultSetName(const std::u16string& name) const {
  return IsReservedName(hStringLibrary, kIdsDefaultSet, name);
}

BOOL CQuickSets::IsPromptName(const std::u16string& name) const {
  return IsReservedName(hStringLibrary, kIdsPrompt, name);
}

// The comparison is exact. LoadPool puts printer sets before the user's, so when both have a set
// of this name the printer's is returned.
QuickSet* CQuickSets::FindSet(const std::u16string& name) {
  for (QuickSet& s : sets)
    if (s.name == name) return &s;
  return nullptr;
}

QuickSet* CQuickSets::FindDefaultSet() {
  for (QuickSet& s : sets)
    if (IsDefaultSetName(s.name)) return &s;
  return nullptr;
}

// Can run again on the same object: it empties the list and closes its own earlier handle first.
// Without a sheet record or its private device mode it changes nothing.
void CQuickSets::Initialize(CXmlRules* rules, const OemPrivateDevmode* opened) {
  if (!sheetParam || !sheetParam->pOEMDM) return;
  OEMCUIPPARAM* p = sheetParam;
  sets.clear();
  selected = FALSE;
  if (ownWriteHandle && writeHandle) ClosePrinter(writeHandle);
  writeHandle = nullptr;
  int reopened = 0;
  restricted =
      OpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &writeHandle, &reopened) != 0;
  ownWriteHandle = reopened != 0;
  defaultName = Text(kIdsDefaultSet, u" Default Print Settings", kQuickSetNameChars - 1);
  bool found = false;
  // ResetPool leaves `sets` empty, and the return skips loading, the prompt text and the choice of
  // the current name.
  if (ReadDataDword(p->hPrinter, u"InstallationComplete", &found) == 1) {
    ResetPool(rules);
    return;
  }
  LoadPool();
  setCount = sets.size();
  // Runs after the whole pool is loaded, because the check for locked settings compares a set with
  // the default set. The default set itself is not checked.
  for (QuickSet& s : sets)
    if (!IsDefaultSetName(s.name)) CheckAvailability(&s);
  ReadMaxIndex();
  customText = Text(kIdsPrompt, u"Type new Quick Set name here", kQuickSetNameChars - 1);
  caption = Text(kIdsCaption, u"Print Task Quicksets", kUiTextChars - 1);
  auto* dm = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  // The name is written into the sheet's device mode even if the pool has no such set. With an
  // empty pool the field says " Default Print Settings" while currentName becomes the prompt
  // below.
  if (OemFieldText(dm->quickSetName).empty()) OemSetFieldText(dm->quickSetName, defaultName);
  currentName = OemFieldText(dm->quickSetName);
  // A default name saved under another language is replaced by the current language's text, since
  // FindSet would not match it otherwise.
  if (IsDefaultSetName(currentName)) {
    currentName = defaultName;
    OemSetFieldText(dm->quickSetName, defaultName);
  }
  // The name stands only if its set exists, is not hidden and, where `opened` reports job
  // retention, has the same job storage settings. Otherwise the prompt takes its place and nothing
  // counts as selected.
  const QuickSet* set = FindSet(currentName);
  if (!set || (set->flags & kQuickSetHidden) ||
      (opened && opened->jobRetentionAvailable != 0 && JobStorageDiffers(*opened, *set)))
    currentName = customText;
  selected = currentName != customText;
}

// Appends to `into` without clearing it, and the returned size includes what was there before.
// Printer sets come first, then the user's own if asked for.
size_t CQuickSets::ReadStoredSets(std::list<QuickSet>* into, bool withUserSets, bool rebuild) {
  HANDLE printer = sheetParam->hPrinter;
  bool found = false;
  const DWORD installed = ReadDataDword(printer, u"InstallationComplete", &found);
  // Short name fields are refused just when InstallationComplete is stored as 0 outside a rebuild.
  // A missing value does not refuse them, and the rebuild must read them to carry older sets over.
  const bool refuseShort = !rebuild && found && installed == 0;
  std::vector<std::u16string> printerNames;
  std::vector<PoolValue> values = ReadPrinterPoolValues(printer, kPresetPoolKey);
  // The limit of 25 applies to the stored values before they are parsed, so a malformed record
  // still uses up a place.
  if (values.size() > kQuickSetMaxSets) values.resize(kQuickSetMaxSets);
  for (const PoolValue& v : values) {
    QuickSet s;
    s.index = IndexOfValueName(v.name);
    if (!ReadQuickSetRecord(v.data.data(), v.data.size(), refuseShort, &s)) continue;
    if (rebuild) {
      // The condition groups as (default name or restricted), so either one makes the set
      // read-only.
      s.flags = s.name == defaultName || restricted ? kQuickSetReadOnly : kQuickSetUser;
    } else if (IsDefaultSetName(s.name)) {
      s.name = defaultName;
      s.flags = kQuickSetReadOnly;
    } else {
      s.flags = restricted ? kQuickSetReadOnly : kQuickSetUser;
    }
    printerNames.push_back(s.name);
    into->push_back(std::move(s));
  }
  // User sets get the places the printer's leave free: with 25 printer sets there are none, with 3
  // there are 22.
  if (!withUserSets || !restricted || into->size() >= kQuickSetMaxSets) return into->size();
  std::vector<PoolValue> user;
  if (!ReadUserPoolValues(printer, kPresetPoolKey, kQuickSetMaxSets - into->size(), &user))
    return into->size();
  for (const PoolValue& v : user) {
    QuickSet s;
    s.index = IndexOfValueName(v.name);
    if (!ReadQuickSetRecord(v.data.data(), v.data.size(), refuseShort, &s)) continue;
    s.flags = kQuickSetUser;
    // The user's set stays in the list but is hidden when a printer set has exactly the same name.
    if (std::find(printerNames.begin(), printerNames.end(), s.name) != printerNames.end())
      s.flags |= kQuickSetHidden;
    into->push_back(std::move(s));
  }
  return into->size();
}

size_t CQuickSets::LoadPool() {
  if (!sheetParam) return 0;
  return ReadStoredSets(&sets, true, false);
}

void CQuickSets::BuildSetFromPreset(QuickSet* set, const LPWSTR* settings, DWORD count) {
  // Works on a copy, so the sheet's own settings do not change while the preset is laid over them.
  OemPrivateDevmode copy = *static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM);
  QuickSet built;
  CaptureEntries(&built);
  CCfxItemMap map;
  map.pdlType = copy.pdlType;
  for (DWORD i = 0; settings && i < count; ++i) {
    if (!settings[i]) continue;
    const std::u16string text = KvWide(settings[i]);
    // Splits at the first dot: "OutputBin.Lower" gives "OutputBin" and "Lower". A text without a
    // dot is all feature, with an empty option.
    const size_t dot = text.find(u'.');
    const std::u16string feature = text.substr(0, dot);
    std::u16string option = dot == std::u16string::npos ? u"" : text.substr(dot + 1);
    if (CCfxItemMap::IsDevmodeSettingName(feature.c_str())) {
      map.ApplyDevModeItem(&copy, feature.c_str(), option.c_str());
    } else if (KvNameEquals(feature, u"TargetSizeChoice")) {
      if (const DWORD paper = map.PaperIdByName(sheetParam, option.c_str()))
        copy.fitPaperSize = paper;
    } else {
      if (KvNameEquals(feature, u"PageOrder"))
        option = KvNameEquals(option, u"FrontToBack") ? u"0" : u"1";
      // Only entries captured from the driver's items can take a value. A feature that is not
      // among them is dropped, and no entry is added.
      for (QuickSetEntry& e : built.entries)
        if (KvNameEquals(e.key, feature)) {
          e.value = option;
          break;
        }
    }
    // This second chain runs in addition to the one above, so a feature can set both its entry and
    // the block. Settings apply in order: "Duplex" after a booklet setting replaces the duplex
    // mode the booklet chose.
    DWORD id = 0;
    if (KvNameEquals(feature, u"Duplex")) {
      copy.duplex = KvNameEquals(option, u"Horizontal") ? 3
                    : KvNameEquals(option, u"Vertical") ? 2
                                                        : 1;
    } else if (KvNameEquals(feature, u"MediaType")) {
      if (map.MediaIdByName(sheetParam, option.c_str(), &id)) {
        copy.otherPagesMediaType = id;
        // One medium is to serve the whole job, so the separate first page and the back cover are
        // switched off. An unknown name leaves all three fields alone.
        copy.differentFirstPage = 0;
        copy.backCover = 0;
      }
    } else if (KvNameEquals(feature, u"InputBin")) {
      if (map.BinIdByName(sheetParam, option.c_str(), &id)) {
        copy.otherPagesSource = id;
        copy.differentFirstPage = 0;
        copy.backCover = 0;
      }
    }
  }
  // Copied last, when the loop has finished with `copy`. The set's name and flags are left to the
  // caller.
  CopySettingsBlock(&copy, set->block.data(), 0);
  set->entries = std::move(built.entries);
}

// Adds to `sets` in the order default, user guide, presets, surviving stored sets. That order
// gives the built-in sets the lowest indexes and lets them win over a stored set of the same name.
size_t CQuickSets::BuildPool(CXmlRules* rules) {
  auto* sheetDm = static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM);
  QuickSet* def = NewSet();
  def->name = defaultName;
  def->flags = kQuickSetReadOnly;
  CopySettingsBlock(sheetDm, def->block.data(), 0);
  CaptureEntries(def);
  SetAllTiles(def);

  QuickSet* guide = NewSet();
  guide->name = Text(kIdsUserGuideSet, u"User Guide Print Settings", kQuickSetNameChars - 1);
  guide->flags = kQuickSetUser;
  CopySettingsBlock(sheetDm, guide->block.data(), 0);
  BYTE* b = guide->block.data();
  StoreU32(b + 60, 2);  // two pages per sheet
  StoreU32(b + 48, 0);
  // The duplex mode is worked out from the two-page layout and the sheet's orientation, replacing
  // the sheet's own mode. Landscape, 2, gives duplex mode 2.
  const auto orientation = static_cast<SHORT>(LoadU16(b + 2));
  StoreU16(b, static_cast<uint16_t>(DuplexModeForLayout(2, orientation, 0, 0)));
  StoreU32(b + 56, 0);   // no booklet
  StoreU32(b + 588, 0);  // no fit to another size, so normal size
  StoreU32(b + 600, 100);
  CaptureEntries(guide);
  SetAllTiles(guide);

  if (rules && rules->IsLoaded()) {
    for (const XmlDomNode& node : rules->file.presetList) {
      WCHAR name[kXmlPresetNameChars] = {};
      LPWSTR* settings = nullptr;
      DWORD count = 0;
      if (rules->ReadPreset(node, name, &settings, &count) == 1) {
        QuickSet* preset = NewSet();
        preset->name = KvWide(name);
        BuildSetFromPreset(preset, settings, count);
        SetAllTiles(preset);
      }
      // The strings and their array are released whether or not the preset was accepted.
      for (DWORD i = 0; settings && i < count; ++i) LocalFree(settings[i]);
      LocalFree(settings);
    }
  }

  rebuildSets.clear();
  ReadStoredSets(&rebuildSets, false, true);
  for (QuickSet& stored : rebuildSets) {
    // A stored set with a built-in name is dropped in favour of the new one, and stored sets
    // beyond the limit are left out.
    if (FindSet(stored.name) || sets.size() >= kQuickSetMaxSets) continue;
    QuickSet* copy = NewSet();
    *copy = stored;
    // The record is written again at today's lengths, so a set read with a 60-character name field
    // must report 82 from here on.
    copy->nameLength = kQuickSetNameChars;
    copy->blockLength = kQuickSetBlockSize;
    // Records without this bit have no tile choice of their own, so all tiles are switched on.
    // Kind 1 becomes 1 | 2 = 3.
    if (!(copy->kind & kQuickSetKindPosterTiles)) {
      SetAllTiles(copy);
      copy->kind |= kQuickSetKindPosterTiles;
    }
  }
  rebuildSets.clear();
  return sets.size();
}

// The rebuild writes the built-in and surviving sets as values 0, 1, ...
// first and only then removes the stored values it did not rewrite, so a
// write that fails loses no stored set.
size_t CQuickSets::ResetPool(CXmlRules* rules) {
  if (!sheetParam || !sheetParam->pOEMDM) return 0;
  const size_t count = BuildPool(rules);
  setCount = count;
  bool written = true;
  std::vector<std::u16string> kept;
  DWORD index = 0;
  for (QuickSet& s : sets) {
    std::vector<BYTE> record = SerializeQuickSet(&s);
    s.index = index;
    const std::u16string name = PoolValueName(kPresetPoolValue, static_cast<long>(index));
    written = WriteUserOrPrinterValue(writeHandle, restricted, kPresetPoolKey, name.c_str(),
                                      record.data(), static_cast<DWORD>(record.size())) != 0;
    // Stops at the first failure; `written` then also keeps the deletion below from running.
    if (!written) break;
    kept.push_back(name);
    ++index;
  }
  (restricted ? userIndex : printerIndex) = index;
  // The counter has become the number of sets written, which is the next free index: sets 0 to 3
  // leave it at 4.
  WriteMaxIndex();
  if (written) DeleteOtherPoolValues(writeHandle, restricted != 0, kPresetPoolKey, kept);
  // The built sets are released, and the caller gets the number built, not the number stored.
  sets.clear();
  setCount = 0;
  return count;
}

// With `replace` the set keeps its value name; otherwise it gets an index no stored value uses.
// The counter changes in memory here, and WriteMaxIndex stores it.
BOOL CQuickSets::WriteSet(QuickSet* set, BOOL replace) {
  if (!sheetParam || !writeHandle) return FALSE;
  std::vector<BYTE> record = SerializeQuickSet(set);
  DWORD& counter = restricted ? userIndex : printerIndex;
  if (!replace) {
    // A counter that wrapped in its 16 bits would name a stored set again.
    std::set<std::u16string> used;
    // Names are collected from the pool the set will be written to, without the limit of 25 that
    // applies to loading.
    if (restricted) {
      std::vector<PoolValue> values;
      ReadUserPoolValues(writeHandle, kPresetPoolKey, SIZE_MAX, &values);
      for (PoolValue& v : values) used.insert(std::move(v.name));
    } else {
      for (PoolValue& v : ReadPrinterPoolValues(writeHandle, kPresetPoolKey))
        used.insert(std::move(v.name));
    }
    DWORD index = counter & kIndexMask;
    // Tries each of the 65,536 indexes at most once, going from 65535 back to 0. With the counter
    // at 4464 and values 4464 and 4465 in use, the third try settles on 4466.
    for (DWORD tries = 0; tries <= kIndexMask; ++tries, index = (index + 1) & kIndexMask)
      if (!used.count(PoolValueName(kPresetPoolValue, static_cast<long>(index)))) break;
    counter = index;
    set->index = index;
  }
  const std::u16string name = PoolValueName(kPresetPoolValue, static_cast<long>(set->index));
  return WriteUserOrPrinterValue(writeHandle, restricted, kPresetPoolKey, name.c_str(),
                                 record.data(), static_cast<DWORD>(record.size()));
}

// Removes the stored value only; the set stays in `sets` until the caller takes it out.
BOOL CQuickSets::DeleteStoredSet(const QuickSet& set) {
  if (!sheetParam || !writeHandle) return FALSE;
  const std::u16string name = PoolValueName(kPresetPoolValue, static_cast<long>(set.index));
  return DeletePoolValue(writeHandle, restricted != 0, kPresetPoolKey, name.c_str());
}

void CQuickSets::ReadMaxIndex() {
  if (!sheetParam) return;
  BYTE value[4] = {};
  DWORD type = 0, needed = 0;
  // A failed read leaves the counter as it was. The printer's counter is read for restricted users
  // too, and theirs is then read from the registry.
  if (GetPrinterDataExW(sheetParam->hPrinter, kPresetRootKey, kPresetMaxIndexValue, &type, value,
                        sizeof value, &needed) == ERROR_SUCCESS)
    printerIndex = LoadU32(value);
  std::u16string root;
  if (!restricted || !UserPoolRoot(sheetParam->hPrinter, &root)) return;
  const std::u16string path = root + u"\\" + kPresetRootKey;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  DWORD size = sizeof value;
  // Just a value of exactly four bytes is taken.
  if (RegQueryValueExW(key, kPresetMaxIndexValue, nullptr, &type, value, &size) == ERROR_SUCCESS &&
      size == sizeof value)
    userIndex = LoadU32(value);
  RegCloseKey(key);
}

BOOL CQuickSets::WriteMaxIndex() {
  if (!sheetParam || !writeHandle) return FALSE;
  BYTE value[4] = {};
  // Fills the low two bytes and leaves the upper two zero, so reading it as 32 bits gives the same
  // number: 70,000 is stored as 70,000 - 65,536 = 4,464.
  StoreU16(value, static_cast<uint16_t>((restricted ? userIndex : printerIndex) & kIndexMask));
  return WriteUserOrPrinterValue(writeHandle, restricted, kPresetRootKey, kPresetMaxIndexValue,
                                 value, sizeof value);
}
