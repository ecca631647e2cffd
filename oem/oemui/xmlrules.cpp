/*
 * Interprets the macros of a loaded helper file along two paths that share the counters kept by
 * DepthGuard. On the item path RunFeatureMacros hands a feature's macros to RunMacro, which passes
 * direct actions and the chosen case to RunItemActions and follows calls back into
 * RunFeatureMacros. On the state path RunEventMacros leads through RunStateMacro, RunStateSwitch
 * and RunStateCase to RunStateAction, which writes only to fields of `file`. The variables that a
 * state switch reads must therefore be filled before an event is run. ReadPreset and
 * GetOptionDisplayName use neither path and hand new buffers to their caller.
 */
#include "oem/oemui/xmlrules.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

// The bit of OPTPARAM::Flags that disable_option sets and that enable_option and select_option
// clear.
constexpr BYTE kOptionDisabled = 0x02;
constexpr BYTE kWarningMark = OPTPF_OVERLAY_WARNING_ICON;
constexpr DWORD kTellMode = OEMCUIP_DOCPROP;

// Whether an element is the action `action` (lower case): its name
// compared ignoring case, but with the action's own first letter.
bool IsAction(const std::string& name, const char* action) {
  const size_t length = std::char_traits<char>::length(action);
  // The first letter is compared as it stands, so "enable_Option" is enable_option but
  // "Enable_option" is no action.
  if (name.size() != length || name.empty() || name[0] != action[0]) return false;
  for (size_t i = 1; i < length; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != action[i]) return false;
  }
  return true;
}

// Copies at most capacity - 1 characters and the zero.
void CopyCut(std::u16string_view text, WCHAR* field, size_t capacity) {
  // The capacity must be at least 1, since 0 - 1 would wrap round to a huge size.
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy_n(text.data(), n, field);
  field[n] = 0;
}

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && KvNameEquals(text.substr(0, prefix.size()), prefix);
}

bool Contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

std::u16string TextOf(const XmlDomNode& node) { return KvFromUtf8(node.Text()); }

// The driver's current option keyword of a feature; empty when unreadable.
std::u16string CurrentOption(OEMCUIPPARAM* param, LPCWSTR feature) {
  LPWSTR value = nullptr;
  if (GetDriverSetting(param, feature, &value) != kOptionDone) return {};
  // The text is copied out first because the buffer is freed on the next line.
  std::u16string text(value);
  LocalFree(value);
  return text;
}

// The selection is passed apart from item->Sel: the option actions pass the index of the option
// they changed, which need not be the selected one.
void Tell(OEMCUIPPARAM* param, OPTITEM* item, LONG selection) {
  param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, item, DWORD(selection),
                                                    kTellMode);
}

// Tells the driver of option `index`, its warning mark lifted for the call.
void TellLifting(OEMCUIPPARAM* param, OPTITEM* item, LONG index) {
  // The index is not checked here; RunItemActions has compared it with Count before it calls.
  OPTPARAM& option = item->pOptType->pOptParam[index];
  const bool marked = option.Flags & kWarningMark;
  option.Flags &= BYTE(~kWarningMark);
  Tell(param, item, index);
  if (marked) option.Flags |= kWarningMark;
}

// Each pointer is tested before the next one is read through it, so the order of the terms
// matters.
bool HasDriver(const OEMCUIPPARAM* param) {
  return param && param->poemuiobj && param->poemuiobj->pOemUIProcs &&
         param->poemuiobj->pOemUIProcs->DrvUpdateUISetting;
}

}  // namespace

