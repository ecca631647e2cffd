// The hardware information and printhead state rules of the information
// page.
#include "toolbox/app/informationpage.h"

#include <cstring>

#include "toolbox/app/deviceid.h"
#include "toolbox/app/firmwarecodes.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/services/services.h"

namespace {

constexpr uint16_t kQueryDeviceInfo = 109;
constexpr uint16_t kQueryHeadStates = 103;
constexpr size_t kModelAt = 40, kModelSize = 64;
constexpr size_t kFirmwareAt = 104, kFirmwareSize = 64;
constexpr size_t kDateAt = 172, kDateSize = 64;
// The firmware text's revision starts at its tenth character.
constexpr size_t kRevisionStart = 9;
constexpr size_t kTextLimit = 1024;
constexpr int kDateCounter = 1;
constexpr int kRevisionCounter = 207;
constexpr int kHeadCounter = 208;

std::string Field(const uint8_t* record, size_t at, size_t size) {
  const char* p = reinterpret_cast<const char*>(record + at);
  return std::string(p, strnlen(p, size));
}

std::string Line(UINT label, const std::string& value, bool colon) {
  return ToolboxString(label) + (colon ? ": " : "") + value + "\r\n";
}

}  // namespace

std::string CounterDateCode(std::string_view value) {
  if (value.empty()) return {};
  int year = DecimalAt(value, 6, std::string_view::npos);
  year += year <= 80 ? 2000 : 1900;
  return FirmwareDateCode(year, DecimalAt(value, 0, 2), DecimalAt(value, 3, 2));
}

void ReadDeviceIdModel(CPrinterStatus& status, std::string& model, std::string& serial) {
  std::string id;
  if (!ReadDeviceId(status, id)) return;
  const auto tokens = DeviceIdTokens(id);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i] == "SN") serial = tokens[i + 1];
    if (tokens[i] == "MDL") model = tokens[i + 1];
  }
}

std::string HardwareInformationText(CPrinterStatus& status) {
  std::string text;
  uint8_t record[kHardwareInfoSize] = {};
  if (status.Query(kQueryDeviceInfo, record, sizeof record)) {
    const std::string model = Field(record, kModelAt, kModelSize);
    const std::string firmware = Field(record, kFirmwareAt, kFirmwareSize);
    const std::string date = Field(record, kDateAt, kDateSize);
    if (!model.empty()) text += Line(2314, model, true);
    // A text no longer than its prefix holds no revision.
    if (firmware.size() > kRevisionStart)
      text += Line(2307, firmware.substr(kRevisionStart), false);
    if (!date.empty())
      text += Line(
          2310,
          FirmwareDateCode(DecimalAt(date, 0, 4), DecimalAt(date, 4, 2), DecimalAt(date, 6, 2)),
          false);
  } else {
    std::string date, revision, model, serial;
    const bool haveDate = status.QueryPjlCounter(kDateCounter, date) != 0;
    bool haveRevision = false;
    if (haveDate) {
      std::string value;
      haveRevision = status.QueryPjlCounter(kRevisionCounter, value) != 0;
      if (haveRevision) {
        revision = FormatFirmwareRevision(value);
        ReadDeviceIdModel(status, model, serial);
      }
    }
    if (haveDate && haveRevision) {
      const std::string code = CounterDateCode(date);
      if (!model.empty()) text += Line(2314, model, true);
      if (!revision.empty()) text += Line(2307, revision, false);
      if (!code.empty()) text += Line(2310, code, false);
    }
  }
  uint8_t option[kInstalledOptionSize] = {};
  if (status.Query(kQueryDuplexUnit, option, sizeof option))
    text += ToolboxString(256, 100) + ToolboxString(option[8] & 1 ? 257 : 258, 100) + "\r\n";
  std::memset(option, 0, sizeof option);
  if (status.Query(kQuerySecondTray, option, sizeof option) && (option[8] & 1)) {
    std::string trays = ToolboxString(1565, 100);
    if (const size_t at = trays.find("%d"); at != std::string::npos) trays.replace(at, 2, "2");
    text += trays + ToolboxString(1792, 100) + "\r\n";
  }
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  return text;
}

void ShowHardwareInformation(CPrinterStatus* status, const char* printer, HWND page) {
  if (!status) return;
  const std::string text = HardwareInformationText(*status);
  DisplayHardwareInfo(printer, text.c_str(), static_cast<int>(text.size()), page);
}

bool ReadPrintheadStates(CPrinterStatus& status, int32_t states[4]) {
  uint8_t record[kPrintheadInfoSize] = {};
  if (status.Query(kQueryHeadStates, record, sizeof record)) {
    for (int i = 0; i < 4; ++i) {
      int32_t v;
      std::memcpy(&v, record + 4 + 4 * i, sizeof v);
      states[i] = v - 4;
    }
    return true;
  }
  int32_t heads[4] = {};
  std::string id;
  if (ReadDeviceId(status, id))
    if (const auto value = FindStatusValue(id))
      for (int i = 0; i < 4; ++i) {
        // Characters 18 to 33, counted from 1.
        const auto v = HexField(*value, 17 + 4 * static_cast<size_t>(i), 4);
        if (v && (*v & 0xF000) == 0) heads[i] = 6;
      }
  std::string counter;
  if (!status.QueryPjlCounter(kHeadCounter, counter)) return false;
  // A value that is no hexadecimal number of at most eight digits says
  // nothing about the heads.
  const auto bits =
      counter.empty() || counter.size() > 8 ? std::nullopt : HexField(counter, 0, counter.size());
  if (!bits) return false;
  const uint32_t word = *bits;
  for (int i = 0; i < 4; ++i) {
    if (heads[i] != 0) continue;
    const uint8_t byte = static_cast<uint8_t>(word >> (8 * (3 - i)));
    heads[i] = byte == 0x00 ? 4 : byte == 0x01 ? 5 : byte == 0x11 ? 6 : 0;
  }
  for (int i = 0; i < 4; ++i) states[i] = heads[i] - 4;
  return true;
}
