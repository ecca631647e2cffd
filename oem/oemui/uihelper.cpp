// The UI helper base: string look-up with its language fallback, the
// language table and the installation-time printer-data writers.
#include "oem/oemui/uihelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "oem/oemui/oemmodule.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "oem/shared/oemstrings.h"
#include "platform/com/objbase.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/system/localeinfo.h"
#include "platform/win32/system/sysparams.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

// Shared by the whole process, and used both ways: it names the language to load strings in, and a
// fallback writes the language it settled on back into it. 1033 is 0x0409, US English.
std::atomic<WORD> StringLanguage{1033};

// The row index is also the index into the lists of LoadStringAllLanguages. Look-ups by primary
// language take the first matching row; the two Chinese rows share 0x04 but have equal sizes, so
// their order does not change a layout value.
const LanguageRow LanguageTable[kLanguageRows] = {
    {"English", 0x09, 0x0409, {90, 220, 140}, u" [none]"},
    {"Arabic", 0x01, 0x0401, {80, 100, 80}, u"\x005B\x00C8\x00E1\x00C7\x005D"},
    {"Czech", 0x05, 0x0405, {120, 130, 140}, u" [\u017E\u00E1dn\u00FD]"},
    {"Chinese (simplified)", 0x04, 0x0804, {72, 72, 72}, u"\x0020\x005B\x00CE\x00DE\x005D"},
    {"Chinese (traditional)", 0x04, 0x0404, {72, 72, 72}, u"\x0020\x005B\x00B5\x004C\x005D"},
    {"Danish", 0x06, 0x0406, {100, 150, 150}, u" [ingen]"},
    {"German", 0x07, 0x1C07, {90, 140, 110}, u" [kein]"},
    {"Spanish", 0x0A, 0x0C0A, {90, 120, 110}, u" [ninguna]"},
    {"French", 0x0C, 0x040C, {90, 120, 110}, u" [aucun]"},
    {"Hebrew", 0x0D, 0x040D, {80, 100, 80}, u"\x0020\x005B\x00EC\x00EC\x00E0\x005D"},
    {"Italian", 0x10, 0x0410, {100, 170, 110}, u" [nessuno]"},
    {"Japanese", 0x11, 0x0411, {72, 72, 72}, u"\x0020\x005B\x201A\x00C8\x201A\x00B5\x005D"},
    {"Korean", 0x12, 0x0412, {72, 72, 72}, u"\x0020\x005B\x00BE\x00F8\x00C0\x00BD\x005D"},
    {"Hungarian", 0x0E, 0x040E, {110, 120, 150}, u" [nincs]"},
    {"Dutch", 0x13, 0x0413, {80, 230, 80}, u" [geen]"},
    {"Norwegian", 0x14, 0x0414, {80, 180, 100}, u" [ingen]"},
    {"Polish", 0x15, 0x0415, {140, 180, 120}, u" [brak]"},
    {"Portuguese", 0x16, 0x0416, {90, 100, 100}, u" [nenhum]"},
    {"Russian", 0x19, 0x0419, {50, 50, 100}, u"\x0020\x005B\x00ED\x00E5\x00F2\x005D"},
    {"Finnish", 0x0B, 0x040B, {50, 180, 150}, u" [ei mit\u00E4\u00E4n]"},
    {"Swedish", 0x1D, 0x041D, {80, 100, 110}, u" [ingen]"},
    {"Thai", 0x1E, 0x041E, {110, 220, 130}, u"\x0020\x005B\x00E4\x00C1\x00E8\x00C1\x00D5\x005D"},
    {"Turkish", 0x1F, 0x041F, {80, 100, 110}, u" [yok]"},
    {"Greek", 0x08, 0x0408, {90, 140, 140}, u"\x0020\x005B\x00EA\x00E1\x00EC\x00DF\x00E1\x005D"},
    {"Slovak", 0x1B, 0x041B, {120, 130, 130}, u" [\u017Eiadny]"},
};

