// The Effects page.
#include "oem/oemui/effectspage.h"

// Keeps plain pointers to the objects the page shares; nothing is copied here.
CEffectsPage::CEffectsPage() : CPageBase(kTitleId, u"Effects") {}

void CEffectsPage::Initialize(CPreview* p, CFeatureRules* rules, PrinterContext* printer) {
  preview = p;
  featureRules = rules;
  printerContext = printer;
}
