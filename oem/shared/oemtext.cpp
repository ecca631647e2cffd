// The shared OEM layer: texts for the printer's control panel, with what
// the panel cannot show replaced by "~", and the job name sent with a job.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "oem/shared/oemhelper.h"
#include "platform/spool/jobinfo.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"

namespace {

// Prepares text for a printer panel with a limited character set and builds a short job name. A
// title is stripped of a known application prefix and of its path, cut to length, then has
// undisplayable characters replaced. If nothing useful remains, the job's submission time, moved
// to local time, is used instead, and a fixed word if that fails too. Replacement clears a text
// that ends up wholly "~", and that empty result is what triggers the fallback.
struct Range {
  char16_t fFirst;
  char16_t fLast;
};

// Characters the panel's UTF-8 font lacks, beside the controls.
constexpr Range kUtf8Ranges[] = {
    {0x7F, 0x9F},     {0x218, 0x2FF},   {0x346, 0x35F},   {0x362, 0x400},   {0x4FA, 0xEDB},
    {0xEDE, 0x10FF},  {0x11FA, 0x1DFF}, {0x1EFA, 0x1FFF}, {0x2047, 0x209F}, {0x20AD, 0x20CF},
    {0x20E2, 0x245F}, {0x24EB, 0x2FFF}, {0x31A0, 0x31FF}, {0x3244, 0x325F}, {0x32B1, 0x32BF},
    {0x33FF, 0x4DFF}, {0xA000, 0xABFF}, {0xD7A4, 0xF8FF}, {0xFA2E, 0xFF00}, {0xFFEF, 0xFFFF},
};

// And these single characters, sorted for a binary search.
constexpr char16_t kUtf8Singles[] = {
    0x0022, 0x002F, 0x01F6, 0x01F7, 0x01F8, 0x01F9, 0x040D, 0x0450, 0x045D, 0x0487, 0x0488, 0x0489,
    0x048A, 0x048B, 0x048C, 0x048D, 0x048E, 0x048F, 0x04C5, 0x04C6, 0x04C9, 0x04CA, 0x04CD, 0x04CE,
    0x04CF, 0x04EC, 0x04ED, 0x04F6, 0x04F7, 0x115A, 0x115B, 0x115C, 0x115D, 0x115E, 0x115F, 0x1160,
    0x11A3, 0x11A4, 0x11A5, 0x11A6, 0x11A7, 0x1E9C, 0x1E9D, 0x1E9E, 0x1E9F, 0x200B, 0x200C, 0x200D,
    0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x202F, 0x3038, 0x3039,
    0x303A, 0x303B, 0x303C, 0x303D, 0x303E, 0x3040, 0x3095, 0x3096, 0x3097, 0x3098, 0x309F, 0x30A0,
    0x30FF, 0x3100, 0x3101, 0x3102, 0x3103, 0x3104, 0x312D, 0x312E, 0x312F, 0x3130, 0x3165, 0x318F,
    0x321D, 0x321E, 0x321F, 0x327C, 0x327D, 0x327E, 0x32CC, 0x32CD, 0x32CE, 0x32CF, 0x32FF, 0x3377,
    0x3378, 0x3379, 0x337A, 0x33DE, 0x33DF, 0xFF5F, 0xFF60, 0xFFBF, 0xFFC0, 0xFFC1, 0xFFC8, 0xFFC9,
    0xFFD0, 0xFFD1, 0xFFD8, 0xFFD9, 0xFFDD, 0xFFDE, 0xFFDF, 0xFFE7,
};
// Changes with the table: adding or removing an entry means updating this count, and the order
// must stay ascending for the binary search.
static_assert(std::size(kUtf8Singles) == 116);

// Both halves of a surrogate pair fall in the range 0xD7A4 to 0xF8FF, so a character outside the
// basic plane becomes two "~".
bool Utf8Undisplayable(char16_t c) {
  if (c < 0x20 || c == 0x22) return true;
  for (const Range& r : kUtf8Ranges)
    if (c >= r.fFirst && c <= r.fLast) return true;
  return std::binary_search(std::begin(kUtf8Singles), std::end(kUtf8Singles), c);
}

// Each is matched only at the very start of a title, with case and spacing exactly as written.
const char* const kTitlePrefixes[] = {
    "Microsoft Word - ",    "Microsoft PowerPoint - ",
    "Microsoft Outlook - ", "Harvard Graphics - ",
    "Word Pro - ",          "1-2-3 - ",
    "Lotus Organizer - ",   "Freelance Graphics - ",
    "iGrafx Designer 1 - ", "iGrafx Image ",
};

constexpr size_t kTitleChars = 16;

// A UTC time moved by the time zone's bias to local time.
SYSTEMTIME ToLocal(const SYSTEMTIME& utc) {
  using namespace std::chrono;
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  const year_month_day date{year{utc.wYear}, month{utc.wMonth}, day{utc.wDay}};
  // An invalid date counts as 1 January 1970, so the arithmetic below has a defined start.
  const sys_days start = date.ok() ? sys_days(date) : sys_days{};
  // Bias is UTC minus local time in minutes, so it is subtracted. With 300, 02:30 on 1 March 2024
  // becomes 21:30 on 29 February.
  const auto at = start + hours(utc.wHour) + minutes(utc.wMinute) - minutes(zone.Bias);
  // floor rounds towards the earlier day even before 1970, keeping the remainder between 0 and
  // 1439 minutes.
  const sys_days localDays = floor<days>(at);
  const year_month_day local{localDays};
  const auto rest = duration_cast<minutes>(at - localDays).count();
  SYSTEMTIME t = utc;
  t.wYear = static_cast<WORD>(static_cast<int>(local.year()));
  t.wMonth = static_cast<WORD>(static_cast<unsigned>(local.month()));
  t.wDay = static_cast<WORD>(static_cast<unsigned>(local.day()));
  t.wHour = static_cast<WORD>(rest / 60);
  t.wMinute = static_cast<WORD>(rest % 60);
  return t;
}

}  // namespace

