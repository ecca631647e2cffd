// The feature rules of installable options and the printer data they
// publish: the retention walk, the custom duplex ranges, the manual-duplex
// placements and manual-feed orientation, bin names and the OS release.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "oem/oemui/bidiclient.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/vstatus.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

namespace {

// Moves settings between the driver's option items, the printer's stored data and the private
// devmode. Most methods start from sheetParam, find an item or a feature's keyword list, and then
// either write printer data or change the item and report it through DrvUpdateUISetting. The
// InstallationComplete value decides whether install-time work runs. The tray snapshot is shared
// state: it has to be taken before a change of tray assignment can be detected and stamped with a
// date. Device status, from the bidirectional channel or a stored record, sets the tray, duplex
// and cartridge items.
constexpr DWORD kDeviceSheet = OEMCUIP_PRNPROP;
constexpr size_t kBinNameChars = 24;

// A keyword list freed with its holder.
struct Keywords {
  LPWSTR* list = nullptr;
  DWORD count = 0;
  ~Keywords() {
    // The list is released together with its count, so the methods below can return at any point
    // after a look-up without freeing it themselves.
    if (list) OemHelper().FreeStringList(reinterpret_cast<void**>(list), count);
  }
};

std::vector<std::u16string> SplitAt(std::u16string_view text, char16_t by) {
  std::vector<std::u16string> parts;
  size_t at = 0;
  for (;;) {
    const size_t next = text.find(by, at);
    // Empty parts are kept, so a part's index tells its place in the text: "A__B" split at "_"
    // gives "A", "" and "B". An empty text gives one empty part.
    parts.emplace_back(text.substr(at, next == std::u16string_view::npos ? next : next - at));
    if (next == std::u16string_view::npos) return parts;
    at = next + 1;
  }
}

// The leading number of a text, as _wtoi reads it (0 without one).
LONG LeadingNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // The 64-bit value stops growing once it reaches INT32_MAX, so a long row of digits cannot
  // overflow it. "9999999999" is cut to 2147483647, and with a minus sign gives -2147483647.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < INT32_MAX; ++i)
    value = value * 10 + (text[i] - u'0');
  if (value > INT32_MAX) value = INT32_MAX;
  return LONG(negative ? -value : value);
}

// A REG_DWORD of the printer's data.
bool ReadPrinterDword(HANDLE printer, const char16_t* name, DWORD* value) {
  DWORD type = 0, needed = 0;
  // The value counts when the call succeeds and exactly four bytes came back; a value of another
  // size is treated as absent.
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE*>(value),
                         sizeof *value, &needed) == 0 &&
         needed == sizeof *value;
}

// Whether the printer is in its install-time pass.
bool InstallPass(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  // A missing value reads as "not in the install pass", the same as any number other than 1.
  return GetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), &type,
                         reinterpret_cast<BYTE*>(&value), sizeof value, &needed) == 0 &&
         needed == sizeof value && value == 1;
}

// The feature keyword of a driver item: the pointer at byte 8 of its record.
const char* ItemKeyword(const OPTITEM* item) {
  // An item without a record has no keyword, so callers must test for null before they convert the
  // result.
  if (!item || !item->UserData) return nullptr;
  return reinterpret_cast<const UNIDRV_ITEM_RECORD*>(item->UserData)->pKeyword;
}

}  // namespace

LONG CFeatureRules::RefreshRetentionItems(CFeatureRules* owner, BOOL afterInstall) {
  OEMCUIPPARAM* p = sheetParam;
  // The caller says which pass it is meant for, and a call made in the other pass changes nothing.
  // With afterInstall TRUE the walk runs only while InstallationComplete is 1.
  if (!p || InstallPass(p->hPrinter) != bool(afterInstall)) return CPSUICB_ACTION_NONE;
  BOOL touched = FALSE;
  for (LPCWSTR feature : {u"JobRetention", u"DeviceIsReplicon"}) {
    OPTITEM* item = nullptr;
    // The results are or-ed, so a second feature without a selectable option does not hide that
    // the first one was changed.
    if (FindOptItemByKeyword(p, feature, &item) == kOptionDone && item)
      touched |= SelectEachAllowedOption(item, owner);
  }
  return touched ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
}

