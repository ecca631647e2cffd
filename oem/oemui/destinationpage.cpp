// The Destination and Job Storage pages.
#include "oem/oemui/destinationpage.h"

CDestinationPage::CDestinationPage()
    : CPageBase(kTitleId, u"Destination"), fJobStorageTitle(kJobStorageTitleId, u"Job Storage") {}

PageTitle& CDestinationPage::Title(int entry) {
  return entry == kJobStorageTab ? fJobStorageTitle : CPageBase::Title(entry);
}
