// The information page: layout and sections.
#include "tools/infopage/infopage.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "tools/infopage/infopageids.h"

using namespace infopage;

namespace {

// Prints a one-page printer report in two steps. PreparePage keeps the device context, derives the
// layout from its resolution and printable area and gathers the printer's data; DrawPage then runs
// the print job and calls the drawing methods in a fixed order. The vertical position travels in
// fLine: DrawBody sets it, DrawDependentFiles moves it on and DrawFooter starts from there. Labels
// are string resources in fLanguage, which also decides alignment, typeface and value column.
constexpr WORD kArabic = 1;
constexpr WORD kChinese = 4;
constexpr WORD kHebrew = 13;
constexpr WORD kJapanese = 17;
constexpr WORD kKorean = 18;
constexpr WORD kRussian = 25;

struct CodePageCharset {
  UINT codePage;
  BYTE charset;
};
constexpr CodePageCharset kCharsets[] = {
    {874, 222},  {932, 128}, {936, 134},  {949, 129},  {950, 136},  {1250, 238},
    {1251, 204}, {1252, 0},  {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
};

// Restores a context's previous font when it goes out of scope.
class FontSelection {
 public:
  // Declare it after the CFont it selects: locals are destroyed in reverse order, so the old font
  // is back in the context before the CFont deletes its handle.
  FontSelection(CDC* dc, CFont* font) : fDc(dc), fPrevious(dc->SelectObject(font)) {}
  ~FontSelection() {
    if (fPrevious) fDc->SelectObject(fPrevious);
  }
  FontSelection(const FontSelection&) = delete;
  FontSelection& operator=(const FontSelection&) = delete;

 private:
  CDC* fDc;
  CFont* fPrevious;
};

// Each DWORD packs two 16-bit parts, high word first: ms 0x00050001 and ls 0x00020003 give 5, 1, 2
// and 3 with kVersionSeparator between them.
CString FourParts(DWORD ms, DWORD ls) {
  CString s;
  s.Format("%u%s%u%s%u%s%u", ms >> 16, kVersionSeparator, ms & 0xFFFF, kVersionSeparator, ls >> 16,
           kVersionSeparator, ls & 0xFFFF);
  return s;
}

// The fixed part of a file's version block, read whole (the size the
// system reports, not a fixed cap that could cut the block).
bool FixedVersion(const CString& path, VS_FIXEDFILEINFO* out) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return false;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoA(path, handle, size, block.data())) return false;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  std::memcpy(out, fixed, sizeof *out);
  return true;
}

}  // namespace

// Strings are stored in blocks of sixteen, numbered from 1: id 100 is in block 100 / 16 + 1 = 7,
// as entry 100 % 16 = 4. Entries have no index, so the walk steps over the earlier ones. text
// changes only on success, so a caller can supply a fallback.
bool CInfoPage::LoadStringInLanguage(CString& text, unsigned id, LANGID language) {
  if (language == 0) return false;
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC block = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(static_cast<WORD>(id / 16 + 1)),
                                language);
  if (!block) return false;
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, block)));
  const size_t size = SizeofResource(module, block);
  if (!data) return false;
  // Sixteen entries, each a length and that many UTF-16 units; a block cut
  // short ends the walk.
  size_t at = 0;
  for (unsigned entry = 0; entry < 16; ++entry) {
    if (size - at < 2) return false;
    const size_t length = static_cast<size_t>(data[at] | data[at + 1] << 8);
    at += 2;
    // Compares in UTF-16 units, halving what is left. Passing this test keeps at within size, so
    // the unsigned size - at cannot wrap round on the next entry.
    if ((size - at) / 2 < length) return false;
    if (entry == id % 16) {
      if (length == 0) return false;
      std::u16string wide(length, u'\0');
      for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<char16_t>(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
      // The text is converted to the system's ANSI code page, the same one MakeFont takes its
      // charset from, so bytes and font agree.
      text = CString(KvToCodePage(CP_ACP, wide));
      return true;
    }
    at += 2 * length;
  }
  return false;
}