BOOL CFeatureRules::IsMemoryOrDiskItem(const OPTITEM* item) const {
  const char* keyword = ItemKeyword(item);
  if (!keyword) return FALSE;
  const std::u16string k = KvFromUtf8(keyword);
  // The keyword of the memory item depends on the language: "InstalledMemory" when pdlType is
  // PDL_PS, "Memory" for the others. The disk has one keyword for all.
  return KvNameEquals(k, u"PrinterHardDisk") ||
         KvNameEquals(k, pdlType == PDL_PS ? u"InstalledMemory" : u"Memory");
}

void CFeatureRules::PublishCustomRange() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !InstallPass(p->hPrinter)) return;
  std::u16string range = Setting(u"ActualCustomRange");
  if (range.empty()) return;
  // The size is in bytes and takes in the terminating zero: a range of 10 characters is written as
  // 22 bytes. An empty setting returned above, so it does not overwrite a stored range.
  SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"CustomRange"), REG_SZ,
                  reinterpret_cast<BYTE*>(range.data()), DWORD((range.size() + 1) * sizeof(WCHAR)));
}

BOOL CFeatureRules::FindSourceIdByKeyword(LPCWSTR keyword, const WORD* binIds,
                                          const WCHAR* binNames, DWORD binCount, DWORD* out) {
  OEMCUIPPARAM* p = sheetParam;
  if (!keyword || !out || std::u16string_view(keyword).size() >= 256) return FALSE;
  // The first bin's id is the fallback for every failure after this point; without bins it is 0.
  const DWORD first = binIds && binCount ? binIds[0] : 0;
  OPTITEM* source = nullptr;
  const char* feature = FindOptItemByDMPubId(p, DMPUB_DEFSOURCE, -1, &source) == kOptionDone
                            ? ItemKeyword(source)
                            : nullptr;
  const std::u16string name = feature ? KvFromUtf8(feature) : u"";
  Keywords keywords, names;
  BOOL found = FALSE;
  DWORD id = 0;
  if (feature &&
      GetFeatureOptionKeywords(p, name.c_str(), &keywords.list, &keywords.count, OEMCUIP_DOCPROP) ==
          kOptionDone &&
      GetOptionDisplayNames(p, name.c_str(), &names.list, &names.count) == kOptionDone) {
    // The display names leave out the first source option.
    for (DWORD k = 1; k < keywords.count && !found; ++k) {
      // The search goes from keyword to display name to bin name to bin id. Keyword k belongs to
      // display name k - 1, so a match at k = 3 reads names.list[2].
      if (!keywords.list[k] || !KvNameEquals(keywords.list[k], keyword)) continue;
      found = TRUE;
      if (k - 1 >= names.count || !names.list[k - 1]) break;
      for (DWORD b = 0; binIds && binNames && b < binCount; ++b)
        if (IsBinName(binNames + size_t(b) * kBinNameChars, 1, names.list[k - 1])) {
          id = binIds[b];
          break;
        }
    }
  }
  *out = id ? id : first;
  return found;
}

void CFeatureRules::ReadResolutionName() {
  OEMCUIPPARAM* p = sheetParam;
  OPTITEM* quality = nullptr;
  if (FindOptItemByDMPubId(p, DMPUB_PRINTQUALITY, -1, &quality) != kOptionDone) return;
  const char* feature = ItemKeyword(quality);
  if (!feature) return;
  // The print quality item's own feature keyword serves as the name of the setting that is read.
  const std::u16string name = Setting(KvFromUtf8(feature).c_str());
  if (name.empty()) return;
  std::u16string_view text(name);
  text = text.substr(0, kOemNameChars - 1);
  // The whole field is cleared first and the text is at most kOemNameChars - 1 long, so the copied
  // name ends in a zero and nothing of a longer former name remains.
  std::memset(workingDevmode.resolutionName, 0, sizeof workingDevmode.resolutionName);
  std::memcpy(workingDevmode.resolutionName, text.data(), text.size() * sizeof(WCHAR));
}

