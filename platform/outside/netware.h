// The NetWare and NDPS client modules as the bus's discovery calls them:
// six modules of the system folder ("CALWIN32.DLL" calls, "NETWIN32.DLL"
// directory services, "LOCWIN32.DLL" locale, "DPLWIN32.DLL",
// "DPPWIN32.DLL", "DPAWIN32.DLL" the NDPS libraries), present only when a
// test installs them, answering from one table of bindery objects and their
// properties, directory objects and their attributes, LPT captures and NDPS
// printers. The entry types below are this layer's own; the callers bind
// them by name with GetProcAddress.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Codes: 0 success; the others as the calls name them.
inline constexpr int32_t kNWSuccess = 0;
inline constexpr int32_t kNWNoSuchObject = 0x89FC;
inline constexpr int32_t kNWNoSuchProperty = 0x89FB;
inline constexpr int32_t kNWNoMoreEntries = 0x89FF;
inline constexpr int32_t kNWInvalidConnection = 0x8801;
inline constexpr int32_t kNWDSNoSuchEntry = -601;
inline constexpr int32_t kNWDSNoSuchAttribute = -603;
inline constexpr int32_t kNWDSNoMoreData = -765;
inline constexpr int32_t kNWDSBadArgument = -331;

// Bindery object types (the calls take and give them big-endian).
inline constexpr uint16_t kNWObjectPrintQueue = 3;
inline constexpr uint16_t kNWObjectPrintServer = 7;
inline constexpr uint16_t kNWObjectNetworkPrinter = 0x030C;
inline constexpr uint8_t kNWCaptured = 255;

// Directory context keys and filter tokens.
inline constexpr int kDCKFlags = 1;
inline constexpr int kDCKNameContext = 3;
inline constexpr int kDCKTreeName = 11;
inline constexpr int kFTokEnd = 0;
inline constexpr int kFTokEq = 7;
inline constexpr int kFTokAttrName = 14;
inline constexpr int kFTokAttrValue = 15;

struct KvNWCaptureFlags {
  uint32_t fConnection = 0;
  uint32_t fQueueId = 0;
  uint8_t fLptDevice = 0;
};

struct KvNWDSBuffer;  // an input or output buffer of the directory calls
struct KvNWDSFilter;  // a search filter being built

using NdpsListCallback = int32_t (*)(const char* attribute, void* user);

// calls library
using PFN_NWCallsInit = int32_t (*)(void*, void*);
using PFN_NWCallsTerm = int32_t (*)(void*);
using PFN_NWGetDefaultConnectionID = int32_t (*)(uint32_t* connection);
// objectId: 0xFFFFFFFF starts a scan, then the last object found.
using PFN_NWScanObject = int32_t (*)(uint32_t connection, const char* searchName,
                                     uint16_t searchTypeBE, uint32_t* objectId, char objectName[48],
                                     uint16_t* objectTypeBE, uint8_t* hasProperties, uint8_t* flags,
                                     uint8_t* security);
using PFN_NWGetObjectName = int32_t (*)(uint32_t connection, uint32_t objectId, char objectName[48],
                                        uint16_t* objectTypeBE);
using PFN_NWReadPropertyValue = int32_t (*)(uint32_t connection, const char* objectName,
                                            uint16_t objectTypeBE, const char* property,
                                            uint8_t segment, uint8_t value[128], uint8_t* more,
                                            uint8_t* flags);
using PFN_NWGetCaptureStatus = int32_t (*)(uint8_t lpt);
using PFN_NWGetCaptureFlags = int32_t (*)(uint8_t lpt, KvNWCaptureFlags* flags);
using PFN_NWGetConnectionIDFromName = int32_t (*)(uint32_t length, const char* name,
                                                  uint32_t* connection);
using PFN_NWGetPreferredConnName = int32_t (*)(char name[48], uint8_t* type);
// directory library
using PFN_NWDSCreateContextHandle = int32_t (*)(uint32_t* context);
using PFN_NWDSFreeContext = int32_t (*)(uint32_t context);
using PFN_NWDSGetContext = int32_t (*)(uint32_t context, int key, void* value);
using PFN_NWDSSetContext = int32_t (*)(uint32_t context, int key, const void* value);
using PFN_NWDSAllocBuf = int32_t (*)(uint32_t size, KvNWDSBuffer** buffer);
using PFN_NWDSInitBuf = int32_t (*)(uint32_t context, uint32_t operation, KvNWDSBuffer* buffer);
using PFN_NWDSFreeBuf = int32_t (*)(KvNWDSBuffer* buffer);
using PFN_NWDSPutAttrName = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, const char* name);
using PFN_NWDSRead = int32_t (*)(uint32_t context, const char* objectName, uint32_t infoType,
                                 uint8_t allAttributes, KvNWDSBuffer* attributeNames,
                                 int32_t* iteration, KvNWDSBuffer* objectInfo);
using PFN_NWDSGetAttrCount = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, uint32_t* count);
// Moves to the next attribute of an output buffer.
using PFN_NWDSGetAttrName = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, char name[256],
                                        uint32_t* valueCount, uint32_t* syntax);
using PFN_NWDSComputeAttrValSize = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer,
                                               uint32_t syntax, uint32_t* size);
// Gives the next value of the current attribute (a NUL-terminated text).
using PFN_NWDSGetAttrVal = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, uint32_t syntax,
                                       void* value);
using PFN_NWDSGetSyntaxID = int32_t (*)(uint32_t context, const char* attribute, uint32_t* syntax);
using PFN_NWDSAllocFilter = int32_t (*)(KvNWDSFilter** filter);
using PFN_NWDSAddFilterToken = int32_t (*)(KvNWDSFilter* filter, int token, const void* value,
                                           uint32_t syntax);
