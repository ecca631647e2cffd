// The automatic configuration's second half: the stored device answers
// turned into the device sheet's installable options (memory, duplex
// unit, hard disk, output accessory and mailbox mode, installable trays,
// the device's media names), "Update Now", and the items of the device
// sheet that carry the servers' button and data.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "oem/oemui/autoconfig.h"
#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/messagebox.h"

namespace {

// Passed to the option helpers and to DrvUpdateUISetting so that they work on the printer's
// properties and not on a document's.
constexpr DWORD kDeviceSheet = OEMCUIP_PRNPROP;
// Size of the read buffer. A longer value makes the read fail as a whole; it is not cut.
constexpr DWORD kMaxAnswer = 512;
// String resources; where they are used, an English text stands in when the string cannot be
// loaded.
constexpr UINT kIdsUpdateNow = 3888, kIdsCaption = 3889, kIdsCommError = 3890;

// Changes the letters a to z only and leaves other characters alone, so the result does not depend
// on the system's language.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// The format must hold exactly one %d: "PHD%d-MODEL" with 2 gives "PHD2-MODEL".
std::u16string Numbered(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return KvFromUtf8(text);
}

// A value's bytes, at most 512.
bool ReadBytes(HANDLE printer, const std::u16string& name, std::vector<BYTE>* out, DWORD* type) {
  std::u16string n = name;
  out->assign(kMaxAnswer, 0);
  DWORD needed = 0;
  if (GetPrinterDataW(printer, n.data(), type, out->data(), kMaxAnswer, &needed) != ERROR_SUCCESS)
    return false;
  // Cuts the buffer down to the value's real size. After a failed read the vector still holds 512
  // zero bytes, so callers must test the result before they look at it.
  out->resize(needed);
  return true;
}

// False for a missing value, another type or a size other than 4, and *value is then left as it
// was. The missing mark 6400 is an ordinary success here, so callers have to test for kMissing
// themselves.
bool ReadAnswerDword(HANDLE printer, const std::u16string& name, DWORD* value) {
  std::vector<BYTE> b;
  DWORD type = 0;
  if (!ReadBytes(printer, name, &b, &type) || type != REG_DWORD || b.size() != 4) return false;
  std::memcpy(value, b.data(), 4);
  return true;
}

// A stored text answer; false when it cannot be read as one.
bool ReadAnswerText(HANDLE printer, const std::u16string& name, std::u16string* text,
                    DWORD* bytes) {
  std::vector<BYTE> b;
  DWORD type = 0;
  if (!ReadBytes(printer, name, &b, &type) || type != REG_SZ) return false;
  text->clear();
  // Joins byte pairs, low byte first, and stops at the first zero character, so a terminator is
  // optional and an odd last byte is ignored.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(b[i] | b[i + 1] << 8);
    if (c == 0) break;
    text->push_back(c);
  }
  // The stored size including the terminator, not the length of the text.
  if (bytes) *bytes = static_cast<DWORD>(b.size());
  return true;
}

// Owns the keyword list of one feature and frees it on leaving the scope, which is why it cannot
// be copied. When the feature cannot be read the count is 0, so loops over it simply do nothing;
// ok() is needed only where that case must be told apart.
struct Options {
  LPWSTR* list = nullptr;
  DWORD count = 0;
  Options(OEMCUIPPARAM* p, LPCWSTR feature) {
    if (GetFeatureOptionKeywords(p, feature, &list, &count, kDeviceSheet) != kOptionDone) {
      list = nullptr;
      count = 0;
    }
  }
  ~Options() {
    if (list) OemHelper().FreeStringList(reinterpret_cast<void**>(list), count);
  }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;
  bool ok() const { return list != nullptr; }
  std::u16string operator[](DWORD i) const { return list[i] ? KvWide(list[i]) : u""; }
};

