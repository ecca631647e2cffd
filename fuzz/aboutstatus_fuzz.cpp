// Fuzz target: any printer-data values (of any type and size) behind the
// About tab's configuration status, rebuilt at its activation; the lines
// come from the stored values only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "oem/oemui/aboutpage.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

void RegisterOemUiResources();

namespace {

const char16_t* const kValues[] = {u"InstallDate", u"AQCStatus", u"CFXStatus", u"PrnPropChng",
                                   u"NotifyDate"};
const DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HANDLE printer = [] {
    RegisterOemUiResources();
    return OpenOfficePrinter();
  }();
  // Each value: a type byte (0 none), a length byte, then its bytes.
  size_t at = 0;
  for (const char16_t* name : kValues) {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
    if (at + 2 > size) continue;
    const uint8_t type = data[at], length = data[at + 1];
    at += 2;
    const size_t take = std::min<size_t>(length, size - at);
    std::vector<BYTE> value(data + at, data + at + take);
    at += take;
    if (type % 4 == 0) continue;
    SetPrinterDataW(printer, const_cast<LPWSTR>(name), kTypes[type % 4 - 1], value.data(),
                    static_cast<DWORD>(value.size()));
  }
  HANDLE heap = HeapCreate(0, 0, 0);
  OemPrivateDevmode dm{};
  OEMUIPSPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = printer;
  param.hOEMHeap = heap;
  param.pOEMDM = &dm;
  {
    COemUI ui;
    ui.AboutPage().Attach(&param, nullptr, 0, nullptr);
    PageContext context;
    context.page = &ui.AboutPage();
    context.titleId = CAboutPage::kTitleId;
    PROPSHEETPAGEW record{};
    record.dwSize = sizeof record;
    record.lParam = reinterpret_cast<LPARAM>(&context);
    HWND page = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(104), nullptr, &CAboutPage::DlgProc,
                                   reinterpret_cast<LPARAM>(&record));
    NMHDR note{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    // At most one line for each value and the closing one.
    if (SendDlgItemMessageW(page, CAboutPage::kIdStatus, LB_GETCOUNT, 0, 0) > 5) std::abort();
    DestroyWindow(page);
  }
  HeapDestroy(heap);
  return 0;
}
