// Random printer descriptions through the universal driver's reader: a
// fault is refused with its line and leaves the caller's description as it
// was; a description read builds both sheets' items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/unidrv/unidesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  KvUniDescription d;
  d.fOemData.emplace_back("kept", "as it was");
  std::string error;
  if (!KvParseUniDescription(text, &d, &error)) {
    if (error.rfind("line ", 0) != 0 || d.fOemData.size() != 1 || !d.fFeatures.empty())
      std::abort();
    return 0;
  }
  for (DWORD sheet : {OEMCUIP_DOCPROP, OEMCUIP_PRNPROP}) {
    const auto items = d.MakeItems(sheet);
    for (DWORD i = 0; i < items->Param()->cDrvOptItems; ++i) {
      const OPTITEM& item = items->Items()[i];
      if (item.pOptType && item.Sel >= item.pOptType->Count) std::abort();
    }
  }
  return 0;
}