// "Tray3-500-HCI" gives "Tray3", "500" and "HCI". There is at least one part even for an empty
// text, so parts[0] can be read without a check.
std::vector<std::u16string> SplitDash(const std::u16string& text) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(u'-', start)) != std::u16string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Kinds 1 to 6 are also the numbers of the prtInputMaxCapacity answers, so the values must stay in
// step with inputCapacities. Kinds 7 to 12 have no such answer, and -1 stands for an unknown type.
LONG TrayKind(const std::u16string& type) {
  static const struct {
    const char16_t* name;
    LONG kind;
  } kKinds[] = {{u"MP", 1},
                {u"CASSETTE", 2},
                {u"UPPER_CASSETTE", 2},
                {u"LOWER_CASSETTE", 3},
                {u"ENVELOPE_FEEDER", 4},
                {u"MIDDLE_CASSETTE", 5},
                {u"HCI", 5},
                {u"MIT", 6},
                {u"TRAY_21", 7},
                {u"TRAY_22", 8},
                {u"TRAY_23", 9},
                {u"TRAY_24", 10},
                {u"TRAY_25", 11},
                {u"TRAY_26", 12}};
  for (const auto& k : kKinds)
    if (KvNameEquals(type, k.name)) return k.kind;
  return -1;
}

LONG Number(const std::u16string& text) {
  LONG n = 0;
  for (char16_t c : text) {
    // Stops at the first character that is no digit, so an empty text gives 0. The bound keeps the
    // next step in range: at most 100000000 * 10 + 9, which still fits a LONG.
    if (c < u'0' || c > u'9' || n > 100000000) break;
    n = n * 10 + (c - u'0');
  }
  return n;
}

// True when the pattern occurs anywhere in one of the models, ignoring case. Empty entries are
// models that were not answered and are passed over.
bool ContainedInAny(const std::u16string& pattern, const std::u16string* models, size_t count) {
  const std::u16string p = Upper(pattern);
  for (size_t i = 0; i < count; ++i)
    if (!models[i].empty() && Upper(models[i]).find(p) != std::u16string::npos) return true;
  return false;
}

// The user-defined media names and their count; null when unreadable.
struct MediaList {
  LPWSTR names = nullptr;
  DWORD count = 0;
  explicit MediaList(HANDLE printer) { OemHelper().ReadUserDefinedMedia(printer, &names, &count); }
  ~MediaList() {
    if (names) LocalFree(names);
  }
  MediaList(const MediaList&) = delete;
  MediaList& operator=(const MediaList&) = delete;
};

}  // namespace

// Fails without a sheet, for an unknown feature and for an index outside the option list. An
// option that is already selected counts as success and neither marks the item as changed nor
// notifies the driver.
BOOL CAutoConfig::SelectOptionIndex(LPCWSTR feature, LONG index) {
  OEMCUIPPARAM* p = sheetParam;
  OPTITEM* item = nullptr;
  if (!p || FindOptItemByKeyword(p, feature, &item) != kOptionDone || !item || !item->pOptType ||
      index < 0 || index >= item->pOptType->Count)
    return FALSE;
  if (item->Sel == index) return TRUE;
  const LONG previous = item->Sel;
  OPTPARAM& option = item->pOptType->pOptParam[index];
  // The option's warning mark is taken off while the driver is told of the new selection and put
  // back afterwards, but only if it was set before.
  const BYTE mark = option.Flags & OPTPF_OVERLAY_WARNING_ICON;
  option.Flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
  item->Sel = index;
  item->Flags |= OPTIF_CHANGED;
  // Without the driver's interface only the item itself changes.
  if (p->poemuiobj && p->poemuiobj->pOemUIProcs)
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, static_cast<DWORD>(previous),
                                                  kDeviceSheet);
  option.Flags |= mark;
  return TRUE;
}

// Expects a feature whose option 0 means absent and option 1 present. The item is touched only
// when the current setting disagrees, so an unchanged unit is not marked as changed.
void CAutoConfig::SetInstalledOption(LPCWSTR feature, BOOL present) {
  const std::u16string setting = Setting(feature);
  const bool installed = KvNameEquals(setting, u"TRUE") || KvNameEquals(setting, u"INSTALLED");
  if (installed != (present != FALSE)) SelectOptionIndex(feature, present ? 1 : 0);
}

