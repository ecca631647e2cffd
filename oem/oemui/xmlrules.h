// The rules of the printer's XML helper file. The item rules act on the
// driver's option items while a sheet is open; the state rules only change
// the helper file's variables and states, which the feature rules then
// apply to the items.
#pragma once

#include <cstdint>

#include "oem/oemui/uihelper.h"
#include "oem/oemui/xmlhelperfile.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/base/windef.h"

// Macro runs nest at most this deep, and one outermost run makes at most
// this many macro runs in all (a file whose macros call each other many
// times over would otherwise keep the sheet busy for ever).
inline constexpr int kXmlMacroDepthLimit = 6;
inline constexpr int kXmlMacroRunLimit = 4096;

class CFeatureRules;

inline constexpr size_t kXmlPresetNameChars = 82;

class CXmlRules {
 public:
  CXmlRules() = default;
  CXmlRules(const CXmlRules&) = delete;
  CXmlRules& operator=(const CXmlRules&) = delete;

  BOOL IsLoaded() const { return file.loaded != 0; }

  // Item rules: the macros of a feature's option, told to the driver.
  void RunFeatureMacros(LPCWSTR feature, LPCWSTR option, OEMCUIPPARAM* param);
  INT RunMacro(LPCWSTR macro, LPCWSTR option, OEMCUIPPARAM* param);
  void RunItemActions(const XmlDomNode& element, OEMCUIPPARAM* param);
  // The macros of the current media type, when a file is loaded.
  void ApplyMediaTypeMacros(OEMCUIPPARAM* param);

  // State rules.
  void RunEventMacros(const XmlDomNodeList& events, LPCWSTR event);
  void RunStateMacro(const XmlDomNodeList& macros, LPCWSTR macro);
  void RunStateSwitch(const XmlDomNode& sw);
  void RunStateCase(const XmlDomNode& element, BOOL isDefault, BOOL* matched, LPCWSTR value);
  void RunStateAction(const XmlDomNode& action);

  // A Quick Set preset: its name (the string library's text when it names
  // one; at most 81 characters) and its settings, each text a new buffer in
  // a new array (the caller frees both with LocalFree). 1 when every read
  // succeeded.
  INT ReadPreset(const XmlDomNode& preset, WCHAR* name, LPWSTR** settings, DWORD* count) const;
  // The display name of a feature's option, a new buffer (LocalFree): 0, 4
  // out of memory, 5 when keywords and names do not pair up, 10 when the
  // keyword is not an option of the feature.
  static INT GetOptionDisplayName(CFeatureRules* rules, LPCWSTR feature, LPCWSTR option,
                                  LPWSTR* text);

  // The media-type tree of the paper page: per group of the helper file a
  // heading (its string) with the group's media types by display name below
  // it, and its subgroups, each a heading over its own media types; the
  // headings are expanded and each group is scrolled to the top.
  void FillMediaTypeTree(HWND tree, CFeatureRules* rules);
  void AddMediaSubgroup(HWND tree, CFeatureRules* rules, const XmlDomNode& subgroup);

  // The text after the first "." into a field of 64 characters, when it
  // fits and the text is shorter than 256 characters.
  static void CopyOptionPart(LPCWSTR text, WCHAR* field);
  // The number after the first "_", less one; 0 for a text of 256
  // characters or more.
  static INT QualityOptionIndex(LPCWSTR text);

  CXmlHelperFile file;
  CUiHelper strings;
  int16_t macroDepth = 0;
  // The deepest nesting reached since construction.
  int16_t deepestMacro = 0;
  // The macro runs of the current outermost run.
  int macroRuns = 0;

 private:
  struct DepthGuard;
  // The string of the library that a `resource_id` element names; FALSE
  // when it names none.
  BOOL LoadResourceIdText(const XmlDomNode& id, WCHAR* text) const;
};

// The feature and option parts of "Feature.Option" into fields of 64
// characters, each cut to fit; the option part is empty without a ".".
void SplitFeatureOption(LPCWSTR text, WCHAR* feature, WCHAR* option);
