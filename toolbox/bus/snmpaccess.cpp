/*
 * Reads and writes one printer object at a time over SNMP. A call first brings address and
 * community into the form their address kind needs, then turns the suffix into a dotted object id,
 * and hands both to a client built for that one exchange. A get passes the answer's bindings to
 * SnmpConvertAnswer, which sorts them into integer, text or bytes; a set chooses the binding type
 * from the caller's value kind. The communities come from the registry at each use, so a changed
 * setting takes effect with the next call.
 */
#include "toolbox/bus/snmpaccess.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/outside/kvsnmp.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\SNMP";
constexpr size_t kCommunityLimit = 63;  // the discovery's 64-byte community field
constexpr int32_t kTimeoutMs = 1000;
constexpr int32_t kRetries = 1;

constexpr const char* kPmlPrefix = ".1.3.6.1.4.1.64721.2.3.9.4.2.";
constexpr const char* kPrinterMib = ".1.3.6.1.2.1.43.";
constexpr const char* kHostResources = ".1.3.6.1.2.1.25.";
constexpr const char* kPrinterMibSuffixes[] = {"2.11.1.1", "2.10.2.1", "2.8.2.1",
                                               "2.9.2.1",  "2.5.1.1",  "2.6.1.1",
                                               "2.7.1.1",  "2.15.1.1", "2.13.4.1"};
constexpr uint8_t kTextCode[] = {0x01, 0x15};

std::string Setting(const char16_t* name, const char* fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return fallback;
  // The size passed in leaves out the last element, which stays zero and ends the text even when
  // the stored value has no terminator. 63 characters and their NUL fill the 128 bytes offered; a
  // longer terminated value makes the query fail and gives the fallback.
  WCHAR text[kCommunityLimit + 2] = {};
  DWORD type = 0, size = sizeof text - sizeof(WCHAR);
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return fallback;
  const std::string value = KvToUtf8(KvWide(text));
  // The limit is checked again on the UTF-8 form, where one character can take several bytes.
  if (value.empty() || value.size() > kCommunityLimit) return fallback;
  return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsHexDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsPrintableText(const uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i)
    if (data[i] < 0x20 || data[i] > 0x7E) return false;
  return true;
}

// Each output pointer may be null; those given are set to the empty answer. Of the value buffer
// only the first byte is touched.
void ClearOutputs(uint8_t* value, uint32_t capacity, uint32_t* length, int32_t* integer,
                  int* valueKind) {
  if (value && capacity) value[0] = 0;
  if (length) *length = 0;
  if (integer) *integer = 0;
  if (valueKind) *valueKind = kSnmpValueNone;
}

// Copies the bytes and a NUL behind them when there is room; false when
// the value is longer than the buffer.
bool Put(uint8_t* value, uint32_t capacity, const uint8_t* bytes, uint32_t count) {
  // A value that exactly fills the buffer is accepted but gets no NUL, so callers must go by the
  // length. An empty value passes even with a null buffer.
  if (count > capacity || (count && !value)) return false;
  if (count) std::memcpy(value, bytes, count);
  if (count < capacity) value[count] = 0;
  return true;
}

}  // namespace

std::string SnmpReadCommunity() { return Setting(u"ReadCommunity", "public"); }

std::string SnmpWriteCommunity() { return Setting(u"WriteCommunity", "private"); }

std::string SnmpPortCommunity(int port) {
  std::string community = SnmpReadCommunity();
  // Port 2 with the default setting reads as "public.2".
  if (port >= 1 && port <= 3) community += "." + std::to_string(port);
  return community;
}