BYTE CInfoPage::CharsetForCodePage(UINT codePage) {
  for (const CodePageCharset& c : kCharsets)
    if (c.codePage == codePage) return c.charset;
  return DEFAULT_CHARSET;
}

BYTE CInfoPage::CharsetForCodePage() { return CharsetForCodePage(GetACP()); }

CString CInfoPage::FileNamePart(const CString& path) {
  const int slash = path.ReverseFind('\\');
  return slash < 0 ? path : path.Mid(slash + 1);
}

// Without version data text keeps its earlier value and, unlike with FileVersionText, the caller
// is not told.
void CInfoPage::ProductVersionText(const CString& path, CString& text) {
  VS_FIXEDFILEINFO fixed{};
  if (FixedVersion(path, &fixed))
    text = FourParts(fixed.dwProductVersionMS, fixed.dwProductVersionLS);
}

bool CInfoPage::FileVersionText(const CString& path, CString& text) {
  VS_FIXEDFILEINFO fixed{};
  if (!FixedVersion(path, &fixed)) return false;
  text = FourParts(fixed.dwFileVersionMS, fixed.dwFileVersionLS);
  return true;
}

// The names lie end to end in fDriverBuffer and an empty one closes the list, so "a.dll", "b.dll",
// "" counts two; a null list counts zero. The end test looks only at where a name starts, so each
// terminator has to lie inside the buffer.
size_t CInfoPage::DependentFileCount() const {
  size_t n = 0;
  const char* end = reinterpret_cast<const char*>(fDriverBuffer.data() + fDriverBuffer.size());
  for (const char* p = fDependentFiles; p && p < end && *p; p += std::strlen(p) + 1) ++n;
  return n;
}

int CInfoPage::PreparePage(CDC* dc, const CString& printer, int logoChoice, LANGID language) {
  fDc = dc;
  fLanguage = language;
  fLogoChoice = logoChoice;
  fLogoId = logoChoice ? kLogoColour : kLogoPlain;
  if (!dc || !dc->m_hDC) return 0;
  fDpiX = dc->GetDeviceCaps(LOGPIXELSX);
  fDpiY = dc->GetDeviceCaps(LOGPIXELSY);
  fOffsetX = ::GetDeviceCaps(dc->m_hDC, PHYSICALOFFSETX);
  fOffsetY = ::GetDeviceCaps(dc->m_hDC, PHYSICALOFFSETY);
  fWidth = dc->GetDeviceCaps(HORZRES);
  // Device coordinates start at the printable area, not the paper edge, so the offset comes off
  // the margin: 300 dots less an offset of 100 gives 200. An offset larger than the margin is held
  // at 0.
  fLeft = static_cast<float>(
      std::max(0, static_cast<int>(fDpiX * InfoPageLayout::kLeftMarginInches) - fOffsetX));
  fTop = static_cast<float>(
      std::max(0, static_cast<int>(fDpiY * InfoPageLayout::kTopMarginInches) - fOffsetY));
  fLogo = fWidth * InfoPageLayout::kLogoFraction;
  // The logo's square is placed at (fTop, fTop), so its right edge is fTop + fLogo, with no fLeft
  // in it. The title width below also gives up fLeft as a right margin.
  fTitleX = fTop + fLogo;
  fTitleY = fTop + fLogo * InfoPageLayout::kTitleOffset;
  fTitleWidth = fWidth - fTop - fLogo - fLeft;
  fHeadingBase = fLogo - 2 * fTop;
  fFirstLine = fLogo - 2 * fTop + fDpiY * InfoPageLayout::kFirstLineInches;
  fValueColumn = static_cast<int>(fLogo);
  fPrinterName = printer;
  return CollectPrinterInfo() ? 1 : 0;
}

