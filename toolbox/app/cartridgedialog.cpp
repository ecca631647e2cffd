// The cartridge information dialog: the cartridge record when the printer
// answers it, else the device identifier's status value and the PJL date
// counters; the pictures; the configuration page by raw job or bus value.
#include "toolbox/app/cartridgedialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/deviceid.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/retailerdialogs.h"
#include "toolbox/app/settingsdialog.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxbitmaps.h"
#include "toolbox/services/rawsend.h"

namespace {

constexpr uint16_t kHelpMap = 1691;
// Cartridge i uses counter 241 + i, so the four dates are counters 241 to 244.
constexpr int kFirstDateCounter = 241;
constexpr uint16_t kConfigurationPageValue = 600;
constexpr uint32_t kConfigurationPageRequest = 1000;
// A PJL command between two exit sequences, which put the printer in PJL before it and end the job
// after it.
constexpr const char* kConfigurationPageJob =
    "\033%-12345X@PJL SET INTERNALPAGE=CONFIG\n\033%-12345X";

uint16_t U16At(const uint8_t* record, size_t at) {
  // Copied bytewise because the record is a plain byte array with no promised alignment; the value
  // is taken in the machine's own byte order.
  uint16_t v;
  std::memcpy(&v, record + at, sizeof v);
  return v;
}

std::string SupplyText(const std::string& format, const char* number) {
  // Holds 32 characters and a closing zero, so `number` must be zero-terminated and no longer than
  // that.
  char converted[kPartNumberChars + 1] = {};
  CSChar2iChar(converted, number);
  return FillFirstField(format, std::string("KV No. ") + converted);
}

}  // namespace

uint16_t CartridgePicture(uint8_t kind, int index) {
  // Each kind has four pictures in a row, so kind 3 at index 1 gives 177. Kinds 1 and 4 share a
  // row, and an unlisted kind such as 9 takes the last one: 188 at index 3. The index is not
  // checked here.
  switch (kind) {
    case 2:
      return static_cast<uint16_t>(156 + index);
    case 3:
      return static_cast<uint16_t>(176 + index);
    case 1:
    case 4:
      return static_cast<uint16_t>(180 + index);
    default:
      return static_cast<uint16_t>(185 + index);
  }
}

void KindsFromStatusValue(std::string_view value, uint8_t kinds[4]) {
  // Characters are counted from 1: the model mark is characters 15 and 16,
  // the cartridges' fields 34 to 37 onwards.
  const auto mark = HexField(value, 14, 2);
  // A mark that is missing or not hexadecimal counts as a different mark, so the base is 2.
  const uint8_t base = mark && *mark == 0x28 ? 4 : 2;
  for (int i = 0; i < 4; ++i) {
    kinds[i] = base;
    // The fields are four digits each and start at offsets 33, 37, 41 and 45. One that is cut
    // short or not hexadecimal leaves the base kind.
    const auto v = HexField(value, 33 + 4 * static_cast<size_t>(i), 4);
    // Kind 1 needs bit 0x100 set with 0x80 clear, or a top digit of 0. So 8100 and 0000 give kind
    // 1, while 1180 (both bits set) and F000 keep the base.
    if (v && ((*v & 0x180) == 0x100 || (*v & 0xF000) == 0)) kinds[i] = 1;
  }
}

CCartridgeInfoDialog::CCartridgeInfoDialog(HWND parent)
    : CToolboxDialog(nullptr,
                     CToolboxApp::Instance() && CToolboxApp::Instance()->IsRightToLeft()
                         ? kCartridgeTemplateMirrored
                         : kCartridgeTemplate,
                     parent) {
  fHelpMap.Load(fModule, kHelpMap);
}

// The dialog owns the bitmaps it loaded; they are not shared ones, so they have to be deleted
// here.
CCartridgeInfoDialog::~CCartridgeInfoDialog() {
  for (HBITMAP& picture : fPictures)
    if (picture) DeleteObject(picture);
}

// An object given to SetStatus comes first. The result can be null and is not owned by the dialog.
CPrinterStatus* CCartridgeInfoDialog::Status() const {
  if (fStatus) return fStatus;
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->CurrentStatus() : nullptr;
}

INT_PTR CCartridgeInfoDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  InitDialogCommon(window);
  CPrinterStatus* status = Status();
  // Without a status object the controls keep the texts of the template.
  if (!status) {
    SetFocus(window);
    return 1;
  }
  status->RefreshFullStatus();
  const std::string supplyFormat = ToolboxString(1563);
  const std::string dateFormat = ToolboxString(1564);
  // The text is moved right by 76 spaces and the whole is cut to 255 characters, which leaves room
  // for 179 of the string.
  std::string link = std::string(76, ' ') + ToolboxString(2951);
  if (link.size() > 255) link.resize(255);
  SetDlgItemTextA(window, kCartridgeHelpLink, link.c_str());
  // The answer goes straight into fRecord, which Kind() and the picture loading read afterwards;
  // the fallback fills the same record in its own way.
  if (status->Query(kQuerySupplyInfo, fRecord, sizeof fRecord))
    ShowRecord(window, supplyFormat, dateFormat);
  else
    ShowFallback(window, *status, supplyFormat, dateFormat);
  SetFocus(window);
  return 1;
}