namespace {

constexpr WORD kEnglish = 1033;
constexpr double kPi = 3.14159265358979323846;
constexpr UINT kNoCopyBits = 0x0100;  // SWP_NOCOPYBITS
// Smallest space reserved per name, not the distance between records: PackEntries writes the
// records back to back and uses these only for the total length.
constexpr DWORD kTrayEntryBytes = 52, kMediaEntryBytes = 132;
constexpr size_t kBinNameChars = 24, kMediaNameChars = 64;
constexpr DWORD kGuidTextBytes = 520;

// The language asked for while a fallback runs (the chooser's param is the
// language being chosen, which it overwrites on the way).
thread_local WORD gAsked = kEnglish;

// Settles for a language with the asked primary part. With 0x0C0A asked and 0x040A offered, both
// have primary 0x0A, so 0x040A is taken and FALSE ends the enumeration. For others English is
// noted and TRUE asks for the next, so English remains if nothing matches.
BOOL ChooseLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  auto* chosen = reinterpret_cast<std::atomic<WORD>*>(param);
  if (PRIMARYLANGID(language) == PRIMARYLANGID(gAsked)) {
    *chosen = language;
    return FALSE;
  }
  *chosen = kEnglish;
  return TRUE;
}

// Folds only a to z, so accented letters must match exactly. The sizes are compared first because
// std::equal reads as many characters of `b` as `a` has.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
           return up(x) == up(y);
         });
}

// A printer opened for everything, closed when the scope ends.
class OpenedPrinter {
 public:
  // A null name opens nothing and a failed open leaves the handle null, so callers must test get()
  // before use.
  explicit OpenedPrinter(LPCWSTR name, DEVMODEW* devmode = nullptr) {
    PRINTER_DEFAULTSW defaults{nullptr, devmode, PRINTER_ALL_ACCESS};
    if (name && !OpenPrinterW(const_cast<LPWSTR>(name), &fHandle, &defaults)) fHandle = nullptr;
  }
  ~OpenedPrinter() {
    if (fHandle) ClosePrinter(fHandle);
  }
  // A copy would close the same handle a second time.
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;
  HANDLE get() const { return fHandle; }
  // Passes the handle to the caller, who must then close it; the destructor finds null and does
  // nothing.
  HANDLE release() { return std::exchange(fHandle, nullptr); }

 private:
  HANDLE fHandle = nullptr;
};

// Finds out whether the handle may write by really writing. On success the value KVDUMMY stays
// behind in the printer's data.
BOOL ProbeWrite(HANDLE printer) {
  DWORD zero = 0;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"KVDUMMY"), REG_DWORD,
                         reinterpret_cast<LPBYTE>(&zero), sizeof zero) == ERROR_SUCCESS;
}

// The driver's lists use fixed-width slots, and a name that fills its slot has no terminator, so
// the length is limited as well.
std::u16string Bounded(const WCHAR* text, size_t chars) {
  size_t n = 0;
  while (n < chars && text[n]) ++n;
  return std::u16string(text, n);
}

// Names and ids packed as the tray and media values hold them; the value is
// at least `entry` bytes a name and one more, and always room for the names.
std::vector<BYTE> PackEntries(const std::vector<std::u16string>& names,
                              const std::vector<DWORD>& ids, DWORD entry) {
  size_t packed = 0;
  // Two bytes a character, three zero bytes after the name and four for the id. Two names of six
  // characters need 2 * 19 = 38 bytes, while the 52-byte entry size makes the value 3 * 52 = 156.
  for (const auto& name : names) packed += 2 * name.size() + 3 + 4;
  // The vector starts zeroed, which gives the unused tail its zeros. No names at all still yields
  // one zero entry.
  std::vector<BYTE> value(std::max<size_t>((names.size() + 1) * entry, packed));
  BYTE* cursor = value.data();
  OemHelper helper;
  for (size_t i = 0; i < names.size(); ++i) {
    // Both writers are given the address of the cursor, so each record begins where the one before
    // it ended.
    helper.BlobWriteWideString(&cursor, names[i]);
    helper.BlobWriteDword(&cursor, ids[i]);
  }
  return value;
}

void WriteList(HANDLE printer, LPCWSTR countName, LPCWSTR dataName,
               const std::vector<std::u16string>& names, const std::vector<DWORD>& ids,
               DWORD entry) {
  // Readers need the count, because the zero tail of the data would otherwise decode as further
  // records with blank names and id 0.
  DWORD count = static_cast<DWORD>(names.size());
  SetPrinterDataW(printer, const_cast<LPWSTR>(countName), REG_DWORD,
                  reinterpret_cast<LPBYTE>(&count), sizeof count);
  std::vector<BYTE> value = PackEntries(names, ids, entry);
  SetPrinterDataW(printer, const_cast<LPWSTR>(dataName), REG_BINARY, value.data(),
                  static_cast<DWORD>(value.size()));
}

