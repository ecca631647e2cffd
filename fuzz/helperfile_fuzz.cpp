// Fuzz target: any text as the printer's helper file, then both rule
// interpreters and the media-type tree over a small set of driver items: no
// crash, macro runs never nest deeper than their limit, and the count is
// back at zero afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/xmlrules.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/treeview.h"

namespace {

void Check(const CXmlRules& rules) {
  if (rules.macroDepth != 0 || rules.deepestMacro > kXmlMacroDepthLimit) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  CXmlRules rules;
  if (!rules.file.LoadText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  KvUniItems items({Feature("MediaType", DMPUB_NONE, {"Plain", "Glossy"}),
                    Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}),
                    Feature("Economode", DMPUB_NONE, {"False", "True"})},
                   {}, {});
  for (const char16_t* feature : {u"MediaType", u"PrintQualityGroup", u"Economode"})
    for (const char16_t* option : {u"Plain", u"Glossy", u"Best", u"True"}) {
      rules.RunFeatureMacros(feature, option, items.Param());
      Check(rules);
    }
  rules.ApplyMediaTypeMacros(items.Param());
  Check(rules);
  KvCopyWide(u"Glossy", rules.file.mediaTypeValue, kXmlValueChars);
  KvCopyWide(u"Best", rules.file.qualityGroupValue, kXmlValueChars);
  for (const char16_t* event : {u"CFXInstallTime", u"CFXUpgradeTime"}) {
    rules.RunEventMacros(rules.file.eventList, event);
    Check(rules);
  }
  CFeatureRules features;
  features.sheetParam = items.Param();
  HWND tree =
      CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 9, 9, nullptr, 373, nullptr, nullptr);
  rules.FillMediaTypeTree(tree, &features);
  DestroyWindow(tree);
  return 0;
}
