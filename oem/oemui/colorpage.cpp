// The Color page: its copy of the colour group.
#include "oem/oemui/colorpage.h"

CColorPage::CColorPage() : CPageBase(kTitleId, u"Color") {}
