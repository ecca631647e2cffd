/*
 * Writes the PJL and PCL commands that describe a job: names, comments, accounting, retention,
 * usage, orientation and registration. OemCommandCallback reads the settings and hands them to
 * WriteJobCommand, which picks the writer by command id. Facts about the job, the system and the
 * GPD options come from the JobEnvironment, and a writer that lacks a fact it needs leaves its
 * command out. Text for quoted fields passes through QuotableText so that it cannot end the field
 * or the line. The device state remembers the cleaned document name, the last orientation and
 * whether retention was sent.
 */
#include "oem/render/pjlheader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "oem/render/gpdoptions.h"
#include "oem/render/oempdev.h"
#include "oem/render/pclwriters.h"
#include "support/utf8.h"

using kvutf8::AppendUtf8;
using kvutf8::IsHighSurrogate;
using kvutf8::IsLowSurrogate;
using kvutf8::Utf16ToUtf8;
using kvutf8::Utf8ToUtf16;

namespace {

// Counts the terminator, so the longest line that can be written has 999 characters.
constexpr size_t kLineCapacity = 1000;

// Formats one line into the 1,000-byte line buffer and writes it whole; a
// line that does not fit is not written.
bool WriteLine(PDEVOBJ device, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool WriteLine(PDEVOBJ device, const char* format, ...) {
  char line[kLineCapacity];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length the whole line needs, so 1000 or more means it was cut. A cut
  // line could lack its closing quote and newline, so it is dropped.
  if (n <= 0 || size_t(n) >= sizeof line) return false;
  return WriteSpool(device, line, DWORD(n)) == DWORD(n);
}

// The fixed arrays in the device state may be full to the last element, so the scan stops at the
// capacity as well as at a zero.
std::u16string TextOf(const WCHAR* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return std::u16string(text, n);
}

// A UTF-8 value of a quoted PJL field, cut at a whole character.
std::string QuotedUtf8(std::u16string_view text, size_t limit = std::string::npos) {
  // Filtering comes before cutting, so characters that are dropped do not use up the byte limit.
  return CutUtf8(QuotableText(text), limit);
}

std::string QuotedAnsi(JobEnvironment& sources, std::u16string_view text) {
  return sources.ToAnsi(QuotableText(text));
}

std::string Digits2(unsigned value) {
  char digits[8];
  // The remainder keeps the field at two digits: 7 gives 07.
  std::snprintf(digits, sizeof digits, "%02u", value % 100);
  return digits;
}

std::string VersionText(const FileVersionFacts& v) {
  char text[48];
  // Each word holds two 16-bit parts, the higher one first: ms 0x00010002 with ls 0x00030004 gives
  // 1.2.3.4.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(v.ms >> 16), unsigned(v.ms & 0xFFFF),
                unsigned(v.ls >> 16), unsigned(v.ls & 0xFFFF));
  return text;
}

bool IsUtf8Encoding(uint32_t encoding) {
  return encoding == kPjlEncodingUtf8 || encoding == kPjlEncodingUtf8Subset;
}

// The machine name without the leading "\\" of a UNC name.
std::u16string MachineWithoutPrefix(std::u16string_view name) {
  if (!name.empty() && name[0] == u'\\') name.remove_prefix(std::min<size_t>(2, name.size()));
  return std::u16string(name);
}

void WriteJobName(PDEVOBJ device, OemPdev& pdev, JobEnvironment& sources) {
  // The code set line has to precede the job name, which is then read as UTF-8.
  if (IsUtf8Encoding(pdev.pjlEncoding)) WriteLine(device, "@PJL SET STRINGCODESET=UTF8\n");
  std::u16string name = TextOf(pdev.documentName, std::size(pdev.documentName));
  sources.ReplaceUndisplayableChars(name, PjlEncodingName(pdev.pjlEncoding));
  // The displayable name replaces the original in the device state. The array is zeroed first and
  // at most size - 1 characters are copied, so it stays terminated.
  std::fill(std::begin(pdev.documentName), std::end(pdev.documentName), u'\0');
  std::copy_n(name.begin(), std::min(name.size(), std::size(pdev.documentName) - 1),
              pdev.documentName);
  WriteLine(device, "@PJL JOB NAME=\"%s\"\n", QuotedUtf8(name).c_str());
}

void WriteComments(PDEVOBJ device, const OemPdev& pdev, JobEnvironment& sources) {
  JobRecordFacts job;
  FileVersionFacts plugin, driver;
  std::u16string product;
  OsVersionFacts os;
  SYSTEMTIME local{};
  // All or nothing: if one fact is missing, neither comment line is sent.
  if (!sources.JobRecord(job) || !sources.PluginVersion(plugin) || !sources.DriverVersion(driver) ||
      !sources.ProductName(product) || !sources.OsVersion(os) ||
      !sources.ToLocalTime(job.submitted, local))
    return;
  std::string first = QuotedAnsi(sources, job.printerName);
  // Both lines are built in one buffer and go out in one write, so a job never gets just the first
  // because the second was too long. The document name is held to 75 bytes; the date is month, day
  // and year in local time.
  char lines[2 * kLineCapacity];
  int n =
      std::snprintf(lines, sizeof lines,
                    "@PJL COMMENT \"%s (%s); %s %u.%u.%u.%u; Unidrv %s\"\n"
                    "@PJL COMMENT \"Username: %s; App Filename: %s; %u-%u-%u\"\n",
                    first.c_str(), VersionText(plugin).c_str(),
                    QuotedAnsi(sources, product).c_str(), unsigned(os.major), unsigned(os.minor),
                    unsigned(os.build), unsigned(os.productType), VersionText(driver).c_str(),
                    QuotedUtf8(TextOf(pdev.userName, std::size(pdev.userName))).c_str(),
                    QuotedUtf8(job.documentName, 75).c_str(), unsigned(local.wMonth),
                    unsigned(local.wDay), unsigned(local.wYear));
  if (n > 0 && size_t(n) < sizeof lines) WriteSpool(device, lines, DWORD(n));
}

void WriteAccounting(PDEVOBJ device, const OemPdev& pdev, JobEnvironment& sources) {
  JobRecordFacts job;
  std::u16string domainName;
  SYSTEMTIME local{};
  if (!sources.JobRecord(job) || !sources.DomainName(domainName) ||
      !sources.ToLocalTime(job.submitted, local))
    return;
  std::string machine = QuotedAnsi(sources, MachineWithoutPrefix(job.machineName));
  std::string domain = QuotedAnsi(sources, domainName);
  std::string stamp = TimeStampDigits(local);
  // "Both" satisfies this test and the one for the time stamp, so that setting sends the
  // attributes first and then the stamp.
  if (pdev.jobAccounting == kJobAccountingAttributes || pdev.jobAccounting == kJobAccountingBoth) {
    std::string user = QuotedUtf8(TextOf(pdev.userName, std::size(pdev.userName)));
    WriteLine(device,
              "@PJL SET JOBATTR=\"JobAcct1=%s\"\n@PJL SET JOBATTR=\"JobAcct2=%s\"\n"
              "@PJL SET JOBATTR=\"JobAcct3=%s\"\n@PJL SET JOBATTR=\"JobAcct4=%s\"\n",
              user.c_str(), machine.c_str(), domain.c_str(), stamp.c_str());
  }
  if (pdev.jobAccounting == kJobAccountingTimeStamp || pdev.jobAccounting == kJobAccountingBoth)
    WriteLine(device, "@PJL SET TIMESTAMP=\"%s\"\n", stamp.c_str());
}

void WriteBornOnDate(PDEVOBJ device, JobEnvironment& sources) {
  JobRecordFacts job;
  if (!sources.JobRecord(job)) return;
  std::string hex;
  // Unlike the accounting stamp, this uses the submission time as the job record gives it, without
  // conversion to local time. Each digit becomes the two hex digits of its ASCII code, so 20 is
  // sent as 3230.
  for (char digit : TimeStampDigits(job.submitted)) {
    hex += '3';
    hex += digit;
  }
  WriteLine(device, "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115%s\"\n", hex.c_str());
}

bool IsInstalled(const std::optional<std::string>& option) {
  return option && (*option == "INSTALLED" || *option == "TRUE");
}

// Memory option names: the number after two letters, else the digits after a
// "-" (or from the start) up to "M".
uint32_t ParseMemorySize(const std::string& text) {
  // Examples: "MB128" skips two letters and gives 128, "64-128M" starts after the dash and gives
  // 128, "256M" gives 256. Text without digits at the start position gives 0.
  size_t start = 0;
  if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
    start = std::min<size_t>(2, text.size());
  } else if (size_t dash = text.find('-'); dash != std::string::npos) {
    start = dash + 1;
  }
  uint32_t value = 0;
  for (size_t i = start; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = value * 10 + uint32_t(text[i] - '0');
  return value;
}

void ApplyRetentionConstraints(JobSettings& s, JobEnvironment& sources) {
  // A GPD option that is present overrides the stored setting; one that is absent leaves it as it
  // was.
  if (auto disk = sources.GpdOption("PrinterHardDisk")) s.hardDisk = IsInstalled(disk) ? 1 : 0;
  if (auto retention = sources.GpdOption("JobRetention"))
    s.retentionInstalled = IsInstalled(retention) ? 1 : 0;
  auto memory = sources.GpdOption("Memory");
  if (!memory) memory = sources.GpdOption("InstalledMemory");
  if (memory) s.memory = ParseMemorySize(*memory);
  if (s.retentionConstraintSwitch != 1) return;
  const uint32_t* allowed = s.hardDisk ? s.allowanceWithDisk : s.allowanceWithoutDisk;
  // One zero among the five allowances is enough to turn off quick copy and stored jobs. Proof and
  // private jobs keep their mode.
  bool anyRefused = std::find(allowed, allowed + 5, 0u) != allowed + 5;
  if (anyRefused && (s.retentionMode == kRetentionQuickCopy || s.retentionMode == kRetentionStored))
    s.retentionMode = kRetentionOff;
}

void WriteRetentionBlock(PDEVOBJ device, OemPdev& pdev, const JobSettings& s) {
  if (pdev.retentionSent || s.jobStorageAvailable != 1) return;
  // Set before any line is written, so a second retention command for the same device state sends
  // nothing, whatever became of the first.
  pdev.retentionSent = 1;
  std::string user = QuotedUtf8(TextOf(pdev.userName, std::size(pdev.userName)), 50);
  std::string job = QuotedUtf8(
      s.customJobNameSet ? s.customJobName : TextOf(pdev.jobName, std::size(pdev.jobName)), 50);
  char pin[16];
  // Short numbers are padded, so 7 becomes 0007. A 32-bit number has at most ten digits, and the
  // cut at index 9 keeps the first nine.
  std::snprintf(pin, sizeof pin, "%04u", unsigned(s.pin));
  pin[9] = 0;
  // The user and job names follow the hold command in every mode but off.
  auto names = [&] {
    WriteLine(device, "@PJL SET USERNAME=\"%s\"\n", user.c_str());
    WriteLine(device, "@PJL SET JOBNAME=\"%s\"\n", job.c_str());
  };
  auto holdKey = [&] {
    WriteLine(device, "@PJL SET HOLDTYPE=PRIVATE\n");
    WriteLine(device, "@PJL SET HOLDKEY=\"%s\"\n", pin);
  };
  switch (s.retentionMode) {
    case kRetentionOff:
      WriteLine(device, "@PJL SET HOLD=OFF\n");
      break;
    case kRetentionProof:
      WriteLine(device, s.printerCode == 4 ? "@PJL SET HOLDJOB=ON\n" : "@PJL SET HOLD=PROOF\n");
      names();
      break;
    case kRetentionPrivate:
      WriteLine(device, "@PJL SET HOLD=ON\n");
      holdKey();
      names();
      break;
    case kRetentionQuickCopy:
      WriteLine(device, "@PJL SET HOLD=ON\n");
      WriteLine(device, "@PJL SET HOLDTYPE=PUBLIC\n");
      names();
      break;
    case kRetentionStored:
      WriteLine(device, "@PJL SET HOLD=STORE\n");
      // A stored job becomes private only when a PIN is asked for; otherwise it has no hold type
      // or key.
      if (s.requirePin) holdKey();
      names();
      break;
    default:
      break;
  }
}

std::string UpperAscii(std::string text) {
  // Only a to z are changed, so the result does not depend on the locale and the bytes of UTF-8
  // characters stay intact.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string ChecksumField(std::string_view bytes) {
  uint16_t crc = UsageChecksum(bytes);
  char text[16];
  // A checksum of 0, which empty text gives, is printed as ffffffff. Other values are lower-case
  // hex with at least two digits, so 0x000A gives 0a.
  std::snprintf(text, sizeof text, "%02x", crc == 0 ? 0xFFFFFFFFu : unsigned(crc));
  return text;
}

uint32_t UsageFlags(const OemPdev& pdev, const JobSettings& s) {
  // These are two separate tests: a print processor that is neither of the two can still set 0x02,
  // 0x08 and 0x10, but not 0x01 or 0x04.
  bool own = s.printProcessor == kOwnPrintProcessor;
  bool other = s.printProcessor == kOtherPrintProcessor;
  uint32_t flags = 0;
  // A booklet sets its own bit and suppresses the fit-to-size, pages-per-sheet and duplex bits,
  // while a scale other than 100 still counts. With the own processor, scale 50 and two-sided
  // printing the result is 0x01 + 0x08, or 09.
  if (own && ((s.fitToSize && !s.booklet) || s.scale != 100)) flags |= 0x01;
  if (!other && PagesPerSheet(s.nUpChoice) > 1 && !s.booklet) flags |= 0x02;
  if (own && pdev.posterPrinting == 1) flags |= 0x04;
  if ((s.dmDuplex != 1 || s.duplex != 1) && !s.booklet) flags |= 0x08;
  if (!other && s.booklet) flags |= 0x10;
  return flags;
}

const char* OsCode(const OsVersionFacts& os) {
  // Only versions 5.0, 5.1 and 5.2 have a code; any other leaves the field empty, and the commas
  // keep its place.
  if (os.major != 5) return "";
  switch (os.minor) {
    case 0:
      return "08";
    case 1:
      return "20";
    case 2:
      return "40";
  }
  return "";
}

std::string PortCode(JobEnvironment& sources) {
  std::u16string port;
  if (!sources.PortName(port)) return "";
  std::string upper = UpperAscii(Utf16ToUtf8(port));
  // Local ports are looked for first, so a name that contains both LPT1: and FILE: gives 01.
  // Anything not recognised is 02, while an unknown port name gives an empty field.
  for (const char* local : {"LPT1:", "LPT2:", "LPT3:", "USB:", "DOT4:"})
    if (upper.find(local) != std::string::npos) return "01";
  return upper.find("FILE:") != std::string::npos ? "04" : "02";
}

void WriteUsage(PDEVOBJ device, const OemPdev& pdev, const JobSettings& s,
                JobEnvironment& sources) {
  std::optional<std::string> keyword = sources.GpdOption("KVSendPJLUsageCmd");
  // The option's value is the first field of the command, so without the option there is no
  // command.
  if (!keyword) return;
  std::u16string keywordText = Utf8ToUtf16(*keyword);
  std::string machineField;
  JobRecordFacts job;
  if (sources.JobRecord(job)) {
    std::u16string machine = job.machineName;
    // Keeps the first component of the machine name: \\SRV\X becomes SRV. A name of backslashes
    // alone becomes empty, and its checksum field is then ffffffff.
    size_t start = machine.find_first_not_of(u'\\');
    machine = start == std::u16string::npos ? u"" : machine.substr(start);
    machine = machine.substr(0, machine.find(u'\\'));
    machineField = ChecksumField(Utf16ToUtf8(machine));
  }
  OsVersionFacts os;
  const char* osCode = sources.OsVersion(os) ? OsCode(os) : "";
  char flags[8];
  std::snprintf(flags, sizeof flags, "%02x", unsigned(UsageFlags(pdev, s)));
  WriteLine(device, "@PJL USAGE = %s,%s,%s,%s,%s,%s\r\n", QuotedUtf8(keywordText).c_str(),
            machineField.c_str(), ChecksumField(UpperAscii(s.hostAppName)).c_str(), flags, osCode,
            PortCode(sources).c_str());
}

// Each command ends with its upper-case final character: a lower-case one
// would leave the command open, waiting for a parameter that never comes.
void WriteOrientation(PDEVOBJ device, OemPdev& pdev, const JobSettings& s,
                      JobEnvironment& sources) {
  bool rotated = PageRotated(pdev, s, sources.GpdOption("Stapling"));
  // PCL numbers the orientations 0 portrait, 1 landscape, 2 reverse portrait and 3 reverse
  // landscape, so a rotated page is the plain value plus 2.
  if (s.dmOrientation == 1)
    WritePclFormatted(device, rotated ? "\x1b&l2O" : "\x1b&l0O", {});
  else if (s.dmOrientation == 2)
    WritePclFormatted(device, rotated ? "\x1b&l3O" : "\x1b&l1O", {});
  pdev.lastOrientation = s.dmOrientation;
}

void WriteRegistration(PDEVOBJ device, const OemPdev& pdev, const JobSettings& s,
                       JobEnvironment& sources) {
  // Negative print qualities are the devmode's named levels, not dots per inch, so they fall back
  // to 600.
  int32_t xres = s.dmPrintQuality > 0 ? s.dmPrintQuality : 600;
  int32_t yres = s.dmYResolution > 0 ? s.dmYResolution : xres;
  const float kPerMicrometre = 1.0f / 25400.0f;
  // Micrometres to dots at 600 per inch: a width of 215900 is 8.5 inches, about 5100 dots. The
  // product is formed in 64 bits so that a large sheet cannot overflow it.
  int32_t a = int32_t(float(int64_t(pdev.actualWidth) * 600) * kPerMicrometre);
  int32_t b = int32_t(float(int64_t(pdev.actualHeight) * 600) * kPerMicrometre);
  if (a == 0 || b == 0 || s.dmPaperWidth == 0 || s.dmPaperLength == 0) return;
  if (s.dmOrientation != 1 && s.dmOrientation != 2) return;
  // The devmode measures paper in tenths of a millimetre, 254 to the inch: 2159 gives 5100 dots.
  float w = float(s.dmPaperWidth * 600) / 254.0f;
  float l = float(s.dmPaperLength * 600) / 254.0f;
  int64_t g = int64_t(a) * 720 / xres;
  int64_t h = int64_t(b) * 720 / yres;
  // At 600 dpi, with both widths 5100 dots, g is 6120 and d is (100 + 5100) * 1.2 = 6240. The left
  // offset u is then half the difference, -60 decipoints, or 60 when the page is rotated.
  float d = (float(xres / 6) + w) * 720.0f / float(xres);
  bool rotated = PageRotated(pdev, s, sources.GpdOption("Stapling"));
  float sign = rotated ? -1.0f : 1.0f;
  int32_t u = int32_t(std::ceil(sign * (float(g) - d) / 2.0f));
  // Only portrait turned round and landscape not turned need a vertical offset, the paper length
  // less the actual one; the other two send 0.
  bool shiftDown = (s.dmOrientation == 1 && rotated) || (s.dmOrientation == 2 && !rotated);
  int32_t z = shiftDown ? int32_t(std::ceil(l * 720.0f / float(yres) - float(h))) : 0;
  // The custom paper size is selected before the two registration offsets, which are in
  // decipoints.
  WritePclFormatted(device, "\x1b&l101A", {});
  WritePclFormatted(device, "\x1b&l%dU", {u});
  WritePclFormatted(device, "\x1b&l%dZ", {z});
}

void WriteMediaTypeName(PDEVOBJ device, const JobSettings& s, JobEnvironment& sources) {
  std::vector<std::pair<DWORD, std::u16string>> media;
  if (!sources.MediaTypes(media) || media.empty()) return;
  for (const auto& [id, name] : media) {
    // A name that is a single blank is not sent.
    if (id != s.dmMediaType || name == u" ") continue;
    std::string bytes = Utf16ToUtf8(name);
    // The count covers the letter d and the name, so the five bytes of Plain are announced as 6.
    // The name follows as raw bytes and is not bound by the 256-byte format buffer.
    if (WritePclFormatted(device, "\x1b&n%dWd", {int32_t(bytes.size() + 1)}))
      WritePcl(device, bytes.data(), DWORD(bytes.size()));
  }
}

}  // namespace

