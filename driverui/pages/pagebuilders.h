// The builders of the sheet's pages. Each fills one page-table entry with
// its page (template, help context and tab title) and answers the page
// object, or null when it makes no page for this printer (the entry then
// stays as the driver core made it). The sheet assembly calls them in its
// order; a builder that exists is named in its table there.
#pragma once

#include <cstdint>

class GPropertyPage;
class GUIContext;
class MPersistentObject;
struct PROPSHEETPAGEW;

// entry: the page-table entry to fill; context: the sheet's UI context;
// device: the configuration's page-description device (child 101), or
// null; flags: 1 with help.
using GPageBuilder = GPropertyPage* (*)(PROPSHEETPAGEW* entry, GUIContext* context,
                                        MPersistentObject* device, int32_t flags);

// Document pages, in the sheet's order (Paper, paperpage.h, and Color,
// colorpage.h, take their own arguments and are adapted in the table).
GPropertyPage* BuildFinishingPage(PROPSHEETPAGEW* entry, GUIContext* context,
                                  MPersistentObject* device, int32_t flags);
GPropertyPage* BuildEffectsPage(PROPSHEETPAGEW* entry, GUIContext* context,
                                MPersistentObject* device, int32_t flags);
// Device pages.
GPropertyPage* BuildFormsToTrayPage(PROPSHEETPAGEW* entry, GUIContext* context,
                                    MPersistentObject* device, int32_t flags);
GPropertyPage* BuildConfigurePage(PROPSHEETPAGEW* entry, GUIContext* context,
                                  MPersistentObject* device, int32_t flags);