std::string SnmpGetObjectId(const std::string& suffix, bool raw) {
  if (suffix.size() > kSnmpMaxSuffix) return "";
  if (raw) return "." + suffix;
  // The leading "2." selects the tree and is dropped: 2.11.1.1.9.1.1 becomes
  // .1.3.6.1.2.1.43.11.1.1.9.1.1. These suffixes carry their own instance, so no ".0" is added.
  for (const char* mib : kPrinterMibSuffixes)
    if (StartsWith(suffix, mib)) return kPrinterMib + suffix.substr(2);
  if (StartsWith(suffix, "3.3.6.1")) return kHostResources + suffix.substr(2);
  if (StartsWith(suffix, "3.2.2")) return kHostResources + suffix.substr(2) + ".0";
  return kPmlPrefix + suffix + ".0";
}

std::string SnmpSetObjectId(const std::string& suffix, bool raw) {
  if (suffix.size() > kSnmpMaxSuffix) return "";
  return raw ? "." + suffix : kPmlPrefix + suffix + ".0";
}

// Changes both strings in place, so callers pass copies. The callers fill in a missing community
// after this step, so the IPX trimming applies to what the caller gave and not to the default.
bool SnmpNormalise(EnumSNMPAddressType kind, std::string* address, std::string* community) {
  switch (kind) {
    case IPX: {
      const size_t colon = address->find(':');
      if (colon != std::string::npos) (*address)[colon] = '.';
      // Port 1 of an IPX address uses the plain community: "public.1" becomes "public", while
      // "public.2" stays.
      if (community->size() >= 2 && community->compare(community->size() - 2, 2, ".1") == 0)
        community->resize(community->size() - 2);
      return true;
    }
    case MAC:
      // Six pairs of digits with their colons make 17 characters. Anything longer is passed on
      // unchanged.
      if (address->size() <= 17) {
        std::string bare;
        for (char c : *address)
          if (c != ':') bare += c;
        *address = "00000001." + bare;
      }
      if (community->empty()) *community = SnmpReadCommunity();
      return true;
    case GENERAL:
      // A bare run of hex digits is taken as a hardware address and gets the network number in
      // front; a name such as printer-7 stays as it is.
      if (address->find('.') == std::string::npos && IsHexDigits(*address))
        *address = "00000001." + *address;
      return true;
    case TCP_IP:
    case HOSTNAME:
      return true;
    default:
      return false;
  }
}

int SnmpGetPmlValue(const char* address, const char* community, EnumSNMPAddressType kind,
                    const char* suffix, int raw, uint8_t* value, uint32_t capacity,
                    uint32_t* length, int32_t* integer, int* valueKind) {
  // Clearing comes first so that each early return below leaves the outputs empty.
  ClearOutputs(value, capacity, length, integer, valueKind);
  if (!address || !suffix) return 0;
  std::string host = address;
  std::string readCommunity = community ? community : "";
  if (!SnmpNormalise(kind, &host, &readCommunity)) return 0;
  const std::string oid = SnmpGetObjectId(suffix, raw != 0);
  if (oid.empty()) return 0;
  // A port without a community of its own reads with the default one.
  if (readCommunity.empty()) readCommunity = SnmpReadCommunity();

  CSnmpClient client(host.c_str(), readCommunity.c_str(), SnmpWriteCommunity().c_str(), kTimeoutMs,
                     kRetries, 0, 0);
  CSnmpVarBindList binds(CSnmpVarBind(oid.c_str()));
  if (client.Get(binds) != kSnmpOk) return 0;

  return SnmpConvertAnswer(binds, raw, value, capacity, length, integer, valueKind);
}