// A CRC-16 taken low bit first, with polynomial 0xA001 and a start value of 0. The single byte
// 0x01 gives 0xC0C1; empty input gives 0, which ChecksumField prints in a special way.
uint16_t UsageChecksum(std::string_view bytes) {
  uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::string TimeStampDigits(const SYSTEMTIME& t) {
  // Year, month, day, hour, minute and second run together, 14 digits for a four-digit year.
  // WriteBornOnDate relies on there being digits only.
  return std::to_string(t.wYear) + Digits2(t.wMonth) + Digits2(t.wDay) + Digits2(t.wHour) +
         Digits2(t.wMinute) + Digits2(t.wSecond);
}

std::u16string QuotableText(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c >= 0x20 && c != u'"' && c != 0x7F && !(c >= 0x80 && c < 0xA0)) out += c;
  return out;
}

std::string CutUtf8(std::u16string_view text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // Joins a surrogate pair into one code point, so its four bytes are kept or dropped
      // together: D83D DE00 gives 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    std::string piece;
    AppendUtf8(piece, c);
    // Stops at the first character that does not fit, even if a shorter one follows. With a limit
    // of 3, two characters of two bytes each are cut to one.
    if (out.size() + piece.size() > limit) break;
    out += piece;
  }
  return out;
}

int PagesPerSheet(uint32_t nUpChoice) {
  // The argument is the number of the choice, not of pages: choice 3 means 4 pages. Choices 6 and
  // 7 both mean 16, and an unlisted one counts as a single page.
  switch (nUpChoice) {
    case 2:
      return 2;
    case 3:
      return 4;
    case 4:
      return 6;
    case 5:
      return 9;
    case 6:
    case 7:
      return 16;
  }
  return 1;
}