// A driver's names (`chars` characters each) and ids, when both lists were
// read and are of one length.
template <typename Id>
bool ReadLists(LPCWSTR printer,
               BOOL (OemHelper::*getNames)(LPCWSTR, LPCWSTR, const DEVMODEW*, LPWSTR*, DWORD*)
                   const,
               BOOL (OemHelper::*getIds)(LPCWSTR, LPCWSTR, const DEVMODEW*, Id**, DWORD*) const,
               size_t chars, std::vector<std::u16string>* names, std::vector<DWORD>* ids) {
  const OemHelper helper;
  LPWSTR nameList = nullptr;
  Id* idList = nullptr;
  DWORD nameCount = 0, idCount = 0;
  // The ids are asked for only if the names were read. Unequal counts make the result false, as a
  // name could then not be paired with its id.
  const bool ok = (helper.*getNames)(printer, u"LPT1:", nullptr, &nameList, &nameCount) &&
                  (helper.*getIds)(printer, u"LPT1:", nullptr, &idList, &idCount) &&
                  nameCount == idCount;
  // With `ok` false the loop does not run, and the caller's vectors stay as they were.
  for (DWORD i = 0; ok && i < nameCount; ++i) {
    names->push_back(Bounded(nameList + i * chars, chars));
    ids->push_back(idList[i]);
  }
  // Freed whatever the outcome: the names may have been allocated even when reading the ids
  // failed.
  if (nameList) LocalFree(nameList);
  if (idList) LocalFree(idList);
  return ok;
}

// Most significant digit first, and "0" for zero thanks to the do loop. 1000 is 31 * 32 + 8 and
// gives "v8". Only the last three digits are kept, so 32768, "1000" in this base, gives "000".
std::string Base32(DWORD value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuv"[value % 32]);
    value /= 32;
  } while (value);
  return digits.size() > 3 ? digits.substr(digits.size() - 3) : digits;
}

// Works from the last character to the first: for "AB" h is 66, then 66 * 256 + 65 = 16961. Larger
// products wrap at 32 bits before the modulus is taken, so a wider type here would change the
// resulting ids.
DWORD HashText(const std::u16string& text, DWORD modulus) {
  DWORD h = 0;
  for (auto c = text.rbegin(); c != text.rend(); ++c) h = (h * 256u + *c) % modulus;
  return h;
}

}  // namespace

// The same pair of texts always gives the same id, of at most 2 + 3 + 3 = 8 characters.
// BuildUniqueId repeats this formula with the same two moduli, so a change to one belongs in the
// other.
std::u16string UniqueIdOf(const std::u16string& a, const std::u16string& b) {
  const std::string id = "KV" + Base32(HashText(a, 0x3E8002B)) + Base32(HashText(b, 0x3F7DEB1));
  return std::u16string(id.begin(), id.end());
}

// Gives one string per row of LanguageTable. FALSE has two forms: after a failed allocation the
// list is null, but if only a string was not found the list is still handed over. The caller
// therefore frees any non-null list, whatever was returned.
BOOL LoadStringAllLanguages(HMODULE module, UINT id, LPWSTR** list) {
  auto** strings = static_cast<LPWSTR*>(LocalAlloc(LPTR, kLanguageRows * sizeof(LPWSTR)));
  *list = strings;
  if (!strings) return FALSE;
  BOOL all = TRUE;
  for (int row = 0; row < kLanguageRows; ++row) {
    strings[row] = static_cast<LPWSTR>(LocalAlloc(LPTR, kUiTextChars * sizeof(WCHAR)));
    if (!strings[row]) {
      // The pointer array was allocated zeroed, so the rows not reached yet are null when the list
      // is freed.
      OemHelper().FreeStringList(reinterpret_cast<void**>(strings), kLanguageRows);
      *list = nullptr;
      StringLanguage = GetUserDefaultUILanguage();
      return FALSE;
    }
    // Set again for every row, since the load reads its language from here and a fallback in the
    // row before may have changed it.
    StringLanguage = LanguageTable[row].fullId;
    if (CUiHelper::LoadStringFromModule(module, id, strings[row], kUiTextChars) == 0) all = FALSE;
  }
  // Goes back to the user's UI language, not to the value found on entry.
  StringLanguage = GetUserDefaultUILanguage();
  return all;
}