void CFeatureRules::SnapshotTraySelections(BOOL afterInstall) {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->pDrvOptItems || !p->cDrvOptItems) return;
  // The array is allocated once, zeroed, with a slot for each item present at that time. Later
  // calls refill it and keep its first size.
  if (!traySnapshot) {
    traySnapshot = static_cast<LONG*>(LocalAlloc(LPTR, p->cDrvOptItems * sizeof(LONG)));
    if (!traySnapshot) return;
    traySnapshotCount = p->cDrvOptItems;
  }
  DWORD last = traySnapshotCount - 1;
  if (afterInstall) {
    // The form-to-tray items and the item before them.
    DWORD trays = 0;
    // `last` is an inclusive index: with 10 items and a tray count of 3, items 0 to 3 are copied.
    // Without a readable count just item 0 is. The minimum keeps a count larger than the snapshot
    // within it.
    last = ReadPrinterDword(p->hPrinter, u"KVTrayCount", &trays) ? std::min(trays, last) : 0;
  }
  // The number of items may differ from the number at allocation, so the copy stops at the smaller
  // of the two.
  const DWORD items = std::min(traySnapshotCount, p->cDrvOptItems);
  for (DWORD i = 0; i <= last && i < items; ++i) traySnapshot[i] = p->pDrvOptItems[i].Sel;
}

void CFeatureRules::SnapshotTraysIfInstalled(HANDLE printer, BOOL afterInstall) {
  BYTE date[256];
  DWORD type = 0, needed = 0;
  // The date's text is not used: that it can be read is what shows the printer to be installed.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallDate"), &type, date, sizeof date,
                      &needed) == 0)
    SnapshotTraySelections(afterInstall);
}

BOOL CFeatureRules::DetectTrayAssignmentChange() {
  OEMCUIPPARAM* p = sheetParam;
  if (!traySnapshot || !p || !p->pDrvOptItems) return FALSE;
  DWORD trays = 0;
  // The return value says whether a comparison could be made, and trayChanged says whether
  // something differed. It is cleared before the tray count is read, so a missing count returns
  // TRUE with no change reported.
  trayChanged = 0;
  if (!ReadPrinterDword(p->hPrinter, u"KVTrayCount", &trays)) return TRUE;
  for (DWORD i = 0; i < p->cDrvOptItems && i < traySnapshotCount; ++i)
    if (traySnapshot[i] != p->pDrvOptItems[i].Sel) {
      // The snapshot takes over the new selection, so the same change is reported once and a
      // second call finds no difference.
      traySnapshot[i] = p->pDrvOptItems[i].Sel;
      trayChanged = 1;
    }
  return TRUE;
}

BOOL CFeatureRules::StampNotifyDateOnTrayChange(HANDLE printer) {
  if (!printer) return FALSE;
  // A sheet without a tray change is a success that leaves the stored date alone. The detection
  // must run first in this test, because it sets trayChanged.
  if (!DetectTrayAssignmentChange() || !trayChanged) return TRUE;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char text[64];
  // Month, day and year come first, then hour, minute and second, padded with zeros. The time is
  // UTC, as GetSystemTime gives it.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear,
                now.wHour, now.wMinute, now.wSecond);
  std::u16string date = KvFromUtf8(text);
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"NotifyDate"), REG_SZ,
                         reinterpret_cast<BYTE*>(date.data()),
                         DWORD((date.size() + 1) * sizeof(WCHAR))) == 0;
}

