// The watermark details dialog: the Effects page's watermark list with New
// and Delete, the chosen watermark's message (which names it), angle and
// font attributes, and a preview. It works on a descriptor of the shown
// entry; OK stores it into the entry and the working device mode, Cancel
// only drops an entry New added. The list's own changes stay in memory
// until the Effects page saves the pool.
#pragma once

#include <string>

#include "oem/oemui/preview.h"
#include "oem/oemui/watermarkeditor.h"

struct KvImageList;
struct PageContext;

// Controls of the details templates (108, and 149 mirrored).
enum : int {
  kWmListGroup = 174,
  kWmList = 175,
  kWmNew = 176,
  kWmDelete = 177,
  kWmMessageGroup = 178,
  kWmMessage = 179,
  kWmAngleGroup = 180,
  kWmDiagonal = 181,
  kWmHorizontal = 182,
  kWmCustom = 189,
  kWmAngle = 190,
  kWmAngleSpin = 191,
  kWmFontGroup = 183,
  kWmFace = 184,
  kWmColour = 193,
  kWmShade = 185,
  kWmSize = 186,
  kWmSizeSpin = 187,
  kWmStyle = 188,
  kWmNameLabel = 209,
  kWmShadeLabel = 210,
  kWmSizeLabel = 211,
  kWmStyleLabel = 212,
  kWmColourLabel = 213,
};

class CWatermarkDetails {
 public:
  static constexpr int kTemplate = 108, kTemplateMirrored = 149;
  static constexpr int kMessageChars = 251, kMaxAngle = 360, kMaxSize = 999;
  explicit CWatermarkDetails(CWatermarkEditor& editor) : fEditor(editor) {}
  ~CWatermarkDetails() { FreeSwatches(); }
  CWatermarkDetails(const CWatermarkDetails&) = delete;
  CWatermarkDetails& operator=(const CWatermarkDetails&) = delete;

  // The dialog's procedure; WM_INITDIALOG's lParam is the Effects page's
  // context. Ends with IDOK or IDCANCEL.
  static INT_PTR WatermarkDetailsDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void InitDialog(PageContext& context);
  // The descriptor and the controls take the entry's values.
  void ShowEntry();
  // The current entry takes the descriptor's attributes.
  void StoreDescriptor();
  void CopyCurrentAttributes(WatermarkEntry* entry, const std::u16string& name,
                             const std::u16string& text) const;
  void UpdateDeleteButton();
  void EnableAttributeControls(bool enable);
  // Sets `changed` when the descriptor differs from the sheet's device mode.
  void CheckChanged(PageContext& context);
  void ApplyToDevmode(PageContext& context);

  // The dialog's results for the Effects page.
  BOOL changed = FALSE;
  BOOL currentGone = FALSE;
  SHORT previewOrientation = 1;
  WatermarkDescriptor descriptor{};
  std::u16string descriptorName;

 private:
  HWND Control(int id) const { return GetDlgItem(fWindow, id); }
  INT_PTR OnMessage(PageContext& context, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(PageContext& context, int id, int code);
  void OnSelect(PageContext& context);
  void OnType(PageContext& context);
  void OnNew(PageContext& context);
  void OnDelete(PageContext& context);
  void OnNumber(PageContext& context, int id, bool leaving);
  // A click on the dialog: the angle and size edits rewritten within
  // their limits.
  void LimitNumbers();
  void OnHelp(PageContext& context, HWND control, UINT command);
  // The hand over either preview frame, the arrow elsewhere.
  void ShowCursor() const;
  void OnOk(PageContext& context);
  void DropPendingEntry();
  void SetMessage(const std::u16string& text);
  void SetDescriptorText(const std::u16string& text);
  void SetNumber(int id, int value);
  void FollowEdit(int id, int value);
  void ShowDirection(DWORD direction, DWORD angle);
  void FillLists(PageContext& context);
  LONG SelectedItem() const;
  std::u16string ItemText(LONG index) const;
  LONG NoneItem() const;
  bool Editable() const;
  std::u16string FaceOrFallback(const std::u16string& face) const;
  void PosterOff(PageContext& context);
  void RepaintPreview(BOOL erase) const;
  void PaintPreview(PageContext& context);
  void FreeSwatches();

  CWatermarkEditor& fEditor;
  HWND fWindow = nullptr;
  WatermarkEntry* fCurrent = nullptr;
  std::u16string fPreviousName, fNameBefore;
  BOOL fNoneSelected = FALSE, fNoneWasSelected = FALSE, fNewPending = FALSE;
  BOOL fQuiet = FALSE;  // the dialog itself changes the message
  KvImageList* fSwatches = nullptr;
};