// Counts a macro run for as long as it lasts.
struct CXmlRules::DepthGuard {
  explicit DepthGuard(CXmlRules& r) : rules(r) {
    // Only the outermost run resets the count, so the run limit covers the whole tree of nested
    // macros and not one branch.
    if (++rules.macroDepth == 1) rules.macroRuns = 0;
    // A run refused for its depth is not counted. One refused by the run limit is, so macroRuns
    // can end above kXmlMacroRunLimit.
    allowed = rules.macroDepth <= kXmlMacroDepthLimit && ++rules.macroRuns <= kXmlMacroRunLimit;
    if (allowed) rules.deepestMacro = std::max(rules.deepestMacro, rules.macroDepth);
  }
  // The constructor raises the depth for refused runs too, so it is lowered here whether or not
  // the run was allowed.
  ~DepthGuard() { --rules.macroDepth; }
  bool Allowed() const { return allowed; }
  bool allowed;
  CXmlRules& rules;
};

void SplitFeatureOption(LPCWSTR text, WCHAR* feature, WCHAR* option) {
  // Both fields are ended first, so a null text gives two empty strings and a text without a "."
  // an empty option.
  feature[0] = option[0] = 0;
  if (!text) return;
  const std::u16string_view t(text);
  const size_t dot = t.find(u'.');
  // Without a "." the count is npos and substr takes the whole text. Only the first "." splits:
  // "A.B.C" gives "A" and "B.C".
  CopyCut(t.substr(0, dot), feature, kXmlOptionChars);
  if (dot != std::u16string_view::npos) CopyCut(t.substr(dot + 1), option, kXmlOptionChars);
}

// Unlike SplitFeatureOption this never cuts: a part that does not fit leaves the field with its
// earlier value. A text that ends in its first "." empties the field.
void CXmlRules::CopyOptionPart(LPCWSTR text, WCHAR* field) {
  if (!text) return;
  const std::u16string_view t(text);
  const size_t dot = t.find(u'.');
  if (t.size() >= kXmlValueChars || dot == std::u16string_view::npos) return;
  const std::u16string_view part = t.substr(dot + 1);
  if (part.size() < kXmlOptionChars) CopyCut(part, field, kXmlOptionChars);
}

// "PrintQualityGroup_3" gives 2, while a text without "_" or without a digit after it gives -1,
// which the callers' range tests drop. A null text gives 0, the index of the first option.
INT CXmlRules::QualityOptionIndex(LPCWSTR text) {
  if (!text) return 0;
  const std::u16string_view t(text);
  if (t.size() >= kXmlValueChars) return 0;
  const size_t bar = t.find(u'_');
  INT number = 0;
  // Without a "_" the loop starts at the end and reads nothing. It stops at the first character
  // that is no digit, and the bound of 100000 keeps the number below a million, so it cannot
  // overflow.
  for (size_t i = bar == std::u16string_view::npos ? t.size() : bar + 1;
       i < t.size() && t[i] >= u'0' && t[i] <= u'9' && number < 100000; ++i)
    number = number * 10 + (t[i] - u'0');
  return number - 1;
}

// ---- Presets and option names ----

BOOL CXmlRules::LoadResourceIdText(const XmlDomNode& id, WCHAR* text) const {
  const std::string digits = id.Text();
  // strtoul gives 0 when there are no digits and the largest value when there are too many; the
  // range test below refuses both.
  const unsigned long number = std::strtoul(digits.c_str(), nullptr, 10);
  return number > 0 && number <= 0xFFFF && strings.LoadResString(UINT(number), text);
}

