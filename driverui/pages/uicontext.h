// The UI context of one property sheet: the pages' only road to the
// settings. It hands out accessors on the sheet's settings, the printer's
// configuration, the constraint composite and the defaults; records every
// change of the current user action (and of each open snapshot) so that it
// can be undone; runs the constraint rules over the changed keys until
// nothing changes; forwards page messages to the driver core's hook; and
// carries the sheet-wide services of the settings store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/pages/constraintrule.h"
#include "driverui/pages/settingsaccessor.h"
#include "driverui/pages/uichangerecord.h"
#include "framework/pipeline/store/kvextension.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/window/winuser.h"

class GCustomMediaSize;
struct GPrinterPictureState;
struct GQuickSetShared;
class GMedia;
class GUISettingsStore;
class MPersistentObject;

// The driver core's page hook; it gets the sheet's page-extension record.
using UIPageHookFn = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 PageExtensionRecord* record);

class GUIContext {
 public:
  // Adds a fresh constraint composite to the record's settings tree (an
  // earlier sheet's is removed first) and asks the store for the defaults.
  explicit GUIContext(PageExtensionRecord* record);
  GUIContext(const GUIContext&) = delete;
  GUIContext& operator=(const GUIContext&) = delete;

  // The virtual operations, in slot order.
  virtual ~GUIContext();                                   // 0
  virtual void RunRules(int32_t all);                      // 1
  virtual void AddRule(GConstraintRule* rule);             // 2: takes the rule
  virtual void BeginUpdate(HWND owner);                    // 3
  virtual int16_t EndUpdate();                             // 4: the new depth
  virtual void ApplyChangeRecords(UIChangeList& records);  // 5
  virtual void RevertChanges();                            // 6
  virtual INT_PTR ForwardMessage(HWND window, UINT message, WPARAM wParam,
                                 LPARAM lParam);  // 7
  virtual void ReplaceWithDefaults();             // 8
  virtual void RecordChange(const MPersistentObject* attribute,
                            const GKeyPath& path);          // 9
  virtual void SetDirty(int32_t dirty);                     // 10
  virtual void PushSnapshot();                              // 11
  virtual void PopSnapshot(int32_t rollback);               // 12
  virtual int32_t CannotSaveSystemSettings() const;         // 13
  virtual int32_t UpdateNow();                              // 14: the reload's result
  virtual int32_t ApplyConfiguration();                     // 15
  virtual uint32_t LockFlags() const;                       // 16
  virtual uint32_t EffectiveLockFlags() const;              // 17
  virtual int32_t LockBit3() const;                         // 18
  virtual MPersistentObject* GetResourceMappings() const;   // 19
  virtual MPersistentObject* GetStoreMappings() const;      // 20
  virtual HWND GetOwnerWindow() const;                      // 21
  virtual int32_t IsDirty() const;                          // 22
  virtual int32_t CheckPaperAtResolution(int16_t paperId);  // 23: 1, 2 or 0

  GSettingsAccessor Settings();
  GSettingsAccessor Configuration();
  GSettingsAccessor Constraints();  // composite 283 of the settings
  GSettingsAccessor Defaults();

  // Configuration string 374 after the driver module's folder.
  std::string GetHelpFilePath();
  // The stored "CFXQuickset" object, or none; the caller owns it.
  MPersistentObject* LoadQuickSetStore();
  // The held Quick Set pool. With a source, the first call loads the
  // stored pools (or makes an empty pool, and *existing = 0 tells the
  // caller to seed it); the pool is saved when the context goes.
  MPersistentObject* GetQuickSetPool(MPersistentObject* source, int32_t* existing);
  // The record every Quick Set feature of the sheet shares (not owned).
  GQuickSetShared* QuickSetShared() const { return fQuickSetShared; }
  void SetQuickSetShared(GQuickSetShared* shared) { fQuickSetShared = shared; }
  // The GDI objects the sheet's printer pictures share (owned by the last
  // picture alive).
  GPrinterPictureState* PictureState() const { return fPictureState; }
  void SetPictureState(GPrinterPictureState* state) { fPictureState = state; }
  // The medium of custom form formId, kept as constraint 0x40000017.
  GMedia* CreateCustomMedia(int16_t formId, uint16_t xResolution, uint16_t yResolution);
  // Resolution 323 of the first mode of list 206 when it equals its 324, else 0x7FFF.
  int16_t GetSquareResolution();
  bool IsChangeLogged(uint32_t key, const GKeyPath& path) const;

  // The settings' watermark list, bin names and version node, or none.
  MPersistentObject* GetWatermarkList();
  MPersistentObject* GetOutputBinNames();
  MPersistentObject* GetSettingsVersion();
  // The configuration's automatic-configuration status (device node 228), or 0.
  int16_t GetAutoConfigStatus();

  // The store's form services with the sheet's settings.
  // The fitting forms; without the limit flag every form of the print server.
  int32_t EnumPaperSizes(GFormCallback callback, void* user, int32_t checkLimits = 1);
  int32_t EnumPaperSizesForTray(GFormCallback callback, void* user);
  int32_t EnumBuiltInFormNames(GFormCallback callback, void* user);
  int32_t IsBuiltInForm(const RWWString& name);
  int32_t AddCustomForm(GCustomMediaSize* size, MPersistentObject* list);
  int32_t DeleteCustomForm(GCustomMediaSize* size, MPersistentObject* list);
  int16_t GetDefaultPaperSize();

  // The configuration translation that UpdateNow runs last; the sheet
  // assembly sets it.
  void SetConfigToSettings(UIRecordFn translate) { fConfigToSettings = translate; }

  MPersistentObject* SettingsTree() const { return fSettings; }
  PageExtensionRecord* Record() const { return fRecord; }
  const GKeyList& ChangedKeys() const { return fChangedKeys; }
  const UIChangeList& ChangeLog() const { return fChangeLog; }
  int16_t UpdateDepth() const { return fDepth; }
  int32_t IsRunning() const { return fRunning; }

  // The most passes of one rule run.
  static constexpr int kMaxRulePasses = 101;

 private:
  GUISettingsStore* Store() const;
  MPersistentObject* SettingsChild(uint32_t key) const;
  void InstallConstraints();

  MPersistentObject* fConfiguration = nullptr;
  MPersistentObject* fSettings = nullptr;
  MPersistentObject* fDefaults = nullptr;      // owned
  MPersistentObject* fQuickSetPool = nullptr;  // owned
  int32_t fQuickSetPoolLoaded = 0;
  GQuickSetShared* fQuickSetShared = nullptr;
  GPrinterPictureState* fPictureState = nullptr;
  PageExtensionRecord* fRecord;
  std::vector<std::unique_ptr<GConstraintRule>> fRules;
  UIChangeList fChangeLog;
  GKeyList fChangedKeys;
  std::deque<UIChangeList> fSnapshots;  // newest first
  int16_t fDepth = 0;
  int32_t fFirstMessageSeen = 0;
  int32_t fDirty = 0;
  int32_t fRunning = 0;
  HWND fOwner = nullptr;
  MPersistentObject* fResourceMappings = nullptr;
  MPersistentObject* fStoreMappings = nullptr;
  UIRecordFn fConfigToSettings = nullptr;
};

// One argument of a command line, quoted by the standard rules so that a
// program splitting its command line gets the text back exactly.
std::string QuoteCommandArgument(const std::string& text);
