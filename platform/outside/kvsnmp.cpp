// The SNMP client over net-snmp's client library: one single-session
// handle per request, SNMPv1, numeric object ids parsed here (no MIB is
// read), no configuration or persistent files touched.
#include "platform/outside/kvsnmp.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

// The stand-in's Windows types first: net-snmp defines TRUE and FALSE as macros.
// clang-format off
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/networkhosts.h"
#include "platform/win32/registry/registry.h"
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

namespace {

// Sends SNMPv1 get and set requests for a list of bindings and writes the answers to a get back
// into them. Get and Set both lead to Exchange, which resolves the address, builds the PDU, opens
// a session, waits for the reply and turns the outcome into an SnmpResult. ParseObjectId and
// KindOf translate between the bindings' form and the library's. The library is set up once per
// process, before the first PDU is made. Sending gives the PDU away, so every return between its
// creation and the send must free it.
std::atomic<size_t> gPacketsSent{0};

void InitLibrary() {
  static std::once_flag once;
  // The options have to be set before init_snmp, which acts on them when it looks for
  // configuration files.
  std::call_once(once, [] {
    // The library reads no snmp.conf, no MIB and no persistent state: the
    // bus needs numeric ids only, and a test machine's files are not ours.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_ERRORS, 0);
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
    netsnmp_set_mib_directory("/nonexistent");
    snmp_disable_log();
    init_snmp("kvsnmp");
  });
}

// ".1.3.6.1..." (the leading dot optional) into arcs; false for anything
// else, an arc past 32 bits or more than MAX_OID_LEN arcs.
bool ParseObjectId(const std::string& text, oid* arcs, size_t* count) {
  size_t n = 0;
  // For ".1.3.6" the scan starts at index 1 and yields the arcs 1, 3 and 6. An empty text and a
  // lone dot are refused on the next line.
  size_t i = text.size() && text[0] == '.' ? 1 : 0;
  if (i >= text.size()) return false;
  while (i < text.size()) {
    if (n == MAX_OID_LEN) return false;
    uint64_t v = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after each digit, so v cannot overflow its 64 bits however long the text is.
      // 4294967295 passes, 4294967296 does not.
      if (v > 0xFFFFFFFFu) return false;
      ++i;
      ++digits;
    }
    // Catches a doubled dot as in "1..3", and any character that is neither digit nor dot.
    if (digits == 0) return false;
    arcs[n++] = static_cast<oid>(v);
    if (i < text.size()) {
      if (text[i] != '.' || i + 1 == text.size()) return false;
      ++i;
    }
  }
  *count = n;
  // One arc is not enough, because the encoding packs the first two into one number: 1.3 becomes
  // 40 * 1 + 3 = 43.
  return n >= 2;
}

// The unsigned types fall together into one kind. Whatever has no kind of its own here, such as a
// null or an object id, is unusable.
AsnTypes KindOf(u_char type) {
  switch (type) {
    case ASN_INTEGER:
      return kAsnInteger;
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
      return kAsnUnsigned;
    case ASN_OCTET_STR:
      return kAsnOctets;
    case ASN_OPAQUE:
      return kAsnOpaque;
    default:
      return kAsnUnusable;
  }
}

}  // namespace

CSnmpVarBind::CSnmpVarBind(const char* oid) : fObjectId(oid ? oid : "") {}

CSnmpVarBind::CSnmpVarBind(const char* oid, AsnTypes type, int32_t value)
    : fObjectId(oid ? oid : ""), fType(type), fInteger(value) {}

CSnmpVarBind::CSnmpVarBind(const char* oid, AsnTypes type, const uint8_t* bytes, uint32_t length)
    : fObjectId(oid ? oid : ""), fType(type) {
  // Null bytes count as length 0, so that SetAnswer never copies from a null pointer.
  SetAnswer(type, 0, bytes, bytes ? length : 0);
}

void CSnmpVarBind::SetAnswer(AsnTypes type, int32_t integer, const uint8_t* bytes, size_t length) {
  fType = type;
  fInteger = integer;
  // One zero byte more than the value, so the octets can also be read as C text. "abc" takes 4
  // bytes, while fLength stays 3.
  fOctets.assign(length + 1, 0);
  if (length) std::memcpy(fOctets.data(), bytes, length);
  fLength = static_cast<uint32_t>(length);
}

bool KvSimulatedNetworkResolve(const std::string& host, std::string* address, uint16_t* port) {
  return KvNetworkHostPort(host, u"SnmpPort", address, port);
}

size_t KvSnmpPacketsSent() { return gPacketsSent.load(); }

// The last two parameters are ignored. A timeout of 0 or less becomes 1000 ms, and a negative
// retry count becomes 0.
CSnmpClient::CSnmpClient(const char* address, const char* community, const char* writeCommunity,
                         int32_t timeoutMs, int32_t retries, int32_t, int32_t)
    : fAddress(address ? address : ""),
      fCommunity(community ? community : ""),
      fWriteCommunity(writeCommunity ? writeCommunity : ""),
      fTimeoutMs(timeoutMs > 0 ? timeoutMs : 1000),
      fRetries(retries >= 0 ? retries : 0) {}

CSnmpClient::~CSnmpClient() = default;

