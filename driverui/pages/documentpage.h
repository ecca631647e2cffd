// What the document tabs' builders share: the page with its tab title,
// the feature-tip indicators, and the about button with the Quick Sets
// group that ends every tab.
#pragma once

#include <cstdint>

#include "driverui/pages/wrapper.h"

struct PROPSHEETPAGEW;
class GDialog;
class GPropertyPage;
class GUIContext;

// The page of the template with the tab title from string `title`.
GPropertyPage* NewDocumentPage(PROPSHEETPAGEW* entry, GUIContext* context, int32_t flags,
                               uint16_t templateId, uint16_t helpContext, uint32_t title);
// A feature-tip indicator over the controls on a state and message pair.
void AddFeatureTip(GDialog* dialog, GUIContext* context, const GControlPair* controls,
                   uint32_t stateKey, uint32_t messageKey);
// The about button, the Quick Sets group and its two indicators, then the
// page's help map.
void FinishDocumentPage(GPropertyPage* page, GUIContext* context);
