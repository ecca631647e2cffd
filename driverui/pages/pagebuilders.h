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

// The tabs' own builders, of this shape, are declared with their pages
// (paperpage.h, finishingpage.h, effectspage.h, colorpage.h, basicspage.h,
// formtotray.h, configurepage.h).
