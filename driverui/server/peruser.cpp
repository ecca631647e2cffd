// Names of the per-user stored objects of a printer.
#include "driverui/server/peruser.h"

#include "framework/object/os/gosfactory.h"

// Builds the registry name of a per-user object from the printer's stored UUID. PerUserObjectName
// goes on only after IsUuidText accepts the text, 36 characters with hyphens at indexes 8, 13, 18
// and 23, so the UUID part cannot add a backslash to the path.
bool IsUuidText(std::u16string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return false;
    } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                 (c >= u'A' && c <= u'F'))) {
      return false;
    }
  }
  return true;
}

std::u16string PerUserObjectName(GSettingsStore* store, std::u16string_view leaf) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !store) return {};
  const RWWString uuid = factory->ReadPrinterString(store, u"PrinterUUID", RWWString());
  const std::u16string_view text(uuid.data(), uuid.length());
  if (!IsUuidText(text)) return {};
  // 0x80000001 is HKEY_CURRENT_USER, written in decimal as 2147483649.
  const std::string hive = std::to_string(0x80000001u);
  std::u16string name = u"???\\" + std::u16string(hive.begin(), hive.end()) +
                        u"\\Software\\Kelvane\\KVMonolithicPrinters\\";
  name.append(text);
  name += u'\\';
  name.append(leaf);
  return name;
}