SnmpResult CSnmpClient::Get(CSnmpVarBindList& binds) { return Exchange(binds, false); }

SnmpResult CSnmpClient::Set(CSnmpVarBindList& binds) { return Exchange(binds, true); }

SnmpResult CSnmpClient::Exchange(CSnmpVarBindList& binds, bool set) {
  // Runs before the first return, so that a get clears its bindings even if it fails early. A set
  // skips this, because its bindings carry the values to send.
  for (size_t i = 0; set == false && i < binds.Count(); ++i) binds[i].ClearAnswer();
  if (binds.Count() == 0) return kSnmpEmptyList;
  std::string host;
  uint16_t port = 0;
  if (!KvSimulatedNetworkResolve(fAddress, &host, &port)) return kSnmpUnknownHost;

  InitLibrary();
  netsnmp_pdu* pdu = snmp_pdu_create(set ? SNMP_MSG_SET : SNMP_MSG_GET);
  if (!pdu) return kSnmpTransportError;
  for (size_t i = 0; i < binds.Count(); ++i) {
    oid arcs[MAX_OID_LEN];
    size_t count = 0;
    if (!ParseObjectId(binds[i].GetObjectId(), arcs, &count)) {
      snmp_free_pdu(pdu);
      return kSnmpBadObjectId;
    }
    if (!set) {
      snmp_add_null_var(pdu, arcs, count);
    } else if (binds[i].GetType() == kAsnInteger) {
      // The library expects an ASN_INTEGER as a long, so the 32-bit value is widened first.
      long v = binds[i].GetInteger();
      snmp_pdu_add_variable(pdu, arcs, count, ASN_INTEGER, &v, sizeof v);
    } else if (binds[i].GetType() == kAsnOctets) {
      snmp_pdu_add_variable(pdu, arcs, count, ASN_OCTET_STR, binds[i].GetValue(),
                            binds[i].GetLength());
    } else {
      // Only integers and octet strings can be set. One binding of another type stops the whole
      // request before anything is sent.
      snmp_free_pdu(pdu);
      return kSnmpBadBinding;
    }
  }

  const std::string peer = "udp:" + host + ":" + std::to_string(port);
  // The write community travels only in a set.
  const std::string& community = set ? fWriteCommunity : fCommunity;
  netsnmp_session settings;
  snmp_sess_init(&settings);
  settings.version = SNMP_VERSION_1;
  // settings only points at the peer and community texts, so both must live until the session is
  // open.
  settings.peername = const_cast<char*>(peer.c_str());
  settings.community = reinterpret_cast<u_char*>(const_cast<char*>(community.c_str()));
  settings.community_len = community.size();
  // The library counts in microseconds: 1000 ms becomes 1000000.
  settings.timeout = static_cast<long>(fTimeoutMs) * 1000;
  settings.retries = fRetries;
  void* session = snmp_sess_open(&settings);
  if (!session) {
    snmp_free_pdu(pdu);
    return kSnmpTransportError;
  }
  netsnmp_pdu* response = nullptr;
  // Counts one per exchange; repeats made by the library for fRetries are not added.
  ++gPacketsSent;
  const int status = snmp_sess_synch_response(session, pdu, &response);  // frees pdu
  SnmpResult result = kSnmpOk;
  if (status == STAT_TIMEOUT) {
    result = kSnmpTimeout;
  } else if (status != STAT_SUCCESS || !response) {
    result = kSnmpTransportError;
  } else if (response->errstat != SNMP_ERR_NOERROR) {
    // The agent's error status is kept in the result: status 2 gives kSnmpErrorStatus + 2.
    result = kSnmpErrorStatus + static_cast<SnmpResult>(response->errstat & 0xFF);
  } else if (!set) {
    size_t i = 0;
    // Answers are matched to bindings by position, not by object id.
    for (netsnmp_variable_list* v = response->variables; v && i < binds.Count();
         v = v->next_variable, ++i) {
      const AsnTypes kind = KindOf(v->type);
      // The length is tested before the value is read as a long. SetAnswer then gets the low 32
      // bits: a counter of 3000000000 arrives as -1294967296, and kAsnUnsigned tells the caller
      // how to read it.
      if ((kind == kAsnInteger || kind == kAsnUnsigned) && v->val.integer &&
          v->val_len >= sizeof(long))
        binds[i].SetAnswer(kind, static_cast<int32_t>(*v->val.integer), nullptr, 0);
      else if ((kind == kAsnOctets || kind == kAsnOpaque) && (v->val.string || v->val_len == 0))
        binds[i].SetAnswer(kind, 0, v->val.string, v->val_len);
      else
        binds[i].SetAnswer(kAsnUnusable, 0, nullptr, 0);
    }
    // Fewer answers than bindings make the whole get fail; surplus answers are ignored.
    if (i != binds.Count()) result = kSnmpTransportError;
  }
  // A failed get must not leave some bindings filled and others not. After a failed set the values
  // stay.
  if (result != kSnmpOk && !set)
    for (size_t i = 0; i < binds.Count(); ++i) binds[i].ClearAnswer();
  // SetAnswer has copied the octets by now, so no binding points into the response.
  if (response) snmp_free_pdu(response);
  snmp_sess_close(session);
  return result;
}