BOOL CFeatureRules::SelectEachAllowedOption(OPTITEM* item, const CFeatureRules* owner) {
  OEMCUIPPARAM* p = sheetParam;
  if (!item || !item->pOptType || !p || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return FALSE;
  // Under PostScript the last option is the help pseudo-option.
  const int skip = owner && owner->pdlType == PDL_PS ? 2 : 1;
  BOOL selected = FALSE;
  // Option 0 is passed over. With 5 options the loop selects 1 to 4, and 1 to 3 under PostScript.
  // Each is reported to the driver in turn, and the last one allowed stays selected.
  for (LONG i = 1; i < LONG(item->pOptType->Count) - skip + 1; ++i) {
    if (item->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
    // Sel and the changed flag are set before the call, so the driver is handed an item that
    // already agrees with the option index passed beside it.
    item->Sel = i;
    item->Flags |= OPTIF_CHANGED;
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, DWORD(i), kDeviceSheet);
    selected = TRUE;
  }
  return selected;
}

BOOL CFeatureRules::WriteCustomPaperSizeRanges() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return FALSE;
  std::u16string joined;
  DWORD count = 0;
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(p, u"KVCustomDUplexableRange", &item) != kOptionDone || !item) {
    // Without an item for the feature, the setting of the same name supplies a single range, and
    // the count is 1.
    joined = Setting(u"KVCustomDUplexableRange");
    if (joined.empty()) return FALSE;
    count = 1;
  } else {
    Keywords k;
    if (GetFeatureOptionKeywords(p, u"KVCustomDUplexableRange", &k.list, &k.count,
                                 OEMCUIP_DOCPROP) != kOptionDone ||
        !k.count)
      return FALSE;
    for (DWORD i = 0; i < k.count; ++i) {
      // A missing keyword is joined as an empty part, so the number of parts still matches the
      // count: "A", null and "B" become "A^^B" with count 3.
      if (i) joined += u'^';
      joined += k.list[i] ? k.list[i] : u"";
    }
    count = k.count;
  }
  // One string and the two terminating zeros.
  std::vector<WCHAR> multi(joined.begin(), joined.end());
  // A joined text of 3 characters becomes 5, or 10 bytes. REG_MULTI_SZ data needs the second zero
  // to mark the end of the list.
  multi.resize(multi.size() + 2, 0);
  SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVCustomPaperSizeCount"), REG_DWORD,
                  reinterpret_cast<BYTE*>(&count), sizeof count);
  SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVCustomPaperSizeDimensions"), REG_MULTI_SZ,
                  reinterpret_cast<BYTE*>(multi.data()), DWORD(multi.size() * sizeof(WCHAR)));
  return TRUE;
}

