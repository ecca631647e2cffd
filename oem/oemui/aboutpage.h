// The About page of the device sheet.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CAboutPage {
 public:
  CAboutPage() = default;
  CAboutPage(const CAboutPage&) = delete;
  CAboutPage& operator=(const CAboutPage&) = delete;
};
