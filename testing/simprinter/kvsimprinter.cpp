// State file: one "<key> <value>" line a fact; texts run to the end of the
// line (newlines in them are dropped); "set <oid> <value>" lines record the
// sets in their order.
#include "testing/simprinter/kvsimprinter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Objects under this prefix carry their full index in the suffix and go out as they stand, while
// objects under kKvSimPmlPrefix get ".0" added.
constexpr const char* kPrinterMib = "1.3.6.1.2.1.43.";

// The writable PML objects: suffix, and whether the value is a collection.
struct Writable {
  // The part between kKvSimPmlPrefix and the closing ".0". Objects and ApplySet both rebuild or
  // cut the OID around it, so it holds neither.
  const char* fSuffix;
  bool fCollection;
  // Reported until a set is recorded for the object. For a collection the number is its bits.
  int32_t fDefault;
};
constexpr Writable kWritables[] = {
    {"1.1.1.7", false, 1},     {"1.1.2.6", false, 1},     {"1.1.2.11", false, 0},
    {"1.1.5.2", false, 1},     {"1.4.1.3.1.1", false, 1}, {"1.4.1.3.1.6", true, 1},
    {"1.4.1.5.1.1", false, 1}, {"1.4.1.5.1.8", true, 0},
};
// Kept out of kWritables because its value is text: ApplySet checks its length and characters
// instead of turning it into a number.
constexpr const char* kAssetTag = "1.1.2.8";
constexpr size_t kAssetTagLimit = 128;

KvSimValue Integer(int32_t v) { return KvSimValue{true, v, {}}; }

KvSimValue Octets(std::vector<uint8_t> bytes) { return KvSimValue{false, 0, std::move(bytes)}; }

// PML text: the character-set code 0x01 0x15, then the text.
KvSimValue Text(const std::string& text) {
  std::vector<uint8_t> b{0x01, 0x15};
  b.insert(b.end(), text.begin(), text.end());
  return Octets(std::move(b));
}

// A collection travels as its PML bytes: big-endian, no leading zeros.
KvSimValue Collection(uint32_t bits) {
  // Zero gives no bytes at all. Once a byte is in, later zero bytes are kept: 0x100 becomes 01 00,
  // and 0x2 becomes the single byte 02.
  std::vector<uint8_t> b;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!b.empty() || (bits >> shift) & 0xFF) b.push_back(static_cast<uint8_t>(bits >> shift));
  return Octets(std::move(b));
}

// Splits an OID into numbers so that Objects can sort by value: as text "1.10" would come before
// "1.9". Empty parts are skipped, so a leading dot makes no difference.
std::vector<uint32_t> Arcs(const std::string& oid) {
  std::vector<uint32_t> arcs;
  std::stringstream in(oid);
  std::string part;
  while (std::getline(in, part, '.'))
    if (!part.empty())
      arcs.push_back(static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 10)));
  return arcs;
}

// Bit i stands for supply i: with supplies 0 and 2 low, the kLow collection is 0x5. A supply has
// one state, so it shows up in at most one of these collections.
uint32_t SupplyBits(const KvSimPrinterState& s, KvSimSupplyState state) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (s.fSupplies[i].fState == state) bits |= 1u << i;
  return bits;
}

uint32_t HeadBits(const KvSimPrinterState& s, KvSimHeadState state) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    if (s.fHeads[i] == state) bits |= 1u << i;
  return bits;
}

// The S value's four digits of a supply and of a printhead.
uint32_t SupplyGroup(const KvSimSupply& supply) {
  // Indexed by the numeric value of KvSimSupplyState, so the rows must follow the enum's order.
  // There is no row for kMissing, which is why it returns before the lookup.
  static constexpr uint32_t kStateBits[] = {
      0x000,  // ok
      0x200,  // low
      0x600,  // out
      0x800,  // expired
      0x080,  // near expiry
      0x180,  // failure
      0x100,  // another make
      0x000,  // incorrect: the S value does not tell it
  };
  if (supply.fState == KvSimSupplyState::kMissing) return 0;
  // The level takes the low seven bits and the state bits start at 0x080, so the two never
  // overlap. A low supply at 15 percent gives 0x1000 | 0x200 | 0x0F = 0x120F. Clamping keeps a
  // level outside 0 to 100 from spilling into the state bits.
  return 0x1000 | kStateBits[static_cast<int>(supply.fState)] |
         (static_cast<uint32_t>(std::clamp(supply.fLevel, 0, 100)) & 0x7F);
}

