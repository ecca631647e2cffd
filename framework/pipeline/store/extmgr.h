// The job-side extension manager that every settings store owns: the
// registration and removal of extension libraries (their records in node
// 368 / 987, their stored settings in 367 / 997, the trays and bins they
// add), and the job's document and page events, at which the loaded
// extensions' job-time libraries may add raw data. The chain's extension
// filters call the events; the manager is the job context the extensions
// hand back to the driver's entries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/object/persist/countptr.h"
#include "framework/pipeline/store/extvalues.h"
#include "framework/pipeline/store/kvextension.h"
#include "platform/rw/wstring.h"

class GDynamicLibrary;
class GSettingsStore;

// The extensions' records and stored settings as read from a settings tree
// (indices below 4).
struct GExtensionRecords {
  std::array<std::unique_ptr<KVExtRecord>, kExtMaxExtensions> records;
  std::array<std::string, kExtMaxExtensions> settings;
  uint16_t count = 0;

  void Clear();
  // Reads 368 / 987 and 367 / 997 of the settings (placeholder lists are
  // empty); count is the number of records read.
  void Read(MPersistentObject* settings);
  // Keeps only the records that the printer's stored registration (its
  // stored node 368) holds with the same identifier and library names: a
  // record that came with an application's device mode loads nothing.
  void KeepStored(GSettingsStore* store);
  // Fills the block's record pointers, settings texts and count.
  void Share(GExtensionSharedBlock& block) const;
};

// What the job and user-interface entries answer for extension settings:
// the settings of every record with that identifier, copied into the buffer
// as far as it goes (no terminator); 10 empty, 2 buffer short, 11 value
// short, 0 equal.
uint16_t CollectExtensionSettings(const GExtensionSharedBlock& block, char* buffer, uint16_t length,
                                  const char* identifier);

// Live contexts by kind: the driver's entries answer 1 for a context it did
// not hand out, of another kind, or that ended.
inline constexpr int kExtJobContext = 0;
inline constexpr int kExtUIContext = 1;
void KvEnterExtensionContext(const void* context, int kind);
void KvLeaveExtensionContext(const void* context, int kind);
bool KvIsExtensionContext(const void* context, int kind);

// A record's library file name (narrow, each byte one character) as the
// name a library is loaded by.
RWWString KvExtensionFileName(const char* name);

// The job-side query entry (the table of get value, get and set extension
// settings); the rendering library exports it.
uint16_t KvJobQueryInterface(uint32_t version, KVDrvTable* table);

class GExtensionManager {
 public:
  explicit GExtensionManager(GSettingsStore* store = nullptr);
  GExtensionManager(const GExtensionManager&) = delete;
  GExtensionManager& operator=(const GExtensionManager&) = delete;
  virtual ~GExtensionManager();

  // Loads the job-time libraries of the registered extensions, begins them
  // and adds their document-start data (985, 986) to the command.
  virtual void OnDocumentStart(const GCountedPtr& documentStart);
  // The command that goes on in place of the page start: the page start
  // itself, or a composite of it and the extensions' pass-through data.
  // which: 0 at the first pass of the commands, 1 at the second.
  virtual GCountedPtr OnPageStart(const GCountedPtr& pageStart, int which);
  virtual GCountedPtr OnPageEnd(const GCountedPtr& pageEnd, int which);
  // Adds the document-end data, ends the extensions and unloads them.
  virtual void OnDocumentEnd(const GCountedPtr& documentEnd);
  // Registration and removal of the extension library of that name (a plain
  // file name in the driver's folder); the interface's 16-bit code. Either
  // takes effect whole or leaves the settings and stored objects as they
  // were.
  virtual uint16_t Register(const char16_t* libraryName);
  virtual uint16_t Unregister(const char16_t* libraryName);
  // Extensions whose records were read for the current document.
  virtual uint16_t GetCount() const { return fRecords.count; }

  // The block that the value providers read.
  virtual const GExtensionSharedBlock* GetSharedBlock() const { return &fBlock; }
  GExtensionSharedBlock* SharedBlock() { return &fBlock; }

  GSettingsStore* GetStore() const { return fStore; }
  void SetStore(GSettingsStore* store) { fStore = store; }

  // The rendering library's build: registration and removal answer 1.
  static void SetRegistrationAvailable(bool available);
  // The query entry handed to begin (by default the job-side one).
  static void SetQueryEntry(KVDrvQueryInterfaceFn query);

 private:
  // Registration and removal take the same steps around their own changes
  // to the record and settings lists: Describe, then ChangePaper, then,
  // when every step succeeded, Commit.
  struct Change;
  // Asks the library for its registration table and the record it
  // describes for the printer's page-description language; 14 when accept
  // refuses the record's fields. Takes the current settings to change.
  uint16_t Describe(Change& change, bool (*accept)(const KVExtRecord&));
  // Adds (or removes) the extension's trays and bins in copies of the
  // printer's paper objects.
  uint16_t ChangePaper(Change& change, bool add);
  // Replaces the record and settings lists and saves the paper objects: the
  // only writes of a registration or removal.
  void Commit(Change& change);

  void Reset();
  void Collect(uint32_t bitFirst, uint32_t bitSecond, MPersistentObject* command);
  GCountedPtr PageEvent(const GCountedPtr& command, uint32_t event, bool dataFirst);

  GSettingsStore* fStore;
  GExtensionRecords fRecords;
  std::array<KVExtJobTable, kExtMaxExtensions> fTables{};
  std::array<std::unique_ptr<GDynamicLibrary>, kExtMaxExtensions> fLibraries;
  std::array<uint32_t, kExtMaxExtensions> fMasks{};
  GExtensionSharedBlock fBlock;
};
