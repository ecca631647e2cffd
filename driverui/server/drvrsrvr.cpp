// The driver server and the fatal-error report.
#include "driverui/server/drvrsrvr.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driverui/os/prtkey.h"
#include "framework/object/os/gfileinstream.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/os/newhndlr.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/ftdtabse.h"
#include "framework/pipeline/text/ttflpool.h"
#include "platform/rw/factory.h"
#include "platform/rw/vstream.h"

using namespace kvkeys;

namespace {

// Null before Create and again after the destructor, which is why the free functions below test it
// before each use.
GDriverServer* sServer = nullptr;
// Called when a device release leaves the table empty. Create installs the font pool reset only
// when nothing is set, so a hook registered earlier wins, and the destructor clears the default
// hook but leaves a custom one in place.
void (*sTableEmptyHook)() = nullptr;
const char kUnit[] = "drvrsrvr";

void FatalToReport(int severity, unsigned code, const char* file, int line) {
  ReportError(severity, code, file, line, "");
}

// Answers 0, nothing freed, when there is no server, so the caller learns that a retry is
// pointless.
int ReleaseHook() { return sServer ? sServer->ReleaseMemory() : 0; }
void ShutdownHook() {
  if (sServer) sServer->BeginShutdown();
}
// A spooled page names its job state by the device's ticket.
GJobState* FindDeviceByTicket(uint32_t ticket) {
  return sServer ? sServer->FindDevice(ticket) : nullptr;
}

}  // namespace

// The server must exist before the hooks are routed, because they reach it through sServer. A
// second call skips the whole block, so pools and locks are made once per server.
GDriverServer* GDriverServer::Create() {
  if (!sServer) {
    sServer = new GDriverServer();
    SetFatalHook(&FatalToReport);
    SetDriverMemoryHooks({&ReleaseHook, &ShutdownHook});
    // The TrueType pool and the download id lock live as long as the server;
    // the pool forgets its readers when the last device goes.
    CreateTTFontFilePool();
    CreateFontDownloadLock();
    if (!sTableEmptyHook) sTableEmptyHook = &ResetTTFontFilePool;
    SetJobStateLookup(&FindDeviceByTicket);
  }
  return sServer;
}

void GDriverServer::SetDeviceTableEmptyHook(void (*hook)()) { sTableEmptyHook = hook; }

GDriverServer* GDriverServer::Instance() { return sServer; }

void GDriverServer::Destroy() {
  GDriverServer* server = sServer;
  delete server;
}

// The factory must be installed before Create. Without one both locks stay null, and Lock and
// Unlock then do nothing.
GDriverServer::GDriverServer() {
  if (GOSFactory* factory = GOSFactory::Instance()) {
    factory->EnsureLock(&fPrinters.fLock);
    factory->EnsureLock(&fDevices.fLock);
  }
}

// Order matters here. Clear takes the table locks, so they are deleted after it, and it leaves the
// spares alone, so these are dropped separately. The hooks are withdrawn before the font pool and
// download lock go away.
GDriverServer::~GDriverServer() {
  Clear();
  delete DropSpare(fPrinters);
  delete DropSpare(fDevices);
  delete fPrinters.fLock;
  delete fDevices.fLock;
  if (sServer == this) {
    sServer = nullptr;
    SetJobStateLookup(nullptr);
    SetDriverMemoryHooks({nullptr, nullptr});
    DestroyTTFontFilePool();
    DestroyFontDownloadLock();
    if (sTableEmptyHook == &ResetTTFontFilePool) sTableEmptyHook = nullptr;
  }
}

// A null lock means an unlocked table. A nonzero result from Acquire is a failure and is reported
// with severity 2.
void GDriverServer::Lock(Table& table) {
  if (table.fLock && table.fLock->Acquire() != 0)
    ReportError(2, kFatalLockAcquire, kUnit, __LINE__, "");
}

void GDriverServer::Unlock(Table& table) {
  if (table.fLock && table.fLock->Release() != 0)
    ReportError(2, kFatalLockRelease, kUnit, __LINE__, "");
}