// An incorrect head falls to the default and reads like a good one here; the difference shows only
// in the objects that Objects builds from HeadBits and HeadValue.
uint32_t HeadGroup(KvSimHeadState head) {
  switch (head) {
    case KvSimHeadState::kMissing:
      return 0;
    case KvSimHeadState::kFailure:
      return 0x1100;
    default:
      return 0x1000;
  }
}

int32_t HeadValue(KvSimHeadState head) {
  // In the enum's order, the same as in kHeadStateNames: ok 3, failure 6, incorrect 4, missing 0.
  static constexpr int32_t kValues[] = {3, 6, 4, 0};
  return kValues[static_cast<int>(head)];
}

// Pads with zeros to the given digits but does not cut, so a larger value would shift everything
// after it in the S value. SValue therefore passes only values that fit their width.
std::string Hex(uint32_t v, int digits) {
  char b[16];
  std::snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

// A line break left inside a text would make Load read the remainder as a fact of its own.
std::string OneLine(std::string text) {
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
      text.end());
  return text;
}

}  // namespace

// Sets what differs from supply to supply; the rest keeps the initial values of KvSimPrinterState.
// Load starts from a printer built here, so a change to these values also changes what an
// incomplete state file yields.
KvSimPrinter::KvSimPrinter() {
  static const char* kParts[] = {"K5129A~3652", "K5125A~3652", "K5126A~3652", "K5127A~3652"};
  for (int i = 0; i < 4; ++i) {
    fState.fSupplies[i].fPartNumber = kParts[i];
    fState.fSupplies[i].fKind = i + 1;
    fState.fSupplies[i].fCapacity = i == 0 ? 690 : 280;
  }
}

// Builds a string of fixed width, 49 characters, in which a field is found by its position: 14 for
// the fixed digits and flags, 2 for the state, 1 for the layout, then 16 for the heads and 16 for
// the supplies. A field of another width would move all that follow.
std::string KvSimPrinter::SValue() const {
  const KvSimPrinterState& s = fState;
  int state = s.fStateCode;
  if (s.fStatusBits & 0x1000)
    state = 0x0E;
  else if (s.fTray1Empty)
    state = 0x09;
  else if (s.fTray2Installed && s.fTray2Empty)
    state = 0x26;
  std::string v = "02";
  v += s.fDoorOpen ? '9' : '0';
  v += '0';
  v += s.fDuplexInstalled ? '8' : '0';
  v += "00";
  v += s.fTray2Installed ? '1' : '0';
  v += "000000";
  v += Hex(static_cast<uint32_t>(state) & 0xFF, 2);
  v += '8';  // supply layout: four heads and four supplies
  for (const KvSimHeadState h : s.fHeads) v += Hex(HeadGroup(h), 4);
  for (const KvSimSupply& supply : s.fSupplies) v += Hex(SupplyGroup(supply), 4);
  return v;
}

// Put together anew on each call, so the serial number and the S value follow the current state.
// Objects publishes the same text under kKvSimDeviceIdOid.
std::string KvSimPrinter::DeviceId() const {
  return "MFG:Kelvane;MDL:KV Corvid 4400;CMD:PJL,PCLXL,PCL,POSTSCRIPT;CLS:PRINTER;"
         "DES:Kelvane Corvid 4400;SN:" +
         fState.fSerialNumber + ";S:" + SValue() + ";";
}