using PFN_NWDSPutFilter = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, KvNWDSFilter* filter,
                                      void* freeValue);
using PFN_NWDSSearch = int32_t (*)(uint32_t context, const char* baseObject, int scope,
                                   uint8_t searchAliases, KvNWDSBuffer* filter, uint32_t infoType,
                                   uint8_t allAttributes, KvNWDSBuffer* attributeNames,
                                   int32_t* iteration, int32_t countToSearch,
                                   int32_t* countSearched, KvNWDSBuffer* objectInfo);
using PFN_NWDSGetObjectCount = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, uint32_t* count);
using PFN_NWDSGetObjectName = int32_t (*)(uint32_t context, KvNWDSBuffer* buffer, char name[256],
                                          uint32_t* attributeCount, void* info);
using PFN_NWDSScanConnsForTrees = int32_t (*)(uint32_t context, uint32_t pointers, uint32_t* trees,
                                              char** treeNames);
using PFN_NWDSCIStringsMatch = int32_t (*)(uint32_t context, const char* a, const char* b,
                                           int* match);
using PFN_NWDSOpenMonitoredConn = int32_t (*)(uint32_t context, uint32_t* connection);
using PFN_NWDSGetServerDN = int32_t (*)(uint32_t context, uint32_t connection, char dn[256]);
using PFN_NWDSGetServerAddresses2 = int32_t (*)(uint32_t context, uint32_t connection,
                                                uint32_t* count, KvNWDSBuffer* addresses);
using PFN_NWDSGetDSVerInfo = int32_t (*)(uint32_t connection, uint32_t* version);
using PFN_NWDSMapIDToName = int32_t (*)(uint32_t context, uint32_t connection, uint32_t objectId,
                                        char name[256]);
// locale library
using PFN_NWLlocaleconv = void* (*)(void* conventions);
using PFN_NWInitUnicodeTables = int32_t (*)(int country, int codePage);
using PFN_NWFreeUnicodeTables = int32_t (*)();
using PFN_NWLocalToUnicode = int32_t (*)(void* table, uint16_t* out, uint32_t capacity,
                                         const char* in, uint16_t noMap, uint32_t* length);
using PFN_NWUnicodeToLocal = int32_t (*)(void* table, char* out, uint32_t capacity,
                                         const uint16_t* in, uint8_t noMap, uint32_t* length);
// NDPS libraries
using PFN_NWDPLibInit = int32_t (*)();
using PFN_NWDPLibTerm = int32_t (*)();
using PFN_NWDPNSrvSetNativeNDSContext = int32_t (*)(uint32_t context);
using PFN_NWDPPrtCreateRefBasedOnPort = int32_t (*)(const char* port, uint32_t* printer);
using PFN_NWDPPrtReleaseRef = int32_t (*)(uint32_t printer);
using PFN_NWDPPrtGetAttributeSet = int32_t (*)(uint32_t printer, uint32_t attributes);
using PFN_NWDPASCreateRef = int32_t (*)(uint32_t* attributes);
using PFN_NWDPASReleaseRef = int32_t (*)(uint32_t attributes);
using PFN_NWDPASListAttributes = int32_t (*)(uint32_t attributes, NdpsListCallback callback,
                                             void* user);
using PFN_NWDPOidCreateRefBasedOnOID = int32_t (*)(const char* oid, uint32_t* ref);
using PFN_NWDPOidInterpretRef = int32_t (*)(uint32_t ref, char* text, uint32_t capacity);
using PFN_NWDPOidReleaseRef = int32_t (*)(uint32_t ref);
using PFN_NWDPOidCmp = int32_t (*)(uint32_t a, uint32_t b);

// The table the modules answer from.
struct KvNetWareBinderyObject {
  uint32_t fConnection = 1;
  uint32_t fId = 0;
  std::string fName;
  uint16_t fType = 0;
  std::map<std::string, std::vector<uint8_t>> fProperties;  // 128-byte segments joined
};

struct KvNetWareDirectoryObject {
  uint32_t fId = 0;
  std::string fName;  // distinguished: "CORVIDQ.SALES.ACME"
  std::map<std::string, std::vector<std::string>> fAttributes;
};

struct KvNetWareCapture {
  uint8_t fLpt = 1;
  uint32_t fConnection = 1;
  uint32_t fQueueId = 0;
};

struct KvNetWareServer {
  std::string fName;
  uint32_t fConnection = 1;
};

struct KvNdpsPrinter {
  std::string fPort;  // as the port names it
  std::vector<std::string> fAttributes;
};

struct KvNetWareTable {
  uint32_t fDefaultConnection = 1;
  std::string fTree = "ACME_TREE";
  std::string fNameContext = "SALES.ACME";
  std::vector<KvNetWareServer> fServers;
  std::vector<KvNetWareBinderyObject> fBindery;
  std::vector<KvNetWareDirectoryObject> fDirectory;
  std::vector<KvNetWareCapture> fCaptures;
  std::vector<KvNdpsPrinter> fNdps;
};

// Puts the modules into the machine's system folder (their files, and the
// in-process modules behind them) answering from `table`; the NDPS modules
// only with `ndps`. Remove takes them away again.
void KvInstallNetWareClient(const KvNetWareTable& table, bool ndps);
void KvRemoveNetWareClient();
// Whether the client's modules are in the system folder.
bool KvNetWareClientInstalled();
// Whether the client holds no state of a call (every context, buffer,
// filter and reference freed, the libraries ended).
bool KvNetWareClientIsIdle();

// Whether a port is a queue of the installed client (the common library's
// NetWare test reads the same table): a captured LPT port or a UNC path to
// a bindery or directory queue.
bool KvNetWareIsQueue(const char* port);