INT CXmlRules::ReadPreset(const XmlDomNode& preset, WCHAR* name, LPWSTR** settings,
                          DWORD* count) const {
  // The results are cleared before any check, so a failed read leaves null and 0. The name buffer
  // has no such rule: it may already be filled when the settings fail.
  if (settings) *settings = nullptr;
  if (count) *count = 0;
  if (!preset || !name || !settings || !count) return 0;
  const XmlDomNode nameNode = preset.SelectSingleNode("name");
  if (!nameNode) return 0;
  std::u16string text = TextOf(nameNode);
  // The name element is required even beside a resource_id. Its text stays in use when the library
  // string cannot be loaded.
  if (const XmlDomNode id = preset.SelectSingleNode("resource_id")) {
    WCHAR found[kUiTextChars] = {};
    if (LoadResourceIdText(id, found)) text = found;
  }
  CopyCut(text, name, kXmlPresetNameChars);
  std::vector<XmlDomNode> nodes;
  if (!preset.SelectNodes("setting", &nodes)) return 0;
  // The extra slot keeps the size above zero for a preset without settings, and LPTR zeroes the
  // array, so it ends in a null pointer.
  auto* list = static_cast<LPWSTR*>(LocalAlloc(LPTR, (nodes.size() + 1) * sizeof(LPWSTR)));
  if (!list) return 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::u16string setting = TextOf(nodes[i]);
    // The memory comes zeroed, which supplies the end of the string that the copy below does not
    // write.
    list[i] = static_cast<LPWSTR>(LocalAlloc(LPTR, (setting.size() + 1) * sizeof(WCHAR)));
    if (!list[i]) {
      // Only the first i slots hold strings at this point, so i is the count passed on.
      OemHelper().FreeStringList(reinterpret_cast<void**>(list), DWORD(i));
      return 0;
    }
    std::copy(setting.begin(), setting.end(), list[i]);
  }
  *settings = list;
  *count = DWORD(nodes.size());
  return 1;
}

INT CXmlRules::GetOptionDisplayName(CFeatureRules* rules, LPCWSTR feature, LPCWSTR option,
                                    LPWSTR* text) {
  if (text) *text = nullptr;
  if (!rules || !text || !option) return kOptionRefused;
  OEMCUIPPARAM* p = rules->sheetParam;
  LPWSTR *keywords = nullptr, *names = nullptr;
  DWORD keywordCount = 0, nameCount = 0;
  // This answer stands unless both lists are read and have the same length, since entry i of one
  // belongs to entry i of the other.
  INT code = kOptionRefused;
  if (GetFeatureOptionKeywords(p, feature, &keywords, &keywordCount, OEMCUIP_DOCPROP) ==
          kOptionDone &&
      GetOptionDisplayNames(p, feature, &names, &nameCount) == kOptionDone &&
      keywordCount == nameCount) {
    code = kOptionNoMatch;
    for (DWORD i = 0; i < keywordCount; ++i)
      if (keywords[i] && KvNameEquals(keywords[i], option)) {
        // A missing display name becomes an empty string and still counts as found.
        const std::u16string_view shown(names[i] ? names[i] : u"");
        *text = static_cast<LPWSTR>(LocalAlloc(LPTR, (shown.size() + 1) * sizeof(WCHAR)));
        if (*text) std::copy(shown.begin(), shown.end(), *text);
        code = *text ? kOptionDone : kOptionNoMemory;
        break;
      }
  }
  // Both lists are freed here on every outcome; the keywords may have been read even when the
  // names were not.
  if (keywords) OemHelper().FreeStringList(reinterpret_cast<void**>(keywords), keywordCount);
  if (names) OemHelper().FreeStringList(reinterpret_cast<void**>(names), nameCount);
  return code;
}

// ---- The item rules ----

void CXmlRules::RunFeatureMacros(LPCWSTR feature, LPCWSTR option, OEMCUIPPARAM* param) {
  // A feature's macro_name elements run in document order, and each macro gets the same option for
  // its switches.
  if (!file.loaded) return;
  XmlDomNode node;
  if (!CXmlHelperFile::FindNodeByName(file.featureList, feature, &node)) return;
  for (const XmlDomNode& child : node.Children())
    if (child.Name() == "macro_name") RunMacro(TextOf(child).c_str(), option, param);
}

