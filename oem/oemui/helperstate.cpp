// Between the helper file's rules and the driver's items: the switch values
// the rules read, and the states they leave applied to the items.
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/xmlrules.h"
#include "oem/shared/oemhelper.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

// Carries values both ways between the helper file's rules and the driver's items. Before the
// rules run, the shown names of the current media type and quality group are turned into option
// keywords and stored in the rules' variables. Afterwards the states left in rules->file hide or
// disable options, and its choices are selected in the items. The item look-ups go through
// sheetParam, and each entry point returns without effect when that or the rules are null.
constexpr DWORD kPubMediaType = 12;
constexpr DWORD kTellMode = OEMCUIP_DOCPROP;

// The keyword of `feature`'s option shown as `name` into the variable;
// the variable is left when the look-up fails.
void StoreKeyword(OEMCUIPPARAM* p, LPCWSTR feature, LPCWSTR name, WCHAR* variable) {
  LPWSTR keyword = nullptr;
  // The text is cut to kXmlValueChars - 1 characters, which leaves room for a zero in the
  // variable.
  if (name && GetOptionKeywordByDisplayName(p, feature, name, &keyword) == kOptionDone && keyword)
    KvCopyWide(std::u16string_view(keyword).substr(0, kXmlValueChars - 1), variable,
               kXmlValueChars);
  if (keyword) LocalFree(keyword);
}

void TellItem(OEMCUIPPARAM* p, OPTITEM* item) {
  p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, DWORD(item->Sel), kTellMode);
}

}  // namespace

void CFeatureRules::StoreHelperSwitchValues(CXmlRules* rules) {
  OEMCUIPPARAM* p = sheetParam;
  if (!rules || !p) return;
  LPWSTR media = nullptr;
  if (GetCurrentOptionDisplayName(p, kPubMediaType, &media) == kOptionDone)
    StoreKeyword(p, u"MediaType", media, rules->file.mediaTypeValue);
  if (media) LocalFree(media);
  OPTITEM* group = nullptr;
  LPWSTR* names = nullptr;
  DWORD count = 0;
  // Sel is used as an index into the display names, so it has to be checked against their count
  // before names[Sel] is read.
  if (FindOptItemByKeyword(p, u"PrintQualityGroup", &group) == kOptionDone && group &&
      GetOptionDisplayNames(p, u"PrintQualityGroup", &names, &count) == kOptionDone &&
      group->Sel >= 0 && DWORD(group->Sel) < count)
    StoreKeyword(p, u"PrintQualityGroup", names[group->Sel], rules->file.qualityGroupValue);
  if (names) OemHelper().FreeStringList(reinterpret_cast<void**>(names), count);
}

void CFeatureRules::ApplyHelperStateToItems(CXmlRules* rules) {
  OEMCUIPPARAM* p = sheetParam;
  if (!rules || !p || !p->poemuiobj || !p->poemuiobj->pOemUIProcs) return;
  const CXmlHelperFile& f = rules->file;
  OPTITEM* item = nullptr;
  if (FindOptItemByKeyword(p, u"PrintQualityGroup", &item) == kOptionDone && item &&
      item->pOptType) {
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      BYTE& flags = item->pOptType->pOptParam[i].Flags;
      // The rules hold states for six options, so an option from index 6 on is shown. Clearing the
      // flag in the other case brings back an option that an earlier run had hidden.
      if (i < 6 && f.qualityOptionStates[i] == kXmlStateHidden)
        flags |= OPTPF_HIDE;
      else
        flags &= BYTE(~OPTPF_HIDE);
    }
    // One call after the loop tells the driver of the item, whose selection is unchanged.
    TellItem(p, item);
  }
  const auto disable = [&](LPCWSTR feature, INT state) {
    OPTITEM* it = nullptr;
    if (FindOptItemByKeyword(p, feature, &it) != kOptionDone || !it) return;
    // Any state other than disabled enables the item again, so the result does not depend on what
    // an earlier run left in Flags.
    if (state == kXmlStateDisabled)
      it->Flags |= OPTIF_DISABLED;
    else
      it->Flags &= ~OPTIF_DISABLED;
    TellItem(p, it);
  };
  disable(FeatureName(u"KVTurboMode"), f.turboState);
  disable(u"KVPhotoPaperPrinting", f.photoPaperState);
}

void CFeatureRules::ApplyXmlQualityState(CXmlRules* rules) {
  OEMCUIPPARAM* p = sheetParam;
  if (!rules || !p) return;
  const CXmlHelperFile& f = rules->file;
  // The group: kept when the rules left the selected one available, else
  // the option of the rules' group keyword.
  const INT selected = f.selectedQualityOption;
  // The range test comes first because `selected` indexes the six states; a value of -1 or 6
  // counts as not available.
  const bool available =
      selected >= 0 && selected < 6 && f.qualityOptionStates[selected] == kXmlStateEnabled;
  if (!available && f.qualityGroupValue[0]) {
    OPTITEM* group = nullptr;
    const int index = GetOptionIndexByKeyword(p, u"PrintQualityGroup", f.qualityGroupValue, &group);
    // The look-up fills `group` and its result may be no valid index, so both are checked before
    // an option is selected. Otherwise the group stays as it is.
    if (group && group->pOptType && index >= 0 && index < group->pOptType->Count)
      SelectFeatureOption(p, u"PrintQualityGroup", index, kTellMode);
  }
  const auto byKeyword = [&](LPCWSTR feature, const WCHAR* keyword) {
    // An empty keyword means that the rules made no choice, and the item keeps its selection.
    if (keyword[0]) SelectOptionByKeywordValue(p, feature, keyword, kTellMode);
  };
  byKeyword(u"PrintQuality", f.printQualityOption);
  // A disabled feature is put on option 0 whatever the rules chose. Otherwise the value of
  // turboOff is itself the option index: 1 selects option 1. The photo paper feature below works
  // the same way with glossmarkChoice.
  SelectFeatureOption(p, FeatureName(u"KVTurboMode"),
                      f.turboState == kXmlStateDisabled ? 0 : f.turboOff, kTellMode);
  SelectFeatureOption(p, u"KVPhotoPaperPrinting",
                      f.photoPaperState == kXmlStateDisabled ? 0 : f.glossmarkChoice, kTellMode);
  byKeyword(u"Resolution", f.resolutionOption);
  byKeyword(FeatureName(u"Quickgrain"), f.quickgrainOption);
  byKeyword(u"KVLpiSelection", f.lpiOption);
}
