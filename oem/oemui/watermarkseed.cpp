// The printer's watermark pool seeded with the built-in watermarks.
#include "oem/oemui/watermarkseed.h"

#include <string>
#include <vector>

#include "oem/oemui/uihelper.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr DWORD kPoolRecordSize = 1568;
constexpr DWORD kRestricted = 1;  // CUiHelper::OpenPrinterForWrite: no way to write

std::u16string ResText(const CUiHelper& helper, UINT id, const char16_t* fallback) {
  WCHAR text[kUiTextChars] = {};
  return helper.LoadResString(id, text) ? KvWide(text) : std::u16string(fallback);
}

}  // namespace

void WriteWatermarkPoolValue(HANDLE printer, int slot, const WatermarkValues& v) {
  auto* record = static_cast<BYTE*>(LocalAlloc(LPTR, kPoolRecordSize));
  if (!record) return;
  // The three texts take at most 3 x 513 bytes; the record has room for all.
  const OemHelper helper;
  BYTE* cursor = record;
  helper.BlobWriteWideString(&cursor, std::u16string_view(v.name).substr(0, 255));
  helper.BlobWriteWideString(&cursor, std::u16string_view(v.text).substr(0, 255));
  helper.BlobWriteWideString(&cursor, std::u16string_view(v.font).substr(0, 255));
  helper.BlobWriteWord(&cursor, static_cast<WORD>(v.angle));
  helper.BlobWriteWord(&cursor, static_cast<WORD>(v.size));
  helper.BlobWriteByte(&cursor, static_cast<BYTE>(v.direction));
  helper.BlobWriteByte(&cursor, static_cast<BYTE>(v.shade));
  helper.BlobWriteByte(&cursor, static_cast<BYTE>(v.style));
  helper.BlobWriteDword(&cursor, 0xC0C0C0);
  helper.BlobWriteWord(&cursor, static_cast<WORD>(v.colour));
  helper.BlobWriteDword(&cursor, 0xC0C0C0);
  const std::u16string value = u"WatermarkPool:" + KvFromUtf8(std::to_string(slot));
  SetPrinterDataExW(printer, u"KVPresetRoot\\WatermarkPoolData", value.c_str(), REG_BINARY, record,
                    kPoolRecordSize);
  LocalFree(record);
}

void SeedWatermarkPool(const CUiHelper& helper, OEMCUIPPARAM* p) {
  if (!p) return;
  HANDLE writer = nullptr;
  int reopened = 0;
  if (helper.OpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &writer, &reopened) ==
      static_cast<int>(kRestricted)) {
    if (reopened && writer) ClosePrinter(writer);
    return;
  }
  WCHAR face[kUiTextChars] = {};
  helper.GetDialogFontName(face);
  const std::u16string font = KvWide(face);
  std::vector<WatermarkValues> entries(4);
  const std::u16string none = ResText(helper, kIdsNone, u" [none]");
  entries[0].name = entries[0].text = none;
  const struct {
    UINT id;
    const char16_t* fallback;
  } kBuiltins[] = {{879, u"Confidential"}, {878, u"Draft"}, {880, u"SAMPLE"}};
  for (int i = 0; i < 3; ++i) {
    WatermarkValues& e = entries[static_cast<size_t>(i + 1)];
    e.name = e.text = ResText(helper, kBuiltins[i].id, kBuiltins[i].fallback);
    e.size = static_cast<DWORD>(helper.GetLanguageLayoutValue(i));
    e.style = 1;
  }
  // The watermark the device mode uses keeps the device mode's attributes.
  if (const auto* dm = static_cast<const OemPrivateDevmode*>(p->pOEMDM)) {
    const std::u16string used = OemFieldText(dm->wmName);
    for (WatermarkValues& e : entries) {
      if (e.name != used) continue;
      e.text = OemFieldText(dm->wmText);
      e.font = OemFieldText(dm->wmFont);
      e.angle = dm->wmDirection == 0 ? 52 : dm->wmAngle;
      e.size = dm->wmFontSize;
      e.direction = dm->wmDirection;
      e.shade = dm->wmShadeLevel;
      e.style = dm->wmFontStyle;
      e.colour = dm->wmColor;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].font.empty()) entries[i].font = font;
    WriteWatermarkPoolValue(writer, static_cast<int>(i), entries[i]);
  }
  if (reopened && writer) ClosePrinter(writer);
}

void RemoveOldWatermarkValues(HANDLE printer) {
  DWORD type = 0, count = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"KVWMREGDATA"), &type,
                      reinterpret_cast<LPBYTE>(&count), sizeof count, &needed) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0; i < count && i < 1000; ++i) {
    std::u16string name = u"KVWATERMARKDATA" + KvFromUtf8(std::to_string(i));
    DeletePrinterDataW(printer, name.data());
  }
  DeletePrinterDataW(printer, const_cast<LPWSTR>(u"KVWMREGDATA"));
}
