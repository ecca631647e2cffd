// The feature rules' readers of the driver's texts: option keyword lists
// freed with their holder, leading numbers and installed values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/wstr.h"

namespace featuretext {

// The keyword a feature has under PostScript, where it differs.
inline LPCWSTR PostScriptName(LPCWSTR name) {
  struct Pair {
    const char16_t* name;
    const char16_t* postScript;
  };
  static constexpr Pair kPairs[] = {
      {u"Economode", u"JCLEconomode"},
      {u"Stapling", u"StapleLocation"},
      {u"KVTurboMode", u"JCLKVTurboMode"},
      {u"KVPrintInGrayScale", u"JCLKVPrintInGrayScale"},
      {u"KVPrintOnBothSidesManually", u"JCLKVPrintOnBothSidesManually"},
      {u"Memory", u"InstalledMemory"},
      {u"PaperSize", u"PageSize"},
      {u"Quickgrain", u"JCLQuickgrain"},
  };
  for (const Pair& pair : kPairs)
    if (std::u16string_view(name) == pair.name) return pair.postScript;
  return name;
}

inline int IndexIn(std::u16string_view text, const char16_t* const* names, int count) {
  for (int i = 0; i < count; ++i)
    if (text == names[i]) return i;
  return -1;
}

// The decimal number at the start of a text (after blanks and a sign), 0
// when there is none; saturates instead of overflowing.
inline LONG LeadingNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
  long long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<long long>(value * 10 + (text[i] - u'0'), 0x80000000LL);
  if (negative) value = -value;
  return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

inline bool IsInstalledText(std::u16string_view text) {
  return KvNameEquals(text, u"INSTALLED") || KvNameEquals(text, u"TRUE");
}

// The keywords of a feature's options, freed with the holder.
struct KeywordList {
  LPWSTR* list = nullptr;
  DWORD count = 0;
  KeywordList() = default;
  KeywordList(const KeywordList&) = delete;
  KeywordList& operator=(const KeywordList&) = delete;
  ~KeywordList() { OemHelper().FreeStringList(reinterpret_cast<void**>(list), count); }
  std::u16string_view at(DWORD i) const {
    return i < count && list[i] ? std::u16string_view(list[i]) : std::u16string_view();
  }
};

inline int ReadKeywords(OEMCUIPPARAM* param, LPCWSTR feature, KeywordList* out, DWORD mode) {
  return GetFeatureOptionKeywords(param, feature, &out->list, &out->count, mode);
}

}  // namespace featuretext
