// The Destination and Job Storage pages: one object with two tabs; it holds
// a copy of the job-storage group and the user's choice whether the job-
// storage dialog shows at each job ("ShowJobStorageDlg"). A member of
// COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"

class CDestinationPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 799;
  static constexpr UINT kJobStorageTitleId = 173;
  enum : int { kDestinationTab = 0, kJobStorageTab = 1 };
  CDestinationPage();

  int TabCount() const override { return 2; }
  PageTitle& Title(int entry) override;

  // The user's show-dialog choice; the job user name the page keeps is its
  // copy's (Groups().jobUserName).
  BOOL ShowJobStorageDialog() const { return fGroups.showJobStorageDlg != 0; }

 private:
  PageTitle fJobStorageTitle;
};
