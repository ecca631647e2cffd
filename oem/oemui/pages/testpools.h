// What the pools' tests read back from the printer's data.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oem/oemui/pages/poolstore.h"
#include "oem/oemui/quicksets.h"

// "<value name>=<set name>" of each stored Quick Set, in the key's order.
inline std::vector<std::u16string> StoredSetNames(HANDLE printer) {
  std::vector<std::u16string> names;
  for (const PoolValue& v : ReadPrinterPoolValues(printer, kPresetPoolKey)) {
    QuickSet s;
    EXPECT_TRUE(ReadQuickSetRecord(v.data.data(), v.data.size(), false, &s));
    names.push_back(v.name + u"=" + s.name);
  }
  return names;
}
