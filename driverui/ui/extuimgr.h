// The page-extension managers: one bound page-extension library each
// (GExtensionUIManager), the list of them that builds a sheet's pages, and
// the page source that stands for the pages of the registered extensions
// (the list entry "GExtensionUIManager"). The page source is also the
// user-interface context of the extensions' calls back into the driver.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pipeline/store/extmgr.h"
#include "framework/pipeline/store/kvextension.h"

class GDynamicLibrary;

// The pages of the registered extensions that ask for pages (flag 4).
class GExtensionPageSource {
 public:
  GExtensionPageSource();
  ~GExtensionPageSource();
  GExtensionPageSource(const GExtensionPageSource&) = delete;
  GExtensionPageSource& operator=(const GExtensionPageSource&) = delete;

  // Without a page table, the pages counted; with one, the pages filled from
  // the low 16 bits of the mode on.
  int32_t Initialize(PageExtensionRecord* record, uint32_t mode);
  // Calls every loaded extension's destroy entry and unloads them; the last
  // answer, or 1 when none was loaded.
  int32_t Destroy(PageExtensionRecord* record);

  // What the user-interface entries read and change.
  PageExtensionRecord* ServedRecord() const { return fServed; }
  GExtensionSharedBlock& Block() { return fBlock; }
  GExtensionRecords& Records() { return fRecords; }
  // The index of the record with that identifier, or -1.
  int IndexOf(const char* identifier) const;

 private:
  void Load(PageExtensionRecord* record);
  void Unload();

  std::array<KVExtUITable, kExtMaxExtensions> fTables{};
  std::array<std::unique_ptr<GDynamicLibrary>, kExtMaxExtensions> fLibraries;
  GExtensionRecords fRecords;
  GExtensionSharedBlock fBlock;
  PageExtensionRecord* fServed = nullptr;
  bool fLoaded = false;
};

// One page-extension library, bound at construction.
class GExtensionUIManager {
 public:
  // The name that stands for the registered extensions' pages.
  static constexpr const char16_t* kExtensionPages = u"GExtensionUIManager";

  explicit GExtensionUIManager(const std::u16string& name);
  ~GExtensionUIManager();
  GExtensionUIManager(const GExtensionUIManager&) = delete;
  GExtensionUIManager& operator=(const GExtensionUIManager&) = delete;

  int32_t Initialize(PageExtensionRecord* record, uint32_t mode);
  int32_t Destroy(PageExtensionRecord* record);
  int32_t ConfigToSettings(PageExtensionRecord* record);
  int32_t SettingsToConfig(PageExtensionRecord* record);
  bool IsBound() const {
    return fLibrary != nullptr || fSource != nullptr || fInitialize != nullptr;
  }
  // The name is this library's own file name (letters compared without case).
  static bool IsOwnLibrary(const std::u16string& name);
  uint16_t GetVersion() const { return fVersion; }
  const std::u16string& GetName() const { return fName; }

 private:
  void Clear();

  std::u16string fName;
  std::unique_ptr<GDynamicLibrary> fLibrary;
  uint16_t fVersion = 0;
  std::unique_ptr<GExtensionPageSource> fSource;
  UIInitializeFn fInitialize = nullptr;
  UIRecordFn fDestroy = nullptr;
  UIRecordFn fConfigToSettings = nullptr;
  UIRecordFn fSettingsToConfig = nullptr;
};

// The list of page-extension managers that build the pages of a sheet. It
// is built on first use from the record's current settings (attribute 63,
// the libraries' names) and emptied when the pages are destroyed; without
// bound managers every operation answers 0.
class GExtensionUIManagerList {
 public:
  GExtensionUIManagerList();
  virtual ~GExtensionUIManagerList();
  // Every manager's pages in one table; the number of pages placed.
  virtual int32_t InitializePages(PageExtensionRecord* record);
  // One page of the first manager for a stand-alone dialog; 1.
  virtual int32_t InitializeStandAlone(PageExtensionRecord* record, uint32_t mode = 0x789A);
  // Destroys the managers' pages, frees the table and what the list made
  // for it, and empties the list.
  virtual int32_t DestroyPages(PageExtensionRecord* record);
  // Every manager; the last non-zero answer, or 0.
  virtual int32_t ConfigToSettings(PageExtensionRecord* record);
  virtual int32_t SettingsToConfig(PageExtensionRecord* record);

  size_t Count() const { return fManagers.size(); }

 private:
  bool Build(PageExtensionRecord* record);
  void MakeTable(PageExtensionRecord* record, uint16_t count);
  void FreeTable(PageExtensionRecord* record);

  std::vector<std::unique_ptr<GExtensionUIManager>> fManagers;
};
