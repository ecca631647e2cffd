// What the configuration import, export and mapping share inside the
// plug-in: text compares and copies into the store's buffers, and the
// driver's option lists, each freed when it goes out of scope.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/cfxitemmap.h"
#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace cfx {

inline bool Same(LPCWSTR a, LPCWSTR b) { return a && b && KvNameEquals(KvWide(a), KvWide(b)); }
inline bool Same(LPCWSTR a, const std::u16string& b) { return a && KvNameEquals(KvWide(a), b); }

// Copies into a buffer of kCfxTextChars characters: cut, always terminated.
inline void Put(LPWSTR out, std::u16string_view text) {
  if (!out) return;
  const size_t n = std::min(text.size(), kCfxTextChars - 1);
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}
inline void Put(LPWSTR out, LPCWSTR text) { Put(out, text ? KvWide(text) : std::u16string()); }

// The feature keyword of a driver item ("" for a public item without one).
inline std::u16string ItemKeyword(const OPTITEM* item) {
  if (!item || !item->UserData) return {};
  const char* keyword = nullptr;
  std::memcpy(&keyword, reinterpret_cast<const BYTE*>(item->UserData) + 8, sizeof keyword);
  return keyword ? KvFromUtf8(keyword) : std::u16string();
}

// A list of the option-item access, freed at the end of its scope.
struct List {
  LPWSTR* items = nullptr;
  DWORD count = 0;
  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { OemHelper().FreeStringList(reinterpret_cast<void**>(items), count); }
  LPCWSTR operator[](DWORD i) const { return i < count && items[i] ? items[i] : u""; }
};
struct Keywords : List {
  Keywords(OEMCUIPPARAM* p, LPCWSTR feature, DWORD mode) {
    if (GetFeatureOptionKeywords(p, feature, &items, &count, mode) != kOptionDone) count = 0;
  }
};
struct Names : List {
  Names(OEMCUIPPARAM* p, LPCWSTR feature) {
    if (GetOptionDisplayNames(p, feature, &items, &count) != kOptionDone) count = 0;
  }
};

// The keywords of "PaperSize" (or "PageSize"), each cut at its first "~".
struct PaperKeywords {
  std::vector<std::u16string> cut;
  explicit PaperKeywords(OEMCUIPPARAM* p) {
    Keywords paper(p, u"PaperSize", 1);
    if (paper.count) {
      Take(paper);
      return;
    }
    Keywords page(p, u"PageSize", 1);
    Take(page);
  }
  void Take(const Keywords& k) {
    for (DWORD i = 0; i < k.count; ++i) {
      std::u16string s = KvWide(k[i]);
      cut.push_back(s.substr(0, s.find(u'~')));
    }
  }
};

// DC_BINS and DC_BINNAMES of the sheet's printer on "LPT1:", usable only
// when their counts agree.
struct BinList {
  WORD* ids = nullptr;
  LPWSTR names = nullptr;
  DWORD count = 0;
  bool ok = false;
  explicit BinList(OEMCUIPPARAM* p) {
    DWORD idCount = 0, nameCount = 0;
    const OemHelper h;
    if (h.GetBinIds(p->pPrinterName, u"LPT1:", p->pPublicDM, &ids, &idCount) &&
        h.GetBinNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &names, &nameCount) &&
        idCount == nameCount) {
      count = idCount;
      ok = true;
    }
  }
  BinList(const BinList&) = delete;
  BinList& operator=(const BinList&) = delete;
  ~BinList() {
    LocalFree(ids);
    LocalFree(names);
  }
  // A bin name: 24 characters, terminated within them or not.
  std::u16string Name(DWORD i) const {
    const WCHAR* n = names + static_cast<size_t>(i) * 24;
    size_t len = 0;
    while (len < 24 && n[len]) ++len;
    return std::u16string(n, len);
  }
};

// A decimal number of at most nine digits, optionally signed; false when
// the text is not one.
inline bool Decimal(std::u16string_view text, long* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size() || text.size() - i > 9) return false;
  long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    n = n * 10 + (text[i] - u'0');
  }
  *out = negative ? -n : n;
  return true;
}

}  // namespace cfx

#include "platform/spool/winspool.h"
#include "platform/win32/registry/registry.h"