// Returns 1 only when the document was ended successfully. Results of the drawing methods are
// ignored, so a missing label or logo does not cancel the job.
int CInfoPage::DrawPage() {
  if (!fDc || !fDc->m_hDC) return 0;
  CString name;
  if (!LoadStringInLanguage(name, kIdsDocumentName, fLanguage)) name = "Information Page";
  DOCINFOA info{};
  info.cbSize = kDocInfoSize;
  info.lpszDocName = name;
  const bool document = fDc->StartDoc(&info) > 0;
  const bool page = document && fDc->StartPage() > 0;
  if (page) {
    DrawLogo();
    DrawTitle();
    DrawHeading();
    DrawBody();
    DrawFooter();
  }
  // End only what was started; a page that cannot be ended (or never
  // started) takes its document with it, so no half job stays queued.
  if (!document) return 0;
  if (!page || fDc->EndPage() <= 0) {
    fDc->AbortDoc();
    return 0;
  }
  return fDc->EndDoc() > 0 ? 1 : 0;
}

bool CInfoPage::RightToLeft() const {
  // The low ten bits of a LANGID are the language and the rest the region: 1037 is 0x040D and
  // gives 13, so Hebrew and Arabic match in any region.
  const WORD primary = PRIMARYLANGID(fLanguage);
  return primary == kArabic || primary == kHebrew;
}

bool CInfoPage::ScriptFace() const {
  const WORD primary = PRIMARYLANGID(fLanguage);
  return primary == kArabic || primary == kHebrew || primary == kRussian;
}

LOGFONTA CInfoPage::MakeFont(int points, LONG weight, BYTE family, bool scriptFace) const {
  LOGFONTA lf{};
  // Multiplying first matters in integers: 10 points at 600 dpi give 6000 / 72 = 83, where 10 / 72
  // would be 0. A positive height asks for the cell height, internal leading included.
  lf.lfHeight = points * fDpiY / 72;
  lf.lfWeight = weight;
  lf.lfCharSet = CharsetForCodePage();
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = family;
  if (scriptFace) std::memcpy(lf.lfFaceName, kScriptFace, sizeof kScriptFace);
  return lf;
}

// Sets the alignment and returns the x that goes with it. The font must already be selected, since
// the right-to-left position uses its average width: with fWidth 4800, 600 dpi and a width of 40,
// text ends at 4800 - 300 - 40 = 4460.
int CInfoPage::PlaceText() {
  if (!RightToLeft()) {
    fDc->SetTextAlign(TA_LEFT | TA_TOP);
    return static_cast<int>(fLeft);
  }
  TEXTMETRICA m{};
  fDc->GetTextMetrics(&m);
  fDc->SetTextAlign(TA_RIGHT | TA_RTLREADING);
  return fWidth - fDpiX / 2 - m.tmAveCharWidth;
}

// Sets where DrawInfoLine puts the values. The range 1024 to 3071 covers sublanguages 1 and 2, so
// Chinese 1028 and 2052 get the scaled column while 3076 falls through to the plain logo width.
void CInfoPage::SetValueColumn() {
  const WORD primary = PRIMARYLANGID(fLanguage);
  const float factor = InfoPageLayout::kValueColumnFactor;
  if (primary == kArabic || primary == kHebrew || primary == kJapanese)
    fValueColumn = static_cast<int>((fTop + fLogo) * factor + fLogo);
  else if (primary == kKorean || (fLanguage >= 1024 && fLanguage <= 3071 && primary == kChinese))
    fValueColumn = static_cast<int>((fTop + fLogo) * factor);
  else
    fValueColumn = static_cast<int>(fLogo);
}

int CInfoPage::DrawLogo() {
  HANDLE image = fLogoFile.IsEmpty()
                     ? LoadImageA(AfxGetResourceHandle(),
                                  reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(fLogoId)),
                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)
                     : LoadImageA(nullptr, fLogoFile, IMAGE_BITMAP, 0, 0,
                                  LR_CREATEDIBSECTION | LR_LOADFROMFILE);
  if (!fBitmap.Attach(image)) return 0;
  BITMAP info{};
  CDC memory;
  int result = 0;
  if (fBitmap.GetBitmap(&info) && info.bmWidth > 0 && info.bmHeight > 0 &&
      memory.CreateCompatibleDC(fDc)) {
    if (CBitmap* previous = memory.SelectObject(&fBitmap)) {
      // The longer side becomes the logo square; the other keeps the ratio.
      const float side = fLogo;
      int width = static_cast<int>(side);
      int height = static_cast<int>(side * info.bmHeight / info.bmWidth);
      if (info.bmHeight > info.bmWidth) {
        height = static_cast<int>(side);
        width = static_cast<int>(side * info.bmWidth / info.bmHeight);
      }
      const int at = static_cast<int>(fTop);
      result = fDc->StretchBlt(at, at, width, height, &memory, 0, 0, info.bmWidth, info.bmHeight,
                               SRCCOPY)
                   ? 1
                   : 0;
      // GDI does not delete a bitmap that is still selected into a context, so it comes out before
      // DeleteObject below.
      memory.SelectObject(previous);
    }
    memory.DeleteDC();
  }
  fBitmap.DeleteObject();
  return result;
}

