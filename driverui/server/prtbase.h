// The printer object base shared by the per-printer user-interface object
// and the rendering device: the current device mode, the default and
// current settings trees, commits into the device mode and the named
// stored parts, and the spooler's forms database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/server/prtservices.h"
#include "framework/pipeline/store/setstore.h"

class GCustomMediaSize;
class GDevMode;
class GFormToTrayDatabase;
class GMedia;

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
  int32_t IsFormSupported(int32_t orientation, const uint16_t* resolution, int32_t customRange,
                          int16_t position) override;
  int32_t AddCustomForm(GCustomMediaSize* size, MPersistentObject* list) override;
  int32_t RemoveCustomForm(GCustomMediaSize* size, MPersistentObject* list) override;
  int32_t EnumerateFittingForms(GFormCallback callback, void* context, int32_t checkLimits,
                                MPersistentObject* settings) override;
  int32_t EnumerateAllFittingForms(GFormCallback callback, void* context, int32_t checkLimits,
                                   MPersistentObject* settings) override;
  int32_t IsListedForm(void* unused, int16_t driverId, int32_t orientation, uint16_t xResolution,
                       uint16_t yResolution) override;
  int16_t MapFormId(MPersistentObject* settings, int16_t driverId) override;
  RWWString GetResourceModuleName() override;  // the module folder in front
  MPersistentObject* QueryPrinterHelper() override;

  // 1 when the form (micrometres) lies between media 17385 and 17384 at the
  // orientation; always 1 without the check.
  int32_t IsFormWithinLimits(const GSpoolerForm& form, uint16_t xResolution, uint16_t yResolution,
                             int32_t orientation, int32_t check);
  // A new medium (the caller owns it) for the spooler form at the 1-based
  // position, or null.
  GMedia* GetFormByIndex(int16_t position, uint16_t xResolution, uint16_t yResolution,
                         int32_t orientation);
  // The custom sizes of a settings tree (node 276): the current custom size,
  // then every fitting user form of the spooler.
  void RebuildCustomSizes(MPersistentObject* tree);
  void RebuildCustomSizes(MPersistentObject* list, MPersistentObject* settings);

  // A document-properties request without its dialog (mode: the DM_ bits):
  // mode 0 or no output answers the device-mode size; otherwise the input
  // device mode is selected (with DM_PROMPT or DM_MODIFY, else the printer's
  // default), copied out with DM_COPY or DM_UPDATE, and for mode 0x100A the
  // output's private part is replaced by the stub block. 1, or 0 when the
  // output cannot hold the copy.
  int32_t DocumentPropertiesHeader(const uint8_t* input, size_t inputSize, uint8_t* output,
                                   size_t outputSize, uint32_t mode);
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
  // The document (362) and page (363) defaults of the configuration.
  void AddDocumentDefaults(MPersistentObject* tree);
  // The named entry of printer-data "Base", or of the driver's model name.
  void ApplyBaseEntry(MPersistentObject* tree);
  // The stored name of the user's local watermark pool.
  std::u16string LocalWatermarkPoolName();
  // The local watermarks (1125 = 2) of the shared part's list 378, saved as
  // the user's pool and detached; the caller restores them.
  std::vector<MPersistentObject*> ExtractLocalWatermarks(MPersistentObject* shared);
  void RestoreLocalWatermarks(MPersistentObject* shared,
                              const std::vector<MPersistentObject*>& local);
  // Marks shared watermarks 1125 = 1 and adds the user's pool as local ones.
  void MergeLocalWatermarks(MPersistentObject* shared);
  int32_t EnumerateForms(GFormCallback callback, void* context, int32_t checkLimits,
                         MPersistentObject* settings, const GFormToTrayDatabase* trays);
  // AddFormW, or SetFormW for an existing user form; 0 for a built-in name.
  int32_t RegisterSpoolerForm(const GCustomMediaSize& size);

  std::unique_ptr<GDevMode> fDevMode;
  int32_t fFormCache = -1;
  int32_t fDefaultSelected = 0;
  int32_t fEmf = 0;
  int32_t fLocalWatermarks = 0;
};
