// The model and capability table of the toolbox: the models it serves
// (their RealNames, the printer driver names, and the short model names
// that the printers report), each model's data items and strings, read
// from this library's own resources.
#pragma once

#include <cstdint>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/windef.h"

inline constexpr int kFirstModelBlock = 10000;
inline constexpr int kLastModelBlock = 11700;
inline constexpr int kModelBlockStep = 100;
inline constexpr WORD kModelDataType = 555;

// Data items of a model block (resource ids base + item).
inline constexpr int kItemContents = 21;
inline constexpr int kItemEvents = 22;
inline constexpr int kItemCapabilities = 23;
inline constexpr int kItemResourceIds = 24;
inline constexpr int kItemPictures = 25;

// Item 23: 20 little-endian words.
struct ModelCapabilityRecord {
  uint32_t fWords[20];
};
static_assert(sizeof(ModelCapabilityRecord) == 80);

// One row of item 22.
struct EventInfo {
  uint32_t fType;
  uint32_t fPriority;
  uint32_t fKind;     // 1 stays, 2 is removed once read
  uint32_t fMessage;  // top four bits a message class, the rest a string id
  uint32_t fFlags;    // bit 0: a condition event
};
static_assert(sizeof(EventInfo) == 20);

// The module whose resources hold the table (kept at process attach).
HINSTANCE ServicesModule();
void SetServicesModule(HINSTANCE module);

class CToolboxCap {
 public:
  // The singleton, made and initialised by the first call (null when it
  // cannot be allocated).
  static CToolboxCap* Instance();
  static void ExitInstance();
  static CToolboxCap* _instance;

  int Init();
  int GetAllSupportedRealnames(CISStringList* out);
  int GetPrinterBaseID(const char* realName);
  int GetRealnameFromModel(char* realName, const char* model);
  int GetDataSize(const char* realName, int item);
  int GetData(const char* realName, int item, void* buffer, DWORD* size);
  int GetStrData(const char* realName, int offset, char* buffer, int size);
  uint32_t GetMibTypeFromSPC(const char* realName);

 protected:
  CToolboxCap();
  ~CToolboxCap();
  static void* operator new(size_t size);
  static void operator delete(void* p);

 private:
  void EnsureInit();

  int32_t fBaseIds[255];
  CISStringList fRealNames;
  CISStringList fModels;
  int32_t fInitialised;
  int32_t fCount;
};

// Two words that the toolbox's event records carry.
struct _EventDataInfo {
  uint32_t fFirst;
  uint32_t fSecond;
  _EventDataInfo& operator=(const _EventDataInfo& other);
};

extern "C" {
int GetAllSupportedRealnames(CISStringList* out);
int GetDataSize(const char* realName, int item);
int GetDataFromSPC(const char* realName, int item, void* buffer, DWORD* size);
int GetStrDataFromSPC(const char* realName, int offset, char* buffer, int size);
uint32_t GetMibTypeFromSPC(const char* realName);
int GetRealnameFromModel(char* realName, const char* model);
int LoadEventTableFromSPC(const char* realName, void* buffer, DWORD* size);
DWORD GetServiceDlgRes(void* buffer);
}