BOOL CFeatureRules::WritePaperSizeDuplexConstraints() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return FALSE;
  // 1. The papers that may not be printed on both sides.
  Keywords constraints;
  if (GetFeatureOptionKeywords(p, u"KVPaperSizeDuplexConstraints", &constraints.list,
                               &constraints.count, OEMCUIP_DOCPROP) != kOptionDone ||
      !constraints.count)
    return FALSE;
  // 2. The printer's papers, ids and names alike, and the paper item.
  constexpr size_t kPaperNameChars = 64;
  // Called without a buffer, DeviceCapabilitiesW returns the number of entries, or -1 on failure.
  // Ids and names are later paired by index, so both counts must be equal and above 0.
  const int ids = DeviceCapabilitiesW(p->pPrinterName, u"LPT1:", DC_PAPERS, nullptr, p->pPublicDM);
  const int named =
      DeviceCapabilitiesW(p->pPrinterName, u"LPT1:", DC_PAPERNAMES, nullptr, p->pPublicDM);
  OPTITEM* paper = nullptr;
  if (ids <= 0 || ids != named ||
      FindOptItemByDMPubId(p, DMPUB_FORMNAME, -1, &paper) != kOptionDone || !paper)
    return FALSE;
  std::vector<WORD> paperIds(static_cast<size_t>(ids));
  // Names come in fixed cells of 64 characters: for 10 papers the buffer holds 640, and paper 2's
  // name starts at 128.
  std::vector<WCHAR> paperNames(size_t(ids) * kPaperNameChars);
  // Both calls must return the count the buffers were sized for; otherwise some of the cells might
  // not hold a paper.
  if (DeviceCapabilitiesW(p->pPrinterName, u"LPT1:", DC_PAPERS,
                          reinterpret_cast<LPWSTR>(paperIds.data()), p->pPublicDM) != ids ||
      DeviceCapabilitiesW(p->pPrinterName, u"LPT1:", DC_PAPERNAMES, paperNames.data(),
                          p->pPublicDM) != ids)
    return FALSE;
  // 3. The paper feature's options, keywords and names paired.
  const char* keyword = ItemKeyword(paper);
  const std::u16string feature = keyword ? KvFromUtf8(keyword) : u"";
  Keywords options, names;
  if (GetFeatureOptionKeywords(p, feature.c_str(), &options.list, &options.count,
                               OEMCUIP_DOCPROP) != kOptionDone ||
      GetOptionDisplayNames(p, feature.c_str(), &names.list, &names.count) != kOptionDone ||
      options.count != names.count)
    return TRUE;
  // 4. One slot per constraint: the id of the printer paper of that name.
  std::vector<BYTE> slots(size_t(constraints.count) * 4, 0);
  for (DWORD i = 0; i < constraints.count; ++i) {
    const WCHAR* shown = nullptr;
    // The constraint names a paper by option keyword, while the printer lists it by display name,
    // so the keyword is first turned into the name shown for it.
    for (DWORD o = 0; o < options.count && !shown; ++o)
      if (options.list[o] && constraints.list[i] &&
          KvNameEquals(options.list[o], constraints.list[i]))
        shown = names.list[o] ? names.list[o] : u"";
    // The slot of a constraint without a matching option stays zero and keeps its place, so slot i
    // still belongs to constraint i.
    if (!shown) continue;
    for (int k = 0; k < ids; ++k) {
      const WCHAR* name = &paperNames[size_t(k) * kPaperNameChars];
      // A name that fills all 64 characters has no terminating zero, so its length is measured
      // within the cell.
      size_t length = 0;
      while (length < kPaperNameChars && name[length]) ++length;
      if (KvNameEquals(std::u16string_view(name, length), shown)) {
        // The id is stored low byte first and the slot's other two bytes stay 0: id 265 is written
        // as 9, 1, 0, 0.
        slots[i * 4] = BYTE(paperIds[size_t(k)] & 0xFF);
        slots[i * 4 + 1] = BYTE(paperIds[size_t(k)] >> 8);
        break;
      }
    }
  }
  // 5. The count and the slots.
  DWORD count = constraints.count;
  SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVFormCount"), REG_DWORD,
                  reinterpret_cast<BYTE*>(&count), sizeof count);
  SetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVFORMINFOREGDATA"), REG_BINARY, slots.data(),
                  DWORD(slots.size()));
  return TRUE;
}

BOOL CFeatureRules::ReadManualDuplexDialogItems() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return FALSE;
  Keywords keywords, names;
  if (GetFeatureOptionKeywords(p, u"KVManualDuplexDialogItems", &keywords.list, &keywords.count,
                               OEMCUIP_DOCPROP) != kOptionDone ||
      GetOptionDisplayNames(p, u"KVManualDuplexDialogItems", &names.list, &names.count) !=
          kOptionDone)
    return FALSE;
  auto* dm = static_cast<OemPrivateDevmode*>(p->pOEMDM);
  static constexpr const char16_t* kSlots[4] = {u"FACEDOWN-NOROTATE", u"FACEDOWN-ROTATE",
                                                u"FACEUP-NOROTATE", u"FACEUP-ROTATE"};
  // The keyword and the display name of an option are read as a pair, so the loop stops at the
  // shorter list. Without a private devmode nothing is stored, and the method still returns TRUE.
  for (DWORD i = 0; dm && i < keywords.count && i < names.count; ++i) {
    const auto key = SplitAt(keywords.list[i] ? keywords.list[i] : u"", u'_');
    const auto shown = SplitAt(names.list[i] ? names.list[i] : u"", u'_');
    const LONG n = key.size() > 1 ? LeadingNumber(key[1]) : 1;
    // The number becomes the first index of duplexItems, less 1, so anything outside 1 to 3 must
    // be skipped here, as must a keyword without a third part to name the slot.
    if (n < 1 || n > 3 || key.size() < 3) continue;
    for (int slot = 0; slot < 4; ++slot)
      if (KvNameEquals(key[2], kSlots[slot])) {
        // A keyword "X_2_FACEUP-ROTATE" shown as "a_10_b_20" stores 10 and 20 in
        // duplexItems[1][3]. A part missing from the display name is stored as 0.
        dm->duplexItems[n - 1][slot][0] = shown.size() > 1 ? LeadingNumber(shown[1]) : 0;
        dm->duplexItems[n - 1][slot][1] = shown.size() > 3 ? LeadingNumber(shown[3]) : 0;
      }
  }
  return TRUE;
}

