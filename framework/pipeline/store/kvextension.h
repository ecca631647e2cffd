// The extension interface, both directions: what an extension library
// exports and fills (KVExt_QueryInterface and its three tables), the tables
// the driver hands out (KVDrv_QueryInterface), the device lists and page
// descriptors an extension answers, the page-extension record and the
// result codes. Every table and list keeps its documented field order with
// native pointers; the extension record is 276 bytes exactly.
//
// Exported names. The documented entries carry the standard-call decoration
// ("_KVDrv_GetValue@12"); a shared object cannot hold "@" in a symbol name,
// so the libraries export the undecorated spelling ("KVDrv_GetValue") and
// GetProcAddress maps the decorated name to it (a leading underscore and a
// trailing "@" + digits dropped).
#pragma once

#include <cstddef>
#include <cstdint>

// --- Result codes (16-bit, the same in both directions) -------------------
inline constexpr uint16_t kExtOk = 0;
inline constexpr uint16_t kExtNothing = 1;  // no context, no output, library or entry missing
inline constexpr uint16_t kExtBufferShort = 2;
inline constexpr uint16_t kExtNoSuchCode = 3;
inline constexpr uint16_t kExtNotInContext = 4;
inline constexpr uint16_t kExtNotSupported = 5;
inline constexpr uint16_t kExtNoTrayMaps = 7;
inline constexpr uint16_t kExtNoBinMap = 8;
inline constexpr uint16_t kExtFull = 9;
inline constexpr uint16_t kExtNotRegistered = 10;  // also: no stored value
inline constexpr uint16_t kExtValueShort = 11;
inline constexpr uint16_t kExtDuplicate = 13;
inline constexpr uint16_t kExtIncomplete = 14;
inline constexpr uint16_t kExtTooLong = 15;

inline constexpr uint32_t kExtInterfaceVersion = 50;  // low word of the query's version
inline constexpr uint16_t kExtMaxExtensions = 4;
inline constexpr uint16_t kExtMaxSettings = 50;  // bytes of stored settings

// --- The extension record --------------------------------------------------
// Narrow zero-terminated texts; filled by the extension's describe entry.
inline constexpr uint16_t kExtAddsTrays = 1;
inline constexpr uint16_t kExtAddsBins = 2;
inline constexpr uint16_t kExtHasPages = 4;
inline constexpr uint16_t kExtHasJobLibrary = 8;

struct KVExtRecord {
  char name[40];        // required
  char identifier[40];  // required, unique among the registered ones
  char third[32];       // required
  uint16_t flags;       // kExtAddsTrays | kExtAddsBins | kExtHasPages | kExtHasJobLibrary
  uint16_t unused;
  char uiLibrary[30];   // required: a plain file name
  char jobLibrary[30];  // required with kExtHasJobLibrary
  char sixth[40];       // required
  char seventh[60];     // required
};
static_assert(sizeof(KVExtRecord) == 276);
static_assert(offsetof(KVExtRecord, flags) == 112 && offsetof(KVExtRecord, uiLibrary) == 116 &&
              offsetof(KVExtRecord, jobLibrary) == 146 && offsetof(KVExtRecord, sixth) == 176 &&
              offsetof(KVExtRecord, seventh) == 216);

// --- The driver's table ------------------------------------------------------
using KVDrvGetValueFn = uint16_t (*)(uint16_t code, uint16_t* out, void* context);
using KVDrvGetExtSettingsFn = uint16_t (*)(char* buffer, uint16_t length, const char* identifier,
                                           void* context);
using KVDrvSetExtSettingsFn = uint16_t (*)(const char* data, uint16_t length,
                                           const char* identifier, void* context);
struct KVDrvTable {
  KVDrvGetValueFn getValue;
  KVDrvGetExtSettingsFn getExtSettings;
  KVDrvSetExtSettingsFn setExtSettings;
};
using KVDrvQueryInterfaceFn = uint16_t (*)(uint32_t version, KVDrvTable* table);

// --- Device lists ------------------------------------------------------------
// An input list is a run of KVExtDeviceEntry: a device, then its count trays
// (KVExtTrayEntry), then the next device. An output list is a device, then
// its count bins (KVExtBinEntry), then the next device.
struct KVExtDeviceEntry {
  const char* name;
  uint16_t count;  // trays or bins that follow
  uint16_t unused;
};
struct KVExtTrayEntry {
  const char* name;
  uint16_t number;       // driver tray id = number + 28 (at most 47)
  uint16_t mediaSource;  // the page-description media source value
};
struct KVExtBinEntry {
  const char* name;
  uint16_t number;  // bin id = number + 41 (at most 70); PJL id = number + 30 (at most 59)
  uint16_t unused;
  const char* pjlName;
};
static_assert(sizeof(KVExtDeviceEntry) == sizeof(KVExtTrayEntry));