int SnmpConvertAnswer(const CSnmpVarBindList& binds, int raw, uint8_t* value, uint32_t capacity,
                      uint32_t* length, int32_t* integer, int* valueKind) {
  ClearOutputs(value, capacity, length, integer, valueKind);
  int kind = kSnmpValueNone;
  int32_t number = 0;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < binds.Count(); ++i) {
    const CSnmpVarBind& b = binds[i];
    // With several bindings each one replaces the bytes of the one before, so the last decides the
    // value.
    const uint8_t* octets = b.GetValue();
    const uint32_t count = b.GetLength();
    switch (b.GetType()) {
      case kAsnInteger:
      case kAsnUnsigned: {
        kind = kSnmpValueInteger;
        number = b.GetInteger();
        // The longest result, -2147483648, takes 11 characters and the NUL.
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%d", number);
        bytes.assign(text, text + n);
        break;
      }
      case kAsnOctets:
        if (kind == kSnmpValueNone) kind = kSnmpValueText;
        // Only a non-raw answer loses the two-byte code: 01 15 46 gives the text "F". Without the
        // code the octets are handed over as bytes, while a raw answer keeps its octets whole and
        // counts as text.
        if (!raw && kind == kSnmpValueText && count >= 2 && octets[0] == kTextCode[0] &&
            octets[1] == kTextCode[1]) {
          bytes.assign(octets + 2, octets + count);
        } else {
          bytes.assign(octets, octets + count);
          if (!raw) kind = kSnmpValueBytes;
        }
        break;
      case kAsnOpaque:
        kind = kSnmpValueText;
        bytes.assign(octets, octets + count);
        break;
      default:
        kind = kSnmpValueNone;
        bytes.clear();
        break;
    }
  }
  // A value longer than the caller's buffer is refused, never cut or
  // copied past it.
  if (!Put(value, capacity, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    ClearOutputs(value, capacity, length, integer, valueKind);
    return 0;
  }
  if (length) *length = static_cast<uint32_t>(bytes.size());
  if (integer) *integer = number;
  if (valueKind) *valueKind = kind;
  return 1;
}

int SnmpSetPmlValue(const char* address, const char* community, EnumSNMPAddressType kind,
                    const char* suffix, int raw, const uint8_t* data, uint32_t length,
                    int32_t integer, int valueKind) {
  if (!address || !suffix) return 0;
  std::string host = address;
  std::string readCommunity = community ? community : "";
  if (!SnmpNormalise(kind, &host, &readCommunity)) return 0;
  // Checked before the id is built, so SnmpSetObjectId can't return an empty id here.
  if (std::strlen(suffix) > kSnmpMaxSuffix) return 0;
  // The limit counts the caller's data alone; the character-set code comes on top, so a text of
  // 128 bytes travels as 130. Raw sets have no such limit.
  if (!raw && length > kSnmpMaxSetData) return 0;
  // An integer set takes its value from the integer argument and needs no data.
  if (length && !data && valueKind != kSnmpValueInteger) return 0;
  const std::string oid = SnmpSetObjectId(suffix, raw != 0);
  if (readCommunity.empty()) readCommunity = SnmpReadCommunity();

  CSnmpVarBindList binds;
  if (valueKind == kSnmpValueInteger) {
    binds = CSnmpVarBind(oid.c_str(), kAsnInteger, integer);
  } else if (valueKind == kSnmpValueText) {
    // Printable text (as long as its own text length) travels behind the
    // character-set code; anything else as it is.
    const bool text =
        !raw &&
        (length == 0 || (std::memchr(data, 0, length) == nullptr && IsPrintableText(data, length)));
    if (text) {
      // An empty text still sends the two code bytes, so the object receives an empty string in
      // the same form as any other text.
      std::vector<uint8_t> prefixed(kTextCode, kTextCode + 2);
      if (length) prefixed.insert(prefixed.end(), data, data + length);
      binds = CSnmpVarBind(oid.c_str(), kAsnOctets, prefixed.data(),
                           static_cast<uint32_t>(prefixed.size()));
    } else {
      binds = CSnmpVarBind(oid.c_str(), kAsnOctets, data, length);
    }
  } else if (valueKind == kSnmpValueBytes) {
    binds = CSnmpVarBind(oid.c_str(), kAsnOctets, data, length);
  } else {
    // An unknown value kind ends here, before a client exists.
    return 0;
  }
  CSnmpClient client(host.c_str(), readCommunity.c_str(), SnmpWriteCommunity().c_str(), kTimeoutMs,
                     kRetries, 0, 0);
  return client.Set(binds) == kSnmpOk ? 1 : 0;
}