BOOL MatchesLocalizedNone(LPCWSTR text, HMODULE module) {
  LPWSTR* list = nullptr;
  // The comparison needs the complete list: if the string cannot be loaded for a single row, the
  // answer is FALSE even if another row would match.
  const BOOL all = LoadStringAllLanguages(module, kIdsNone, &list);
  BOOL match = FALSE;
  if (all && text)
    for (int row = 0; row < kLanguageRows && !match; ++row)
      match = EqualsNoCase(KvWide(text), KvWide(list[row]));
  if (list) OemHelper().FreeStringList(reinterpret_cast<void**>(list), kLanguageRows);
  return match;
}

// Null and empty text both count as all digits, so a caller that needs a number must check for
// them itself. A sign or a blank gives FALSE.
BOOL IsAllDigits(LPCWSTR text) {
  for (; text && *text; ++text)
    if (*text < u'0' || *text > u'9') return FALSE;
  return TRUE;
}

// Returns dmDuplex values: 2 is DMDUP_VERTICAL and 3 is DMDUP_HORIZONTAL. Two pages on a landscape
// sheet (orientation 2) with flipPagesUp 0 give 2, and the same in portrait gives 3; flipPagesUp 1
// swaps the two. Other flipPagesUp values, or a nonzero `forced`, give 3.
int DuplexModeForLayout(DWORD pagesPerSheet, SHORT orientation, DWORD flipPagesUp, DWORD forced) {
  if (forced) return 3;
  // Two and four pages a sheet are treated alike; every other count takes the opposite orientation
  // test.
  const bool twoOrFour = pagesPerSheet == 2 || pagesPerSheet == 4;
  const bool longEdge = (flipPagesUp == 0 && orientation == 2 && twoOrFour) ||
                        (flipPagesUp == 0 && orientation == 1 && !twoOrFour) ||
                        (flipPagesUp == 1 && orientation == 1 && twoOrFour) ||
                        (flipPagesUp == 1 && orientation == 2 && !twoOrFour);
  return longEdge ? 2 : 3;
}

// Creating a helper resets the language for the whole process, not just for this object.
CUiHelper::CUiHelper() { StringLanguage = GetUserDefaultUILanguage(); }

int CUiHelper::LoadStringFromModule(HMODULE module, UINT id, LPWSTR text, int capacity) {
  // The request is saved first because the chooser overwrites StringLanguage, which is passed as
  // its parameter. After a fallback the chosen language stays there, so code that wants a certain
  // language has to set it before each load.
  gAsked = StringLanguage.load();
  return LoadStringInLanguage(module, id, text, capacity, &StringLanguage, ChooseLanguage);
}

// The caller's buffer must hold kUiTextChars characters, because the whole array is copied and not
// just the string. On failure the buffer is left alone.
BOOL CUiHelper::LoadResString(UINT id, LPWSTR text) const {
  WCHAR found[kUiTextChars] = {};
  if (LoadStringFromModule(hStringLibrary, id, found, kUiTextChars) == 0 || !found[0]) return FALSE;
  std::memcpy(text, found, sizeof found);
  return TRUE;
}

void CUiHelper::SetControlResText(UINT id, HWND window, LPCWSTR fallback) const {
  WCHAR text[kUiTextChars] = {};
  // Relies on `text` still being all zeros after a failed load: the copy stops one short of the
  // end and the terminator is already there. Without a fallback the control's text becomes empty.
  if (!LoadResString(id, text) && fallback)
    for (int i = 0; i < kUiTextChars - 1 && fallback[i]; ++i) text[i] = fallback[i];
  SetWindowTextW(window, text);
}

BOOL CUiHelper::LoadStringLibrary(LPCWSTR printerName) {
  // Loaded once per object; later calls return at once, whatever printer name they pass.
  if (hStringLibrary) return TRUE;
  OpenedPrinter printer(printerName);
  LPWSTR path = nullptr;
  if (!printer.get() || !OemHelper().DriverDirectoryFile(printer.get(), &path, u"kvsvctab.DLL"))
    return FALSE;
  {
    const OemActivation active(OemSheet::kDocument);
    // DONT_RESOLVE_DLL_REFERENCES maps the module without running its entry point or loading its
    // imports, which is enough for reading strings.
    hStringLibrary = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  }
  LocalFree(path);
  return hStringLibrary != nullptr;
}

