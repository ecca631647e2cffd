// The Paper/Quality page.
#include "oem/oemui/paperqualitypage.h"

CPaperQualityPage::CPaperQualityPage() : CPageBase(kTitleId, u"Paper/Quality") {}
