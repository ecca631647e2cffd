// The universal driver's option items for one sheet: one driver item per
// feature of the printer description, its options, the settings that have
// no item, and the description's constraints. It answers the plug-in's two
// callbacks through the CommonUIProp record it makes: DrvGetDriverSetting
// gives a feature's current option keyword (with the size query), and
// DrvUpdateUISetting takes an item's selection, marks the options the
// constraints then forbid (OPTPF_OVERLAY_WARNING_ICON) and logs the call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/unidrv/optitem.h"

struct KvUniOption {
  std::string fKeyword;
  std::u16string fName;  // empty: named by the resource id fNameId
  WORD fNameId = 0;
};

struct KvUniFeature {
  std::string fKeyword;  // empty: an item without a feature (a public item)
  std::u16string fName;
  BYTE fPubId = DMPUB_NONE;
  std::vector<KvUniOption> fOptions;
  LONG fSelection = 0;
  // The sheets that show the feature's item: bit 0 the document sheet
  // (OEMCUIP_DOCPROP), bit 1 the device sheet (OEMCUIP_PRNPROP).
  DWORD fSheets = OEMCUIP_DOCPROP;
};

// While feature fIf has option fIfOption selected, option fOption of
// feature fThen is forbidden; "pub:N" names the public item of id N.
struct KvUniConstraint {
  std::string fIf;
  std::string fIfOption;
  std::string fThen;
  std::string fOption;
};

struct KvUniSetting {
  std::string fKeyword;
  std::string fValue;
};

class KvUniItems {
 public:
  KvUniItems(std::vector<KvUniFeature> features, std::vector<KvUniConstraint> constraints,
             std::vector<KvUniSetting> settings);
  ~KvUniItems();
  KvUniItems(const KvUniItems&) = delete;
  KvUniItems& operator=(const KvUniItems&) = delete;

  OEMCUIPPARAM* Param() { return &fParam; }
  OPTITEM* Items() { return fItems.data(); }
  // The driver's current option keyword of a feature ("" for none).
  std::string Current(const std::string& feature) const;
  // The DrvUpdateUISetting calls since the last take: "KEYWORD N<-P mode M".
  std::vector<std::string> TakeLog();
  int GetCalls() const { return fGetCalls; }

 private:
  struct UiObject;
  static BOOL GetSetting(void* pci, LPCSTR feature, void* output, DWORD size, DWORD* needed,
                         DWORD* optionsReturned);
  static BOOL UpdateSetting(void* pci, void* optItem, DWORD previous, DWORD mode);
  void ApplyConstraints();
  int IndexOf(const std::string& feature) const;

  std::vector<KvUniFeature> fFeatures;
  std::vector<KvUniConstraint> fConstraints;
  std::vector<KvUniSetting> fSettings;
  std::vector<LONG> fCurrent;  // the driver's selection of each feature
  std::vector<UNIDRV_ITEM_RECORD> fRecords;
  std::vector<std::vector<OPTPARAM>> fParams;
  std::vector<std::vector<std::u16string>> fNames;
  std::vector<OPTTYPE> fTypes;
  std::vector<OPTITEM> fItems;
  std::unique_ptr<UiObject> fObject;
  OEMUIPROCS fProcs{};
  OEMCUIPPARAM fParam{};
  std::vector<std::string> fLog;
  int fGetCalls = 0;
};