void CCartridgeInfoDialog::ShowRecord(HWND window, const std::string& supplyFormat,
                                      const std::string& dateFormat) {
  LoadCartridgePictures();
  for (int i = 0; i < 4; ++i) {
    // One byte longer than the field and zeroed, so a number that uses all 32 characters still
    // ends in a zero.
    char number[kPartNumberChars + 1] = {};
    std::memcpy(number, fRecord + kPartNumbersAt + kPartNumberChars * static_cast<size_t>(i),
                kPartNumberChars);
    SetDlgItemTextA(window, kCartridgeSupply + 4 * i, SupplyText(supplyFormat, number).c_str());
    // Months, days and years are three separate arrays of four 16-bit values: the last cartridge's
    // month is at 150 + 6 = 156.
    const uint16_t month = U16At(fRecord, kExpiryMonthsAt + 2 * static_cast<size_t>(i));
    const uint16_t day = U16At(fRecord, kExpiryDaysAt + 2 * static_cast<size_t>(i));
    const uint16_t year = U16At(fRecord, kExpiryYearsAt + 2 * static_cast<size_t>(i));
    std::string date;
    // A zero in any of the three parts means no date; the control is then set to an empty text,
    // which removes the template's own.
    if (month && day && year) {
      char text[32] = {};
      std::snprintf(text, sizeof text, "%02d/%02d/%04d", month, day, year);
      date = FillFirstField(dateFormat, text);
    }
    SetDlgItemTextA(window, kCartridgeDate + 4 * i, date.c_str());
  }
}

void CCartridgeInfoDialog::ShowFallback(HWND window, CPrinterStatus& status,
                                        const std::string& supplyFormat,
                                        const std::string& dateFormat) {
  // Clears whatever the failed query left, so that the kinds set below are the only content.
  std::memset(fRecord, 0, sizeof fRecord);
  uint8_t* kinds = fRecord + kSupplyKindsAt;
  // Kind 2 stands for all four cartridges unless the device identifier can be read and holds a
  // status value.
  std::memset(kinds, 2, 4);
  std::string id;
  if (ReadDeviceId(status, id))
    if (const auto value = FindStatusValue(id)) KindsFromStatusValue(*value, kinds);
  LoadCartridgePictures();
  // The first cartridge is the black one and the other three share the colour number. These
  // numbers are fixed, not read from the printer.
  for (int i = 0; i < 4; ++i) {
    const char* number = i == 0 ? kBlackSupplyNumber : kColourSupplyNumber;
    SetDlgItemTextA(window, kCartridgeSupply + 4 * i, SupplyText(supplyFormat, number).c_str());
    std::string value;
    std::string date;
    // Only the first 8 characters are shown, so "20030415xyz" becomes "20030415". A counter
    // without an answer gives an empty text.
    if (status.QueryPjlCounter(kFirstDateCounter + i, value))
      date = FillFirstField(dateFormat, value.substr(0, 8));
    SetDlgItemTextA(window, kCartridgeDate + 4 * i, date.c_str());
  }
}

// Takes the kinds from fRecord, so the record has to be filled first. With no services module the
// pictures stay null and OnDrawItem draws nothing.
void CCartridgeInfoDialog::LoadCartridgePictures() {
  HMODULE services = CPrinterStatus::ServicesModule();
  if (!services) return;
  for (int i = 0; i < 4; ++i) {
    // Frees the earlier bitmap, so that loading again does not leak it.
    if (fPictures[i]) DeleteObject(fPictures[i]);
    fPictureIds[i] = CartridgePicture(Kind(i), i);
    fPictures[i] = static_cast<HBITMAP>(
        LoadImageA(services, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(fPictureIds[i])),
                   IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  }
}

void CCartridgeInfoDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  if (!item) return;
  for (int i = 0; i < 4; ++i)
    if (static_cast<int>(item->CtlID) == kCartridgePicture + 4 * i && fPictures[i])
      DrawTransparentBitmap(fPictures[i], item->hDC, RGB(128, 0, 0), 0, 0);
}

void CCartridgeInfoDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  // The actions here come in addition to the base class, which gets each command afterwards, OK
  // included.
  switch (id) {
    case 9:
      OpenDialogHelp(5, 5, window);
      break;
    case kCartridgeHelpLink:
      OpenDialogHelp(702, 5, window);
      break;
    case kConfigurationPage:
      PrintConfigurationPage();
      break;
    case kOrderSupplies: {
      // The retailer choice is shown again on every order.
      int error = 0;
      // The mask 0xFFFB clears the bit of value 4 and keeps the rest: 0x16 becomes 0x12. This is
      // done before the choice dialog is made. If the store reports an error the word is left
      // alone, and the dialog is shown all the same.
      PerToolbox store(&error);
      if (!error)
        store.StoreWord("Supplyway",
                        static_cast<uint16_t>(store.RetrieveOrStoreWord("Supplyway", 0) & 0xFFFB));
      CRetailerChoiceDialog choice(window);
      choice.DoModal();
      break;
    }
    default:
      break;
  }
  CToolboxDialog::OnCommand(window, id, control, code);
}

void CCartridgeInfoDialog::PrintConfigurationPage() {
  CPrinterStatus* status = Status();
  if (!status) return;
  // A network or shared printer gets the request as a value, four bytes holding 1000, and no raw
  // job is sent.
  if (status->IsNetworkOrShared()) {
    const uint32_t request = kConfigurationPageRequest;
    status->SetValue(kConfigurationPageValue, &request, sizeof request);
    return;
  }
  // The job goes to the printer's queue.
  const PrinterPortInfo* record = status->GetRecord();
  // The record names the queue; without one the job goes to the printer that GetPrinterName gives.
  const char* printer = record ? record->fPrinterName : GetPrinterName();
  // The length leaves out the closing zero, which is not part of the job.
  const size_t length = std::strlen(kConfigurationPageJob);
  SendRawJob(printer, reinterpret_cast<const uint8_t*>(kConfigurationPageJob),
             static_cast<DWORD>(length));
}
