// The watermark editor and the watermark pool.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CWatermarkEditor {
 public:
  CWatermarkEditor() = default;
  CWatermarkEditor(const CWatermarkEditor&) = delete;
  CWatermarkEditor& operator=(const CWatermarkEditor&) = delete;
};