void CAutoConfig::SelectMemory() {
  DWORD kilobytes = 0;
  // An unreadable value or the missing mark keeps the user's selection.
  if (!ReadAnswerDword(printerHandle, u"hrMemorySize", &kilobytes) || kilobytes == kMissing) return;
  const LPCWSTR feature = pdlType == PDL_PS ? u"InstalledMemory" : u"Memory";
  Options options(sheetParam, feature);
  DWORD count = std::min<DWORD>(options.count, 256);
  if (!options.ok() || count == 0) return;
  // For PostScript a trailing help entry is no choice and is left out. For the other languages it
  // stays in the list and can be selected as the last option.
  if (pdlType == PDL_PS && options[count - 1].find(u"HelpIndex") != std::u16string::npos) --count;
  if (count == 0) return;
  const OemHelper helper;
  std::vector<int> sizes;
  for (DWORD i = 0; i < count; ++i) sizes.push_back(helper.MemoryOptionMegabytes(options[i]));
  const int megabytes = static_cast<int>(kilobytes / 1024);
  // The last option is the default for memory beyond the largest interval. Otherwise the option at
  // or just below the answer wins: with 32, 64, 128 and 256, an answer of 131072 KB is 128 MB and
  // fits 128 <= 128 < 256, index 2. This needs the options in ascending order.
  LONG index = static_cast<LONG>(count) - 1;
  if (megabytes <= sizes[0]) {
    index = 0;
  } else {
    for (DWORD i = 0; i + 1 < count; ++i)
      if (sizes[i] <= megabytes && megabytes < sizes[i + 1]) {
        index = static_cast<LONG>(i);
        break;
      }
  }
  SelectOptionIndex(feature, index);
}

// The KVInstallableHCO options tie an accessory to a model text: for "Mailbox5-MBX5" the accessory
// "Mailbox5" matches when some model contains "MBX5". The accessory name is compared with its
// case, the model without. accessoryModels must be filled before the call.
BOOL CAutoConfig::AccessoryMatchesModels(const std::u16string& accessory) const {
  Options hco(sheetParam, u"KVInstallableHCO");
  for (DWORD i = 0; i < hco.count; ++i) {
    const std::u16string keyword = hco[i];
    const size_t dash = keyword.find(u'-');
    if (keyword.find(accessory) == std::u16string::npos || dash == std::u16string::npos) continue;
    if (ContainedInAny(keyword.substr(dash + 1), accessoryModels.data(), accessoryModels.size()))
      return TRUE;
  }
  return FALSE;
}

void CAutoConfig::SelectOutputAccessory() {
  Options options(sheetParam, u"AccessoryOutputBins");
  if (!options.ok()) return;
  // Index of the option that means no accessory. It stays 0 when no option has one of the three
  // names.
  DWORD none = 0;
  for (DWORD i = 0; i < options.count; ++i) {
    const std::u16string k = options[i];
    if (KvNameEquals(k, u"NONE") || KvNameEquals(k, u"NOTINSTALLED") || KvNameEquals(k, u"FALSE")) {
      none = i;
      break;
    }
  }
  // Starting from "none" means that an accessory that no longer answers is deselected. When
  // several match, the first in option order is taken.
  DWORD chosen = none;
  for (DWORD i = 0; i < options.count; ++i)
    if (i != none && AccessoryMatchesModels(options[i])) {
      chosen = i;
      break;
    }
  SelectFeatureOption(sheetParam, u"AccessoryOutputBins", static_cast<LONG>(chosen), kDeviceSheet);
}

void CAutoConfig::SelectMailboxMode(int mode) {
  static constexpr const char16_t* kModes[] = {u"MailboxModeStacker", u"MailboxModeSeparator",
                                               u"MailboxModeCollator", u"MailboxModeMailbox"};
  // Modes count from 1, so mode 3 picks kModes[2], the collator. Numbers outside 1 to 4 change
  // nothing.
  if (mode >= 1 && mode <= 4)
    SelectOptionByKeywordValue(sheetParam, u"MailboxModes", kModes[mode - 1], kDeviceSheet);
}

