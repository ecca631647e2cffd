// Quick Sets: named snapshots of the document settings, kept in one pool
// per printer (the printer's data) and, for a user who cannot save system
// settings, per user (under HKEY_CURRENT_USER). A record holds a copy of
// every setting that the printer's defaults (configuration node 375) name,
// its name (376), its per-user mark (1124) and the name of the custom size
// its paper size refers to (0x40000018).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driverui/pages/feature.h"

class GCustomPaperFeature;
class GIterator;
class GSettingsStore;
class GUISettingsStore;
class GWatermarkSelectFeature;
class MPersistentObject;

// The record that every Quick Set feature of one sheet shares, kept by
// the sheet's UI context; the first feature makes it, the last frees it.
struct GQuickSetShared {
  GQuickSetShared();
  ~GQuickSetShared();
  uint16_t useCount = 0;
  std::string defaultName;  // the default entry built for this sheet
  uint16_t limit = 25;      // more records than this take no new name
  std::unique_ptr<GCustomPaperFeature> customPaper;
  void* selectorState = nullptr;  // the selectors' shared state (not owned)
};

// The pool of the sheet: the shared pool with the user's own merged in (a
// user without the right to save system settings, OS version 5 or later),
// or none when neither is stored. The caller owns it.
MPersistentObject* LoadQuickSetPool(GUIContext* context);
// Records of list 431 appended to an empty pool, named by their string 432.
void SeedQuickSetPool(GUIContext* context, MPersistentObject* pool);
// Per user: the records marked 1124 = 1, under the user's name; otherwise
// the whole pool as "QuicksetPool". 1 when stored.
int32_t SaveQuickSetPool(MPersistentObject* pool, int32_t perUser, GUISettingsStore* printer);

class GQuickSetFeature : public GFeature {
 public:
  explicit GQuickSetFeature(GUIContext* context);
  ~GQuickSetFeature() override;

  int16_t GetState() override;    // 0
  uint32_t LockFlags() override;  // bit 0 clear when system settings cannot be saved

  MPersistentObject* GetPool();
  MPersistentObject* FindQuickSet(const std::string& name, MPersistentObject* pool);
  bool QuickSetExists(const std::string& name);
  // The next record of the walk: its name, and 0 when marked per-user.
  bool NextQuickSet(std::string* name, int32_t* shared);
  void ResetQuickSetIterator(MPersistentObject* pool);
  bool GetCurrentQuickSetName(std::string* name);
  void SetCurrentQuickSetName(const std::string& name);
  int16_t GetModifiedFlag();
  void SetModifiedFlag(int16_t value);
  bool QuickSetMatches(const std::string& name);
  bool IsSettingsModified();
  void ApplyQuickSet(const std::string& name);
  bool StoreQuickSet(const std::string& name);
  bool RenameQuickSet(const std::string& newName);
  bool RemoveQuickSet(const std::string& name);
  void RebuildDefaultQuickSet(const std::string& name);
  bool IsQuickSetUsable(const std::string& name);
  bool MatchColourToDefault();
  bool HasStaplingAccessory();
  void RefreshDefaultRecordBin();
  void RefreshLocaleRecordBin();
  std::string GetLocaleQuickSetName();
  bool HasAccessoryModeChanged();
  bool IsPoolChangeLogged();
  bool QuickSetsAvailable();
  void* GetSelectorState() const;
  void SetSelectorState(void* state);

  // A new record of the sheet's current settings (the caller owns it).
  MPersistentObject* MakeQuickSetRecord();
  int16_t DefaultOutputBin();
  GQuickSetShared* Shared() const { return fShared; }

 private:
  void RecordPool();
  int16_t SheetInt(uint32_t key);
  std::string SheetString(uint32_t key);

  std::unique_ptr<GIterator> fIterator;
  std::unique_ptr<GWatermarkSelectFeature> fWatermarks;
  GQuickSetShared* fShared = nullptr;
};
