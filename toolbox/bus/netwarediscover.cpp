// The NetWare path of the discovery: the port's queue or NDPS printer is
// resolved through the NetWare client modules, then the address of the
// print server or printer behind it is read (bindery "Q_SERVERS" and
// "NET_ADDRESS", directory "Server", NDPS attribute sets).
// NET_ADDRESS: network(4) node(6) socket(2), big-endian; the address text is
// "%02X%02X%02X%02X:%02X%02X%02X%02X%02X%02X", the socket selects the port.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/outside/netware.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/registry/registry.h"
#include "toolbox/bus/netdiscover.h"
#include "toolbox/bus/snmpaccess.h"

namespace {

// Finds the network address behind a NetWare printer port, calling the client DLLs through
// function pointers loaded at run time. DiscoverNetWareAddress drives the work: it binds the
// client, ResolveNetWareObject turns the port name into an object and a kind from 1 to 5,
// GetNetWareServerAddress reads the address the way that kind needs, and the client is released.
// Modules, pointers, the directory context and the queue's connection are shared through gClient,
// so resolving and reading work only between a successful bind and the release. Bindery addresses
// arrive as bytes, while NDPS addresses are cut out of attribute text.
constexpr const char16_t* kClientFiles[] = {u"CALWIN32.DLL", u"NETWIN32.DLL", u"LOCWIN32.DLL"};
// The order matters: entry i is loaded into module slot 3 + i, and ResolveNdps takes the slots as
// library, printer and attribute module in turn.
constexpr const char16_t* kNdpsFiles[] = {u"DPLWIN32.DLL", u"DPPWIN32.DLL", u"DPAWIN32.DLL"};
// Added to the directory context's own flags for the time of the bind; the release writes the
// saved flags back.
constexpr uint32_t kContextFlagsAdded = 0x16;

// One pointer for each client function, null until resolved. Code that calls through it must run
// after BindNetWareClient has returned true, and the NDPS members also need fNdps.
struct Api {
// KV_NW(NWDSRead) becomes "PFN_NWDSRead NWDSRead = nullptr", so the member, its type and the
// exported name that KV_R looks up stay in step.
#define KV_NW(name) PFN_##name name = nullptr
  KV_NW(NWCallsInit);
  KV_NW(NWCallsTerm);
  KV_NW(NWGetDefaultConnectionID);
  KV_NW(NWScanObject);
  KV_NW(NWGetObjectName);
  KV_NW(NWReadPropertyValue);
  KV_NW(NWGetCaptureStatus);
  KV_NW(NWGetCaptureFlags);
  KV_NW(NWGetConnectionIDFromName);
  KV_NW(NWGetPreferredConnName);
  KV_NW(NWDSCreateContextHandle);
  KV_NW(NWDSGetContext);
  KV_NW(NWDSSetContext);
  KV_NW(NWDSFreeContext);
  KV_NW(NWDSRead);
  KV_NW(NWDSAllocBuf);
  KV_NW(NWDSInitBuf);
  KV_NW(NWDSFreeBuf);
  KV_NW(NWDSPutAttrName);
  KV_NW(NWDSGetAttrName);
  KV_NW(NWDSGetAttrVal);
  KV_NW(NWDSGetAttrCount);
  KV_NW(NWDSGetSyntaxID);
  KV_NW(NWDSComputeAttrValSize);
  KV_NW(NWDSAllocFilter);
  KV_NW(NWDSAddFilterToken);
  KV_NW(NWDSPutFilter);
  KV_NW(NWDSSearch);
  KV_NW(NWDSGetObjectCount);
  KV_NW(NWDSGetObjectName);
  KV_NW(NWDSScanConnsForTrees);
  KV_NW(NWDSCIStringsMatch);
  KV_NW(NWDSOpenMonitoredConn);
  KV_NW(NWDSGetServerDN);
  KV_NW(NWDSGetServerAddresses2);
  KV_NW(NWDSGetDSVerInfo);
  KV_NW(NWDSMapIDToName);
  KV_NW(NWLlocaleconv);
  KV_NW(NWInitUnicodeTables);
  KV_NW(NWFreeUnicodeTables);
  KV_NW(NWLocalToUnicode);
  KV_NW(NWUnicodeToLocal);
  KV_NW(NWDPLibInit);
  KV_NW(NWDPLibTerm);
  KV_NW(NWDPNSrvSetNativeNDSContext);
  KV_NW(NWDPPrtCreateRefBasedOnPort);
  KV_NW(NWDPPrtReleaseRef);
  KV_NW(NWDPPrtGetAttributeSet);
  KV_NW(NWDPASCreateRef);
  KV_NW(NWDPASReleaseRef);
  KV_NW(NWDPASListAttributes);
  KV_NW(NWDPOidCreateRefBasedOnOID);
  KV_NW(NWDPOidInterpretRef);
  KV_NW(NWDPOidReleaseRef);
  KV_NW(NWDPOidCmp);
#undef KV_NW
};

// Process-wide from the bind to the release.
struct Client {
  // Slots 0 to 2 hold the client modules and 3 to 5 the NDPS ones, in the order of the two file
  // lists.
  HMODULE fModules[6] = {};
  Api fApi;
  // True only when all three NDPS modules loaded, every NDPS function was found and NWDPLibInit
  // succeeded; it also decides whether NWDPLibTerm is due.
  bool fNdps = false;
  uint32_t fConnection = 0;
  uint32_t fContext = 0;
  // The context's flags, name context and tree as they were before the bind changed anything, kept
  // so that the release can put them back.
  uint32_t fSavedFlags = 0;
  char fSavedNameContext[256] = {};
  char fSavedTree[256] = {};
  // Holds at most one name, because the bind asks the tree scan for a single tree.
  std::vector<std::string> fTrees;
  // The reference of the last NDPS printer looked up, owned here; 0 means there is none to
  // release.
  uint32_t fNdpsPrinter = 0;
  uint32_t fFoundConnection = 0;  // where the bindery queue was found
};
Client gClient;

std::u16string SystemFile(const char16_t* name) { return KvSystemDirectory() + u"\\" + name; }

// Stores the export even when it is null, so a failed lookup leaves the slot empty rather than
// stale. F comes from the slot, which gives the cast the right function type.
template <typename F>
bool Resolve(HMODULE module, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(GetProcAddress(module, name));
  return *slot != nullptr;
}

// The chain stops at the first missing export and leaves the later slots null, so a false result
// means the table must not be used. KV_R stays defined for ResolveNdps and is undefined after it.
bool ResolveClient(Api& a, HMODULE calls, HMODULE ds, HMODULE locale) {
#define KV_R(m, name) Resolve(m, #name, &a.name)
  return KV_R(calls, NWCallsInit) && KV_R(calls, NWCallsTerm) &&
         KV_R(calls, NWGetDefaultConnectionID) && KV_R(calls, NWScanObject) &&
         KV_R(calls, NWGetObjectName) && KV_R(calls, NWReadPropertyValue) &&
         KV_R(calls, NWGetCaptureStatus) && KV_R(calls, NWGetCaptureFlags) &&
         KV_R(calls, NWGetConnectionIDFromName) && KV_R(calls, NWGetPreferredConnName) &&
         KV_R(ds, NWDSCreateContextHandle) && KV_R(ds, NWDSGetContext) &&
         KV_R(ds, NWDSSetContext) && KV_R(ds, NWDSFreeContext) && KV_R(ds, NWDSRead) &&
         KV_R(ds, NWDSAllocBuf) && KV_R(ds, NWDSInitBuf) && KV_R(ds, NWDSFreeBuf) &&
         KV_R(ds, NWDSPutAttrName) && KV_R(ds, NWDSGetAttrName) && KV_R(ds, NWDSGetAttrVal) &&
         KV_R(ds, NWDSGetAttrCount) && KV_R(ds, NWDSGetSyntaxID) &&
         KV_R(ds, NWDSComputeAttrValSize) && KV_R(ds, NWDSAllocFilter) &&
         KV_R(ds, NWDSAddFilterToken) && KV_R(ds, NWDSPutFilter) && KV_R(ds, NWDSSearch) &&
         KV_R(ds, NWDSGetObjectCount) && KV_R(ds, NWDSGetObjectName) &&
         KV_R(ds, NWDSScanConnsForTrees) && KV_R(ds, NWDSCIStringsMatch) &&
         KV_R(ds, NWDSOpenMonitoredConn) && KV_R(ds, NWDSGetServerDN) &&
         KV_R(ds, NWDSGetServerAddresses2) && KV_R(ds, NWDSGetDSVerInfo) &&
         KV_R(ds, NWDSMapIDToName) && KV_R(locale, NWLlocaleconv) &&
         KV_R(locale, NWInitUnicodeTables) && KV_R(locale, NWFreeUnicodeTables) &&
         KV_R(locale, NWLocalToUnicode) && KV_R(locale, NWUnicodeToLocal);
}

// Kept apart from ResolveClient because a failure here costs only the NDPS printers; queues still
// work without these functions.
bool ResolveNdps(Api& a, HMODULE lib, HMODULE printer, HMODULE attributes) {
  return KV_R(lib, NWDPLibInit) && KV_R(lib, NWDPLibTerm) &&
         KV_R(lib, NWDPNSrvSetNativeNDSContext) && KV_R(printer, NWDPPrtCreateRefBasedOnPort) &&
         KV_R(printer, NWDPPrtReleaseRef) && KV_R(printer, NWDPPrtGetAttributeSet) &&
         KV_R(attributes, NWDPASCreateRef) && KV_R(attributes, NWDPASReleaseRef) &&
         KV_R(attributes, NWDPASListAttributes) && KV_R(attributes, NWDPOidCreateRefBasedOnOID) &&
         KV_R(attributes, NWDPOidInterpretRef) && KV_R(attributes, NWDPOidReleaseRef) &&
         KV_R(attributes, NWDPOidCmp);
#undef KV_R
}

// Frees the modules without shutting the client down, so the terminating calls must come first
// while their code is still loaded.
void UnloadModules() {
  for (HMODULE& m : gClient.fModules)
    if (m) {
      FreeLibrary(m);
      m = nullptr;
    }
  // Resetting everything also nulls the function pointers, which would otherwise point into freed
  // modules, and that is how ReleaseNetWareClient sees that nothing is bound.
  gClient = Client{};
}

// Swaps the two bytes, so 0x0003 becomes 0x0300. The client calls take and return object types in
// this order; the same swap serves for passing a type and for comparing a returned one.
uint16_t BigEndian(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Ignores case. A text shorter than the prefix never matches, since substr then returns fewer
// characters: "LP" does not begin with "LPT".
bool IEqualsPrefix(const std::string& text, const char* prefix) {
  return UpperCaseCopy(text.substr(0, std::strlen(prefix))) == UpperCaseCopy(prefix);
}

// Every value of a directory object's attribute.
std::vector<std::string> ReadAttribute(const std::string& object, const char* attribute) {
  const Api& a = gClient.fApi;
  std::vector<std::string> values;
  KvNWDSBuffer* in = nullptr;
  KvNWDSBuffer* out = nullptr;
  if (a.NWDSAllocBuf(4096, &in) == kNWSuccess && a.NWDSAllocBuf(4096, &out) == kNWSuccess &&
      a.NWDSInitBuf(gClient.fContext, 3, in) == kNWSuccess &&
      a.NWDSPutAttrName(gClient.fContext, in, attribute) == kNWSuccess) {
    // The value the client library expects for the first call of a read.
    int32_t iteration = -1;
    if (a.NWDSRead(gClient.fContext, object.c_str(), 1, 0, in, &iteration, out) == kNWSuccess) {
      char name[256];
      uint32_t count = 0, syntax = 0;
      while (a.NWDSGetAttrName(gClient.fContext, out, name, &count, &syntax) == kNWSuccess) {
        if (UpperCaseCopy(name) != UpperCaseCopy(attribute)) continue;
        for (uint32_t i = 0; i < count; ++i) {
          uint32_t size = 0;
          // Values are taken from the buffer in sequence, so one that cannot be sized or fetched
          // ends the loop over this attribute. Those already read are kept.
          if (a.NWDSComputeAttrValSize(gClient.fContext, out, syntax, &size) != kNWSuccess ||
              size == 0 || size > 4096)
            break;
          // One zeroed byte more than the value needs, so that it ends as a C string; the copy
          // below stops at the first zero.
          std::vector<char> value(size + 1, 0);
          if (a.NWDSGetAttrVal(gClient.fContext, out, syntax, value.data()) != kNWSuccess) break;
          values.emplace_back(value.data());
        }
      }
    }
  }
  // The condition above may have stopped after the first allocation or before it, so each buffer
  // is checked on its own.
  if (in) a.NWDSFreeBuf(in);
  if (out) a.NWDSFreeBuf(out);
  return values;
}

// The bindery print server's NET_ADDRESS, looked up by name as "*" + name.
bool ReadServerAddress(uint32_t connection, const std::string& server, std::string* address,
                       std::string* community) {
  const Api& a = gClient.fApi;
  // All bits set starts a new scan; the call then returns the first object that matches.
  uint32_t id = 0xFFFFFFFFu;
  char found[48] = {};
  uint16_t type = 0;
  // The leading wildcard lets the printer object carry a prefix before the server's name: "*PS1"
  // finds "NPI_PS1".
  const std::string pattern = "*" + server;
  if (a.NWScanObject(connection, pattern.c_str(), BigEndian(kNWObjectNetworkPrinter), &id, found,
                     &type, nullptr, nullptr, nullptr) != kNWSuccess)
    return false;
  uint8_t value[128] = {};
  uint8_t more = 0, flags = 0;
  // Reads the property under the full name that the scan returned, as the pattern is not an object
  // name.
  if (a.NWReadPropertyValue(connection, found, BigEndian(kNWObjectNetworkPrinter), "NET_ADDRESS", 1,
                            value, &more, &flags) != kNWSuccess)
    return false;
  char text[32];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X:%02X%02X%02X%02X%02X%02X", value[0], value[1],
                value[2], value[3], value[4], value[5], value[6], value[7], value[8], value[9]);
  char socket[8];
  // The last two address bytes select the printer port: 0x40 0x1C gives "401C" and so port 2. A
  // socket outside the three known ones is passed on as 0.
  std::snprintf(socket, sizeof socket, "%02X%02X", value[10], value[11]);
  const std::string s = UpperCaseCopy(socket);
  *address = text;
  *community = SnmpPortCommunity(s == "400C" ? 1 : s == "401C" ? 2 : s == "402C" ? 3 : 0);
  return true;
}

// Returns the UNC value registered for an installed NDPS printer, or an empty string when there is
// none. ResolveNetWareObject uses the empty result as its test for "not installed".
std::string NdpsInstalledUnc(const std::string& printer) {
  const std::u16string key = u"SOFTWARE\\NDPS\\Installed Printers\\" + KvFromUtf8(printer);
  HKEY opened = nullptr;
  // A backslash in the name would reach into a deeper registry key, so such names are refused
  // before the key is opened.
  if (printer.empty() || printer.find('\\') != std::string::npos ||
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return "";
  WCHAR text[257] = {};
  // The size offered is one character less than the zeroed buffer, so the text is terminated even
  // if the registry holds it without a final zero. A longer value fails the query and gives an
  // empty string.
  DWORD type = 0, size = 256 * sizeof(WCHAR);
  const LSTATUS status =
      RegQueryValueExW(opened, u"UNC", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "";
  return KvToUtf8(KvWide(text));
}

struct NdpsFound {
  std::string fAddress, fPort;
};

// The text behind `key` and one of ' ', '.', '=', up to the next space.
std::string ValueAfter(const std::string& attribute, const char* key) {
  // Upper-casing works byte by byte, so an offset found here is also valid in the original text,
  // from which the value is cut with its case kept. The key itself must be in upper case.
  const std::string upper = UpperCaseCopy(attribute);
  const size_t at = upper.find(key);
  if (at == std::string::npos) return "";
  size_t start = at + std::strlen(key);
  if (start >= attribute.size() || std::strchr(" .=", attribute[start]) == nullptr) return "";
  ++start;
  const size_t end = attribute.find(' ', start);
  return attribute.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Collects the address and port texts of an NDPS printer's attributes.
int32_t NdpsAttributeCallback(const char* attribute, void* user) {
  // Must be the NdpsFound that GetNdpsPrinterAddress hands to the attribute listing.
  NdpsFound* found = static_cast<NdpsFound*>(user);
  if (!attribute || !found) return 1;
  const std::string a = attribute;
  // The first value found wins, and address and port are filled separately, so they may come from
  // one attribute or from two.
  if (found->fAddress.empty()) found->fAddress = ValueAfter(a, "ADDRESS");
  if (found->fPort.empty()) found->fPort = ValueAfter(a, "PORT");
  return 0;
}

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF, which a plain char above 0x7F can be.
std::string UpperCaseCopy(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Only the three client files are required; missing NDPS files do not stop the discovery.
bool FindNetWareClientLibraries() {
  for (const char16_t* name : kClientFiles)
    if (GetFileAttributesW(SystemFile(name).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  return true;
}

// Loads the modules, starts the client and prepares a directory context. Each failure undoes the
// steps that had succeeded, so only a true result calls for ReleaseNetWareClient. A client that is
// still bound must be released before binding again, because the first step just unloads it.
bool BindNetWareClient() {
  UnloadModules();
  for (size_t i = 0; i < 3; ++i) {
    gClient.fModules[i] = LoadLibraryW(SystemFile(kClientFiles[i]).c_str());
    gClient.fModules[3 + i] = LoadLibraryW(SystemFile(kNdpsFiles[i]).c_str());
  }
  Api& a = gClient.fApi;
  // A failed bind takes back what it loaded: nothing stays behind it.
  if (!gClient.fModules[0] || !gClient.fModules[1] || !gClient.fModules[2] ||
      !ResolveClient(a, gClient.fModules[0], gClient.fModules[1], gClient.fModules[2])) {
    UnloadModules();
    return false;
  }
  // Optional: when this is false the bind goes on, and only GetNdpsPrinterAddress refuses to work.
  gClient.fNdps = gClient.fModules[3] && gClient.fModules[4] && gClient.fModules[5] &&
                  ResolveNdps(a, gClient.fModules[3], gClient.fModules[4], gClient.fModules[5]);
  if (a.NWCallsInit(nullptr, nullptr) != kNWSuccess) {
    UnloadModules();
    return false;
  }
  a.NWLlocaleconv(nullptr);
  if (a.NWGetDefaultConnectionID(&gClient.fConnection) != kNWSuccess ||
      a.NWInitUnicodeTables(0, 0) != kNWSuccess) {
    a.NWCallsTerm(nullptr);
    UnloadModules();
    return false;
  }
  if (a.NWDSCreateContextHandle(&gClient.fContext) != kNWSuccess) {
    a.NWFreeUnicodeTables();
    a.NWCallsTerm(nullptr);
    UnloadModules();
    return false;
  }
  // Read before the flags are changed below, since the release restores exactly these values.
  a.NWDSGetContext(gClient.fContext, kDCKNameContext, gClient.fSavedNameContext);
  a.NWDSGetContext(gClient.fContext, kDCKTreeName, gClient.fSavedTree);
  a.NWDSGetContext(gClient.fContext, kDCKFlags, &gClient.fSavedFlags);
  const uint32_t flags = gClient.fSavedFlags + kContextFlagsAdded;
  a.NWDSSetContext(gClient.fContext, kDCKFlags, &flags);
  char tree[48] = {};
  char* trees[1] = {tree};
  uint32_t count = 0;
  // Finding no tree is not an error. fTrees then stays empty, and a captured port that leads to a
  // directory object cannot be resolved.
  if (a.NWDSScanConnsForTrees(gClient.fContext, 1, &count, trees) == kNWSuccess && count) {
    gClient.fTrees.emplace_back(tree);
    uint32_t monitored = 0;
    a.NWDSOpenMonitoredConn(gClient.fContext, &monitored);
  }
  if (gClient.fNdps) {
    // If the library does not start, fNdps drops to false, which also keeps the release from
    // terminating it.
    gClient.fNdps = a.NWDPLibInit() == kNWSuccess;
    if (gClient.fNdps) a.NWDPNSrvSetNativeNDSContext(gClient.fContext);
  }
  return true;
}

// Undoes the bind: the printer reference goes first, then the context gets its saved settings back
// and is freed, then the libraries are terminated, and the modules are unloaded last because all
// these calls run inside them.
void ReleaseNetWareClient() {
  Api& a = gClient.fApi;
  // A null pointer here means that no bind is in force, as UnloadModules clears the table, so
  // there is nothing to terminate.
  if (!a.NWCallsTerm) {
    UnloadModules();
    return;
  }
  gClient.fTrees.clear();
  if (gClient.fNdpsPrinter) a.NWDPPrtReleaseRef(gClient.fNdpsPrinter);
  a.NWDSSetContext(gClient.fContext, kDCKFlags, &gClient.fSavedFlags);
  a.NWDSSetContext(gClient.fContext, kDCKNameContext, gClient.fSavedNameContext);
  a.NWDSSetContext(gClient.fContext, kDCKTreeName, gClient.fSavedTree);
  a.NWDSFreeContext(gClient.fContext);
  if (gClient.fNdps) a.NWDPLibTerm();
  a.NWFreeUnicodeTables();
  a.NWCallsTerm(nullptr);
  UnloadModules();
}

// Searches the tree from its root for an object whose CN equals the name and gives the context of
// the first one found. Returns 0 when found, -1 when the search ran but matched nothing, and a
// negative code when a call failed. context must not be null and is written only on success; error
// may be null.
int SearchDirectoryObjects(const std::string& name, std::string* context, std::string* error) {
  const Api& a = gClient.fApi;
  const uint32_t c = gClient.fContext;
  // Keeps the low 16 bits for the text and makes the result negative whatever the sign of the
  // code: -601 is shown as "FDA7" and returned as -601.
  auto fail = [error](const char* step, int32_t code) {
    char text[96];
    std::snprintf(text, sizeof text, "SearchObjects %s returned: %04X", step,
                  static_cast<unsigned>(code) & 0xFFFF);
    if (error) *error = text;
    return code < 0 ? code : -code;
  };
  char saved[256] = {};
  int32_t code = a.NWDSGetContext(c, kDCKNameContext, saved);
  if (code != kNWSuccess) return fail("NWDSGetContext", code);
  // With the name context at the root, the object's name comes back with its whole path, from
  // which the context is cut below.
  if ((code = a.NWDSSetContext(c, kDCKNameContext, "[Root]")) != kNWSuccess)
    return fail("NWDSSetContext", code);
  // Stays -1 when every call succeeds but the search returns no object.
  int result = -1;
  KvNWDSBuffer* filterBuffer = nullptr;
  KvNWDSBuffer* out = nullptr;
  KvNWDSFilter* filter = nullptr;
  uint32_t syntax = 0;
  int32_t iteration = -1, searched = 0;
  char found[256] = {};
  uint32_t attributes = 0;
  if ((code = a.NWDSAllocBuf(4096, &filterBuffer)) != kNWSuccess ||
      (code = a.NWDSAllocBuf(4096, &out)) != kNWSuccess) {
    result = fail("NWDSAllocBuf", code);
  } else if ((code = a.NWDSInitBuf(c, 6, filterBuffer)) != kNWSuccess) {
    result = fail("NWDSInitBuf", code);
  } else if ((code = a.NWDSAllocFilter(&filter)) != kNWSuccess) {
    result = fail("NWDSAllocFilter", code);
  } else if ((code = a.NWDSGetSyntaxID(c, "CN", &syntax)) != kNWSuccess) {
    result = fail("NWDSGetSyntaxID()", code);
  } else if ((code = a.NWDSAddFilterToken(filter, kFTokAttrName, "CN", syntax)) != kNWSuccess ||
             (code = a.NWDSAddFilterToken(filter, kFTokEq, nullptr, 0)) != kNWSuccess ||
             (code = a.NWDSAddFilterToken(filter, kFTokAttrValue, name.c_str(), syntax)) !=
                 kNWSuccess ||
             (code = a.NWDSAddFilterToken(filter, kFTokEnd, nullptr, 0)) != kNWSuccess) {
    result = fail("NWDSAddFilterToken()", code);
  } else if ((code = a.NWDSPutFilter(c, filterBuffer, filter, nullptr)) != kNWSuccess) {
    result = fail("NWDSPutFilter", code);
  } else if (filter = nullptr; (code = a.NWDSSearch(c, "[Root]", 2, 0, filterBuffer, 0, 0, nullptr,
                                                    &iteration, 0, &searched, out)) != kNWSuccess) {
    result = fail("NWDSSearch()", code);
  } else {
    uint32_t count = 0;
    a.NWDSGetObjectCount(c, out, &count);
    if (count) {
      if ((code = a.NWDSGetObjectName(c, out, found, &attributes, nullptr)) != kNWSuccess) {
        result = fail("NWDSGetObjectName()", code);
      } else {
        // Everything behind the first dot is the context: "DIRQ.SALES.ACME" gives "SALES.ACME". A
        // name without a dot sits directly under the root.
        const std::string dn = found;
        const size_t dot = dn.find('.');
        *context = dot == std::string::npos ? "[Root]" : dn.substr(dot + 1);
        result = 0;
      }
    }
  }
  if (filter) {
    // A filter that never reached its buffer is freed through one.
    KvNWDSBuffer* scratch = nullptr;
    // The filter is non-null here only if it was allocated and not yet put into filterBuffer; once
    // that succeeds, the chain above clears the pointer so that it is not handed over twice.
    if (a.NWDSAllocBuf(64, &scratch) == kNWSuccess) {
      a.NWDSPutFilter(c, scratch, filter, nullptr);
      a.NWDSFreeBuf(scratch);
    }
  }
  if (filterBuffer) a.NWDSFreeBuf(filterBuffer);
  if (out) a.NWDSFreeBuf(out);
  // The context is shared through gClient, so later reads would resolve names from the root if
  // this were left out. The failure branches above fall through to here for that reason.
  a.NWDSSetContext(c, kDCKNameContext, saved);
  return result;
}

// Returns 1 for a bindery queue, 2 for a directory queue, 3 for an NDPS printer in the directory,
// 4 for a public access one, 5 for one installed by path, and 0 for nothing usable. The order of
// the tests decides: installed NDPS printers come before bindery queues, and those before the
// directory. object is written only with a nonzero result.
int ResolveNetWareObject(const std::string& port, std::string* object) {
  const Api& a = gClient.fApi;
  std::string path = port;
  // A captured LPT port: its bindery queue, or its directory object's path.
  if (IEqualsPrefix(port, "LPT")) {
    if (port.size() < 4 || !std::isdigit(static_cast<unsigned char>(port[3]))) return 0;
    const uint8_t lpt = static_cast<uint8_t>(port[3] - '0');
    KvNWCaptureFlags capture;
    if (a.NWGetCaptureStatus(lpt) != kNWCaptured ||
        a.NWGetCaptureFlags(lpt, &capture) != kNWSuccess)
      return 0;
    char name[48] = {};
    uint16_t type = 0;
    // The id is tried as a bindery object first. If that fails or is not a print queue, it is
    // mapped to a directory name instead.
    if (a.NWGetObjectName(capture.fConnection, capture.fQueueId, name, &type) == kNWSuccess &&
        BigEndian(type) == kNWObjectPrintQueue) {
      // A bindery id is valid only on the server that issued it, so Q_SERVERS must later be read
      // over this same connection.
      gClient.fFoundConnection = capture.fConnection;
      *object = name;
      return 1;
    }
    char dn[256] = {};
    if (gClient.fTrees.empty() || a.NWDSMapIDToName(gClient.fContext, capture.fConnection,
                                                    capture.fQueueId, dn) != kNWSuccess)
      return 0;
    // Builds the form a directory port would have, such as "\\tree\DIRQ.SALES.ACME", so that the
    // captured port continues through the common path below.
    path = "\\\\" + gClient.fTrees.front() + "\\" + dn;
  }
  if (path.rfind("\\\\", 0) != 0) return 0;
  // Starts behind the two leading backslashes: in "\\FS2\ARTQ" it finds offset 5, giving server
  // "FS2" and name "ARTQ". An empty name is rejected.
  const size_t slash = path.find('\\', 2);
  if (slash == std::string::npos || slash + 1 >= path.size()) return 0;
  const std::string server = path.substr(2, slash - 2);
  const std::string name = path.substr(slash + 1);
  if (UpperCaseCopy(server) == "[PUBLIC]" && !NdpsInstalledUnc(name).empty()) {
    *object = name;
    return 4;
  }
  // This is only a prefix test, so the registry entry is what confirms the printer; without one,
  // the name is still tried as a queue and as a directory object.
  if (IEqualsPrefix(path, "\\\\NDPS") && !NdpsInstalledUnc(name).empty()) {
    *object = name;
    return 5;
  }
  // A bindery queue on the default connection or on the named server's.
  const std::string queue = name.substr(0, name.find('.'));
  uint32_t connections[2] = {gClient.fConnection, 0};
  a.NWGetConnectionIDFromName(static_cast<uint32_t>(server.size()), server.c_str(),
                              &connections[1]);
  for (uint32_t connection : connections) {
    // A zero entry means that there is no connection to ask.
    if (!connection) continue;
    uint32_t id = 0xFFFFFFFFu;
    char found[48] = {};
    uint16_t type = 0;
    if (a.NWScanObject(connection, queue.c_str(), BigEndian(kNWObjectPrintQueue), &id, found, &type,
                       nullptr, nullptr, nullptr) == kNWSuccess) {
      gClient.fFoundConnection = connection;
      *object = found;
      return 1;
    }
  }
  // A directory object: its context from the path, or searched from the root.
  std::string full = name;
  bool searched = false;
  // A name without a dot lacks its context, so "DIRQ" is searched for and becomes
  // "DIRQ.SALES.ACME" before its attributes are read.
  if (name.find('.') == std::string::npos) {
    std::string context, error;
    if (SearchDirectoryObjects(name, &context, &error) != 0) return 0;
    full = name + "." + context;
    searched = true;
  }
  // The class decides how the address is found later. An object that is neither a queue nor an
  // NDPS printer gives 0.
  const std::vector<std::string> classes = ReadAttribute(full, "Object Class");
  for (const std::string& c : classes) {
    if (UpperCaseCopy(c) == "QUEUE") {
      *object = full;
      return 2;
    }
    if (UpperCaseCopy(c) == "NDPS PRINTER") {
      *object = searched ? full : name;
      return 3;
    }
  }
  return 0;
}

// Gives the address and port texts from the printer's attributes. Both must be found; otherwise
// the result is false and the outputs stay untouched. The printer reference stays in gClient until
// the next call or the release.
bool GetNdpsPrinterAddress(const std::string& printer, std::string* address, std::string* port) {
  const Api& a = gClient.fApi;
  if (!gClient.fNdps) return false;
  // Drops the reference of an earlier lookup, which would be lost when the next call overwrites
  // it.
  if (gClient.fNdpsPrinter) {
    a.NWDPPrtReleaseRef(gClient.fNdpsPrinter);
    gClient.fNdpsPrinter = 0;
  }
  if (a.NWDPPrtCreateRefBasedOnPort(printer.c_str(), &gClient.fNdpsPrinter) != kNWSuccess) {
    gClient.fNdpsPrinter = 0;
    return false;
  }
  uint32_t set = 0;
  NdpsFound found;
  if (a.NWDPASCreateRef(&set) == kNWSuccess) {
    if (a.NWDPPrtGetAttributeSet(gClient.fNdpsPrinter, set) == kNWSuccess)
      a.NWDPASListAttributes(set, NdpsAttributeCallback, &found);
    a.NWDPASReleaseRef(set);
  }
  if (found.fAddress.empty() || found.fPort.empty()) return false;
  *address = found.fAddress;
  *port = found.fPort;
  return true;
}

// Takes the object and kind from ResolveNetWareObject. Queues lead through a print server's name
// to the NET_ADDRESS of the printer object, while NDPS printers are asked directly.
bool GetNetWareServerAddress(const std::string& object, int kind, std::string* address,
                             std::string* community) {
  const Api& a = gClient.fApi;
  if (kind == 1) {
    const uint32_t connection =
        gClient.fFoundConnection ? gClient.fFoundConnection : gClient.fConnection;
    uint8_t value[128] = {};
    uint8_t more = 0, flags = 0;
    if (a.NWReadPropertyValue(connection, object.c_str(), BigEndian(kNWObjectPrintQueue),
                              "Q_SERVERS", 1, value, &more, &flags) != kNWSuccess)
      return false;
    // The property starts with the server's id, high byte first: the bytes 0, 0, 2, 0 give 0x200.
    // Only this first id is used, and 0 counts as no server.
    const uint32_t id =
        static_cast<uint32_t>(value[0]) << 24 | value[1] << 16 | value[2] << 8 | value[3];
    char server[48] = {};
    uint16_t type = 0;
    if (id == 0 || a.NWGetObjectName(connection, id, server, &type) != kNWSuccess ||
        BigEndian(type) != kNWObjectPrintServer)
      return false;
    return ReadServerAddress(connection, server, address, community);
  }
  if (kind == 2) {
    // Directory names are reduced to the bindery form, so "CN=PS1.SALES.ACME" becomes "PS1". The
    // servers are tried in turn until one yields an address.
    for (std::string server : ReadAttribute(object, "Server")) {
      if (IEqualsPrefix(server, "CN=")) server.erase(0, 3);
      server = server.substr(0, server.find('.'));
      if (ReadServerAddress(gClient.fConnection, server, address, community)) return true;
    }
    return false;
  }
  if (kind >= 3 && kind <= 5) {
    // Kind 3 already carries the directory name that the NDPS call takes; for 4 and 5 the object
    // is just the installed name, and the registry supplies the path.
    const std::string printer = kind == 3 ? object : NdpsInstalledUnc(object);
    std::string port;
    if (!GetNdpsPrinterAddress(printer, address, &port)) return false;
    // Upper-cased because the attribute text may hold the socket as "402c". Both socket and TCP
    // port numbers are accepted: "401C" and "9101" mean port 2.
    const std::string p = UpperCaseCopy(port);
    *community = SnmpPortCommunity(p == "400C" || p == "9100"   ? 1
                                   : p == "401C" || p == "9101" ? 2
                                   : p == "402C" || p == "9102" ? 3
                                                                : 0);
    return true;
  }
  return false;
}

// Returns UNKNOWN unless an address was found, and writes the two buffers only in that case.
// Either buffer may be null; otherwise they must hold kNetAddressField and kNetCommunityField
// characters.
EnumSNMPAddressType DiscoverNetWareAddress(const char* portName, char* address, char* community) {
  // The order matters: the files are checked before anything is loaded, and a failed bind has
  // already cleaned up, so this return needs no release.
  if (!portName || !FindNetWareClientLibraries() || !BindNetWareClient()) return UNKNOWN;
  std::string object, found, port;
  EnumSNMPAddressType kind = UNKNOWN;
  const int objectKind = ResolveNetWareObject(portName, &object);
  if (objectKind && GetNetWareServerAddress(object, objectKind, &found, &port) && !found.empty()) {
    kind = NetWareAddressKind(found);
    if (address) {
      // strncpy adds no terminator when the text fills the field, so the last character is set by
      // hand.
      std::strncpy(address, found.c_str(), kNetAddressField - 1);
      address[kNetAddressField - 1] = 0;
    }
    if (community) {
      std::strncpy(community, port.c_str(), kNetCommunityField - 1);
      community[kNetCommunityField - 1] = 0;
    }
  }
  // Reached whether or not an address was found, so every successful bind is paired with one
  // release.
  ReleaseNetWareClient();
  return kind;
}
