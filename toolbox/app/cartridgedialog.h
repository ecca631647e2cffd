// The cartridge information dialog: a picture, the supply number and the
// expiry date of each of the current printer's four cartridges, with help,
// supplies ordering and the printer's configuration page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolbox/app/toolboxdialog.h"

class CPrinterStatus;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

inline constexpr uint32_t kCartridgeTemplate = 185;
inline constexpr uint32_t kCartridgeTemplateMirrored = 585;

// Cartridge i's controls are these plus 4 x i.
inline constexpr int kCartridgePicture = 1000;
inline constexpr int kCartridgeSupply = 1001;
inline constexpr int kCartridgeDate = 1002;
inline constexpr int kCartridgeHelpLink = 1610;
inline constexpr int kConfigurationPage = 987;
inline constexpr int kOrderSupplies = 1697;

// The cartridge record of query 101.
inline constexpr uint16_t kQuerySupplyInfo = 101;
inline constexpr uint32_t kSupplyInfoSize = 168;
inline constexpr size_t kSupplyKindsAt = 10;
inline constexpr size_t kPartNumbersAt = 14;
inline constexpr size_t kPartNumberChars = 32;
inline constexpr size_t kExpiryDaysAt = 142;
inline constexpr size_t kExpiryMonthsAt = 150;
inline constexpr size_t kExpiryYearsAt = 158;

// The supply numbers shown when the printer gives no cartridge record: one
// for the black cartridge, one shared by the three colour cartridges.
inline constexpr const char* kBlackSupplyNumber = "KV-4400BK";
inline constexpr const char* kColourSupplyNumber = "KV-4400CL";

// The picture of cartridge `index` (0 to 3) of the given kind, a bitmap of
// the services library.
uint16_t CartridgePicture(uint8_t kind, int index);
// The fallback kinds from the status value of the device identifier (an
// empty value leaves every kind at 2).
void KindsFromStatusValue(std::string_view value, uint8_t kinds[4]);

class CCartridgeInfoDialog : public CToolboxDialog {
 public:
  explicit CCartridgeInfoDialog(HWND parent);
  ~CCartridgeInfoDialog() override;
  // The status object the dialog reads; by default the application's
  // current one.
  void SetStatus(CPrinterStatus* status) { fStatus = status; }

  INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) override;
  void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;
  void OnCommand(HWND window, int id, HWND control, UINT code) override;

  void LoadCartridgePictures();
  void PrintConfigurationPage();
  uint8_t Kind(int index) const { return fRecord[kSupplyKindsAt + index]; }
  uint16_t Picture(int index) const { return fPictureIds[index]; }

 private:
  CPrinterStatus* Status() const;
  void ShowRecord(HWND window, const std::string& supplyFormat, const std::string& dateFormat);
  void ShowFallback(HWND window, CPrinterStatus& status, const std::string& supplyFormat,
                    const std::string& dateFormat);

  HBITMAP fPictures[4] = {};
  uint16_t fPictureIds[4] = {};
  uint8_t fRecord[kSupplyInfoSize] = {};
  CPrinterStatus* fStatus = nullptr;
};
