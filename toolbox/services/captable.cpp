// The model and capability table.
#include "toolbox/services/captable.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"

namespace {

// Must be set before the first Instance call: the table is read from this module while the
// singleton is constructed, and a later change does not cause a new read.
std::atomic<HINSTANCE> gModule{nullptr};
// Guards only the making and deleting of the singleton. Lookups run without it on the pointer
// Instance returned, so they must be finished before ExitInstance is called.
std::mutex gInstanceMutex;

// The bytes and size of resource type 555 `id` of this module, or null.
const uint8_t* FindItem(int id, DWORD* size) {
  *size = 0;
  // Resource ids have 16 bits; without this test the cast to WORD would wrap, turning 65558 into
  // 22.
  if (id <= 0 || id > 0xFFFF) return nullptr;
  HINSTANCE module = gModule.load();
  HRSRC res = FindResourceExW(module, MAKEINTRESOURCEW(kModelDataType),
                              MAKEINTRESOURCEW(static_cast<WORD>(id)), 0);
  if (!res) return nullptr;
  *size = SizeofResource(module, res);
  // Points into the module's own resource data: there is nothing to free, and it holds only while
  // the module stays loaded.
  return static_cast<const uint8_t*>(LockResource(LoadResource(module, res)));
}

}  // namespace

HINSTANCE ServicesModule() { return gModule.load(); }
void SetServicesModule(HINSTANCE module) { gModule.store(module); }

CToolboxCap* CToolboxCap::_instance = nullptr;

void* CToolboxCap::operator new(size_t size) { return ::operator new(size, std::nothrow); }
void CToolboxCap::operator delete(void* p) { ::operator delete(p); }

CToolboxCap::CToolboxCap() : fBaseIds{}, fInitialised(0), fCount(0) { fInitialised = Init(); }
CToolboxCap::~CToolboxCap() = default;

CToolboxCap* CToolboxCap::Instance() {
  std::lock_guard lock(gInstanceMutex);
  if (!_instance) _instance = new CToolboxCap;
  return _instance;
}

// A later Instance call builds a fresh table from the resources.
void CToolboxCap::ExitInstance() {
  std::lock_guard lock(gInstanceMutex);
  delete _instance;
  _instance = nullptr;
}

// Reads the blocks 10000, 10100 and so on to 11700. In each, strings base + 0 to base + 10 are
// RealNames, and the model name belonging to each lies 11 ids higher: 11602 pairs with 11613. Data
// items have their own resource type, so item 21 does not clash with string base + 21.
int CToolboxCap::Init() {
  fCount = 0;
  fRealNames = CISStringList();
  fModels = CISStringList();
  HINSTANCE module = gModule.load();
  for (int base = kFirstModelBlock; base <= kLastModelBlock; base += kModelBlockStep) {
    for (int i = 0; i <= 10; ++i) {
      char name[64];
      // The first missing name ends this block only, so a block's names must lie without gaps. The
      // outer loop goes on to the next block.
      if (LoadStringA(module, static_cast<UINT>(base + i), name, sizeof name) <= 0) break;
      // 255 is both the size of fBaseIds and the highest position an unsigned char can pass to
      // Find, which counts from 1.
      if (fCount >= 255 || fRealNames.Add(name) != 0) break;
      fBaseIds[fCount++] = base;
      char model[64];
      if (LoadStringA(module, static_cast<UINT>(base + i + 11), model, sizeof model) > 0)
        fModels.Add(model);
      else
        fModels.Add("");  // keeps the two lists in step
    }
  }
  // Set even when no name was found, so an empty table is not read again by EnsureInit.
  fInitialised = 1;
  return 1;
}

void CToolboxCap::EnsureInit() {
  if (!fInitialised) fInitialised = Init();
}

int CToolboxCap::GetAllSupportedRealnames(CISStringList* out) {
  EnsureInit();
  // A null list just asks for the count. Otherwise the names are appended, and what the list
  // already held is not cleared here.
  if (!out) return fCount;
  for (int i = 1; i <= fCount; ++i) out->Add(fRealNames.Find(static_cast<unsigned char>(i)));
  return fCount;
}

int CToolboxCap::GetPrinterBaseID(const char* realName) {
  EnsureInit();
  if (!realName) return 0;
  // List positions count from 1 and the array from 0, hence i - 1. Several names may share one
  // base.
  for (int i = 1; i <= fCount; ++i)
    if (CSiStrcmpi(fRealNames.Find(static_cast<unsigned char>(i)), realName) == 0)
      return fBaseIds[i - 1];
  return 0;
}