// Lays the PJL counters out in one 512-byte block, big-endian, with zeros wherever nothing is
// written. Objects cuts it at 256, so offset 257 here is offset 1 of the second object.
std::vector<uint8_t> KvSimPrinter::CounterBlock() const {
  std::vector<uint8_t> b(512, 0);
  // A counter that was never recorded reads as zero.
  auto counter = [this](int n) -> uint32_t {
    auto it = fState.fPjlCounters.find(n);
    return it == fState.fPjlCounters.end() ? 0 : it->second;
  };
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // Only the low 16 bits are kept: a counter of 65537 is written as 1.
  auto put16 = [&b](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  };
  put32(4, counter(211));   // legal
  put32(8, counter(210));   // letter and A4
  put32(20, counter(212));  // others
  for (int pen = 0; pen < 4; ++pen) put32(28 + 4 * pen, counter(120 + pen));
  put32(60, counter(90));  // plain
  put32(84, counter(214));
  put32(88, counter(215));
  // Counters 231 to 239 go to 257, 261 and so on up to 289. Each takes two bytes of a four-byte
  // step, and the other two stay zero.
  for (int k = 0; k < 9; ++k) put16(257 + 4 * k, counter(231 + k));
  put16(295, counter(91));
  put16(339, counter(92));
  put16(345, counter(93));
  for (int k = 0; k < 5; ++k) put16(353 + 4 * k, counter(221 + k));
  for (int k = 0; k < 3; ++k) put16(377 + 2 * k, counter(216 + k));
  put16(473, counter(226));
  return b;
}

// The counter as text, decimal except for 208, which is in hexadecimal: 255 reads "FF". A counter
// without a value reads "0".
std::string KvSimPrinter::CounterText(int counter) const {
  // Counter 1 is answered from the asset tag when that has eight characters, taken as year, month
  // and day: "20240315" gives "03/15/24". The characters are not checked to be digits. With a tag
  // of any other length the recorded counter is used.
  if (counter == 1 && fState.fAssetTag.size() == 8)
    return fState.fAssetTag.substr(4, 2) + "/" + fState.fAssetTag.substr(6, 2) + "/" +
           fState.fAssetTag.substr(2, 2);
  auto it = fState.fPjlCounters.find(counter);
  const uint32_t value = it == fState.fPjlCounters.end() ? 0 : it->second;
  char text[16];
  std::snprintf(text, sizeof text, counter == 208 ? "%X" : "%u", static_cast<unsigned>(value));
  return text;
}

