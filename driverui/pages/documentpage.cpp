// What the document tabs' builders share.
#include "driverui/pages/documentpage.h"

#include <string>

#include "driverui/pages/aboutbox.h"
#include "driverui/pages/basicspage.h"
#include "driverui/pages/featuretip.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/previewwrapper.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/quicksetselector.h"
#include "driverui/pages/uiutil.h"

// Assembles what the document tabs have in common. A tab builder first calls NewDocumentPage, then
// adds its own wrappers and tips, and ends with FinishDocumentPage, which appends the shared
// wrappers and builds the help map.
GPropertyPage* NewDocumentPage(PROPSHEETPAGEW* entry, GUIContext* context, int32_t flags,
                               uint16_t templateId, uint16_t helpContext, uint32_t title) {
  std::u16string text;
  LoadUIString(title, &text);
  auto* page =
      new GPropertyPage(entry, UIResourceModule(), templateId, context, flags, helpContext);
  page->SetTitle(std::move(text));
  return page;
}

void AddFeatureTip(GDialog* dialog, GUIContext* context, const GControlPair* controls,
                   uint32_t stateKey, uint32_t messageKey) {
  dialog->AddWrapper(
      new GFeatureTipWrapper(new GFeatureTipFeature(context, stateKey, messageKey), controls, 0));
}

void FinishDocumentPage(GPropertyPage* page, GUIContext* context) {
  page->AddWrapper(new GAboutIconWrapper(new GAboutFeature(context)));
  page->AddWrapper(NewPreviewWrapper(context));
  page->AddWrapper(new GQuickSetSelector(new GQuickSetFeature(context)));
  // Two lists of one control, each closed by its own {0, 0}, so 1013 and 1015 get separate
  // wrappers and features over the same state and message keys.
  static const GControlPair kQuickSetTips[][2] = {{{1013, kNoHelp}, {0, 0}},
                                                  {{1015, kNoHelp}, {0, 0}}};
  for (const auto& tip : kQuickSetTips)
    AddFeatureTip(page, context, tip, kQuickSetTipState, kQuickSetTipMessage);
  // Comes after the AddWrapper calls, so the map is built with the wrappers above in place.
  page->BuildHelpMap();
}