// For example, 0x12345678 XOR 0x1234 gives 0x1234444C. A result of 0 becomes 1, since 0 is never
// issued as a ticket.
uint32_t GDriverServer::HandleIdFromAddress(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  uint32_t id = static_cast<uint32_t>(a ^ (a >> 16));
  return id ? id : 1;
}

// Probes upward from the candidate until an id is free. With 10 taken it answers 11; with
// 0xFFFFFFFF taken the increment wraps to 0, which is skipped, and it answers 1. Probing and
// insertion share one lock hold, so two threads cannot claim the same id.
uint32_t GDriverServer::Insert(GSettingsStore* object, Table& table, uint32_t candidate) {
  uint32_t id = candidate ? candidate : 1;
  Lock(table);
  while (Find(id, table)) {
    ++id;
    if (id == 0) id = 1;
  }
  // The bucket follows from the final id, not the candidate, because Find looks only in id %
  // kBuckets.
  table.fBuckets[id % kBuckets].push_back(Entry{new uint32_t(id), object});
  ++table.fCount;
  Unlock(table);
  return id;
}

uint32_t GDriverServer::InsertPrinterObjectAt(GSettingsStore* object, uint32_t candidate) {
  return Insert(object, fPrinters, candidate);
}

// Takes no lock itself; callers hold the table's lock around it. Insert relies on this, as it
// searches while already holding the lock.
GSettingsStore* GDriverServer::Find(uint32_t id, Table& table) {
  for (const Entry& e : table.fBuckets[id % kBuckets])
    if (*e.fId == id) return e.fObject;
  return nullptr;
}

// Ends a ticket. Normally the object becomes the table's spare and the former spare is destroyed;
// during shutdown the object itself is destroyed. An unknown id is reported with severity 1,
// except during shutdown, when a late release is expected and ignored.
void GDriverServer::Remove(uint32_t id, Table& table) {
  GSettingsStore* doomed = nullptr;
  bool found = false;
  Lock(table);
  auto& bucket = table.fBuckets[id % kBuckets];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (*it->fId != id) continue;
    GSettingsStore* object = it->fObject;
    delete it->fId;
    bucket.erase(it);
    --table.fCount;
    found = true;
    if (fShuttingDown) {
      doomed = object;
    } else {
      // Must run before the object is parked, since TakeSpare may hand it to another printer as
      // soon as the lock is released.
      object->PrepareForCache();
      doomed = table.fSpare;
      table.fSpare = object;
    }
    break;
  }
  Unlock(table);
  delete doomed;  // outside the lock
  if (!found && !fShuttingDown) ReportError(1, 501, kUnit, __LINE__, "");
}

// The spare fits when its driver matches, even if the printer differs; InvalidateMediaCache then
// gets the new key. GetPrinterKey hands over a key that must be deleted here, and deleting null is
// harmless when there was none.
GSettingsStore* GDriverServer::TakeSpare(GPrinterKey* key, Table& table) {
  GSettingsStore* taken = nullptr;
  Lock(table);
  if (table.fSpare) {
    GPrinterKey* own = table.fSpare->GetPrinterKey();
    if (own && own->SameDriver(*key)) {
      taken = table.fSpare;
      table.fSpare = nullptr;
      taken->InvalidateMediaCache(key);
    }
    delete own;
  }
  Unlock(table);
  return taken;
}

// Only detaches the spare; the caller deletes it. Callers that share the table with other threads
// hold its lock.
GSettingsStore* GDriverServer::DropSpare(Table& table) {
  GSettingsStore* spare = table.fSpare;
  table.fSpare = nullptr;
  return spare;
}