// Builds the whole object list from the state on each call, so nothing has to be kept in step
// after a set or a load. The list comes back in numeric OID order.
std::vector<std::pair<std::string, KvSimValue>> KvSimPrinter::Objects() const {
  const KvSimPrinterState& s = fState;
  std::vector<std::pair<std::string, KvSimValue>> out;
  auto pml = [&out](const std::string& suffix, KvSimValue v) {
    out.emplace_back(kKvSimPmlPrefix + suffix + ".0", std::move(v));
  };
  auto mib = [&out](const std::string& suffix, int32_t v) {
    out.emplace_back(kPrinterMib + suffix, Integer(v));
  };
  const std::vector<uint8_t> block = CounterBlock();

  pml("1.1.2.4", Collection(0));
  pml(kAssetTag, Text(s.fAssetTag));
  // The LL makes the product 64 bits wide, so it cannot overflow an int before the cast.
  pml("1.1.2.21", Integer(static_cast<int32_t>(s.fMemoryKb * 1024LL)));
  pml("1.1.2.39", Integer(s.fStateCode));
  pml("1.1.3.2", Text(s.fModel));
  pml("1.1.3.3", Text(s.fSerialNumber));
  pml("1.1.3.6", Text(s.fFirmware));
  pml("1.1.6.2.2.1.2.1", Text("1.0"));
  pml("1.1.6.2.3.2.1", Text("KV"));
  pml("1.4.1.1.8", Text(s.fFirmwareDate));
  pml("1.4.1.2.1", Collection(s.fStatusBits));
  pml("1.4.1.2.4", Collection(0));
  pml("1.4.1.2.5", Integer(0));
  pml("1.4.1.2.11", Collection(s.fDoorOpen ? 0x2 : 0));
  pml("1.4.1.2.19", Integer(0));
  pml("1.4.1.2.30", Text(s.fDate));
  pml("1.4.1.2.31", Octets({block.begin(), block.begin() + 256}));
  // The second object is read into 256 bytes with room for a terminator:
  // it carries the block's counters up to its last byte but one.
  pml("1.4.1.2.33", Octets({block.begin() + 256, block.end() - 1}));
  // Bit 0 is tray 1 and bit 1 is tray 2, which counts only when installed. Bit 2 is added when
  // either is empty, so tray 2 alone gives 0x6 and both give 0x7.
  const uint32_t empty =
      (s.fTray1Empty ? 0x1u : 0) | (s.fTray2Installed && s.fTray2Empty ? 0x2u : 0);
  pml("1.4.1.3.2.2", Collection(empty | (empty ? 0x4u : 0)));
  pml("1.4.1.3.2.3", Collection(s.fTray2Installed ? 0x3 : 0x1));
  pml("1.4.1.4.1.2", Integer(s.fDuplexInstalled ? 2 : 1));
  pml("1.4.1.5.2.3", Collection(HeadBits(s, KvSimHeadState::kMissing)));
  pml("1.4.1.5.2.4", Collection(HeadBits(s, KvSimHeadState::kIncorrect)));
  pml("1.4.1.5.2.11", Collection(HeadBits(s, KvSimHeadState::kFailure)));
  pml("1.4.1.5.2.13", Collection(SupplyBits(s, KvSimSupplyState::kOut)));
  pml("1.4.1.5.2.15", Collection(SupplyBits(s, KvSimSupplyState::kMissing)));
  pml("1.4.1.5.2.16", Collection(SupplyBits(s, KvSimSupplyState::kIncorrect)));
  pml("1.4.1.5.2.17", Collection(SupplyBits(s, KvSimSupplyState::kFailure)));
  pml("1.4.1.5.2.18", Collection(SupplyBits(s, KvSimSupplyState::kNearExpiry)));
  pml("1.4.1.5.2.19", Collection(SupplyBits(s, KvSimSupplyState::kExpired)));
  pml("1.4.1.5.2.24", Collection(SupplyBits(s, KvSimSupplyState::kLow)));
  // OIDs number heads and supplies from 1, the arrays from 0.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    pml("1.4.1.5.3." + n + ".9", Integer(HeadValue(s.fHeads[i])));
    pml("1.4.1.5.4." + n + ".2", Integer(s.fSupplies[i].fKind));
    pml("1.4.1.5.4." + n + ".4", Text(s.fSupplies[i].fPartNumber));
  }
  for (const Writable& w : kWritables) {
    int32_t v = w.fDefault;
    // The loop runs on after a match, so the latest set wins. The ".0 " with its space ends the
    // compared OID, which keeps a longer OID from matching. The number starts after the first
    // space, as ApplySet wrote it.
    for (const std::string& set : s.fSets)
      if (set.rfind(std::string(kKvSimPmlPrefix) + w.fSuffix + ".0 ", 0) == 0)
        v = static_cast<int32_t>(std::strtol(set.c_str() + set.find(' ') + 1, nullptr, 10));
    pml(w.fSuffix, w.fCollection ? Collection(static_cast<uint32_t>(v)) : Integer(v));
  }
  for (int i = 1; i <= 3; ++i) mib("8.2.1.2.1." + std::to_string(i), 4);
  mib("8.2.1.11.1.1", 150);
  // Without tray 2 the object is absent, not zero.
  if (s.fTray2Installed) mib("8.2.1.11.1.2", 250);
  for (int i = 0; i < 4; ++i) {
    mib("11.1.1.8.1." + std::to_string(i + 1), s.fSupplies[i].fCapacity);
    mib("11.1.1.9.1." + std::to_string(i + 1), std::clamp(s.fSupplies[i].fLevel, 0, 100));
  }
  const std::string id = DeviceId();
  out.emplace_back(kKvSimDeviceIdOid, Octets({id.begin(), id.end()}));
  // Objects are added above in a handy order, so this sort is what gives the list its order; a new
  // object can be added anywhere before it.
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return Arcs(a.first) < Arcs(b.first); });
  return out;
}

// Compares the OID as text, so it must be spelled exactly as Objects writes it. Each call builds
// the full list.
std::optional<KvSimValue> KvSimPrinter::Find(const std::string& oid) const {
  for (auto& [id, value] : Objects())
    if (id == oid) return value;
  return std::nullopt;
}

