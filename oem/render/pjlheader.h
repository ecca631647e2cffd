// The job header the plug-in writes at the printer description's command
// points: PJL job name, comments, accounting, born-on date, retention,
// usage record, and the PCL orientation, registration and media commands.
//
// Every PJL line ends with LF; only the usage line ends with CR LF. Texts in
// a quoted PJL value lose quotation marks and control characters before they
// are cut, so that no name can end the value or start a line of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unidrv/renderoem.h"

struct OemPdev;

// The command ids of the printer description that the plug-in answers.
enum JobCommandId : DWORD {
  kCmdJobStart = 1,
  kCmdOrientation = 2,
  kCmdBornOnDate = 3,
  kCmdJobRetention = 4,
  kCmdJobByJobUser = 5,
  kCmdManualDuplex = 8,
  kCmdRegistration = 9,
  kCmdUsage = 10,
  kCmdMediaTypeName = 11,
  kCmdPlanesAndRegistration = 12,
};

// Retention modes of the device mode's job-storage mode word.
enum RetentionMode : uint32_t {
  kRetentionOff = 0,
  kRetentionProof = 1,
  kRetentionPrivate = 2,
  kRetentionQuickCopy = 3,
  kRetentionStored = 4,
};

// Print-processor words of the device mode.
inline constexpr uint32_t kOwnPrintProcessor = 1;
inline constexpr uint32_t kOtherPrintProcessor = 3;

// What the job header reads of the job's two device modes.
struct JobSettings {
  // The plug-in's private device mode.
  uint32_t printerCode = 0;
  uint32_t retentionMode = 0;
  uint32_t pin = 0;
  uint32_t requirePin = 0;
  uint32_t customJobNameSet = 0;
  std::u16string customJobName;
  uint32_t jobStorageAvailable = 0;
  uint32_t retentionInstalled = 0;
  uint32_t hardDisk = 0;
  uint32_t memory = 0;
  uint32_t retentionConstraintSwitch = 0;
  uint32_t allowanceWithDisk[5] = {};
  uint32_t allowanceWithoutDisk[5] = {};
  uint32_t manualDuplex = 0;
  uint32_t flipEdge = 0;
  uint32_t rotatedOrientation = 0;
  uint32_t printProcessor = 0;
  uint32_t booklet = 0;
  uint32_t nUpChoice = 0;
  uint32_t fitToSize = 0;
  uint32_t scale = 100;
  uint32_t duplex = 1;
  std::string hostAppName;  // 8-bit
  // The public device mode.
  int16_t dmOrientation = 1;
  int16_t dmDuplex = 1;
  int16_t dmPrintQuality = 600;
  int16_t dmYResolution = 600;
  int16_t dmPaperWidth = 0;
  int16_t dmPaperLength = 0;
  uint32_t dmMediaType = 0;
};

// The spooler's level-2 record of the job, as far as the header reads it.
struct JobRecordFacts {
  std::u16string printerName;
  std::u16string machineName;
  std::u16string documentName;
  SYSTEMTIME submitted{};  // as the spooler reports it (UTC)
};

struct OsVersionFacts {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  DWORD productType = 0;
};

// A file version's fixed words: most and least significant.
struct FileVersionFacts {
  DWORD ms = 0;
  DWORD ls = 0;
};

// Where the header's values come from beyond the device state and the
// device modes: the spooler, the registry, the version blocks, the printer
// description and the shared helpers. Each answers false (or none) when it
// cannot be had.
class JobHeaderSources {
 public:
  virtual ~JobHeaderSources() = default;
  virtual bool JobRecord(JobRecordFacts& out) = 0;
  virtual bool PluginVersion(FileVersionFacts& out) = 0;
  virtual bool DriverVersion(FileVersionFacts& out) = 0;
  virtual bool ProductName(std::u16string& out) = 0;
  virtual bool OsVersion(OsVersionFacts& out) = 0;
  virtual bool DomainName(std::u16string& out) = 0;
  virtual bool ToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME& local) = 0;
  virtual bool PortName(std::u16string& out) = 0;
  // The printer's media types: ids with their names.
  virtual bool MediaTypes(std::vector<std::pair<DWORD, std::u16string>>& out) = 0;
  // The current option keyword of a printer-description feature, in UTF-8.
  virtual std::optional<std::string> GpdOption(const char* feature) = 0;
  // A text in the ANSI code page.
  virtual std::string ToAnsi(std::u16string_view text) = 0;
  // The shared helpers' rules for what the control panel can show and
  // whether the job's retention can be honoured.
  virtual void ReplaceUndisplayableChars(std::u16string& text, const char* encoding) = 0;
  virtual bool JobRetentionAllowed(const JobSettings& settings) = 0;
};

// Writes what command id asks for (nothing for an id it does not answer).
void WriteJobCommand(PDEVOBJ device, DWORD id, JobSettings& settings, JobHeaderSources& sources);

// CRC-16 with the reflected polynomial 0xA001 and initial value 0.
uint16_t UsageChecksum(std::string_view bytes);
// The 14 digits YYYYMMDDhhmmss of a time.
std::string TimeStampDigits(const SYSTEMTIME& time);
// A text fit for a quoted PJL value: quotation marks and control characters removed.
std::u16string QuotableText(std::u16string_view text);
// The UTF-8 bytes of text cut to at most limit bytes at a whole character.
std::string CutUtf8(std::u16string_view text, size_t limit);
// Pages a sheet of the device mode's n-up choice.
int PagesPerSheet(uint32_t nUpChoice);
// Whether the page is printed rotated (the page-turn rule).
bool PageRotated(const OemPdev& pdev, const JobSettings& settings,
                 const std::optional<std::string>& stapling);