// --- The extension's tables -------------------------------------------------
enum : uint32_t { kExtRegistrationTable = 0, kExtUITable = 1, kExtJobTable = 2 };
// Page-description kinds handed to describe and the device lists.
inline constexpr uint32_t kExtPdlPclXl = 12;
inline constexpr uint32_t kExtPdlPcl5 = 11;

struct KVExtRegistrationTable {
  uint16_t (*describe)(KVExtRecord* record, uint32_t pdlKind);
  uint16_t (*getInputDevices)(const void** list, uint16_t* count, uint32_t pdlKind);
  uint16_t (*getOutputDevices)(const void** list, uint16_t* count, uint32_t pdlKind);
  void (*registered)();
  void (*unregistered)();
  uint16_t (*getInitialSettings)(const char** data, uint16_t* length);
};

// One page an extension contributes (words 0, 2 and 3 are read).
struct KVExtPageDescriptor {
  uint32_t flags;  // becomes the page's dwFlags
  uint32_t unused;
  const void* pageTemplate;
  void* dialogProcedure;
};

struct KVExtUITable {
  uint16_t (*getPages)(uint16_t* count, KVExtPageDescriptor* pages, KVDrvQueryInterfaceFn query,
                       void* context);
  uint16_t (*destroy)(void* context);
};

// Event mask bits; the event code handed to getData equals its bit.
enum : uint32_t {
  kExtMaskPreset = 16,
  kExtDocumentStart1 = 32,
  kExtDocumentEnd1 = 64,
  kExtDocumentStart2 = 128,
  kExtDocumentEnd2 = 256,
  kExtPageStart1 = 512,
  kExtPageEnd1 = 1024,
  kExtPageStart2 = 2048,
  kExtPageEnd2 = 4096,
};

struct KVExtJobTable {
  uint16_t (*begin)(KVDrvQueryInterfaceFn query, uint32_t* mask, void* context);
  void (*end)(void* context);
  uint16_t (*getData)(uint32_t event, const void** data, uint16_t* length, void* context);
  void (*freeData)(const void* data, void* context);
};

// Every extension library exports it: fills the table of that kind (0 done).
using KVExtQueryInterfaceFn = uint16_t (*)(uint32_t kind, void* table);

// --- Page-extension libraries -----------------------------------------------
class GUISettingsStore;
class MPersistentObject;
struct GUIData;
struct PROPSHEETPAGEW;

// Page-request flags of the record.
inline constexpr uint32_t kPageRequestDocument = 1 | 2;
inline constexpr uint32_t kPageRequestDevice = 4;

// Handed by pointer to the five entries of a page-extension library; the
// texts belong to the caller.
struct PageExtensionRecord {
  uint32_t size = 60;  // the 32-bit layout's size, which extensions check
  GUISettingsStore* printer = nullptr;
  MPersistentObject* currentSettings = nullptr;
  MPersistentObject* storedObjects = nullptr;
  void* module = nullptr;
  uint32_t requestFlags = 0;  // the sheet kind: 3 document (or stand-alone), 4 device
  uintptr_t lockWord = 0;     // the sheet's lock bits; 0 for a settings update
  void* hook = nullptr;       // the page hook procedure; 0 for a settings update
  uint16_t pageCount = 0;
  uint16_t unused = 0;
  PROPSHEETPAGEW* pages = nullptr;  // pageCount entries of 40-byte-version pages
  GUIData* session = nullptr;       // 0 for a settings update
  void* uiContext = nullptr;        // the pages' context, made and freed by the pages
  const char16_t* driverName = nullptr;
  const char16_t* printerName = nullptr;
  const char16_t* portName = nullptr;
};

// The page-link record each page's lParam points to (made by the list):
// what the driver's page hooks keep of the page. The size word keeps the
// value 28 of the 32-bit layout.
struct PageExtensionPageRecord {
  uint32_t size = 28;
  void* window = nullptr;       // the page's dialog, once it is initialised
  void* sheetHandle = nullptr;  // the page's handle in the sheet
  PageExtensionRecord* record = nullptr;
  uint32_t created = 0;        // set by the page callback on PSPCB_CREATE
  uint32_t released = 0;       // set by the page callback on PSPCB_RELEASE
  void* pageObject = nullptr;  // the page's own object, written by the page
};

// The page-extension entries (16-bit results).
inline constexpr uint16_t kPageExtensionVersion = 2;
using UIInterfaceVersionFn = uint16_t (*)();
using UIInitializeFn = uint16_t (*)(PageExtensionRecord* record, uint32_t mode);
using UIRecordFn = uint16_t (*)(PageExtensionRecord* record);
