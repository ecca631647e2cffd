// The printer's watermark pool seeded with the built-in watermarks.
#include "oem/oemui/watermarkseed.h"

#include <string>
#include <vector>

#include "oem/oemui/uihelper.h"
#include "oem/oemui/watermarkeditor.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr DWORD kRestricted = 1;  // CUiHelper::OpenPrinterForWrite: no way to write

std::u16string ResText(const CUiHelper& helper, UINT id, const char16_t* fallback) {
  // The buffer starts zeroed, and its text is used only when the string loads; otherwise the
  // caller's fallback stands in.
  WCHAR text[kUiTextChars] = {};
  return helper.LoadResString(id, text) ? KvWide(text) : std::u16string(fallback);
}

}  // namespace

void WriteWatermarkPoolValue(HANDLE printer, int slot, const WatermarkValues& v) {
  WatermarkEntry e;
  e.name = v.name;
  e.text = v.text;
  e.font = v.font;
  e.angle = v.angle;
  e.size = v.size;
  e.direction = v.direction;
  e.shade = v.shade;
  e.style = v.style;
  e.colour = v.colour;
  // The write below passes the fixed record size, not record.size(), so PackEntry must return at
  // least 1,568 bytes.
  const std::vector<BYTE> record = CWatermarkEditor::PackEntry(e);
  const std::u16string value = u"WatermarkPool:" + KvFromUtf8(std::to_string(slot));
  SetPrinterDataExW(printer, kWatermarkPoolKey, value.c_str(), REG_BINARY, record.data(),
                    kWatermarkRecordSize);
}

void SeedWatermarkPool(const CUiHelper& helper, OEMCUIPPARAM* p) {
  if (!p) return;
  HANDLE writer = nullptr;
  int reopened = 0;
  const int restricted =
      helper.OpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &writer, &reopened);
  // Only the access answer is wanted here. The handle is closed just when the call reports a
  // reopened one; otherwise it is not this function's to close.
  if (reopened && writer) ClosePrinter(writer);
  CWatermarkEditor seeder;
  // The seeder is a CUiHelper of its own, so it needs the caller's string library and the none
  // text before SeedPool runs.
  seeder.hStringLibrary = helper.hStringLibrary;
  seeder.noneText = ResText(helper, kIdsNone, u" [none]");
  seeder.SeedPool(p, restricted == static_cast<int>(kRestricted));
}

void RemoveOldWatermarkValues(HANDLE printer) {
  DWORD type = 0, count = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"KVWMREGDATA"), &type,
                      reinterpret_cast<LPBYTE>(&count), sizeof count, &needed) != ERROR_SUCCESS)
    return;
  // With a stored count of 3 this deletes KVWATERMARKDATA0 to 2. The limit of 1000 bounds the loop
  // whatever number is stored. The count goes last, since it is what tells a repeated run which
  // values to delete.
  for (DWORD i = 0; i < count && i < 1000; ++i) {
    std::u16string name = u"KVWATERMARKDATA" + KvFromUtf8(std::to_string(i));
    DeletePrinterDataW(printer, name.data());
  }
  DeletePrinterDataW(printer, const_cast<LPWSTR>(u"KVWMREGDATA"));
}
