// The Finishing page.
#include "oem/oemui/finishingpage.h"

CFinishingPage::CFinishingPage() : CPageBase(kTitleId, u"Finishing") {}