int CUiHelper::GetLanguageLayoutValue(int kind) const {
  const WORD primary = PRIMARYLANGID(GetUserDefaultLangID());
  // `kind` indexes the three sizes of a row, so anything outside 0 to 2 gets the default 80, as
  // does a language without a row. German, primary 0x07, with kind 1 gives 140.
  if (kind < 0 || kind > 2 || GetUserDefaultLangID() == 0) return 80;
  for (const auto& row : LanguageTable)
    if (row.primary == primary) return row.sizes[kind];
  return 80;
}

// Brings a "none" watermark stored in one language into the current one: a name of " [kein]" is
// replaced, in both name and text, by the string loaded now. The blank in front is part of the
// comparison. TRUE means the device mode was changed.
BOOL CUiHelper::NormalizeNoneWatermark(OemPrivateDevmode* devmode) const {
  const std::u16string name = OemFieldText(devmode->wmName);
  const bool none =
      std::any_of(std::begin(LanguageTable), std::end(LanguageTable),
                  [&](const LanguageRow& row) { return EqualsNoCase(name, row.noneText); });
  if (!none) return FALSE;
  WCHAR text[kUiTextChars] = {};
  // Loaded before either field is touched, so a missing string leaves the device mode as it was.
  if (!LoadResString(kIdsNone, text)) return FALSE;
  OemSetFieldText(devmode->wmName, KvWide(text));
  OemSetFieldText(devmode->wmText, KvWide(text));
  return TRUE;
}

void CUiHelper::GetDialogFontName(LPWSTR face) const {
  const WORD primary = PRIMARYLANGID(GetUserDefaultLangID());
  std::u16string name;
  // Chinese, Korean and Thai take the face of the system's message font. Japanese has a fixed
  // face, and the remaining languages name theirs in a string resource.
  if (primary == 0x04 || primary == 0x12 || primary == 0x1E) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      name = Bounded(metrics.lfMessageFont.lfFaceName, LF_FACESIZE);
  } else if (primary == 0x11) {
    name = u"MS UI Gothic";
  } else {
    WCHAR text[kUiTextChars] = {};
    if (LoadResString(kIdsDialogFont, text)) name = text;
  }
  if (name.empty()) name = u"Arial";
  // Leaves room for the terminator copied below. `face` must be able to hold up to kUiTextChars
  // characters.
  name.resize(std::min<size_t>(name.size(), kUiTextChars - 1));
  std::memcpy(face, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
}

BOOL CUiHelper::HasOutputBinFeature(const OemPrivateDevmode* devmode) const {
  return devmode->hasOutputBin ? TRUE : FALSE;
}

// fPaperIds and fPaperSizes run in parallel and the first matching id decides. If either dimension
// is zero the result is FALSE, although `size` has been written by then.
BOOL CUiHelper::GetPaperDimensions(WORD paper, OemPoint* size,
                                   const PrinterContext* context) const {
  if (!context || !context->fPaperIds || !context->fPaperSizes) return FALSE;
  for (DWORD i = 0; i < context->fPaperCount; ++i) {
    if (context->fPaperIds[i] != paper) continue;
    *size = context->fPaperSizes[i];
    return size->x != 0 && size->y != 0;
  }
  return FALSE;
}

int CUiHelper::GetDiagonalAngle(const PrinterContext* context) const {
  // 52 is the answer whenever the sheet is unknown. It equals the truncated angle of an upright
  // 8.5 by 11 sheet, atan(11 / 8.5) = 52.3 degrees.
  if (!pageSheetParam || !pageSheetParam->pOEMDM || !pageSheetParam->pPublicDM) return 52;
  const auto* dm = static_cast<const OemPrivateDevmode*>(pageSheetParam->pOEMDM);
  // When the page is fitted to another size, the angle must suit that target paper and not the one
  // in the public device mode.
  const WORD paper = dm->fitToOtherSize == 1
                         ? static_cast<WORD>(dm->fitPaperSize)
                         : static_cast<WORD>(pageSheetParam->pPublicDM->dmPaperSize);
  OemPoint size{};
  if (!GetPaperDimensions(paper, &size, context)) return 52;
  const double w = size.x, h = size.y;
  // Only the ratio counts, so the unit of the sizes is irrelevant. For a sheet of 2100 by 2970,
  // orientation 1 gives atan(2970 / 2100) = 54.7, returned as 54; otherwise the sides swap and
  // 35.3 becomes 35.
  const double radians = dm->orientation == 1 ? std::atan2(h, w) : std::atan2(w, h);
  return static_cast<int>(radians * 180 / kPi);
}

