// The plug-in's view of one device context's world: the words it reads of
// the job's two device modes, and the interface through which it reaches
// the spooler, the registry, the printer description and the shared helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/base/windef.h"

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
  std::u16string userName;
  uint32_t colorMode = 0;
  uint32_t printPathLevel = 0;
  uint32_t watermarkOn = 0;
  uint32_t firstPageOnly = 0;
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
  std::u16string dataType;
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

// What the plug-in reads of the world around one device context beyond its
// device state: the job's device modes, the spooler, the registry, the
// version blocks, the printer description and the shared helpers. Each
// answers false (or none) when it cannot be had.
class JobEnvironment {
 public:
  virtual ~JobEnvironment() = default;
  // The job's two device modes; false without both.
  virtual bool ReadSettings(JobSettings& out) = 0;
  // Stores back the words the retention constraints may change.
  virtual void StoreRetentionWords(const JobSettings& settings) = 0;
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
  // The job name of the job header from a document name (at most 16 characters).
  virtual std::u16string CleanJobTitle(std::u16string_view title, const char* encoding) = 0;
  // A value of the printer's data, and one of the user's own values for
  // the printer (made with the byte 1 when missing); none when unreadable.
  virtual std::optional<std::vector<uint8_t>> PrinterData(std::u16string_view name) {
    (void)name;
    return std::nullopt;
  }
  virtual std::optional<std::vector<uint8_t>> PerUserValue(std::u16string_view name) {
    (void)name;
    return std::nullopt;
  }
  // The host path of a file in the folder of the printer driver's files.
  virtual std::optional<std::string> DriverFolderFile(std::u16string_view name) {
    (void)name;
    return std::nullopt;
  }
  // The manual-duplex instructions of the outside dialog library, given
  // the 1,060-byte ManualDuplexInfo block; false when the library could
  // not be loaded from the driver's directory.
  virtual bool ShowManualDuplexDialog(const std::vector<uint8_t>& block) {
    (void)block;
    return false;
  }
};
