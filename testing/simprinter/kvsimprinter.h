// One simulated network printer of the Corvid 4400 family: its state (model,
// serial number, firmware texts, memory, status bits, door, trays, duplex
// unit, four supplies, four printheads, PJL counters) and, computed from it,
// the values its agent serves: the PML objects, the Printer MIB levels and
// capacities, the 512-byte usage counter block and the IEEE 1284 device id.
// The state lives in a file (under KV_MACHINE_DIR for the tests), written
// atomically under a lock, so that the agent program and the test see the
// same printer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class KvSimSupplyState : uint8_t {
  kOk = 0,
  kLow,
  kOut,
  kExpired,
  kNearExpiry,
  kFailure,
  kNonKelvane,
  kIncorrect,
  kMissing,
};

enum class KvSimHeadState : uint8_t { kOk = 0, kFailure, kIncorrect, kMissing };

struct KvSimSupply {
  int fLevel = 100;         // percent
  int fKind = 1;            // the PML supply kind
  std::string fPartNumber;  // "K5128A~3652": the part and its expiry day count
  int fCapacity = 280;      // Printer MIB maximum, hundreds of microlitres
  KvSimSupplyState fState = KvSimSupplyState::kOk;
};

struct KvSimPrinterState {
  std::string fModel = "KV Corvid 4400";
  std::string fSerialNumber = "KV3C41A0012";
  std::string fFirmware = "KVF.4400.0213";
  std::string fFirmwareDate = "20031120";
  std::string fDate = "2003-12-26";
  // PML 1.1.2.8, writable: the service date (YYYYMMDD) that the service id
  // comes from; counter 1 answers it as MM/DD/YY.
  std::string fAssetTag = "20031120";
  int fMemoryKb = 16384;     // served in bytes
  uint32_t fStatusBits = 0;  // PML 1.4.1.2.1 (table 0x40000's rules)
  int fStateCode = 0;        // the S value's state when no condition sets one
  bool fDoorOpen = false;
  bool fTray1Empty = false;
  bool fTray2Installed = true;
  bool fTray2Empty = false;
  bool fDuplexInstalled = true;
  int fSetting1 = 1;  // writable enumerations 1.1.2.6 and 1.1.2.11
  int fSetting2 = 0;
  uint32_t fNewSupplyFlags = 0;  // writable collection 1.4.1.5.1.8
  KvSimSupply fSupplies[4];
  KvSimHeadState fHeads[4] = {};
  std::map<int, uint32_t> fPjlCounters;  // counter number -> value
  std::vector<std::string> fSets;        // every set applied: "<oid> <value>"
};

// A value the agent serves: an SNMP INTEGER or OCTET STRING.
struct KvSimValue {
  bool fInteger = true;
  int32_t fNumber = 0;
  std::vector<uint8_t> fOctets;
};

class KvSimPrinter {
 public:
  KvSimPrinter();

  KvSimPrinterState& State() { return fState; }
  const KvSimPrinterState& State() const { return fState; }

  // The state file: false when it cannot be read or written.
  bool Load(const std::string& path);
  bool Save(const std::string& path) const;
  // "<KV_MACHINE_DIR>/simprinter/<name>.state" (the folder made).
  static std::string StatePath(const std::string& name);

  // The device id text and its "S" value.
  std::string DeviceId() const;
  std::string SValue() const;
  // The 512 bytes of the usage counter block, from the PJL counters.
  std::vector<uint8_t> CounterBlock() const;
  // A PJL counter's value as the printer answers it: counter 1 the service
  // date as MM/DD/YY, counter 208 (the printheads' bytes) in hexadecimal,
  // every other counter in decimal.
  std::string CounterText(int counter) const;

  // Every object served, by its dotted id without the leading dot, in
  // ascending id order.
  std::vector<std::pair<std::string, KvSimValue>> Objects() const;
  std::optional<KvSimValue> Find(const std::string& oid) const;
  // Applies a set; "not-writable" or "wrong-type" when refused, "" when
  // applied (and recorded).
  std::string ApplySet(const std::string& oid, const KvSimValue& value);

 private:
  KvSimPrinterState fState;
};

// The PML prefix of the simulated printer's SNMP objects and its device id.
inline constexpr const char* kKvSimPmlPrefix = "1.3.6.1.4.1.64721.2.3.9.4.2.";
inline constexpr const char* kKvSimDeviceIdOid = "1.3.6.1.4.1.64721.2.3.9.1.1.7.0";