// A spare is reused without reading the data file again; only a newly made object goes through
// BindObject. The key is needed by both TakeSpare and make, so it is deleted last on either path.
GSettingsStore* GDriverServer::Acquire(GPrinterKey* key, Table& table, MakeObject make,
                                       uint32_t* id) {
  GSettingsStore* object = TakeSpare(key, table);
  GOSFactory* factory = GOSFactory::Instance();
  if (!object) {
    GSettingsStore* made = factory ? make(*factory, key) : nullptr;
    // Failure deletes the unbound object before it enters the table, and id keeps the caller's
    // value.
    if (!made || !BindObject(made)) {
      delete made;
      delete key;
      return nullptr;
    }
    object = made;
  }
  delete key;
  // The candidate comes from the address, so a reused spare starts from the same number as before
  // and can receive its old ticket again.
  uint32_t ticket = Insert(object, table, HandleIdFromAddress(object));
  if (id) *id = ticket;
  return object;
}

GUISettingsStore* GDriverServer::AcquirePrinterObject(GPrinterKey* key, uint32_t* id) {
  GSettingsStore* object = Acquire(
      key, fPrinters,
      [](GOSFactory& factory, GPrinterKey* k) -> GSettingsStore* {
        return factory.CreatePrinterUI(k);
      },
      id);
  return object ? object->GetUIInterface() : nullptr;
}

GUISettingsStore* GDriverServer::FindPrinterObject(uint32_t id) {
  Lock(fPrinters);
  GSettingsStore* object = Find(id, fPrinters);
  Unlock(fPrinters);
  return object ? object->GetUIInterface() : nullptr;
}

void GDriverServer::ReleasePrinterObject(uint32_t id) { Remove(id, fPrinters); }

GJobState* GDriverServer::AcquireDevice(GPrinterKey* key, uint32_t* id) {
  GSettingsStore* object = Acquire(
      key, fDevices, [](GOSFactory& factory, GPrinterKey* k) { return factory.CreateDevice(k); },
      id);
  return object ? object->GetDeviceInterface() : nullptr;
}

// Also serves the job state lookup through FindDeviceByTicket. Ticket 0 finds nothing, because
// Insert never stores it.
GJobState* GDriverServer::FindDevice(uint32_t id) {
  Lock(fDevices);
  GSettingsStore* object = Find(id, fDevices);
  Unlock(fDevices);
  return object ? object->GetDeviceInterface() : nullptr;
}

// The count is read under the lock after Remove has finished. The emptied device may still be
// parked as the spare, because fCount covers only entries in the buckets.
void GDriverServer::ReleaseDevice(uint32_t id) {
  Remove(id, fDevices);
  Lock(fDevices);
  if (fDevices.fCount == 0) {
    if (sTableEmptyHook) sTableEmptyHook();
    fShuttingDown = 0;  // the shutdown mark ends with the last device
  }
  Unlock(fDevices);
}

// Reads the whole object tree from the data file, then detaches the branches the store needs.
// Answers 0 with the store's settings untouched when the file cannot be opened, is damaged or
// holds no root.
int32_t GDriverServer::BindObject(GSettingsStore* store) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !store) return 0;
  RWWString dataFile = factory->GetDataFileName(store);
  std::unique_ptr<GFileInStream> in(factory->OpenFileReader(dataFile.data(), 1));
  if (!in || !in->IsGood()) return 0;
  MPersistentObject* root = nullptr;
  try {
    MPersistentObject::ReadFromStream(*in->GetStream(), root);
  } catch (const RWxmsg&) {
    return 0;  // a damaged data file binds nothing
  }
  if (!root) return 0;
  static const uint32_t kTree = kPeripheralTree, kMappings = kStoredMappings,
                        kTrayMap = kStoredTrayMap, kExtra = kStoredExtra;
  // Each branch is removed from the root rather than merely looked up, so it outlives the root
  // deleted at the end.
  store->SetSettingsTree(root->RemoveDescendantByKey(&kTree));
  store->SetResourceMappings(root->RemoveDescendantByKey(&kMappings));
  store->SetOSTrayMap(root->RemoveDescendantByKey(&kTrayMap));
  MPersistentObject* extra = root->RemoveDescendantByKey(&kExtra);
  if (!extra) {
    // An empty mapping list keyed 194 when the data file has none.
    const RWClassID listId = 1005;
    // If the factory makes nothing, or something that is not an MPersistentObject, extra stays
    // null and the store is given null.
    if (RWCollectable* made = RWFactory::Instance().Create(listId)) {
      extra = dynamic_cast<MPersistentObject*>(made);
      if (extra)
        extra->SetKey(kExtra);
      else
        delete made;
    }
  }
  store->SetExtraSourceMappings(extra);
  // The root is deleted only when this was its last reference.
  if (root->RemoveReference() <= 0) delete root;
  return 1;
}