// Makes one record for each option of the two data features. The size options are judged by the
// input capacities and the name options by the model texts, so ApplyAnswers has to fill all three
// arrays first.
void CAutoConfig::BuildTrayRecords() {
  trayRecords.clear();
  Options sizes(sheetParam, u"KVInstallableTraySize");
  Options names(sheetParam, u"KVInstallableTrayName");
  for (DWORD i = 0; i < sizes.count; ++i) {
    const auto parts = SplitDash(sizes[i]);
    TrayRecord r;
    r.feature = parts[0];
    r.capacity = parts.size() > 1 ? Number(parts[1]) : 0;
    r.trayType = parts.size() > 2 ? parts[2] : u"";
    r.kind = TrayKind(r.trayType);
    // "Tray3-500-LOWER_CASSETTE" is kind 3 and installed when inputCapacities[2] is exactly 500. A
    // capacity of 0 means no answer and never matches, even if the option itself names 0.
    r.installed = r.kind >= 1 && r.kind <= 6 && inputCapacities[r.kind - 1] != 0 &&
                  inputCapacities[r.kind - 1] == static_cast<DWORD>(r.capacity);
    trayRecords.push_back(std::move(r));
  }
  for (DWORD i = 0; i < names.count; ++i) {
    const std::u16string keyword = names[i];
    const size_t dash = keyword.find(u'-');
    TrayRecord r;
    // Without a dash the position is npos, and the whole keyword becomes the feature name.
    r.feature = keyword.substr(0, dash);
    r.modelPattern = dash == std::u16string::npos ? u"" : keyword.substr(dash + 1);
    // A tray may report itself as an accessory or as an input, so both groups of models are
    // searched.
    r.installed = ContainedInAny(r.modelPattern, accessoryModels.data(), accessoryModels.size()) ||
                  ContainedInAny(r.modelPattern, inputModels.data(), inputModels.size());
    trayRecords.push_back(std::move(r));
  }
}

void CAutoConfig::SelectInstallableTrays() {
  BuildTrayRecords();
  // A driver without tray data keeps its tray selections as they are.
  if (trayRecords.empty()) return;
  Options features(sheetParam, u"KVInstallableTrayFeatureName");
  for (DWORD i = 0; i < features.count; ++i) {
    const std::u16string f = features[i];
    // Several records may name the same feature, for instance one by size and one by model. One
    // installed record among them is enough.
    bool has = false, installed = false;
    for (const auto& r : trayRecords)
      if (r.feature == f) {
        has = true;
        installed |= r.installed != FALSE;
      }
    if (has) {
      SelectFeatureOption(sheetParam, f.c_str(), installed ? 1 : 0, kDeviceSheet);
      continue;
    }
    // A multi-choice feature: its first option naming an installed tray.
    Options choices(sheetParam, f.c_str());
    // "NONE" is both the start value and the sign that nothing was found yet, so the loop ends
    // with the first installed choice. If there is none, "NONE" itself is selected.
    std::u16string pick = u"NONE";
    for (DWORD o = 0; o < choices.count && pick == u"NONE"; ++o)
      for (const auto& r : trayRecords)
        if (r.installed && r.feature == choices[o]) {
          pick = choices[o];
          break;
        }
    SelectOptionByKeywordValue(sheetParam, f.c_str(), pick.c_str(), kDeviceSheet);
  }
}

