// The Configure tab of the device sheet: the printer model, the installed
// options (two-sided unit, optional paper source, memory), scaling from
// large paper, the automatic configuration's "&Update Now", and the
// picture of the printer with its installed options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/finishingpage.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"
#include "platform/win32/gdi/gdi.h"

struct PROPSHEETPAGEW;
class GPropertyPage;
class MPersistentObject;

// The paper tab shown (in composite 283): 0 first page, 1 other pages.
inline constexpr uint32_t kPaperTabIndex = 0x40000054;
// The model entry that a successful automatic configuration selects.
inline constexpr int16_t kAutoConfiguredModel = 14113;

// The printer model (927), chosen from the printer's model list (369).
// Shown by the Finishing tab's GFeatureListWrapper over 7013.
class GPrinterModelFeature : public GListFeature {
 public:
  explicit GPrinterModelFeature(GUIContext* context);
  // (text, model id) of every listed model whose name string loads.
  void AddItems(GComboBoxControl* combo) override;
  // Writes 927, copies the model's installed options and applies them.
  void SetValue(int16_t id) override;
};

// The two-sided unit (308); removing it turns two-sided printing off
// unless the user can turn the sheets by hand (245).
class GDuplexUnitFeature : public GValueFeature {
 public:
  explicit GDuplexUnitFeature(GUIContext* context);
  void SetValue(int16_t value) override;
};

// A check box over a value feature: checked when the value is 1 (or, for
// a check-state box, non-zero), and a click stores 1 or 0.
class GCheckValueWrapper : public GWrapper {
 public:
  GCheckValueWrapper(GValueFeature* feature, const GControlPair* controls, bool putBack);
  ~GCheckValueWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GValueFeature* Value() const { return static_cast<GValueFeature*>(fFeature); }
  bool fPutBack;  // the box follows the value after a store that did not take
};

// Scaling from large paper (915); turning it off while a paper beyond the
// printer's limit media is chosen returns to the default paper.
class GScaleLargePaperFeature : public GValueFeature {
 public:
  explicit GScaleLargePaperFeature(GUIContext* context);
  void SetValue(int16_t value) override;
  // The current paper is larger or smaller than the limit media allow.
  bool PaperOutsideLimits();
};

// The installed optional paper source: its part number (string 315).
class GOptionalSourcesFeature : public GFeature {
 public:
  explicit GOptionalSourcesFeature(GUIContext* context);
  std::string GetPart();
  // A new part resets the paper sources to the automatic choice.
  void SetPart(const std::string& part);
  int32_t HasChanged();
  // "(None)" and every installable input device, each text once.
  void ListSources(std::vector<std::u16string>* names, std::vector<std::string>* parts);
};

class GOptionalSourcesWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 7037, 7038, the group 7020

  explicit GOptionalSourcesWrapper(GOptionalSourcesFeature* feature,
                                   const GControlPair* controls = kControls);
  ~GOptionalSourcesWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GOptionalSourcesFeature* Sources() const {
    return static_cast<GOptionalSourcesFeature*>(fFeature);
  }
  GComboBoxControl fCombo;
  std::vector<std::string> fParts;
};

// The printer memory in megabytes (925).
class GMemoryFeature : public GValueFeature {
 public:
  explicit GMemoryFeature(GUIContext* context);
};

// An edit with a spin over a range (mode 0) or a list of allowed numbers
// (mode 1).
class GNumberListWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // edit 7091, spin 7092, labels, group
  // Mode 1, eight numbers: the printer memory sizes.
  static const int16_t kMemorySizes[];

  // The description: mode 0, minimum, maximum, step; or mode 1, count,
  // numbers. Any other mode: 16 to 384 in steps of 1.
  GNumberListWrapper(GValueFeature* feature, const int16_t* description, size_t length,
                     const GControlPair* controls = kControls);
  ~GNumberListWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

  // The allowed number a typed one becomes.
  int32_t Fit(int64_t typed) const;
  // The value one spin step away.
  int16_t Step(int16_t value, int32_t delta) const;
  int32_t Minimum() const { return fMinimum; }
  int32_t Maximum() const { return fMaximum; }

 private:
  GValueFeature* Value() const { return static_cast<GValueFeature*>(fFeature); }
  int32_t fMode = 0;
  int32_t fMinimum = 16;
  int32_t fMaximum = 384;
  int32_t fStep = 1;
  std::vector<int32_t> fNumbers;  // ascending, at most 20
};

// The automatic configuration.
class GUpdateNowFeature : public GFeature {
 public:
  explicit GUpdateNowFeature(GUIContext* context);
  // 0 success, 8 a wrong printer model, else another communication error.
  int16_t RunUpdate(HWND dialog);
  // Fills in the record's name; whether the name was empty.
  bool RecordConfiguration(int16_t id, bool* recorded);
  bool IsEnabledBySetting1117();
  bool IsEnabledBySetting313();
};

class GUpdateNowWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 7052, the group 7050

  explicit GUpdateNowWrapper(GUpdateNowFeature* feature, const GControlPair* controls = kControls);
  ~GUpdateNowWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;
};

// The GDI objects every printer picture of a sheet shares, held by the UI
// context and freed with the last picture.
struct GPrinterPictureState {
  HBITMAP composed = nullptr;
  HGDIOBJ previous = nullptr;
  HDC memory = nullptr;
  int32_t users = 0;
  int32_t flags = -1;  // the accessory flags the composed bitmap shows
};

// The base of the printer picture models.
class GPrinterPictureModel : public GFeature {
 public:
  explicit GPrinterPictureModel(GUIContext* context);
  // 2 with an optional tray ("K5113A" or "K5114A") installed, else 0.
  virtual int32_t AccessoryFlags();
  virtual int32_t HasChanged() = 0;
  virtual int16_t GetValue() = 0;
  POINT GetOrigin() const { return fOrigin; }
  void SetOrigin(POINT origin) { fOrigin = origin; }
  // The sheet's shared state, made on first use.
  GPrinterPictureState* Shared();

 private:
  POINT fOrigin{0, 0};
};

class GConfigurePictureModel : public GPrinterPictureModel {
 public:
  explicit GConfigurePictureModel(GUIContext* context);
  int32_t HasChanged() override;
  // The paper source of the paper tab shown.
  int16_t GetValue() override;
};

// The printer picture (bitmap 2200, the tray overlays 2201 and 2208),
// centred in owner-drawn control 2021; display only.
class GPrinterPictureWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 2021

  explicit GPrinterPictureWrapper(GPrinterPictureModel* model,
                                  const GControlPair* controls = kControls);
  ~GPrinterPictureWrapper() override;
  void Update(int32_t force) override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override {}

 private:
  GPrinterPictureModel* Model() const { return static_cast<GPrinterPictureModel*>(fFeature); }
  void Recompose();
  void Overlay(uint16_t bitmapId);
  GPrinterPictureState* fShared;
  int32_t fFlags = 0;
  int16_t fValue = 0;
};

// The Configure page of the device sheet (template 7000, help 600).
GPropertyPage* BuildConfigurePage(PROPSHEETPAGEW* entry, GUIContext* context,
                                  MPersistentObject* device, int32_t flags);