// Rounds to two decimals and then drops what is not needed: 2.5 passes through "2.50" to "2.5",
// and 3 through "3.00" to "3". The result is allocated with LocalAlloc and belongs to the caller.
BOOL CUiHelper::FormatDecimal(float value, LPWSTR* out) const {
  char plain[64];
  std::snprintf(plain, sizeof plain, "%1.2lf", static_cast<double>(value));
  const std::u16string text(plain, plain + std::strlen(plain));
  WCHAR formatted[64] = {};
  std::u16string result = text;
  // If the locale formatting fails, the plain text is used instead. LOCALE_NOUSEROVERRIDE keeps
  // the user's own number settings out of the result.
  if (GetNumberFormatW(GetUserDefaultUILanguage(), LOCALE_NOUSEROVERRIDE, text.c_str(), nullptr,
                       formatted, 64) > 0)
    result = formatted;
  while (result.size() > 1 && result.back() == u'0') result.pop_back();
  // Runs after the zeros are gone, when a bare separator may be left at the end; either a point or
  // a comma can be the locale's.
  if (result.size() > 1 && (result.back() == u'.' || result.back() == u',')) result.pop_back();
  *out = static_cast<LPWSTR>(LocalAlloc(LPTR, (result.size() + 1) * sizeof(WCHAR)));
  if (!*out) return FALSE;
  std::memcpy(*out, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

void CUiHelper::GetControlRect(HWND parent, HWND control, RECT* rect, int* width, int* height) {
  // Without a control the rectangle, width and height keep the caller's values.
  if (!control) return;
  GetWindowRect(control, rect);
  // GetWindowRect gives screen coordinates, while placing a child window needs those of its
  // parent's client area, so both corners are converted.
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  ScreenToClient(parent, &corners[0]);
  ScreenToClient(parent, &corners[1]);
  *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  *width = rect->right - rect->left;
  *height = rect->bottom - rect->top;
}

void CUiHelper::MoveControl(HWND window, int x, float y, int width, int height) const {
  // Keeps the window's place in the z-order, and discards the old client contents so that the
  // control is redrawn at its new position. The fraction of `y` is cut off.
  SetWindowPos(window, nullptr, x, static_cast<int>(y), width, height, SWP_NOZORDER | kNoCopyBits);
}

// A tab's position is the number of present tabs before it. With printPathLevel 1 the effects tab
// is absent, so the destination tab moves from 3 to 2. An absent tab gets the position it would
// have had, kTabCount gives the number of tabs, and an unknown code gives 0.
int CUiHelper::GetTabPosition(const OemPrivateDevmode* devmode, int code) const {
  const bool present[6] = {true,
                           true,
                           devmode->printPathLevel != 1 && devmode->printPathLevel != 2,
                           devmode->hasOutputBin != 0,
                           devmode->jobRetentionInstalled != 0,
                           devmode->colorMode == 2};
  // Must stay in step with `present`: entry i here is the tab whose presence is entry i there.
  static constexpr int kOrder[6] = {kTabPaperQuality, kTabFinishing,  kTabEffects,
                                    kTabDestination,  kTabJobStorage, kTabColor};
  int position = 0;
  for (int i = 0; i < 6; ++i) {
    if (kOrder[i] == code) return position;
    position += present[i];
  }
  return code == kTabCount ? position : 0;
}

// Returns 0 when `*out` can be written to and 1 when not. `*reopened` is set only if a second
// handle was opened, so the caller must clear it beforehand and close `*out` when it is 1, even if
// the result is 1 too.
int CUiHelper::OpenPrinterForWrite(HANDLE printer, LPCWSTR printerName, DEVMODEW* devmode,
                                   HANDLE* out, int* reopened) const {
  *out = printer;
  if (ProbeWrite(printer)) return 0;
  // Opened with full access, which the handle passed in may lack.
  OpenedPrinter again(printerName, devmode);
  if (!again.get()) return 1;
  *reopened = 1;
  *out = again.release();
  return ProbeWrite(*out) ? 0 : 1;
}

BOOL CUiHelper::IsLocalPrinter(HANDLE printer) const {
  DWORD needed = 0;
  // The first call only asks for the size. The buffer must exceed the structure because the
  // strings it points to are stored behind it.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return FALSE;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  // A printer with no server name, or an empty one, counts as local.
  return !info->pServerName || !info->pServerName[0];
}

// Unrestricted users write to the printer's own data, restricted ones to a per-user place named by
// their GUID. If that GUID cannot be read nothing is written and the result is FALSE.
BOOL CUiHelper::WriteUserOrPrinterValue(HANDLE printer, BOOL restricted, LPCWSTR key,
                                        LPCWSTR valueName, const BYTE* data, DWORD size) const {
  if (!printer) return FALSE;
  if (!restricted) {
    // Only a null key selects the call without a key; an empty string still goes to
    // SetPrinterDataExW.
    const DWORD status = key ? SetPrinterDataExW(printer, key, valueName, REG_BINARY, data, size)
                             : SetPrinterDataW(printer, const_cast<LPWSTR>(valueName), REG_BINARY,
                                               const_cast<LPBYTE>(data), size);
    return status == ERROR_SUCCESS;
  }
  const OemHelper helper;
  std::u16string guid;
  if (!helper.ReadUserGuid(printer, &guid)) return FALSE;
  // With the key "A" the per-user path becomes the GUID followed by "\A"; a null or empty key
  // writes directly under the GUID.
  if (key && key[0]) guid += u"\\" + KvWide(key);
  return helper.WritePerUserValue(guid.c_str(), valueName, data, size);
}

BOOL CUiHelper::WriteRegistryValue(HKEY root, LPCWSTR subkey, LPCWSTR valueName, DWORD type,
                                   const BYTE* data, DWORD size) const {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return FALSE;
  const bool set = RegSetValueExW(key, valueName, 0, type, data, size) == ERROR_SUCCESS;
  // Forces the change to disk before the handle is closed. The return value depends on setting the
  // value alone.
  RegFlushKey(key);
  RegCloseKey(key);
  return set;
}

// TRUE means a new GUID was stored. If one can already be read it is kept and the result is FALSE,
// so FALSE does not by itself mean that there is none.
BOOL CUiHelper::CreateRestrictedUserGuid(LPCWSTR printerName) const {
  OpenedPrinter printer(printerName);
  if (!printer.get()) return FALSE;
  BYTE existing[kGuidTextBytes];
  DWORD type = 0, needed = 0;
  if (GetPrinterDataExW(printer.get(), kOemPresetRootKey, kOemRestrictedUserGuid, &type, existing,
                        kGuidTextBytes, &needed) == ERROR_SUCCESS)
    return FALSE;
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return FALSE;
  WORD words[4];
  // The eight bytes are read as little-endian words, so bytes 12 34 print as 3412. The text thus
  // differs from what StringFromGUID2 gives, and it has no braces either.
  std::memcpy(words, guid.Data4, sizeof words);  // memory order, little-endian
  char text[64];
  std::snprintf(text, sizeof text, "%lx-%04x-%04x-%04x-%04x%04x%04x",
                static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, words[0], words[1],
                words[2], words[3]);
  // Stored with two zero characters: 2 x length + 4 bytes.
  std::u16string wide(text, text + std::strlen(text));
  const DWORD bytes = static_cast<DWORD>(2 * wide.size() + 4);
  // This is the first of the two zeros and c_str() supplies the second, so the size stays within
  // the string's storage: 35 characters make 2 * 35 + 4 = 74 bytes.
  wide.push_back(0);
  return SetPrinterDataExW(printer.get(), kOemPresetRootKey, kOemRestrictedUserGuid, REG_SZ,
                           reinterpret_cast<const BYTE*>(wide.c_str()), bytes) == ERROR_SUCCESS;
}

BOOL CUiHelper::DeleteUserKeyTree(LPCWSTR subkey) const {
  // An empty path would open HKEY_CURRENT_USER itself and start deleting everything below it.
  if (!subkey || !subkey[0]) return FALSE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return FALSE;
  // The names are gathered before anything is deleted, because removing a key during the
  // enumeration would shift the indexes and skip some.
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    WCHAR name[kUiTextChars];
    // Reset on every pass, since the call replaces it with the length of the name found.
    DWORD chars = kUiTextChars;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    children.emplace_back(name, chars);
  }
  RegCloseKey(key);
  // RegDeleteKeyW refuses a key that still has subkeys, so the children go first. A child that
  // cannot be deleted shows up as a failure of the last call.
  for (const auto& child : children) DeleteUserKeyTree((KvWide(subkey) + u"\\" + child).c_str());
  return RegDeleteKeyW(HKEY_CURRENT_USER, subkey) == ERROR_SUCCESS;
}

// Stores the time in UTC as month/day/year:hour:minute:second, for example "03/09/2024:07:05:00".
// TRUE tells that the printer could be opened; the outcome of the write is not part of it.
BOOL CUiHelper::StampInstallDate(LPCWSTR printerName) const {
  OpenedPrinter printer(printerName);
  if (!printer.get()) return FALSE;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear,
                now.wHour, now.wMinute, now.wSecond);
  const std::u16string wide(text, text + std::strlen(text));
  SetPrinterDataW(printer.get(), const_cast<LPWSTR>(u"InstallDate"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(wide.c_str())),
                  static_cast<DWORD>(2 * wide.size() + 2));
  return TRUE;
}