// Turns the stored MEDIAn-NAME answers into the UserDefinedMedia list. Without a KVMediaPMLRange
// setting the stored list is left untouched.
void CAutoConfig::CollectMediaNames() const {
  const std::u16string range = Setting(u"KVMediaPMLRange");
  if (range.empty()) return;
  const size_t dash = range.find(u'-');
  const std::u16string a = range.substr(0, dash);
  const std::u16string b = dash == std::u16string::npos ? u"" : range.substr(dash + 1);
  // A missing bound falls back on 13 or 24, so "20" means 20 to 24. Bounds in the wrong order are
  // exchanged below.
  int first = a.empty() ? 13 : static_cast<int>(Number(a));
  int last = b.empty() ? 24 : static_cast<int>(Number(b));
  if (first > last) std::swap(first, last);
  std::vector<BYTE> maskBytes;
  DWORD type = 0;
  DWORD mask = 0;
  // The bytes are joined with the first one highest: 30 00 gives 0x3000. An unreadable, empty or
  // longer value leaves the mask 0, which lets every number of the range through.
  if (ReadBytes(printerHandle, u"MEDIA-NAMES-AVAILABLE", &maskBytes, &type) && !maskBytes.empty() &&
      maskBytes.size() <= 4)
    for (BYTE byte : maskBytes) mask = mask << 8 | byte;
  std::vector<std::u16string> names;
  // At most 12 names are collected; further ones in the range are ignored.
  for (int j = first; j <= last && names.size() < 12; ++j) {
    // Number j sits at bit j - 1, and a 32-bit mask can speak only for 1 to 32. With a mask
    // present, numbers outside that are left out, which also keeps the shift valid.
    if (mask && (j < 1 || j > 32 || !(mask >> (j - 1) & 1))) continue;
    std::u16string name;
    if (!ReadAnswerText(printerHandle, Numbered("MEDIA%d-NAME", j), &name, nullptr) ||
        name.empty() || name == u" ")
      continue;
    names.push_back(name.substr(0, 63));
  }
  // The value is removed and not stored as an empty list, so names from an earlier query do not
  // survive.
  if (names.empty()) {
    DeletePrinterDataW(printerHandle, const_cast<LPWSTR>(u"UserDefinedMedia"));
    return;
  }
  std::u16string list;
  // A REG_MULTI_SZ value needs a zero after each name and one more after the last.
  for (const auto& n : names) list += n + u'\0';
  list += u'\0';
  SetPrinterDataW(printerHandle, const_cast<LPWSTR>(u"UserDefinedMedia"), REG_MULTI_SZ,
                  reinterpret_cast<BYTE*>(list.data()), static_cast<DWORD>(2 * list.size()));
}

// Drops the cached texts and records. The capacities stay, but ApplyAnswers fills all six anew
// before they are used again.
void CAutoConfig::FreeAnswerStrings() {
  for (auto& s : accessoryModels) s.clear();
  for (auto& s : inputModels) s.clear();
  trayRecords.clear();
}