INT CXmlRules::RunMacro(LPCWSTR macro, LPCWSTR option, OEMCUIPPARAM* param) {
  // The guard must live until the function returns, because the nested runs below count their
  // depth from it.
  DepthGuard depth(*this);
  if (!depth.Allowed() || !file.loaded) return 0;
  XmlDomNode node;
  if (!CXmlHelperFile::FindNodeByName(file.macroList, macro, &node)) return 0;
  // The macro's direct actions all run before its first switch, wherever they stand in the
  // element.
  RunItemActions(node, param);
  for (const XmlDomNode& child : node.Children()) {
    const std::string name = child.Name();
    if (name == "switch") {
      XmlDomNode chosen;
      // FindCase can succeed without finding a case, so the node is tested and not the result.
      CXmlHelperFile::FindCase(child, "case", option ? option : u"", &chosen);
      if (!chosen) CXmlHelperFile::FindCase(child, "case_default", nullptr, &chosen);
      // A switch with neither a matching case nor a default ends the macro: later children are
      // skipped and the result is still 1.
      if (!chosen) break;
      RunItemActions(chosen, param);
    } else if (name == "call") {
      // "macro_Feature": the macros of that feature's current option.
      const std::u16string text = TextOf(child);
      const size_t bar = text.find(u'_');
      if (bar == std::u16string::npos) continue;
      std::u16string feature = text.substr(bar + 1);
      // The feature ends at the next "_" or after 63 characters: "macro_MediaType_X" gives
      // "MediaType" and "macro_Loop" gives "Loop".
      feature = feature.substr(0, std::min(feature.find(u'_'), size_t{kXmlOptionChars - 1}));
      const std::u16string current = CurrentOption(param, feature.c_str());
      RunFeatureMacros(feature.c_str(), current.c_str(), param);
    }
  }
  return 1;
}

void CXmlRules::RunItemActions(const XmlDomNode& element, OEMCUIPPARAM* param) {
  // Without a driver to tell, the items stay unchanged as well.
  if (!HasDriver(param)) return;
  for (const XmlDomNode& child : element.Children()) {
    const std::string action = child.Name();
    const std::u16string text = TextOf(child);
    if (IsAction(action, "call")) {
      // Inside an element only calls with this prefix are followed. The whole text names the
      // macro, and its switches get the current media type instead of the option of the calling
      // macro.
      if (StartsNoCase(text, u"macro_PrintQualityGroup_PQGroup"))
        RunMacro(text.c_str(), CurrentOption(param, u"MediaType").c_str(), param);
      continue;
    }
    const bool itemAction =
        IsAction(action, "disable") || IsAction(action, "enable") || IsAction(action, "hide");
    const bool optionAction = IsAction(action, "disable_option") ||
                              IsAction(action, "enable_option") ||
                              IsAction(action, "hide_option") || IsAction(action, "select_option");
    if (!itemAction && !optionAction) continue;
    WCHAR feature[kXmlOptionChars], option[kXmlOptionChars];
    SplitFeatureOption(text.c_str(), feature, option);
    OPTITEM* item = nullptr;
    if (FindOptItemByKeyword(param, feature, &item) != kOptionDone || !item) continue;
    if (itemAction) {
      // Non-zero when the item is hidden or disabled, in spite of the name.
      const DWORD shown = item->Flags & (OPTIF_HIDE | OPTIF_DISABLED);
      if (IsAction(action, "disable")) {
        // A hidden item is not disabled on top, so hiding outlasts a later disable.
        if (shown) continue;
        item->Flags |= OPTIF_DISABLED | OPTIF_CHANGED;
      } else if (IsAction(action, "enable")) {
        if (!shown) continue;
        item->Flags = (item->Flags & ~(OPTIF_HIDE | OPTIF_DISABLED)) | OPTIF_CHANGED;
      } else {
        // A disabled item can still be hidden and keeps its disabled bit; enable clears both.
        if (item->Flags & OPTIF_HIDE) continue;
        item->Flags |= OPTIF_HIDE | OPTIF_CHANGED;
      }
      // Reached only after a change, because the branches above skip items already in the wanted
      // state.
      Tell(param, item, item->Sel);
      continue;
    }
    const int index = GetOptionIndexByKeyword(param, feature, option, &item);
    // The lookup gets the address of the item pointer, so the pointer is tested again along with
    // the index.
    if (!item || !item->pOptType || index < 0 || index >= item->pOptType->Count) continue;
    OPTPARAM& o = item->pOptType->pOptParam[index];
    if (IsAction(action, "disable_option")) {
      if (o.Flags & kOptionDisabled) continue;
      o.Flags |= kOptionDisabled;
      item->Flags |= OPTIF_CHANGED;
      Tell(param, item, index);
    } else if (IsAction(action, "hide_option")) {
      if (o.Flags & OPTPF_HIDE) continue;
      o.Flags |= OPTPF_HIDE;
      item->Flags |= OPTIF_CHANGED;
      Tell(param, item, index);
    } else if (IsAction(action, "enable_option")) {
      // There is no early exit here: enabling an option that is already enabled still tells the
      // driver.
      o.Flags &= BYTE(~(OPTPF_HIDE | kOptionDisabled));
      item->Flags |= OPTIF_CHANGED;
      TellLifting(param, item, index);
    } else {  // select_option
      if (item->Sel == index) continue;
      // Selecting lifts the disabled mark but leaves a hidden mark in place.
      o.Flags &= BYTE(~kOptionDisabled);
      // The selection is stored before the call, so the driver is handed an item that already
      // shows the new option.
      item->Sel = index;
      item->Flags |= OPTIF_CHANGED;
      TellLifting(param, item, index);
    }
  }
}