int CToolboxCap::GetRealnameFromModel(char* realName, const char* model) {
  EnsureInit();
  if (!realName || !model) return 0;
  for (int i = 1; i <= fCount; ++i) {
    const char* m = fModels.Find(static_cast<unsigned char>(i));
    // The test for an empty string keeps an empty model argument from matching the placeholder of
    // a name that has no model.
    if (m && *m && CSiStrcmpi(m, model) == 0) {
      const char* name = fRealNames.Find(static_cast<unsigned char>(i));
      // No size is passed, so the caller must provide the room: 64 bytes are enough, because the
      // names were loaded through a buffer of that size.
      std::memcpy(realName, name, std::strlen(name) + 1);
      return 1;
    }
  }
  return 0;
}

int CToolboxCap::GetDataSize(const char* realName, int item) {
  DWORD size = 0;
  // An unknown name has base 0, which leaves the bare item number as the id to look for. When no
  // such resource exists, the size stays 0.
  FindItem(GetPrinterBaseID(realName) + item, &size);
  return static_cast<int>(size);
}

int CToolboxCap::GetData(const char* realName, int item, void* buffer, DWORD* size) {
  if (!size) return 0;
  DWORD found = 0;
  const uint8_t* data = FindItem(GetPrinterBaseID(realName) + item, &found);
  // Copies only into a buffer that the caller says holds the whole item.
  const DWORD offered = *size;
  *size = found;
  // The item's true size has been stored by now, even if nothing is copied. A caller can thus pass
  // a null buffer to learn the size and call again; offering 79 for an 80-byte item gives 0 and
  // leaves 80 in size.
  if (!data || !buffer || offered < found || !CSIsValidWritePtr(buffer, found)) return 0;
  CSCopyMemory(data, buffer, found);
  return 1;
}

int CToolboxCap::GetStrData(const char* realName, int offset, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const int base = GetPrinterBaseID(realName);
  if (!base) return 0;
  char text[1024];
  // Cut to the smaller of the caller's size and 1024. The count returned leaves out the
  // terminator, hence n + 1 below. The function answers 0 even after a copy, so callers have to
  // look at the buffer.
  const int n = LoadStringA(gModule.load(), static_cast<UINT>(base + offset), text,
                            std::min<int>(size, sizeof text));
  if (n > 0) std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
  return 0;
}

uint32_t CToolboxCap::GetMibTypeFromSPC(const char* realName) {
  ModelCapabilityRecord record{};
  DWORD size = sizeof record;
  if (!GetData(realName, kItemCapabilities, &record, &size)) return 0;
  // The last of the 20 words, at byte 76. The 0 above stands for an unknown model or an item
  // larger than the record.
  return record.fWords[19];
}

_EventDataInfo& _EventDataInfo::operator=(const _EventDataInfo& other) {
  fFirst = other.fFirst;
  fSecond = other.fSecond;
  return *this;
}

namespace {

CToolboxCap* Cap() { return CToolboxCap::Instance(); }

}  // namespace

extern "C" {

// The C entry points fetch the singleton on each call, so the first one used builds the table.
int GetAllSupportedRealnames(CISStringList* out) {
  CToolboxCap* cap = Cap();
  return cap ? cap->GetAllSupportedRealnames(out) : 0;
}
int GetDataSize(const char* realName, int item) {
  CToolboxCap* cap = Cap();
  return cap ? cap->GetDataSize(realName, item) : 0;
}
int GetDataFromSPC(const char* realName, int item, void* buffer, DWORD* size) {
  CToolboxCap* cap = Cap();
  return cap ? cap->GetData(realName, item, buffer, size) : 0;
}
int GetStrDataFromSPC(const char* realName, int offset, char* buffer, int size) {
  CToolboxCap* cap = Cap();
  return cap ? cap->GetStrData(realName, offset, buffer, size) : 0;
}
uint32_t GetMibTypeFromSPC(const char* realName) {
  CToolboxCap* cap = Cap();
  return cap ? cap->GetMibTypeFromSPC(realName) : 0;
}
int GetRealnameFromModel(char* realName, const char* model) {
  CToolboxCap* cap = Cap();
  return cap ? cap->GetRealnameFromModel(realName, model) : 0;
}
int LoadEventTableFromSPC(const char* realName, void* buffer, DWORD* size) {
  CToolboxCap* cap = Cap();
  // The size counts bytes, not rows: 1640 bytes are 82 rows of 20.
  return cap ? cap->GetData(realName, kItemEvents, buffer, size) : 0;
}
// Looks up a fixed id that depends on no model, and does not touch the singleton. The buffer comes
// without a size, so it must hold the whole resource; passing null first tells how much that is.
DWORD GetServiceDlgRes(void* buffer) {
  DWORD size = 0;
  const uint8_t* data = FindItem(188, &size);
  if (data && buffer) CSCopyMemory(data, buffer, size);
  return data ? size : 0;
}

}  // extern "C"
