// The toolbox's string library against the shipped model's event table:
// every event with a message has its text (string 768 plus the message
// number), which the status page and the tray tip show.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/outside/kvlocale.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/loadstring.h"
#include "toolbox/services/captable.h"
#include "toolbox/services/servicestest.h"

namespace {

constexpr int kEventTableItem = 22;
constexpr const char16_t* kServices = u"C:\\KV\\Events\\kvservices.DLL";

TEST(EventTexts, EveryShippedEventHasItsText) {
  KvInstallLocaleModule(u"C:\\KV\\Events");
  HMODULE module = LoadLibraryW(u"C:\\KV\\Events\\kvlocale.DLL");
  ASSERT_NE(nullptr, module);
  KvRegisterModule(kServices,
                   {{"DllMain", reinterpret_cast<FARPROC>(&kvservicestest::ServicesDllMain)}});
  HMODULE services = LoadLibraryW(reinterpret_cast<LPCWSTR>(kServices));
  ASSERT_NE(nullptr, services);
  CISStringList names;
  ASSERT_GT(GetAllSupportedRealnames(&names), 0);
  std::vector<EventInfo> rows(128);
  DWORD size = static_cast<DWORD>(rows.size() * sizeof(EventInfo));
  ASSERT_EQ(1, GetDataFromSPC(names.Find(1), kEventTableItem, rows.data(), &size));
  rows.resize(size / sizeof(EventInfo));
  ASSERT_EQ(82u, rows.size());
  int shown = 0;
  for (const EventInfo& row : rows) {
    const uint32_t message = row.fMessage;
    if (message == 0 || message == 0x21000000) continue;
    char text[256] = {};
    const UINT id = (message & 0xFFFF) + 768;
    EXPECT_GT(LoadStringA(module, id, text, sizeof text), 0) << "message " << std::hex << message;
    ++shown;
  }
  EXPECT_EQ(81, shown);  // all but the DOS print flag
  FreeLibrary(services);
  KvUnregisterModule(kServices);
  FreeLibrary(module);
  KvRemoveLocaleModule(u"C:\\KV\\Events");
}

}  // namespace
