// The Finishing page: layout, booklet, poster and finishing settings.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CFinishingPage {
 public:
  CFinishingPage() = default;
  CFinishingPage(const CFinishingPage&) = delete;
  CFinishingPage& operator=(const CFinishingPage&) = delete;
};
