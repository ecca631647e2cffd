// The printer object base shared by the per-printer user-interface object
// and the rendering device: the current device mode, the default and
// current settings trees, commits into the device mode and the named
// stored parts, and the spooler's forms database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/setstore.h"

class GDevMode;

// One spooler form (FORM_INFO_1): flags, name and size in micrometres.
struct GSpoolerForm {
  uint32_t fFlags;
  std::u16string fName;
  int32_t fWidth;
  int32_t fLength;
};

class GPrinterBase : public virtual GSettingsStore {
 public:
  GPrinterBase();
  ~GPrinterBase() override;

  // The virtual operations, in slot order.
  // The application's device mode (size bytes) or none; 1 on success.
  virtual int32_t SelectDevMode(const uint8_t* dm, size_t size);
  // Store 1 also saves the named parts 365, 366 and 368.
  virtual int32_t CommitSettingsTree(MPersistentObject* tree, int32_t store);
  virtual MPersistentObject* LoadNamedTree(uint32_t id);
  virtual int32_t SaveNamedTree(MPersistentObject* tree);
  virtual void ApplyPrinterDataSettings(MPersistentObject* tree);
  virtual void* GetPrinterHandle() = 0;

  // The settings-store operations this base supplies.
  void UpdateApplicationFlags(uint32_t flags) override;
  MPersistentObject* CreateDefaultSettings() override;
  MPersistentObject* CreateCurrentSettings() override;
  int32_t IsRemotePrinter() override;
  int32_t SystemIdToDriverId(int16_t systemId, int16_t* driverId) override;
  int32_t DriverIdToSystemId(int16_t driverId, int16_t* systemId) override;
  int32_t IsFormInDatabase(const RWWString& name) override;
  int32_t EnumerateFormDatabase(GFormCallback callback, void* context) override;
  int32_t ExtraSourcesEnabled() override;
  MPersistentObject* QueryPrinterHelper() override;

  // 1172, or 220 for applications flagged for the public device mode.
  uint32_t GetDevModeSize(int32_t trim);
  // The spooler's forms list (EnumFormsW level 1), 1-based positions.
  std::vector<GSpoolerForm> GetForms();
  // EnableDevmodeAppflag: HKCU, then HKLM; 1 when neither has it.
  int32_t IsDevModeAppFlagEnabled();

  GDevMode* GetDevMode() const { return fDevMode.get(); }
  int32_t IsDefaultSelected() const { return fDefaultSelected; }
  int32_t GetEmfFlag() const { return fEmf; }
  void SetLocalWatermarks(int32_t on) { fLocalWatermarks = on; }

  // Where the flag lives (an installation setting).
  static constexpr const char16_t* kDriverKey = u"Software\\Kelvane\\KVMonolithicPrinters";

 protected:
  std::unique_ptr<GDevMode> fDevMode;
  int32_t fFormCache = -1;
  int32_t fDefaultSelected = 0;
  int32_t fEmf = 0;
  int32_t fLocalWatermarks = 0;
};