// Carries the stored answers to the sheet once. DevSetUpdate must be 1, which means a query has
// stored fresh answers; it is set to 0 at the end, so a second call changes nothing. The models
// and capacities are read before the steps that compare against them.
void CAutoConfig::ApplyAnswers() {
  DWORD update = 0;
  if (!ReadAnswerDword(printerHandle, u"DevSetUpdate", &update) || update != 1) return;
  SelectMemory();
  DWORD value = 0;
  // An unreadable value leaves the duplex unit alone, whereas the missing mark deselects it.
  if (ReadAnswerDword(printerHandle, u"prtMediaPathType2", &value))
    SetInstalledOption(u"DuplexUnit", value != kMissing);
  bool disk = false;
  // A disk is present when one of the answers 2 to 4 is 3. If none is, or none can be read, the
  // hard disk is set to not installed.
  for (int n = 2; n <= 4; ++n)
    disk |=
        ReadAnswerDword(printerHandle, Numbered("hrDiskStorageMedia%d", n), &value) && value == 3;
  SetInstalledOption(u"PrinterHardDisk", disk);

  int mailbox = 0;
  for (int j = 1; j <= 6; ++j) {
    std::u16string model;
    DWORD bytes = 0;
    // Cleared before the read, so a model left from an earlier pass cannot match when this one is
    // missing.
    accessoryModels[j - 1].clear();
    if (!ReadAnswerText(printerHandle, Numbered("PHD%d-MODEL", j), &model, &bytes) || bytes <= 1 ||
        model.empty())
      continue;
    accessoryModels[j - 1] = model;
    std::vector<BYTE> memory;
    DWORD type = 0;
    // The first device with a valid mode decides. The one-byte value written by the reset fails
    // the size test.
    if (!mailbox && ReadBytes(printerHandle, Numbered("PHD%d-DEVICE-MEMORY", j), &memory, &type) &&
        memory.size() >= 2 && memory[0] == 1 && memory[1] >= 1 && memory[1] <= 4)
      mailbox = memory[1];
  }
  SelectOutputAccessory();
  if (mailbox) SelectMailboxMode(mailbox);

  for (int n = 1; n <= 15; ++n) {
    std::u16string model;
    DWORD bytes = 0;
    inputModels[n - 1].clear();
    if (ReadAnswerText(printerHandle, Numbered("prtInputModel%d", n), &model, &bytes) &&
        bytes > 1 && !model.empty())
      inputModels[n - 1] = model;
  }
  // Unread and unanswered capacities both become 0, which BuildTrayRecords takes as no answer.
  for (int n = 1; n <= 6; ++n)
    inputCapacities[n - 1] =
        ReadAnswerDword(printerHandle, Numbered("prtInputMaxCapacity%d", n), &value) &&
                value != kMissing
            ? value
            : 0;
  SelectInstallableTrays();
  CollectMediaNames();
  FreeAnswerStrings();
  DWORD zero = 0;
  SetPrinterDataW(printerHandle, const_cast<LPWSTR>(u"DevSetUpdate"), REG_DWORD,
                  reinterpret_cast<BYTE*>(&zero), 4);
}

BOOL CAutoConfig::Run() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p) return FALSE;
  // Values the caller has set take precedence over those of the sheet.
  if (!printerHandle) printerHandle = p->hPrinter;
  if (!printerName[0]) SetPrinterName(p->pPrinterName);
  // Read before the query because ApplyAnswers rewrites or deletes the list. The comparison at the
  // end needs both states.
  const MediaList before(printerHandle);
  // A failed query ends here, before any item of the sheet has been changed.
  if (!Run(FALSE)) return FALSE;
  ApplyAnswers();
  // Every allowed retention option in turn, from option 0.
  for (LPCWSTR feature : {u"JobRetention", u"DeviceIsReplicon"}) {
    OPTITEM* item = nullptr;
    if (FindOptItemByKeyword(p, feature, &item) != kOptionDone || !item || !item->pOptType)
      continue;
    // For PostScript the last option is left out of the round.
    const LONG skip = pdlType == PDL_PS ? 1 : 0;
    for (LONG i = 0; i < LONG(item->pOptType->Count) - skip; ++i) {
      if (item->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
      // Each step replaces the one before, so the last allowed option stands when the loop ends
      // and RefreshRetentionItems starts from there.
      item->Sel = i;
      item->Flags |= OPTIF_CHANGED;
      if (p->poemuiobj && p->poemuiobj->pOemUIProcs)
        p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, DWORD(i), kDeviceSheet);
    }
  }
  RefreshRetentionItems(this, FALSE);
  const MediaList after(printerHandle);
  StampNotifyDateOnMediaChange(before.names, after.names, before.count, after.count);
  return TRUE;
}