int CFeatureRules::ReadManualFeedOrientation() {
  // Any setting other than "FACEUP", an empty one included, is stored as 0.
  if (auto* dm = sheetParam ? static_cast<OemPrivateDevmode*>(sheetParam->pOEMDM) : nullptr)
    dm->manualFeedFaceUp = KvNameEquals(Setting(u"KVManualFeedOrientation"), u"FACEUP") ? 1 : 0;
  return 1;
}

void CFeatureRules::FillUserDefinedMediaNames() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return;
  LPWSTR media = nullptr;
  DWORD mediaCount = 0;
  if (!OemHelper().ReadUserDefinedMedia(p->hPrinter, &media, &mediaCount)) return;
  OPTITEM* item = nullptr;
  if (mediaCount && p->hOEMHeap &&
      FindOptItemByDMPubId(p, DMPUB_MEDIATYPE, -1, &item) == kOptionDone && item &&
      item->pOptType && item->pOptType->pOptParam) {
    // The media names lie one after another, each with its own zero, and `next` points at the
    // first one not yet used.
    const WCHAR* next = media;
    DWORD used = 0;
    for (WORD o = 0; o < item->pOptType->Count && used < mediaCount; ++o) {
      OPTPARAM& option = item->pOptType->pOptParam[o];
      // The option's name may be a resource number instead of a pointer, so that test has to come
      // before the text is read. Visible options whose name is a single space are the places to
      // fill.
      if (IsResourceName(option.pData) || (option.Flags & OPTPF_HIDE) ||
          std::u16string_view(option.pData) != u" ")
        continue;
      const std::u16string_view name(next);
      // The option keeps pointing at its name after this method has freed the media list, so the
      // name needs its own copy in hOEMHeap. The zeroed allocation supplies the terminating zero.
      auto* copy = static_cast<LPWSTR>(
          HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, (name.size() + 1) * sizeof(WCHAR)));
      // Out of memory, the names already placed stay and the other options keep their space.
      if (!copy) break;
      std::copy(name.begin(), name.end(), copy);
      option.pData = copy;
      // "Film" moves the pointer by 5, past its zero. An option that was skipped above does not
      // use up a name.
      next += name.size() + 1;
      ++used;
    }
  }
  LocalFree(media);
}

