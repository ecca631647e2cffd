// The About page of the device sheet.
#include "oem/oemui/aboutpage.h"

CAboutPage::CAboutPage() : CPageBase(kTitleId, u"About") {}