int CInfoPage::DrawTitle() {
  const CString title = fTitleOverride.IsEmpty() ? fPrinterName : fTitleOverride;
  fDc->SetTextAlign(TA_LEFT | TA_TOP);
  // Tries 32 points, then 28 and so on down to 4, measuring the title in each font. At 4 points it
  // is drawn even if still too wide, so length alone never leaves the page untitled.
  for (int points = 32; points >= 4; points -= 4) {
    CFont font;
    const LOGFONTA lf = MakeFont(points, FW_BOLD, FF_SWISS, false);
    if (!font.CreateFontIndirect(&lf)) return 0;
    FontSelection selection(fDc, &font);
    if (fDc->GetTextExtent(title).cx < fTitleWidth || points == 4) {
      fDc->TextOut(static_cast<int>(fTitleX), static_cast<int>(fTitleY), title);
      return 1;
    }
  }
  return 1;
}

int CInfoPage::DrawHeading() {
  CString text;
  if (!LoadStringInLanguage(text, kIdsHeading, fLanguage)) return 0;
  CFont font;
  const LOGFONTA lf = MakeFont(10, FW_BOLD, FF_MODERN, ScriptFace());
  if (!font.CreateFontIndirect(&lf)) return 0;
  FontSelection selection(fDc, &font);
  TEXTMETRICA m{};
  fDc->GetTextMetrics(&m);
  const int line = m.tmHeight + m.tmExternalLeading;
  const int limit = fWidth - fDpiX / 2;
  const int base = static_cast<int>(fHeadingBase);
  if (fDc->GetTextExtent(text).cx >= limit) {
    // Cut at the last blank until the first part fits; without a blank the
    // first line stays empty and the whole text goes to the second.
    CString first = text;
    int cut = -1;
    // For "aa bb cc dd" the first pass leaves "aa bb cc"; if that is too wide, the next leaves "aa
    // bb" with cut at 5, and second starts at 6 with "cc dd".
    do {
      cut = first.ReverseFind(' ');
      first = cut < 0 ? CString() : first.Left(cut);
    } while (cut >= 0 && fDc->GetTextExtent(first).cx >= limit);
    const CString second = cut < 0 ? text : text.Mid(cut + 1);
    fDc->SetTextAlign(TA_LEFT | TA_TOP);
    fDc->TextOut(static_cast<int>(fLeft), base + line, first);
    fDc->TextOut(static_cast<int>(fLeft), base + 2 * line, second);
    return 1;
  }
  const int x = PlaceText();
  fDc->TextOut(x, base + line, text);
  return 1;
}

int CInfoPage::DrawInfoLine(unsigned labelId, const CString& value) {
  CString label;
  if (!LoadStringInLanguage(label, labelId, fLanguage)) return 0;
  const int x = PlaceText();
  fDc->TextOut(x, fLine, label);
  // The alignment from PlaceText still applies: in right-to-left languages the value ends at
  // fValueColumn, otherwise it starts there.
  fDc->TextOut(fValueColumn, fLine, value);
  return 1;
}

