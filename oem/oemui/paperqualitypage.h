// The Paper/Quality page.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CPaperQualityPage {
 public:
  CPaperQualityPage() = default;
  CPaperQualityPage(const CPaperQualityPage&) = delete;
  CPaperQualityPage& operator=(const CPaperQualityPage&) = delete;
};
