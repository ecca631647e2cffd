// The services' modal dialogs: one base class for their common look and
// ending, the derived dialogs with the controls of each service, the cache
// of dialog objects (one slot a dialog procedure) and the runner.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi/screen.h"
#include "platform/win32/window/controls.h"
#include "toolbox/services/rawjobs.h"

inline constexpr INT_PTR kNoTemplate = 0xFFFF;

// Control ids shared by the templates.
inline constexpr int kFrameItem = 3503;
inline constexpr int kPictureItem = 3504;
inline constexpr int kSeparatorItem = 843;
inline constexpr int kContinue = 3507;
inline constexpr COLORREF kPictureKey = 0x000080;  // red 128, green 0, blue 0

class CServiceDialog {
 public:
  CServiceDialog(WORD pictureId, std::vector<WORD> fontControls, std::vector<WORD> endCommands);
  virtual ~CServiceDialog();

  virtual INT_PTR OnInitDialog(HWND dialog, LPARAM param);
  virtual INT_PTR Dispatch(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  virtual INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification);
  virtual INT_PTR OnCtlColor(HWND dialog, UINT message, HDC dc, HWND control);
  virtual INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item);
  virtual void Reserved() {}
  virtual INT_PTR OnSysCommand(HWND dialog, WPARAM command);
  virtual BOOL DrawIconInto(const DRAWITEMSTRUCT* item);
  virtual void EndServiceDialog(HWND dialog, INT_PTR result);
  virtual HFONT CreateNormalFont(HWND dialog);
  virtual void SetControlsFont(HWND dialog);

  WORD PictureId() const { return fPictureId; }
  HBITMAP Picture() const { return fPicture; }

 protected:
  bool Ends(WORD id) const;
  // The result record: its first word is the open dialog's window.
  HWND* fResult = nullptr;
  HFONT fNormalFont = nullptr;
  HBITMAP fPicture = nullptr;
  WORD fPictureId;
  std::vector<WORD> fFontControls;
  std::vector<WORD> fEndCommands;
};

class CAlignFiveDialog : public CServiceDialog {
 public:
  CAlignFiveDialog();
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;
  INT_PTR OnSysCommand(HWND dialog, WPARAM command) override;

 private:
  bool AllChosen() const;
  AlignmentValues* fValues = nullptr;
};

class CAlignNineDialog : public CServiceDialog {
 public:
  CAlignNineDialog();
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;

 private:
  AlignmentValues* fValues = nullptr;
};

class CPrintModeDialog : public CServiceDialog {
 public:
  CPrintModeDialog();
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;

 private:
  AlignmentValues* fValues = nullptr;
  int fChoice = 157;
};

class CCalibratePickDialog : public CServiceDialog {
 public:
  CCalibratePickDialog();
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;
  INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) override;

 private:
  bool fChosen = false;
};

class CPanelLanguageDialog : public CServiceDialog {
 public:
  CPanelLanguageDialog();
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;
  INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) override;
};

class CDiagPageDialog : public CServiceDialog {
 public:
  CDiagPageDialog();
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;
  INT_PTR OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) override;
};

// The init parameter of the text dialog.
struct InfoTextParam {
  const char* fText;
  const char* fTitle;
  HWND* fResult;
};

class CInfoTextDialog : public CServiceDialog {
 public:
  explicit CInfoTextDialog(WORD pictureId);
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
};

class CTestPageDialog : public CServiceDialog {
 public:
  CTestPageDialog(WORD title = 1542, WORD text = 1537, WORD button = 1541);
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;

 private:
  WORD fTitle, fText, fButton;
};

class CPrinterServicesDialog : public CServiceDialog {
 public:
  CPrinterServicesDialog();
  INT_PTR OnInitDialog(HWND dialog, LPARAM param) override;
  INT_PTR OnCommand(HWND dialog, WORD id, HWND control, WORD notification) override;

 private:
  std::string fPrinter;
  std::string fPort;
};

// One slot a dialog procedure.
enum class DialogSlot {
  kAlignIntro,
  kAlignFive,
  kAlignClosing11,
  kAlignClosing,
  kPrintMode,
  kAlignNine,
  kClean1,
  kClean2,
  kClean3,
  kCleanFinal,
  kInfoText,
  kPanelLanguage,
  kDiagPage,
  kTestPage,
  kCalibrateIntro,
  kCalibratePick,
  kPrinterServices,
  kCount
};

class ServiceDialogCache {
 public:
  static ServiceDialogCache& Get();
  CServiceDialog* At(DialogSlot slot) const;
  // Makes the slot's object (null for the two slots that services fill).
  CServiceDialog* Create(DialogSlot slot);
  // Destroys the slot's object and puts `object` in its place.
  void Replace(DialogSlot slot, std::unique_ptr<CServiceDialog> object);
  HBRUSH Brush() const { return fBrush; }
  void CreateBrush();
  // Destroys every object and the brush.
  void DestroyAll();

 private:
  std::array<std::unique_ptr<CServiceDialog>, static_cast<size_t>(DialogSlot::kCount)> fSlots;
  HBRUSH fBrush = nullptr;
};

// The procedure of a slot.
DLGPROC DialogProcOf(DialogSlot slot);

// Shows dialog `id` of the module: its result, or kNoTemplate (without
// showing anything) when the module has no such template.
INT_PTR RunServiceDialog(HINSTANCE module, HWND parent, int id, DLGPROC proc, LPARAM param);

// The text dialog of the hardware and communication reports: the title is
// string `titleId` of the string library, the text `text` or, when null,
// string `textId` of it. Nothing is shown without the library.
INT_PTR ShowInfoTextDialog(HWND parent, UINT titleId, const char* text, UINT textId);

// Helpers of the drawing, also for tests.
// Replaces the bitmap's pixels of colour `from` by `to`.
void MakeColorTransparent(HBITMAP bitmap, COLORREF from, COLORREF to);
// Draws the picture centred in the item, scaled down by a whole percentage
// when it is not at least 3 pixels smaller than the item each way.
void DrawDialogPicture(HDC dc, const RECT& item, HBITMAP picture);
void DrawEtchedLine(HDC dc, const RECT& item);
// Centres the dialog over its owner (or the desktop), never above or left
// of the screen's top left corner.
void CenterWindowOnParent(HWND dialog);

// The string library "kvlocale.DLL" from this library's own folder.
HMODULE LoadStringLibrary();
