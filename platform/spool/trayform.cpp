/*
 * Serialises tray and form pairs into one byte buffer and stores it as a single printer data
 * value. The encoder builds the buffer without a printer, and the writer passes its bytes to
 * SetPrinterDataW and returns that call's status.
 */
#include "platform/spool/trayform.h"

#include "platform/spool/winspool.h"
#include "platform/win32/registry/registry.h"

namespace {

void PutText(std::vector<BYTE>* b, const std::u16string& text) {
  // Low byte first, whatever the host's byte order.
  for (char16_t c : text) b->insert(b->end(), {BYTE(c), BYTE(c >> 8)});
  b->insert(b->end(), {0, 0});
}

}  // namespace

std::vector<BYTE> KvEncodeTrayFormTable(const std::vector<KvTrayFormRow>& rows) {
  const auto count = static_cast<WORD>(rows.size());
  std::vector<BYTE> b = {BYTE(count), BYTE(count >> 8)};
  for (const auto& [tray, form] : rows) {
    PutText(&b, tray);
    PutText(&b, form);
    b.insert(b.end(), {1, 0, 0, 0});  // the assignment is the user's
  }
  PutText(&b, u"");
  PutText(&b, u"");
  // The end row is not in the count: one row of "A" and "B" has count 1 and takes 2 + 12 + 8 = 22
  // bytes.
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

DWORD KvWriteTrayFormTable(HANDLE printer, const std::vector<KvTrayFormRow>& rows) {
  std::vector<BYTE> b = KvEncodeTrayFormTable(rows);
  return SetPrinterDataW(printer, const_cast<LPWSTR>(u"TrayFormTable"), REG_BINARY, b.data(),
                         static_cast<DWORD>(b.size()));
}