int CInfoPage::DrawBody() {
  SetValueColumn();
  const LOGFONTA lf = MakeFont(10, FW_NORMAL, 0, ScriptFace());
  if (!fBodyFont.CreateFontIndirect(&lf)) return 0;
  CFont* previous = fDc->SelectObject(&fBodyFont);
  TEXTMETRICA m{};
  fDc->GetTextMetrics(&m);
  const int advance = m.tmHeight + m.tmExternalLeading;
  fLine = static_cast<int>(fFirstLine);
  struct Line {
    unsigned label;
    CString value;
  };
  const Line lines[] = {
      {kIdsComputerName, fComputerName},
      {kIdsDate, fDate},
      {kIdsTime, fTime},
      {kIdsPrinterName, fPrinterName},
      {kIdsDriverName, fDriverName},
      {kIdsMonitor, fMonitor},
      {kIdsEnvironment, fEnvironment},
      {kIdsPort, fPortName},
      {kIdsShareName, fShareName},
      {kIdsLocation, fLocation},
      {kIdsComment, fComment},
      {kIdsDataType, fDataType},
      {kIdsDriverFile, FileNamePart(fDriverFile)},
      {kIdsDataFile, FileNamePart(fDataFile)},
      {kIdsConfigFile, FileNamePart(fConfigFile)},
      {kIdsHelpFile, FileNamePart(fHelpFile)},
      {kIdsDriverVersion, fDriverVersion},
  };
  for (const Line& line : lines) {
    DrawInfoLine(line.label, line.value);
    // Moves on even when DrawInfoLine found no label, and twice after the time, which leaves a
    // blank line before the printer's entries.
    fLine += line.label == kIdsTime ? 2 * advance : advance;
  }
  CFont small;
  // From 31 names on, the list is set in 8 points with the other font settings unchanged.
  // DrawDependentFiles measures the selected font, so its line spacing follows.
  if (DependentFileCount() > 30) {
    LOGFONTA eight{};
    fBodyFont.GetLogFont(&eight);
    eight.lfHeight = 8 * fDpiY / 72;
    if (small.CreateFontIndirect(&eight)) fDc->SelectObject(&small);
  }
  fLine += 2 * advance;
  DrawDependentFiles();
  // Takes whichever font is selected out of the context before fBodyFont is deleted here and small
  // at the end of the scope.
  if (previous) fDc->SelectObject(previous);
  fBodyFont.DeleteObject();
  return 1;
}

int CInfoPage::DrawDependentFiles() {
  CString label;
  if (!fDependentFiles || !LoadStringInLanguage(label, kIdsDependentFiles, fLanguage)) return 0;
  TEXTMETRICA m{};
  fDc->GetTextMetrics(&m);
  const int x = PlaceText();
  fDc->TextOut(x, fLine, label);
  // Replaces the flags and so drops TA_RTLREADING: names keep left-to-right reading order but
  // still end at the column.
  if (RightToLeft()) fDc->SetTextAlign(TA_RIGHT);
  const int line = m.tmHeight + m.tmExternalLeading;
  const int column = x + m.tmAveCharWidth;
  fLine += 2 * line;
  const char* end = reinterpret_cast<const char*>(fDriverBuffer.data() + fDriverBuffer.size());
  for (const char* p = fDependentFiles; p < end && *p; p += std::strlen(p) + 1) {
    const CString name(p);
    CString text = fSystem.IsWin9x() ? fSystem.SystemDirectory() + "\\" + name : name;
    CString version;
    // The version is looked up by the bare name, not by the displayed path; a file without one is
    // listed with no suffix.
    if (FileVersionText(name, version)) text += CString(kVersionOpen) + version + kVersionClose;
    fDc->TextOut(column, fLine, text);
    fLine += line;
  }
  return 1;
}

// Has to run after DrawBody, because the text goes one line height below the fLine left there. An
// empty footer text draws nothing and still returns 1.
int CInfoPage::DrawFooter() {
  CFont font;
  const LOGFONTA lf = MakeFont(10, FW_NORMAL, FF_MODERN, ScriptFace());
  if (!font.CreateFontIndirect(&lf)) return 0;
  FontSelection selection(fDc, &font);
  TEXTMETRICA m{};
  fDc->GetTextMetrics(&m);
  const int x = PlaceText();
  if (!fFooterText.IsEmpty())
    fDc->TextOut(x, fLine + m.tmHeight + m.tmExternalLeading, fFooterText);
  return 1;
}