// The mark is set before the spares are dropped, so an object released in between is destroyed
// instead of parked again.
void GDriverServer::BeginShutdown() {
  fShuttingDown = 1;
  DropCachedObjects();
}

// Each spare is detached under its lock and deleted after the unlock, so no destructor runs with a
// table locked.
bool GDriverServer::DropCachedObjects() {
  Lock(fDevices);
  GSettingsStore* device = DropSpare(fDevices);
  Unlock(fDevices);
  delete device;
  Lock(fPrinters);
  GSettingsStore* printer = DropSpare(fPrinters);
  Unlock(fPrinters);
  delete printer;
  return device || printer;
}

// Stops at the first object that frees something. The inner break leaves only the bucket, hence
// the second test on freed.
int32_t GDriverServer::AskFreeMemory(Table& table) {
  int32_t freed = 0;
  Lock(table);
  for (auto& bucket : table.fBuckets) {
    for (Entry& e : bucket) {
      if (e.fObject->FreeMemory()) {
        freed = 1;
        break;
      }
    }
    if (freed) break;
  }
  Unlock(table);
  return freed;
}

// Goes from cheapest to dearest: unused spares first, then live printer objects, then live
// devices. Each call stops at the first success, so repeated calls release memory step by step.
int32_t GDriverServer::ReleaseMemory() {
  if (DropCachedObjects()) return 1;
  if (AskFreeMemory(fPrinters)) return 1;
  return AskFreeMemory(fDevices);
}

// Empties both tables but keeps the spares. Objects are collected under the lock and destroyed
// after it is released, printer objects before devices.
void GDriverServer::Clear() {
  std::vector<GSettingsStore*> doomed;
  Lock(fPrinters);
  for (auto& bucket : fPrinters.fBuckets) {
    for (Entry& e : bucket) {
      doomed.push_back(e.fObject);
      delete e.fId;
    }
    bucket.clear();
  }
  fPrinters.fCount = 0;
  Unlock(fPrinters);
  for (GSettingsStore* o : doomed) delete o;
  doomed.clear();
  Lock(fDevices);
  for (auto& bucket : fDevices.fBuckets) {
    for (Entry& e : bucket) {
      // Devices get this call before destruction, while printer objects above do not.
      e.fObject->PrepareForCache();
      doomed.push_back(e.fObject);
      delete e.fId;
    }
    bucket.clear();
  }
  fDevices.fCount = 0;
  Unlock(fDevices);
  for (GSettingsStore* o : doomed) delete o;
}

// Only the low 16 bits appear in the text: 0x10065 prints as 101. snprintf cuts longer text to fit
// the buffer.
void FormatErrorReport(int severity, uint32_t code, char* buffer, unsigned size) {
  unsigned id = code & 0xFFFF;
  if (severity == 2)
    std::snprintf(buffer, size,
                  "There has been a critical error and the printer driver cannot continue.  Save "
                  "your work, and "
                  "exit the current application.  (Error id = %u)",
                  id);
  else
    std::snprintf(buffer, size, "Error id = %u  (No error string table, yet...)", id);
}

namespace {
// Atomic because reports may come from one thread while another switches the mode. The default,
// false, lets severities 1 and 2 abort.
std::atomic<bool> sReportReturns{false};
}

void SetReportErrorReturns(bool returns) { sReportReturns.store(returns); }

// Shutdown begins before the abort test, so severity 2 marks the server even when reports are set
// to return.
void ReportError(int severity, uint32_t code, const char*, int, const char*) {
  char text[256];
  FormatErrorReport(severity, code, text, sizeof text);
  if (severity == 2 && sServer) sServer->BeginShutdown();
  if ((severity == 1 || severity == 2) && !sReportReturns.load()) std::abort();
}
