// The two dialogs of ordering ink: the choice of a retailer from the
// retailer list (or one the user names), and the chosen retailer's name,
// number and address with the link to its order page.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/window/controls.h"
#include "toolbox/app/toolboxdialog.h"

// Controls of the choice dialog.
inline constexpr int kChooseFromList = 1633;
inline constexpr int kRetailerList = 1634;
inline constexpr int kChooseOwn = 1635;
inline constexpr int kCountryList = 1693;
inline constexpr int kOwnName = 1694;
inline constexpr int kOwnNumber = 1695;
inline constexpr int kOwnAddress = 1652;
inline constexpr int kOwnNameOnly = 1626;
inline constexpr int kDownloadList = 1692;
inline constexpr int kRetailerPicture = 1637;
// The links dialog's address label.
inline constexpr int kRetailerLink = 1629;

class CRetailerChoiceDialog : public CToolboxDialog {
 public:
  // Template 1625, 1820 mirrored. The list is the program's own
  // "<name>Ink.ini".
  explicit CRetailerChoiceDialog(HWND parent);
  // Deletes the list it fetched.
  ~CRetailerChoiceDialog() override;

  // 0 (with the supplies help asked of the main window) without a list
  // file, or when the default retailer is to be taken without asking.
  int CanShow() override;
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  void OnPaint(HWND window, HDC dc) override;
  void OnDestroy(HWND window) override;

  void FillLists();
  void EnableChoiceControls(int radio);
  void SaveChoice();
  void StoreDefaultRetailer();
  void PaintTitle(HWND window, HDC dc);
  // Fetches a list from `address` into a fresh temporary file: true when
  // a whole retailer list came, which the dialog then uses.
  bool DownloadRetailerList(const char* address);

  // The list the dialog reads (the program's, or the one fetched).
  const std::string& ListFile() const { return fListFile; }
  void SetListFile(std::string file) { fListFile = std::move(file); }
  // The title's point size at the last paint.
  int TitlePoints() const { return fTitlePoints; }

 private:
  void FillRetailers(const std::string& section);
  std::string fModel;
  std::string fListFile;
  std::string fFetched;  // the temporary file fetched, deleted with the dialog
  int fTitlePoints = 0;
};

class CRetailerLinksDialog : public CToolboxDialog {
 public:
  // Template 1630, 1821 mirrored; the hand cursor 2645 of the module.
  explicit CRetailerLinksDialog(HWND parent);

  // Without labels, or with "ShowStoreDialog" 0, the page opens at once
  // and the dialog ends.
  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;
  void OnPaint(HWND window, HDC dc) override;
  void OnLButtonDown(WPARAM keys, int x, int y) override;
  INT_PTR OnSetCursor(WPARAM window, int hitTest, int mouseMessage) override;

  // The stored name, number and address as labels below the picture; 1
  // when at least one was made.
  int CreateLabels(HWND window);
  void OpenRetailerPage();
  void PaintTitle(HWND window, HDC dc);
  int TitlePoints() const { return fTitlePoints; }

 private:
  bool OverLink(POINT client) const;
  void* fHand = nullptr;  // the hand cursor
  int fTitlePoints = 0;
};

// The point size, from `startPoints` down (each point down a little
// heavier), at which the text fits the area: with `wrap` broken into the
// area's width and no taller than it, else its longest line no wider.
int FittingTitlePoints(HWND window, HDC dc, const std::string& text, const RECT& area,
                       int startPoints, bool wrap);

// The main window's or the status page's training card, action 1: the
// links dialog over `window`, then the card's end (action 8) posted back.
void RunRetailerLinks(HWND window);