void CFeatureRules::HidePsOversizeTrayForms() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->pDrvOptItems || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return;
  LONG width = 0, height = 0;
  GetActualCustomRange(&width, &height);
  const OemHelper helper;
  OemPoint* sizes = nullptr;
  LPWSTR bins = nullptr;
  DWORD sizeCount = 0, binCount = 0, formCount = 0;
  const BOOL haveSizes =
      helper.GetPaperSizes(p->pPrinterName, u"LPT1:", p->pPublicDM, &sizes, &sizeCount);
  const BOOL haveBins =
      helper.GetBinNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &bins, &binCount);
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(EnumFormsAlloc(p->hPrinter, 1, &formCount));
  DWORD type = 0, trays = 0, needed = 0;
  if (haveSizes && haveBins && forms &&
      GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"KVTrayCount"), &type,
                      reinterpret_cast<LPBYTE>(&trays), sizeof trays, &needed) == ERROR_SUCCESS &&
      needed == sizeof trays) {
    const auto oversized = [&](LPCWSTR name) {
      // The first form of that name decides, and exceeding either limit is enough: with a width
      // limit of 3000 a form 3001 wide is too large. A name that matches no form is not oversized.
      for (DWORD f = 0; f < formCount; ++f)
        if (forms[f].pName && KvNameEquals(KvWide(forms[f].pName), KvWide(name)))
          return forms[f].Size.cx > width || forms[f].Size.cy > height;
      return false;
    };
    const auto notify = [p](OPTITEM& item) {
      p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &item,
                                                    static_cast<DWORD>(item.Sel), kDeviceSheet);
    };
    // The form-to-tray items are 1 to `trays`, so item 0 is left alone. The item count bounds the
    // walk when the stored tray count is larger.
    for (DWORD i = 1; i <= trays && i < p->cDrvOptItems; ++i) {
      OPTITEM& item = p->pDrvOptItems[i];
      // Names are compared as text from here on, so an item with no name or a resource number ends
      // the walk.
      if (!item.pName || IsResourceName(item.pName)) break;
      if (!IsBinName(bins, binCount, item.pName) &&
          KvWide(item.pName).find(u"HelpIndex") != std::u16string::npos) {
        item.Flags |= OPTIF_HIDE;
        notify(item);
      }
      if (!item.pOptType || !item.pOptType->pOptParam) continue;
      for (WORD o = 0; o < item.pOptType->Count; ++o) {
        OPTPARAM& option = item.pOptType->pOptParam[o];
        // Options already hidden are skipped, so the driver is not told of them again. The
        // resource test must come before oversized(), which reads the name as text.
        if ((option.Flags & (OPTPF_OVERLAY_WARNING_ICON | OPTPF_HIDE)) ||
            IsResourceName(option.pData) || !oversized(option.pData))
          continue;
        option.Flags |= OPTPF_HIDE;
        notify(item);
      }
    }
  }
  // Reached after failed look-ups too: the pointers start as null, and LocalFree accepts null.
  LocalFree(sizes);
  LocalFree(bins);
  LocalFree(forms);
}

BOOL CFeatureRules::CloseSheetDuringInstallPass(HWND page, HANDLE printer, BOOL apply) {
  if (!page || !printer || !InstallPass(printer)) return FALSE;
  HWND sheet = GetParent(page);
  if (!sheet) return FALSE;
  if (apply) {
    // The page gets the two notifications in the order a property sheet uses on Apply:
    // PSN_KILLACTIVE lets it check its input, then PSN_APPLY lets it save.
    NMHDR header{nullptr, 0, PSN_KILLACTIVE};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    header.code = PSN_APPLY;
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  // The sheet is hidden, not destroyed. Without `apply` that is all that happens; with it, the
  // quit message then ends the thread's message loop.
  SetWindowPos(sheet, HWND_BOTTOM, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE);
  if (apply) PostQuitMessage(0);
  return TRUE;
}

BOOL CFeatureRules::IsBinName(const WCHAR* binNames, DWORD count, LPCWSTR name) {
  if (!binNames || !name) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    const WCHAR* bin = binNames + size_t(i) * kBinNameChars;
    size_t length = 0;
    while (length < kBinNameChars && bin[length]) ++length;
    if (KvNameEquals(std::u16string_view(bin, length), name)) return TRUE;
  }
  return FALSE;
}

int CFeatureRules::GetNt5Release() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info) || info.dwMajorVersion != 5) return 0;
  // Versions 5.0, 5.1 and 5.2 give 1, 2 and 3. Any other version, or a failed query, gives 0,
  // which callers must keep apart from a real release.
  return info.dwMinorVersion <= 2 ? int(info.dwMinorVersion) + 1 : 0;
}