bool PageRotated(const OemPdev& pdev, const JobSettings& s,
                 const std::optional<std::string>& stapling) {
  bool manual = s.manualDuplex == 1 || pdev.forcedManualDuplex == 1;
  int n = PagesPerSheet(s.nUpChoice);
  // A one-sided booklet without manual duplex is treated as one page per sheet, which rules out
  // the two-or-six case below.
  if (s.booklet && s.dmDuplex == 1 && !s.manualDuplex && !pdev.forcedManualDuplex) n = 1;
  bool twoOrSix = n == 2 || n == 6;
  bool turned = false;
  if (!manual) {
    // Without manual duplex only stapled landscape pages at 2 or 6 per sheet are turned.
    turned = stapling && *stapling != "NONE" && s.dmOrientation == 2 && twoOrSix;
  } else if (pdev.manualDuplexAllowed) {
    bool flip = s.flipEdge != 0;
    // The duplex orientation and the flip setting together decide which layouts turn: orientation
    // 1 without flip turns all but 2 and 6 per sheet, and orientation 1 with flip turns just those
    // two. Orientation 2 is the reverse.
    if ((pdev.duplexOrientation == 1 && !flip) || (pdev.duplexOrientation == 2 && flip))
      turned = !twoOrSix;
    else if ((pdev.duplexOrientation == 1 && flip) || (pdev.duplexOrientation == 2 && !flip))
      turned = twoOrSix;
    // A two-up booklet is exempt from the rule above.
    if (n == 2 && s.booklet) turned = false;
  }
  if (s.dmOrientation != 1 && s.dmOrientation != 2) return false;
  // The user's rotation reverses the result, so a page turned by the rules and rotated by the
  // setting counts as not rotated.
  return turned != (s.rotatedOrientation == 1);
}

