// The poster tiling dialog: an n x n grid of page buttons, each toggling
// whether its tile of the poster is printed, with Select All and Remove
// All. The Finishing tab opens it modally; OK writes all 25 tile flags into
// the working device mode.
#pragma once

#include "oem/oemui/uihelper.h"
#include "oem/shared/oemdevmode.h"
#include "platform/win32/window/controls.h"

inline constexpr int kTilingTemplate = 167, kTilingTemplateMirrored = 168;
inline constexpr int kTilingSelectAll = 388, kTilingRemoveAll = 390, kTilingCounter = 393;
inline constexpr int kTilingLabel = 396;
// The hidden placeholders that mark the grid's area.
inline constexpr int kTilingTopLeft = 389, kTilingTopRight = 395, kTilingBottomRight = 416;
inline constexpr int kTilingFirstTile = 417;

class CTilingDialog : public CUiHelper {
 public:
  CTilingDialog() = default;

  // Runs the dialog over the Finishing page's working device mode; the
  // sheet's device mode is what the change is measured against. Answers
  // IDOK, IDCANCEL, or -1 when the dialog could not be made.
  INT_PTR Open(HWND owner, OemPrivateDevmode* working, const OemPrivateDevmode* sheet,
               DWORD posterKind);
  int CountSelected() const;
  // Raises the tiles-changed flag when a shown tile differs from `sheet`.
  void MarkChanged(const OemPrivateDevmode* sheet);
  // n for a poster kind: 1 gives 3, 2 gives 4, 3 gives 5, any other 2.
  static int TilesPerSide(DWORD posterKind);

  HWND fDialog = nullptr;
  HWND fSelectAll = nullptr, fRemoveAll = nullptr, fLabel = nullptr, fCounter = nullptr;
  HWND fOk = nullptr, fCancel = nullptr;
  int fTilesPerSide = 1;
  DWORD fTiles[kOemPosterTiles] = {};
  BOOL fTilesChanged = FALSE;
  // What the open dialog works on.
  OemPrivateDevmode* fWorking = nullptr;
  const OemPrivateDevmode* fSheet = nullptr;
  DWORD fPosterKind = 0;

 private:
  friend INT_PTR TilingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog);
  BOOL OnDrawItem(const DRAWITEMSTRUCT& item);
  BOOL OnCommand(int id, HWND from);
};

// The dialog procedure; its parameter is the CTilingDialog that runs it.
INT_PTR TilingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// True when the user's interface language reads right to left (Arabic,
// Hebrew): the mirrored templates are used.
bool IsRightToLeftUiLanguage();
