// Random range texts through the custom range ("W_H" in the printer's
// data) and the duplexable custom-size ranges, as item options and as a
// setting: answers stay 0, 1 or 2 and no read leaves the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

HANDLE Printer() {
  // Opened once and reused for later inputs, so the stored range persists until the next input
  // overwrites it.
  static HANDLE printer = OpenOfficePrinter();
  return printer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Widths run from 100 to 2650 in steps of 10, heights from 100 to 5200 in steps of 20.
  const LONG width = 100 + data[0] * 10, height = 100 + data[1] * 20;
  const bool asItems = data[2] & 1;
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  // The printer's custom range, stored without a terminating zero.
  std::u16string value = KvFromUtf8(text);
  std::u16string name = u"CustomRange";
  // The byte count covers the characters alone: "1_2" is stored as 6 bytes.
  SetPrinterDataW(Printer(), name.data(), REG_SZ, reinterpret_cast<BYTE*>(value.data()),
                  static_cast<DWORD>(value.size() * 2));
  LONG w = -1, h = -1;
  ReadCustomRange(Printer(), &w, &h);

  std::vector<KvUniFeature> features(1);
  features[0].fKeyword = "PaperSize";
  features[0].fOptions = {{"CUSTOMSIZE", u"Custom", 0}};
  std::vector<KvUniSetting> settings;
  if (asItems) {
    KvUniFeature ranges;
    ranges.fKeyword = "KVCustomDUplexableRange";
    size_t start = 0;
    // Each line becomes an option, up to 16. Empty pieces are kept: "a\n" gives "a" and "", and an
    // empty text gives one empty option. Without a newline left, the end is the text's size, so
    // the next start lies past it and the loop stops.
    while (start <= text.size() && ranges.fOptions.size() < 16) {
      const size_t end = std::min(text.find('\n', start), text.size());
      ranges.fOptions.push_back({text.substr(start, end - start), u"Range", 0});
      start = end + 1;
    }
    features.push_back(std::move(ranges));
  } else {
    // Here the text goes in whole, newlines included.
    settings.push_back({"KVCustomDUplexableRange", text});
  }
  {
    KvUniItems items(std::move(features), {}, std::move(settings));
    OemPrivateDevmode dm{};
    DEVMODEW publicDm{};
    // Equals the only id in the context's list, so the custom paper is found there with the width
    // and height chosen above.
    publicDm.dmPaperSize = 256;
    WORD ids[1] = {256};
    OemPoint sizes[1] = {{width, height}};
    PrinterContext context;
    context.fPaperIds = ids;
    context.fPaperSizes = sizes;
    context.fPaperCount = 1;
    OemUserData user{};
    user.context = &context;
    items.Param()->pOEMDM = &dm;
    items.Param()->pPublicDM = &publicDm;
    items.Param()->pOEMUserData = &user;
    CFeatureRules rules;
    rules.sheetParam = items.Param();
    rules.devmode = &dm;
    const int answer = rules.CheckCustomSizeDuplexable();
    if (answer < 0 || answer > 2) std::abort();
    // The arrays are on the stack, so the context lets go of them before its destructor runs.
    context.fPaperIds = nullptr;
    context.fPaperSizes = nullptr;
  }
  // Checked after the scope above has closed, when the items, rules and context are destroyed; a
  // local block still allocated then counts as a leak.
  if (KvLocalBlockCount() != 0) std::abort();
  return 0;
}