void WriteJobCommand(PDEVOBJ device, DWORD id, JobSettings& s, JobEnvironment& sources) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  switch (id) {
    case kCmdJobStart:
      // The name comes before the comments and the accounting lines after them. The comments do
      // not depend on accounting.
      if (pdev->jobAccounting != kJobAccountingOff) WriteJobName(device, *pdev, sources);
      WriteComments(device, *pdev, sources);
      if (pdev->jobAccounting != kJobAccountingOff) WriteAccounting(device, *pdev, sources);
      break;
    case kCmdOrientation:
      WriteOrientation(device, *pdev, s, sources);
      break;
    case kCmdBornOnDate:
      // The option is an optional string, so a missing one compares unequal and nothing is sent.
      if (sources.GpdOption("KVBornOnDate") == "KVBOD") WriteBornOnDate(device, sources);
      break;
    case kCmdJobRetention:
      // The constraints may switch the mode off in `s`, so they have to run before the permission
      // check and before the block is written.
      ApplyRetentionConstraints(s, sources);
      if (sources.JobRetentionAllowed(s)) WriteRetentionBlock(device, *pdev, s);
      break;
    case kCmdJobByJobUser:
      // The retention block names the user itself, so the name is sent here only when retention is
      // not installed or is off.
      if (sources.GpdOption("KVJobByJobOverride") == "JBJO" &&
          (s.retentionInstalled == 0 ||
           (s.retentionInstalled == 1 && s.retentionMode == kRetentionOff)))
        WriteLine(device, "@PJL SET USERNAME=\"%s\"\n",
                  QuotedUtf8(TextOf(pdev->userName, std::size(pdev->userName))).c_str());
      break;
    case kCmdManualDuplex:
      if (s.manualDuplex == 1 || pdev->forcedManualDuplex == 1)
        WriteLine(device, "@PJL SET MANUALDUPLEX=ON\n");
      break;
    case kCmdRegistration:
      WriteRegistration(device, *pdev, s, sources);
      break;
    case kCmdUsage:
      WriteUsage(device, *pdev, s, sources);
      break;
    case kCmdMediaTypeName:
      WriteMediaTypeName(device, s, sources);
      break;
    case kCmdPlanesAndRegistration:
      WriteLine(device, "@PJL SET PLANESINUSE=1\n");
      WriteRegistration(device, *pdev, s, sources);
      break;
    default:
      break;
  }
}

void OemCommandCallback(PDEVOBJ device, DWORD id) {
  OemPdev* pdev = DeviceState(device);
  JobSettings settings;
  // The settings are read anew for each command, so a change made while handling one reaches the
  // next only if it is stored.
  if (!pdev || !pdev->environment || !pdev->environment->ReadSettings(settings)) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  WriteJobCommand(device, id, settings, *pdev->environment);
  // Retention handling may have changed the mode and the installed options in this local copy, so
  // they are handed back before it goes away.
  if (id == kCmdJobRetention) pdev->environment->StoreRetentionWords(settings);
}
