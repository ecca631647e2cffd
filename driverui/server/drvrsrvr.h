// The driver server: the process-wide keeper of the live per-printer objects
// and devices, each handed out with a ticket (its handle id), with one spare
// of each kind; and the framework's fatal-error report.
#pragma once

#include <cstdint>
#include <list>

class GJobState;
class GLock;
class GOSFactory;
class GPrinterKey;
class GSettingsStore;
class GUISettingsStore;

class GDriverServer {
 public:
  static constexpr uint32_t kBuckets = 64;

  // Makes the singleton once (later calls do nothing) and routes the
  // framework's fatal reports and memory hooks to it.
  static GDriverServer* Create();
  static GDriverServer* Instance();
  // Destroys the singleton (the unit's exit step; also for tests).
  static void Destroy();

  ~GDriverServer();
  GDriverServer(const GDriverServer&) = delete;
  GDriverServer& operator=(const GDriverServer&) = delete;

  // Takes ownership of the key (always deleted). Answers the interface and
  // writes the new id, or answers null (id unchanged).
  GUISettingsStore* AcquirePrinterObject(GPrinterKey* key, uint32_t* id);
  GUISettingsStore* FindPrinterObject(uint32_t id);
  void ReleasePrinterObject(uint32_t id);
  GJobState* AcquireDevice(GPrinterKey* key, uint32_t* id);
  GJobState* FindDevice(uint32_t id);
  void ReleaseDevice(uint32_t id);

  // Reads the printer's stored configuration into the store; 1 on success.
  int32_t BindObject(GSettingsStore* store);

  void BeginShutdown();
  bool DropCachedObjects();
  int32_t ReleaseMemory();
  void Clear();

  bool IsShuttingDown() const { return fShuttingDown != 0; }
  uint32_t PrinterCount() const { return fPrinters.fCount; }
  uint32_t DeviceCount() const { return fDevices.fCount; }
  GSettingsStore* SparePrinterObject() const { return fPrinters.fSpare; }
  GSettingsStore* SpareDevice() const { return fDevices.fSpare; }

  // The first candidate id of an object: its address XOR the address
  // shifted right by 16 bits; never 0.
  static uint32_t HandleIdFromAddress(const void* address);
  // Called under the device lock when the device table becomes empty (the
  // font file pool registers its reset here).
  static void SetDeviceTableEmptyHook(void (*hook)());
  // For tests: inserts an object under a chosen first candidate.
  uint32_t InsertPrinterObjectAt(GSettingsStore* object, uint32_t candidate);

 private:
  struct Entry {
    uint32_t* fId;  // heap-held, as the table keeps it
    GSettingsStore* fObject;
  };
  struct Table {
    std::list<Entry> fBuckets[kBuckets];
    uint32_t fCount = 0;
    GSettingsStore* fSpare = nullptr;
    GLock* fLock = nullptr;
  };

  GDriverServer();
  uint32_t Insert(GSettingsStore* object, Table& table, uint32_t candidate);
  GSettingsStore* Find(uint32_t id, Table& table);
  void Remove(uint32_t id, Table& table);
  GSettingsStore* TakeSpare(GPrinterKey* key, Table& table);
  // The table's spare object for the key, else a new one from the factory
  // (bound to its data file); entered in the table. Takes the key.
  using MakeObject = GSettingsStore* (*)(GOSFactory& factory, GPrinterKey* key);
  GSettingsStore* Acquire(GPrinterKey* key, Table& table, MakeObject make, uint32_t* id);
  GSettingsStore* DropSpare(Table& table);
  int32_t AskFreeMemory(Table& table);
  void Lock(Table& table);
  void Unlock(Table& table);

  Table fPrinters;
  Table fDevices;
  volatile int32_t fShuttingDown = 0;
};

// The fatal report: severity 2 begins the driver server's shutdown and ends
// the process; severity 1 ends it; any other severity returns. The text is
// formatted with the code's low 16 bits but neither shown nor logged.
void ReportError(int severity, uint32_t code, const char* file, int line, const char* text);
// The kernel runtime's form of the report (on while it runs): nothing ends
// the process; severity 2 still begins the driver server's shutdown.
void SetReportErrorReturns(bool returns);
// The formatted text of a report (256 bytes at most).
void FormatErrorReport(int severity, uint32_t code, char* buffer, unsigned size);
