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

#include "oem/render/jobenvironment.h"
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

// Writes what command id asks for (nothing for an id it does not answer).
void WriteJobCommand(PDEVOBJ device, DWORD id, JobSettings& settings, JobEnvironment& sources);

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

// The job command of the printer description for a device context: reads
// its device modes through its environment, writes and stores back what the
// retention constraints changed. Nothing without the device state, its
// environment or its device modes (ERROR_INVALID_DATA).
void OemCommandCallback(PDEVOBJ device, DWORD id);