void CUiHelper::WriteTrayInfo(LPCWSTR printerName) const {
  OpenedPrinter printer(printerName);
  std::vector<std::u16string> names;  // with the leading blank gone
  std::vector<DWORD> ids;
  // Nothing is written unless both lists were read with equal counts, so earlier values survive a
  // failed read. Lists that are both empty are still written, as a count of 0.
  if (!printer.get() || !ReadLists(printerName, &OemHelper::GetBinNames, &OemHelper::GetBinIds,
                                   kBinNameChars, &names, &ids))
    return;
  WriteList(printer.get(), u"KVTrayCount", u"KVTRAYINFOREGDATA", names, ids, kTrayEntryBytes);
}

void CUiHelper::WriteMediaInfo(LPCWSTR printerName) const {
  OpenedPrinter printer(printerName);
  std::vector<std::u16string> names;
  std::vector<DWORD> ids;
  // Unlike the tray writer this one also stops at an empty list, which the look at the last name
  // below depends on.
  if (!printer.get() ||
      !ReadLists(printerName, &OemHelper::GetMediaTypeNames, &OemHelper::GetMediaTypeIds,
                 kMediaNameChars, &names, &ids) ||
      names.empty())
    return;
  // A last entry containing "HelpIndex" is not stored as a medium. Its id is removed with it, so
  // that both lists stay the same length.
  if (names.back().find(u"HelpIndex") != std::u16string::npos) {
    names.pop_back();
    ids.pop_back();
  }
  WriteList(printer.get(), u"KVMediaCount", u"KVMEDIAINFOREGDATA", names, ids, kMediaEntryBytes);
}

// `text` needs room for 9 characters: "KV", up to three digits from each half, and the terminator.
// Fresh GUIDs go into both halves, so repeated calls are not meant to agree, unlike UniqueIdOf.
void CUiHelper::BuildUniqueId(LPWSTR text) const {
  WCHAR computer[16] = {};
  DWORD chars = 16;
  std::u16string name = GetComputerNameW(computer, &chars) ? Bounded(computer, 16) : u"ZEPHRA";
  std::u16string a = name, b = name;
  for (int i = 0; i < 10; ++i) {
    GUID guid{};
    WCHAR braced[40] = {};
    // A failed round adds nothing and the loop goes on. Even rounds feed `a` and odd ones `b`,
    // five each if all succeed.
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, braced, 40) == 0) continue;
    (i % 2 ? b : a) += KvWide(braced);
  }
  const std::string id = "KV" + Base32(HashText(a, 0x3E8002B)) + Base32(HashText(b, 0x3F7DEB1));
  // Runs one step past the last character to write the terminator.
  for (size_t i = 0; i <= id.size(); ++i) text[i] = i < id.size() ? id[i] : 0;
}
