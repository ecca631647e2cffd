// The page preview painter that every page's context points to.
#pragma once

#include <string>

class CPreview {
 public:
  // Only the defaults of the watermark it shows.
  CPreview() = default;
  CPreview(const CPreview&) = delete;
  CPreview& operator=(const CPreview&) = delete;

  std::u16string fWatermarkFont = u"Arial";
  std::u16string fWatermarkText = u"Confidential";
  int fWatermarkAngle = 52;
};
