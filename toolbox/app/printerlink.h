// How a printer status object reaches its printer: the bus's query records
// for every port, and the PJL counter exchange (a raw counter job, then the
// answer in the device identifier) for printers on local ports. The bus and
// the raw-job services plug in here; tests give a simulated printer.
#pragma once

#include <cstdint>
#include <string>

// The bus queries the toolbox makes, with the exact sizes of their answer
// records.
enum UsageQuery : uint16_t {
  kQuerySupplyLevels = 102,    // 20 bytes: level of supplies 1-4 at bytes 1-4
  kQueryPrintheads = 103,      // 40 bytes: states at 4.., missing marks at 20..
  kQueryFirmware = 111,        // 240 bytes: firmware text at 104
  kQuerySerialNumber = 112,    // 240 bytes: serial number text at 8
  kQueryMemory = 113,          // 240 bytes: memory size in bytes at 168
  kQueryDate = 114,            // 240 bytes: date text YYYYMMDD at 172
  kQueryPrintEngine = 117,     // 200 bytes: page count at 4
  kQueryDeviceId = 136,        // 262 bytes: device identifier text from byte 1
  kQueryUsageCounters = 138,   // 514 bytes: the counter block from byte 1
  kQueryDuplexUnit = 146,      // 16 bytes: bit 0 of the word at 8
  kQuerySecondTray = 147,      // 16 bytes: bit 0 of the word at 8
  kQuerySupplyFlags = 161,     // 18 bytes: missing, low, out, faulty flags
  kQuerySupplyCapacity = 162,  // 12 bytes: capacity codes at 2, 4, 6, 8
};

inline constexpr uint32_t kSupplyLevelsSize = 20;
inline constexpr uint32_t kPrintheadInfoSize = 40;
inline constexpr uint32_t kHardwareInfoSize = 240;
inline constexpr uint32_t kPrintEngineInfoSize = 200;
inline constexpr uint32_t kDeviceIdSize = 262;
inline constexpr uint32_t kUsageCountersSize = 514;
inline constexpr uint32_t kInstalledOptionSize = 16;
inline constexpr uint32_t kSupplyFlagsSize = 18;
inline constexpr uint32_t kSupplyCapacitySize = 12;

class CPrinterLink {
 public:
  virtual ~CPrinterLink() = default;
  // Non-zero when the record was read whole into `buffer` (`size` is the
  // query's record size); 0 leaves the buffer as it was.
  virtual int QueryPrinter(uint16_t query, void* buffer, uint32_t size) = 0;
  // Sends bytes to the printer as one raw job: non-zero when every byte was
  // written. Without a spooler path nothing is sent.
  virtual int SendRawJob(const uint8_t* bytes, uint32_t length);
  // 1 with the counter's value text; 0 with an empty text when the printer
  // did not answer. By default the PJL counter exchange (pjlcounter.h).
  virtual int QueryPjlCounter(int counter, std::string& value);
};