// Returns an empty string on success, otherwise the reason, with the state unchanged. The asset
// tag is stored in its own field as well as in fSets; the other writables live only in fSets,
// where Objects looks them up.
std::string KvSimPrinter::ApplySet(const std::string& oid, const KvSimValue& value) {
  const std::string pml = kKvSimPmlPrefix;
  // The length test ensures that prefix and ".0" do not overlap, so the subtraction in the substr
  // below cannot wrap.
  if (oid.rfind(pml, 0) != 0 || oid.size() < pml.size() + 2 ||
      oid.compare(oid.size() - 2, 2, ".0") != 0)
    return "not-writable";
  const std::string suffix = oid.substr(pml.size(), oid.size() - pml.size() - 2);
  if (suffix == kAssetTag) {
    if (value.fInteger) return "wrong-type";
    std::string text(value.fOctets.begin(), value.fOctets.end());
    // The character-set code is optional and is removed before the length check, so 128 bytes of
    // text pass with or without it. Text adds the code again on reading.
    if (text.size() >= 2 && text[0] == 0x01 && text[1] == 0x15) text.erase(0, 2);
    if (text.size() > kAssetTagLimit || text.find_first_of("\r\n") != std::string::npos)
      return "wrong-length";
    fState.fAssetTag = text;
    fState.fSets.push_back(oid + " " + text);
    return "";
  }
  for (const Writable& w : kWritables) {
    if (suffix != w.fSuffix) continue;
    // Stays zero for an empty octet value, matching Collection, which writes zero as no bytes. The
    // bytes 01 00 give 0x100; more than four would not fit. An integer is accepted for a
    // collection too.
    uint32_t v = 0;
    if (value.fInteger) {
      v = static_cast<uint32_t>(value.fNumber);
    } else {
      // A collection arrives in its PML bytes.
      if (!w.fCollection || value.fOctets.size() > 4) return "wrong-type";
      for (uint8_t b : value.fOctets) v = (v << 8) | b;
    }
    // Recorded as a signed decimal: 0xFFFFFFFF becomes "-1", which Objects reads back and casts to
    // the same bits.
    fState.fSets.push_back(oid + " " + std::to_string(static_cast<int32_t>(v)));
    return "";
  }
  return "not-writable";
}

namespace {

// Save picks a word by the enum's numeric value and ParseName turns its index back into the enum,
// so the order must follow the enum. Changing a word makes Load refuse state files that hold the
// old one.
constexpr const char* kSupplyStateNames[] = {
    "ok", "low", "out", "expired", "near-expiry", "failure", "non-kv", "incorrect", "missing"};
constexpr const char* kHeadStateNames[] = {"ok", "failure", "incorrect", "missing"};

// Matches the whole word exactly; on failure *out is left as it was.
template <typename E, size_t N>
bool ParseName(const std::string& text, const char* const (&names)[N], E* out) {
  for (size_t i = 0; i < N; ++i)
    if (text == names[i]) {
      *out = static_cast<E>(i);
      return true;
    }
  return false;
}

}  // namespace

// Each key written here has its branch in Load, so the two must change together. Returns false
// when the lock file cannot be opened or the write or rename fails.
bool KvSimPrinter::Save(const std::string& path) const {
  const KvSimPrinterState& s = fState;
  std::ostringstream o;
  o << "model " << OneLine(s.fModel) << "\n"
    << "serial " << OneLine(s.fSerialNumber) << "\n"
    << "firmware " << OneLine(s.fFirmware) << "\n"
    << "firmware-date " << OneLine(s.fFirmwareDate) << "\n"
    << "date " << OneLine(s.fDate) << "\n"
    << "asset-tag " << OneLine(s.fAssetTag) << "\n"
    << "memory " << s.fMemoryKb << "\n"
    << "status " << s.fStatusBits << "\n"
    << "state " << s.fStateCode << "\n"
    << "door " << s.fDoorOpen << "\n"
    << "tray1-empty " << s.fTray1Empty << "\n"
    << "tray2-installed " << s.fTray2Installed << "\n"
    << "tray2-empty " << s.fTray2Empty << "\n"
    << "duplex " << s.fDuplexInstalled << "\n";
  for (int i = 0; i < 4; ++i) {
    const KvSimSupply& u = s.fSupplies[i];
    // The part number comes last because it may contain spaces: Load reads the four fields before
    // it word by word and takes the rest of the line.
    o << "supply" << i << " " << u.fLevel << " " << u.fKind << " " << u.fCapacity << " "
      << kSupplyStateNames[static_cast<int>(u.fState)] << " " << OneLine(u.fPartNumber) << "\n";
    o << "head" << i << " " << kHeadStateNames[static_cast<int>(s.fHeads[i])] << "\n";
  }
  for (const auto& [n, v] : s.fPjlCounters) o << "counter " << n << " " << v << "\n";
  for (const std::string& set : s.fSets) o << "set " << OneLine(set) << "\n";
  const std::string text = o.str();

  // Written whole under the lock, then renamed over the old file, so that a
  // reader sees the old state or the new one, never half of either.
  const int lock = ::open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  ::flock(lock, LOCK_EX);
  // In the same folder as the target, so the rename stays within one file system and replaces the
  // old file in one step.
  const std::string temp = path + ".new";
  bool ok = false;
  {
    // The inner block closes the stream before the rename.
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    f << text;
    // Pushes buffered bytes out so that a failed write shows in the stream's state before it is
    // tested. On failure the rename is skipped and the old file stays.
    f.flush();
    ok = static_cast<bool>(f);
  }
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return ok;
}