void CXmlRules::ApplyMediaTypeMacros(OEMCUIPPARAM* param) {
  if (!file.loaded) return;
  const std::u16string current = CurrentOption(param, u"MediaType");
  RunFeatureMacros(u"MediaType", current.c_str(), param);
}

// ---- The state rules ----

void CXmlRules::RunEventMacros(const XmlDomNodeList& events, LPCWSTR event) {
  if (!file.loaded || !event) return;
  for (const XmlDomNode& node : events) {
    bool found = false;
    for (const XmlDomNode& child : node.Children()) {
      const std::string name = child.Name();
      if (name == "name") {
        // Children are read in order, so the name has to stand before the macros for this break to
        // skip those of another event.
        if (!KvNameEquals(TextOf(child), event)) break;
        found = true;
      } else if (name == "macro_name") {
        RunStateMacro(file.macroList, TextOf(child).c_str());
      }
    }
    // Only the first event of that name runs; a later duplicate is not reached.
    if (found) return;
  }
}

void CXmlRules::RunStateMacro(const XmlDomNodeList& macros, LPCWSTR macro) {
  // A macro that calls itself stops at the same depth as the item rules.
  DepthGuard depth(*this);
  if (!depth.Allowed() || !file.loaded || !macro) return;
  for (const XmlDomNode& node : macros) {
    bool found = false;
    for (const XmlDomNode& child : node.Children()) {
      const std::string name = child.Name();
      if (name == "name") {
        if (!KvNameEquals(TextOf(child), macro)) break;
        found = true;
      } else if (name == "switch") {
        // Switches and actions run in document order here, so a switch sees the variables set by
        // the actions before it.
        RunStateSwitch(child);
      } else {
        RunStateAction(child);
      }
    }
    if (found) return;
  }
}

void CXmlRules::RunStateSwitch(const XmlDomNode& sw) {
  const WCHAR* value = nullptr;
  const auto children = sw.Children();
  for (const XmlDomNode& child : children)
    if (child.Name() == "name") {
      const std::u16string name = TextOf(child);
      if (KvNameEquals(name, u"MediaType"))
        value = file.mediaTypeValue;
      else if (KvNameEquals(name, u"PrintQualityGroup") ||
               KvNameEquals(name, u"PrintQualityExport"))
        value = file.qualityGroupValue;
      else if (KvNameEquals(name, u"PrintQualityImport"))
        value = file.qualityImportValue;
      break;
    }
  // A variable that is not listed above runs nothing, not even the default.
  if (!value) return;
  // The value is read once: a case's actions may change the variable.
  const std::u16string current(value);
  BOOL matched = FALSE;
  for (const XmlDomNode& child : children)
    if (child.Name() == "case") {
      RunStateCase(child, FALSE, &matched, current.c_str());
      // The first matching case ends the switch. The default waits for a second pass, so it may
      // stand before the cases in the file.
      if (matched) return;
    }
  for (const XmlDomNode& child : children)
    if (child.Name() == "case_default") {
      RunStateCase(child, TRUE, &matched, current.c_str());
      return;
    }
}