BOOL CFeatureRules::ReadTray2AndDuplexFromDevice() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return FALSE;
  if (!SettingInstalled(u"KVInstallableTray2Status")) return FALSE;
  const auto set = [&](LPCWSTR feature, LONG selection) {
    OPTITEM* item = nullptr;
    if (FindOptItemByKeyword(p, feature, &item) != kOptionDone || !item) return;
    item->Sel = selection;
    item->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, DWORD(selection),
                                                  kDeviceSheet);
  };
  // Later releases ask the device itself over the bidirectional channel.
  if (GetNt5Release() != 1) {
    BidiStatusClient bidi;
    if (!p->pPrinterName || !bidi.Open(p->pPrinterName)) return FALSE;
    set(u"DuplexUnit", bidi.GetDuplexUnit() ? 1 : 0);
    set(u"Tray2", bidi.GetInputBin() == 1.0f ? 1 : 0);
    bidi.Close();
    return TRUE;
  }
  DWORD needed = 0;
  GetPrinterW(p->hPrinter, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (!needed || !GetPrinterW(p->hPrinter, 2, info.data(), needed, &needed)) return FALSE;
  // The status record is binary, without a terminator: only its bytes count.
  DWORD type = 0, size = 0;
  LPWSTR name = const_cast<LPWSTR>(u"KVSTSSTR");
  // The first call, without a buffer, asks for the size. No stored record, or one that cannot be
  // read, returns FALSE with the items unchanged.
  GetPrinterDataW(p->hPrinter, name, &type, nullptr, 0, &size);
  std::vector<uint8_t> status(size);
  if (!size || GetPrinterDataW(p->hPrinter, name, &type, status.data(), size, &size) != 0)
    return FALSE;
  std::string value;
  // The second call rewrites `size`, so the minimum keeps the search inside the bytes allocated. A
  // record without a status value leaves both items alone and still returns TRUE.
  if (!FindVStatusValue(status.data(), std::min<size_t>(size, status.size()), &value)) return TRUE;
  VStatusRecord record;
  ParseVStatusValue(value, &record);
  set(u"Tray2", record.digit[5] == 10 ? 1 : 0);
  set(u"DuplexUnit", record.digit[2] == 8 ? 1 : 0);
  return TRUE;
}

int CFeatureRules::ConfigureCartridgeFromPenStatus(LPCWSTR printerName) {
  if (!sheetParam) return -1;
  int pen = 0;
  BidiStatusClient bidi;
  // When the channel cannot be opened, `pen` stays 0, which ApplyPenStatus takes as manual mode.
  // The result -1 is kept for a missing sheetParam.
  if (printerName && bidi.Open(printerName)) pen = bidi.GetPenStatus();
  ApplyPenStatus(pen);
  bidi.Close();
  return pen;
}

void CFeatureRules::ApplyPenStatus(int pen) {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return;
  const auto tell = [p](OPTITEM* item) {
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, DWORD(item->Sel),
                                                  kDeviceSheet);
  };
  // Manual mode without a pen status, or when the driver says so.
  const bool manual = pen == 0 || KvNameEquals(Setting(u"KVConfigureCartridge"), u"FALSE");
  OPTITEM* item = nullptr;
  if (manual && FindOptItemByKeyword(p, u"KVConfigureCartridge", &item) == kOptionDone && item) {
    // Manual mode puts the configuration item on option 0 and tells the driver before the
    // cartridge option itself is handled.
    item->Sel = 0;
    tell(item);
  }
  OPTITEM* option = nullptr;
  if (FindOptItemByKeyword(p, u"KVConfigureCartridgeOption", &option) != kOptionDone || !option)
    return;
  // Pen status p selects option p-1, when the item has that option.
  if (!manual && pen >= 1 && pen <= 5 && option->pOptType && pen - 1 < option->pOptType->Count)
    option->Sel = pen - 1;
  // Without a pen status the cartridge option keeps its flags and the driver is not told about it.
  if (pen == 0) return;
  option->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
  // In manual mode the cartridge option can be chosen; otherwise the pen status has settled it and
  // the item is disabled. The driver is told last, once selection and flags are final.
  if (manual) {
    option->Flags &= ~OPTIF_DISABLED;
  } else {
    DisableOptItemByKeyword(p, u"KVConfigureCartridgeOption", kDeviceSheet);
  }
  tell(option);
}