namespace cfx {

// The printer-data keys of an imported configuration.
inline constexpr char16_t kPhysicalKey[] = u"CFXDriverData\\Physical";
inline constexpr char16_t kOptItemsKey[] = u"CFXDriverData\\Printing\\OptItems";
inline constexpr char16_t kLockPhysicalKey[] = u"CFXLockData\\Physical";
inline constexpr char16_t kLockPrintingKey[] = u"CFXLockData\\Printing";

struct Value {
  std::u16string name;
  std::u16string data;  // a REG_SZ text up to its terminator; other types empty
};

// The values of a printer-data key in their stored order; none when the
// key cannot be read.
inline std::vector<Value> EnumValues(HANDLE printer, LPCWSTR key) {
  std::vector<Value> out;
  DWORD needed = 0, returned = 0;
  if (EnumPrinterDataExW(printer, key, nullptr, 0, &needed, &returned) != ERROR_MORE_DATA ||
      needed == 0)
    return out;
  std::vector<BYTE> buffer(needed);
  if (EnumPrinterDataExW(printer, key, buffer.data(), needed, &needed, &returned) != ERROR_SUCCESS)
    return out;
  const auto* records = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    Value v;
    v.name = KvWide(records[i].pValueName);
    if (records[i].dwType == REG_SZ) {
      const auto* text = reinterpret_cast<const char16_t*>(records[i].pData);
      size_t n = 0;
      while (n < records[i].cbData / 2 && text[n]) ++n;
      v.data.assign(text, n);
    }
    out.push_back(std::move(v));
  }
  return out;
}

// A stored REG_SZ value of a key; false when it cannot be read.
inline bool ReadText(HANDLE printer, LPCWSTR key, LPCWSTR name, std::u16string* out) {
  LPWSTR value = nullptr;
  if (!ReadPrinterDataExString(printer, key, name, &value)) return false;
  if (out) *out = KvWide(value);
  LocalFree(value);
  return true;
}

}  // namespace cfx

#include "oem/oemui/cfximport.h"

namespace cfx {

// A buffer of the store's size, terminated before every call and whenever
// it is read.
template <size_t N>
struct Buffer {
  WCHAR chars[N] = {};
  WCHAR* Out() {
    chars[N - 1] = 0;
    return chars;
  }
  LPCWSTR Get() {
    chars[N - 1] = 0;
    return chars;
  }
  // The list of a feature with nothing below it.
  bool NoFeatures() { return KvWide(Get()) == u"]@["; }
};
using TextBuffer = Buffer<kCfxTextChars>;
using ListBuffer = Buffer<kCfxListBufferChars>;

// Hands out the tokens of a list one by one.
template <class Each>
void Walk(const CfxEntryTable& e, ListBuffer& list, Each each) {
  for (;;) {
    TextBuffer token;
    if (e.CFXEnumListToken(token.Out(), list.Out()) != 1) break;
    each(token.Get());
  }
}

// Lists the sub-features of a feature of the current context.
inline bool SubFeatures(const CfxEntryTable& e, LPCWSTR feature, ListBuffer* list) {
  return e.CFXEnumFeatures(feature, list->Out()) == 1 && !list->NoFeatures();
}

// The device-mode features the import stores apart and the export reads
// from the device mode have these in common.
inline constexpr const char16_t* kDevModeFeatures[] = {u"Watermarks",
                                                       u"WMColor",
                                                       u"WMShadeLevel",
                                                       u"WMFontStyle",
                                                       u"WMFontEscapement",
                                                       u"WMCustomAngle",
                                                       u"WMFont",
                                                       u"WMFontSize",
                                                       u"DuplexEdge",
                                                       u"NUpBordersChoice",
                                                       u"NUpPageOrderChoice",
                                                       u"JobRetentionModeChoice",
                                                       u"FitToOtherSizeChoice",
                                                       u"ScalePageChoice",
                                                       u"ScaleChoice",
                                                       u"UseDiffFirstPageChoice",
                                                       u"BackCoverChoice",
                                                       u"BookletPrintingChoice",
                                                       u"KVTintwise",
                                                       u"WMFirstPageOnly"};

inline bool IsOneOf(LPCWSTR name, std::initializer_list<const char16_t*> more) {
  for (const char16_t* f : kDevModeFeatures)
    if (Same(name, f)) return true;
  for (const char16_t* f : more)
    if (Same(name, f)) return true;
  return false;
}

}  // namespace cfx
