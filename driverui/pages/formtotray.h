// The forms-to-tray tab of the device sheet: which paper size (a spooler
// form) and which paper type each input tray holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"

struct PROPSHEETPAGEW;
class GFormToTrayDatabase;
class GFormToTrayLinkWrapper;
class GPropertyPage;
class MPersistentObject;

// The tray shown on the tab (a setting, so the sheet reopens on it).
inline constexpr uint32_t kShownTray = 511;
// The further paper types (string attributes) and the first of their ids.
inline constexpr uint32_t kExtraTypeNames = 701;
inline constexpr int16_t kFirstExtraType = 11144;
inline constexpr int16_t kPlainPaperType = 11101;

// The media key naming a paper type in the printer configuration; ids
// from 11139 to 14007 and above 14015 leave the key as it was.
void MediaKeyForType(int16_t type, std::string* key);
// The paper type of a media key; 11144 for a key it does not know.
int16_t TypeForMediaKey(const std::string& key);

class GFormToTrayFeature : public GFeature {
 public:
  explicit GFormToTrayFeature(GUIContext* context);

  // The trays of the installed input devices, in the order of list 1114
  // when the printer has one; false without the device list.
  bool ListTrays(std::vector<int16_t>* ids, std::vector<std::u16string>* names);
  void GetAssignment(int16_t tray, int16_t* form, int16_t* type);
  void Assign(int16_t tray, int16_t form, int16_t type);
  void ClearAll();
  int16_t GetCurrentTray();
  void SetCurrentTray(int16_t tray);
  // False when the tray offers the form.
  bool IsFormUnavailable(int16_t form, int16_t tray);
  bool FitsTray(int16_t form, int16_t tray);
  // For the tray shown.
  bool IsTypeUnavailable(int16_t type);
  int32_t EnumerateForms(GFormToTrayLinkWrapper* wrapper);
  void ResetExtraTypes() { fNextExtra = 0; }
  bool NextExtraType(std::u16string* name);
  int16_t DefaultPaperSize();

 private:
  // A copy of the database (a new one when the settings hold none), owned
  // by the caller, and its write back.
  GFormToTrayDatabase* CopyDatabase();
  void WriteDatabase(GFormToTrayDatabase* database);
  size_t fNextExtra = 0;
};

class GFormToTrayLinkWrapper : public GWrapper {
 public:
  // The tray, size and type combos, "&Clear All", their labels and groups.
  static const GControlPair kControls[];

  explicit GFormToTrayLinkWrapper(GFormToTrayFeature* feature,
                                  const GControlPair* controls = kControls);
  ~GFormToTrayLinkWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

  // The form enumeration's callback: adds the form when the tray shown
  // offers it; 1 so that the enumeration goes on.
  static int32_t MediaNameCallback(int32_t ignored, int16_t form, const char16_t* name,
                                   void* wrapper);

 private:
  GFormToTrayFeature* Trays() const { return static_cast<GFormToTrayFeature*>(fFeature); }
  // The tray list; with the check, a shown tray not listed becomes tray 1.
  int16_t FillTrays(int16_t current, bool check);
  void FillSizes(int16_t tray);
  void FillTypes(int16_t tray);
  int16_t Selected(GComboBoxControl& combo);
  GComboBoxControl fTrays, fSizes, fTypes;
  int16_t fFillingTray = 0;
};

// The forms-to-tray page of the device sheet (template 12000, help 700).
GPropertyPage* BuildFormToTrayPage(PROPSHEETPAGEW* entry, GUIContext* context,
                                   MPersistentObject* device, int32_t flags);