// Reads into a local state and assigns it only at the end, so a false return leaves the printer as
// it was. It takes no lock, since Save replaces the file by rename. Unknown keys are passed over.
bool KvSimPrinter::Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // What the file does not say keeps the printer's defaults.
  KvSimPrinterState s = KvSimPrinter().fState;
  std::string line;
  // Text that is not a number gives 0, which for the flags means false.
  auto number = [](const std::string& t) { return std::strtol(t.c_str(), nullptr, 10); };
  while (std::getline(f, line)) {
    // A line without a space is all key, with an empty value.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "model")
      s.fModel = rest;
    else if (key == "serial")
      s.fSerialNumber = rest;
    else if (key == "firmware")
      s.fFirmware = rest;
    else if (key == "firmware-date")
      s.fFirmwareDate = rest;
    else if (key == "date")
      s.fDate = rest;
    else if (key == "asset-tag")
      s.fAssetTag = rest;
    else if (key == "memory")
      s.fMemoryKb = static_cast<int>(number(rest));
    else if (key == "status")
      s.fStatusBits = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
    else if (key == "state")
      s.fStateCode = static_cast<int>(number(rest));
    else if (key == "door")
      s.fDoorOpen = number(rest) != 0;
    else if (key == "tray1-empty")
      s.fTray1Empty = number(rest) != 0;
    else if (key == "tray2-installed")
      s.fTray2Installed = number(rest) != 0;
    else if (key == "tray2-empty")
      s.fTray2Empty = number(rest) != 0;
    else if (key == "duplex")
      s.fDuplexInstalled = number(rest) != 0;
    else if (key.size() == 7 && key.rfind("supply", 0) == 0 && key[6] >= '0' && key[6] <= '3') {
      KvSimSupply& u = s.fSupplies[key[6] - '0'];
      std::istringstream in(rest);
      std::string state;
      in >> u.fLevel >> u.fKind >> u.fCapacity >> state;
      // Skips the space after the state word, then takes the rest of the line with any spaces in
      // it.
      std::getline(in >> std::ws, u.fPartNumber);
      // An unknown state word fails the whole load, whereas a counter line that does not parse is
      // merely skipped.
      if (!ParseName(state, kSupplyStateNames, &u.fState)) return false;
    } else if (key.size() == 5 && key.rfind("head", 0) == 0 && key[4] >= '0' && key[4] <= '3') {
      if (!ParseName(rest, kHeadStateNames, &s.fHeads[key[4] - '0'])) return false;
    } else if (key == "counter") {
      std::istringstream in(rest);
      int n = 0;
      uint32_t v = 0;
      if (in >> n >> v) s.fPjlCounters[n] = v;
    } else if (key == "set") {
      // Appended in file order, which matters because the last set of an object decides its value
      // in Objects.
      s.fSets.push_back(rest);
    }
  }
  fState = std::move(s);
  return true;
}

// An unset or empty KV_MACHINE_DIR means /tmp, so the name "a" gives /tmp/simprinter/a.state. The
// folder is made here because Save does not create it.
std::string KvSimPrinter::StatePath(const std::string& name) {
  const char* dir = std::getenv("KV_MACHINE_DIR");
  const std::filesystem::path folder =
      std::filesystem::path(dir && *dir ? dir : "/tmp") / "simprinter";
  // Takes the error so that a failure does not throw; it is not reported here, and a missing
  // folder then makes Save return false.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return (folder / (name + ".state")).string();
}