void CAutoConfig::StampNotifyDateOnMediaChange(const WCHAR* before, const WCHAR* after,
                                               DWORD countBefore, DWORD countAfter) const {
  if (countBefore == 0 && countAfter == 0) return;
  // Different counts go straight to the stamp. With equal counts the names are compared pairwise
  // and without case, so the same names in another order also count as a change.
  if (countBefore == countAfter) {
    // With equal counts and an unreadable list there is nothing to compare, so no date is written.
    if (!before || !after) return;
    for (const WCHAR *a = before, *b = after; *a && *b;) {
      const std::u16string x = KvWide(a), y = KvWide(b);
      if (!KvNameEquals(x, y)) goto stamp;
      // Steps over the name and its terminator; an empty name marks the end of the list.
      a += x.size() + 1;
      b += y.size() + 1;
    }
    return;
  }
stamp:
  SYSTEMTIME now{};
  // The date is in universal time, not in the printer's or the user's local time.
  GetSystemTime(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear,
                now.wHour, now.wMinute, now.wSecond);
  std::u16string wide = KvFromUtf8(text);
  SetPrinterDataW(printerHandle, const_cast<LPWSTR>(u"NotifyDate"), REG_SZ,
                  reinterpret_cast<BYTE*>(wide.data()), static_cast<DWORD>(2 * (wide.size() + 1)));
}

BOOL CAutoConfig::ShowCommunicationError() {
  // Remembers whether the library was open already, because only a library loaded by this call may
  // be freed below.
  const bool own = hStringLibrary == nullptr;
  if (!LoadStringLibrary(printerName)) return FALSE;
  WCHAR text[kUiTextChars] = {}, caption[kUiTextChars] = {};
  if (!LoadResString(kIdsCommError, text))
    std::u16string(
        u"This command could not be completed because a printer communication "
        u"error occurred.")
        .copy(text, kUiTextChars - 1);
  if (!LoadResString(kIdsCaption, caption))
    std::u16string(u"For Your Information").copy(caption, kUiTextChars - 1);
  MessageBoxW(nullptr, text, caption, MB_ICONERROR);
  if (own) {
    FreeLibrary(hStringLibrary);
    hStringLibrary = nullptr;
  }
  return TRUE;
}

// Puts the "Update Now" button on the AutoConfiguration item, or hides the item when the server
// files are not among the driver's files.
void CFeatureRules::SetupAutoConfigurationItem() {
  OEMCUIPPARAM* p = sheetParam;
  OPTITEM* item = nullptr;
  if (!p || FindOptItemByKeyword(p, u"AutoConfiguration", &item) != kOptionDone || !item) return;
  // A short-lived object, used only for its file search. It needs no more than the printer handle.
  CAutoConfig probe;
  probe.printerHandle = p->hPrinter;
  if (!probe.FindServerFiles(nullptr)) {
    HideOptItemByKeyword(p, u"AutoConfiguration", kDeviceSheet);
    return;
  }
  // Taken from the sheet's heap because the item keeps pointing to the button and its title after
  // this function returns. If an allocation fails, the item is left without a button.
  auto* push = static_cast<EXTPUSH*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(EXTPUSH)));
  if (!push) return;
  WCHAR title[kUiTextChars] = {};
  if (!LoadResString(kIdsUpdateNow, title)) std::u16string(u"Update Now").copy(title, 255);
  // Counts the terminator; the sizes below are in bytes, two for each character.
  const size_t chars = KvWide(title).size() + 1;
  auto* copy = static_cast<WCHAR*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 2 * chars));
  if (!copy) return;
  std::memcpy(copy, title, 2 * chars);
  push->cbSize = sizeof(EXTPUSH);
  push->pTitle = copy;
  item->pExtChkBox = push;
  // The first flag tells the sheet that the pointer leads to a push button and not to a check box.
  // The second makes it report the press to the item callback.
  item->Flags |= OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK;
  if (item->Sel == 0)
    item->Flags |= OPTIF_EXT_DISABLED;
  else
    item->Flags &= ~OPTIF_EXT_DISABLED;
}

// These features are tables for the tray and accessory steps and offer the user nothing to choose.
// Hiding affects only their display: their keywords are still read through Options.
void CFeatureRules::HideAutoConfigDataItems() {
  OEMCUIPPARAM* p = sheetParam;
  if (!p || !p->pDrvOptItems || !p->cDrvOptItems) return;
  for (LPCWSTR feature : {u"KVInstallableTrayFeatureName", u"KVInstallableTraySize",
                          u"KVInstallableTrayName", u"KVInstallableHCO"})
    HideOptItemByKeyword(p, feature, kDeviceSheet);
}
