// The information page of one printer: its layout and its drawing on the
// printer's device context as a one-page job, with the printer's and its
// driver's data gathered from the spooler.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "tools/infopage/sysinfo.h"

// The page's own layout choices.
struct InfoPageLayout {
  static constexpr float kLeftMarginInches = 0.5f;
  static constexpr float kTopMarginInches = 0.5f;
  static constexpr float kLogoFraction = 0.30f;       // of the printable width
  static constexpr float kTitleOffset = 0.10f;        // of the logo square, below T
  static constexpr float kFirstLineInches = 0.75f;    // below the heading base
  static constexpr float kValueColumnFactor = 0.90f;  // of T + B, for the wide scripts
};

// The face that replaces the default one for Arabic, Hebrew and Russian.
inline constexpr char kScriptFace[] = "DejaVu";
// Around and between the four parts of a file version on the page.
inline constexpr char kVersionOpen[] = "  (";
inline constexpr char kVersionSeparator[] = ".";
inline constexpr char kVersionClose[] = ")";

class CInfoPage {
 public:
  CInfoPage() = default;
  CInfoPage(const CInfoPage&) = delete;
  CInfoPage& operator=(const CInfoPage&) = delete;

  // Stores the context and choices, reads the device's values, lays the
  // page out and collects the printer's data; answers that result (0
  // without a context).
  int PreparePage(CDC* dc, const CString& printer, int logoChoice, LANGID language);
  // Prints the page: 1 when the document and its page were started and
  // ended, 0 otherwise (a page whose end failed is aborted, not left queued).
  int DrawPage();

  // Part of the spooler and system data; true when the printer and its
  // driver were found and every text filled.
  bool CollectPrinterInfo();

  // The sections; each answers 0 when it stops early.
  int DrawLogo();
  int DrawTitle();
  int DrawHeading();
  int DrawBody();
  int DrawFooter();
  int DrawInfoLine(unsigned labelId, const CString& value);
  int DrawDependentFiles();

  // The string in that language, in the ANSI code page; false (text left
  // as it was) for language 0, a missing block or an empty entry.
  static bool LoadStringInLanguage(CString& text, unsigned id, LANGID language);
  // The font character set for the system's ANSI code page.
  static BYTE CharsetForCodePage();
  static BYTE CharsetForCodePage(UINT codePage);
  // The text after the last backslash, or the whole text.
  static CString FileNamePart(const CString& path);
  // The product version "a.b.c.d", or `text` unchanged without a version.
  static void ProductVersionText(const CString& path, CString& text);
  // The file version of a file, or false without one.
  static bool FileVersionText(const CString& path, CString& text);

  // What the page shows (filled by CollectPrinterInfo).
  CString fPrinterName, fDriverName, fPortName, fShareName, fLocation, fDataType, fComment;
  CString fComputerName, fEnvironment, fDriverFile, fDataFile, fConfigFile, fHelpFile;
  CString fMonitor, fDriverVersion, fDate, fTime;
  const char* fDependentFiles = nullptr;  // in fDriverBuffer: names, each NUL-ended, then a NUL
  bool fFoundLocal = false;
  bool fFoundConnection = false;

  // Layout (device pixels).
  int fDpiX = 0, fDpiY = 0, fOffsetX = 0, fOffsetY = 0, fWidth = 0;
  float fTop = 0, fLeft = 0, fLogo = 0, fTitleX = 0, fTitleY = 0, fTitleWidth = 0;
  float fHeadingBase = 0, fFirstLine = 0;
  int fLine = 0;
  int fValueColumn = 0;
  int fLogoChoice = 1;
  int fLogoId = 231;
  LANGID fLanguage = 0;
  CString fTitleOverride, fLogoFile, fFooterText;

  size_t DependentFileCount() const;
  const CSystemInfo& System() const { return fSystem; }

 private:
  bool RightToLeft() const;
  bool ScriptFace() const;
  // A font of the page: `points` at the device's vertical resolution.
  LOGFONTA MakeFont(int points, LONG weight, BYTE family, bool scriptFace) const;
  // The right-to-left rule: sets the alignment and answers the anchor x.
  int PlaceText();
  void SetValueColumn();

  CDC* fDc = nullptr;
  CFont fBodyFont;
  CBitmap fBitmap;
  CSystemInfo fSystem;
  std::vector<uint8_t> fDriverBuffer;
};
