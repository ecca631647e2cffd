// The Destination and Job Storage pages.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CDestinationPage {
 public:
  CDestinationPage() = default;
  CDestinationPage(const CDestinationPage&) = delete;
  CDestinationPage& operator=(const CDestinationPage&) = delete;
};