// The names of a case are alternatives: `matched` is set by any of them and never reset. Actions
// that stand before the matching name do not run, and a name inside a default ends it.
void CXmlRules::RunStateCase(const XmlDomNode& element, BOOL isDefault, BOOL* matched,
                             LPCWSTR value) {
  for (const XmlDomNode& child : element.Children()) {
    if (child.Name() == "name") {
      if (isDefault) return;
      if (value && KvNameEquals(TextOf(child), value)) *matched = TRUE;
    } else if (isDefault || *matched) {
      RunStateAction(child);
    }
  }
}

void CXmlRules::RunStateAction(const XmlDomNode& element) {
  const std::string action = element.Name();
  const std::u16string t = TextOf(element);
  const std::u16string_view group = u"PrintQualityGroup", turbo = u"KVTurboMode",
                            photo = u"KVPhotoPaperPrinting";
  const auto setOptionState = [&](INT state) {
    const INT i = QualityOptionIndex(t.c_str());
    // "PrintQualityGroup_1" sets entry 0; an index outside 0 to 5 is dropped before it reaches the
    // array.
    if (Contains(t, group) && i >= 0 && i < 6) file.qualityOptionStates[i] = state;
  };
  const auto setStates = [&](INT state) {
    // The test runs the other way round from setOptionState: the element's text must be a part of
    // the feature keyword, in the same case.
    if (Contains(group, t)) file.qualityGroupState = state;
    if (Contains(turbo, t)) file.turboState = state;
    if (Contains(photo, t)) file.photoPaperState = state;
  };
  if (IsAction(action, "call")) {
    RunStateMacro(file.macroList, t.c_str());
  } else if (IsAction(action, "enable")) {
    setStates(kXmlStateEnabled);
  } else if (IsAction(action, "disable")) {
    setStates(kXmlStateDisabled);
  } else if (IsAction(action, "hide")) {
    if (Contains(group, t)) file.qualityGroupState = kXmlStateHidden;
  } else if (IsAction(action, "enable_option")) {
    setOptionState(kXmlStateEnabled);
  } else if (IsAction(action, "hide_option")) {
    setOptionState(kXmlStateHidden);
  } else if (IsAction(action, "map_option")) {
    // The whole text replaces the variable that later switches on the quality group read.
    CopyCut(t, file.qualityGroupValue, kXmlValueChars);
  } else if (IsAction(action, "unmap_option")) {
    CopyCut(t, file.qualityImportValue, kXmlValueChars);
  } else if (IsAction(action, "select_option")) {
    // These tests are not exclusive. "PrintQualityGroup_3" selects index 2 and also passes the
    // PrintQuality test below, where CopyOptionPart changes nothing for want of a ".".
    if (Contains(t, group)) {
      const INT i = QualityOptionIndex(t.c_str());
      if (i >= 0 && i < 6) file.selectedQualityOption = i;
    }
    if (Contains(t, u"Resolution")) CopyOptionPart(t.c_str(), file.resolutionOption);
    if (Contains(t, u"Quickgrain")) CopyOptionPart(t.c_str(), file.quickgrainOption);
    if (Contains(t, u"KVLpiSelection")) CopyOptionPart(t.c_str(), file.lpiOption);
    if (Contains(t, u"PrintQuality")) CopyOptionPart(t.c_str(), file.printQualityOption);
    if (Contains(t, turbo) && Contains(t, u".Off")) file.turboOff = 1;
    if (Contains(t, photo)) {
      if (Contains(t, u".Glossmark"))
        file.glossmarkChoice = 0;
      else if (Contains(t, u".2400x1200dpi"))
        file.glossmarkChoice = 1;
    }
  }
  // disable_option is recognised and changes nothing: no state reads it.
}