// Encoding names are compared exactly; null or any other name allows only 0x20 to 0x7E. The double
// quote is replaced under each of them. The answer is TRUE when something was replaced, even if
// the text was then cleared.
BOOL OemHelper::ReplaceUndisplayableChars(std::u16string* text, const char* encoding) const {
  if (!text) return FALSE;
  const std::string name = encoding ? encoding : "";
  bool replaced = false;
  for (char16_t& c : *text) {
    bool bad;
    if (name == "UTF8")
      bad = Utf8Undisplayable(c);
    else if (name == "8bitEncoding")
      bad = c < 0x20 || c > 0xFF || c == 0x22;
    else
      bad = c < 0x20 || c > 0x7E || c == 0x22;
    if (bad) {
      c = u'~';
      replaced = true;
    }
  }
  // Two characters that both become "~" leave an empty text. One made only of "~" from the start
  // is kept, since nothing was replaced.
  if (replaced && std::all_of(text->begin(), text->end(), [](char16_t c) { return c == u'~'; }))
    text->clear();
  return replaced;
}

void OemHelper::CleanJobTitle(HANDLE hPrinter, DWORD jobId, LPCWSTR title, std::u16string* out,
                              const char* encoding) const {
  if (!out) return;
  out->clear();
  if (title) {
    std::u16string text = KvWide(title);
    // Prefixes go first, so that a path following one can be shortened next. At most one prefix is
    // removed.
    if (text.size() > 17) {
      for (const char* prefix : kTitlePrefixes) {
        const std::u16string p = KvFromUtf8(prefix);
        if (text.rfind(p, 0) != 0) continue;
        text.erase(0, p.size());
        break;
      }
    }
    if (text.size() > 17) {
      // Keeps what follows the last separator, so "C:\Users\docs\report.txt" becomes "report.txt".
      // A title ending in a separator becomes empty and takes the date instead.
      if (size_t cut = text.find_last_of(u'/'); cut != std::u16string::npos) text.erase(0, cut + 1);
      if (size_t cut = text.find_last_of(u'\\'); cut != std::u16string::npos)
        text.erase(0, cut + 1);
    }
    *out = text.substr(0, kTitleChars);
    ReplaceUndisplayableChars(out, encoding);
  }
  // Reached with a null title, an empty one, or one whose characters were all replaced.
  if (out->empty()) {
    JOB_INFO_2W* job = nullptr;
    if (hPrinter && jobId && GetJobInfo2(hPrinter, jobId, &job)) {
      // The time is copied out of the record before the record is freed.
      const SYSTEMTIME local = ToLocal(job->Submitted);
      LocalFree(job);
      std::u16string date;
      if (FormatJobDate(local, &date)) {
        char clock[16];
        // The remainders hold both numbers to two digits. A date such as "03/07/2024" plus "
        // 09:05" fills exactly the 16 characters allowed.
        std::snprintf(clock, sizeof clock, " %02d:%02d", local.wHour % 100, local.wMinute % 100);
        *out = (date + KvFromUtf8(clock)).substr(0, kTitleChars);
        // The date is filtered as well: under "UTF8" the slash is among the replaced characters,
        // giving "03~07~2024 09:05".
        ReplaceUndisplayableChars(out, encoding);
      }
    }
    if (out->empty()) *out = u"UNTITLED";
  }
  if (out->size() > kTitleChars) out->resize(kTitleChars);
}
