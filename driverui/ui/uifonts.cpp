// The per-printer object's part in the mass-storage fonts: the configured
// font list, a connection's copies of the server's directory files, and the
// refresh of the added fonts at a document's start.
#include "driverui/ui/uifonts.h"

#include "driverui/ui/gdxvosui.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/store/massstoragedevices.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/system/codepage.h"

namespace {

// Configuration: the font list file for the first memory module, and
// whether the devices are reset before it is given.
constexpr uint32_t kFontListFile = 445;
constexpr uint32_t kResetFontDevices = 317;

constexpr char16_t kServerDrivers[] = u"\\print$\\w32x86\\2\\";

}  // namespace

std::u16string ServerDriverFolder(const std::u16string& printer) {
  const size_t cut = printer.rfind(u'\\');
  if (cut == std::u16string::npos || cut == 0) return {};
  return printer.substr(0, cut) + kServerDrivers;
}

bool IsPlainFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
      return false;
  return true;
}

std::u16string ServerFontSource(const std::u16string& serverFolder, const std::u16string& target,
                                const std::u16string& driverFolder) {
  const size_t cut = target.rfind(u'\\');
  if (serverFolder.empty() || driverFolder.empty() || cut == std::u16string::npos) return {};
  const std::u16string name = target.substr(cut + 1);
  if (target.compare(0, cut, driverFolder) != 0 || cut != driverFolder.size() ||
      !IsPlainFileName(name))
    return {};
  return serverFolder + name;
}

int32_t GDXVOSUI::ApplyFontListSetting() {
  const auto* file =
      dynamic_cast<const GStringAttribute*>(StoreFind(GetConfiguration(), kFontListFile));
  if (!file || file->GetString().length() == 0) return 0;
  int16_t reset = 0;
  if (StoreValue(GetConfiguration(), kResetFontDevices, &reset) && reset != 0)
    for (int32_t device = 0; device < kMassStorageDeviceCount; ++device)
      SetMassStorageFontPath(this, device, RWWString());
  const std::u16string name =
      KvFromCodePage(UiConversionCodePage(),
                     std::string_view(file->GetString().data(), file->GetString().length()));
  return SetMassStorageFontPath(this, kFirstMemoryModuleDevice, RWWString(name));
}

// The server's data names the paths: a copy is written only to a plain file
// name directly in this library's folder, from the file of that name in the
// server's driver folder; any other path is skipped.
int32_t GDXVOSUI::CopyServerFiles(const char16_t* printer) {
  std::u16string name = printer ? printer : u"";
  void* const keyHandle = fKeyHandle;
  HANDLE opened = nullptr;
  if (!name.empty() && OpenPrinterW(name.data(), &opened, nullptr)) fKeyHandle = opened;
  const std::u16string server = ServerDriverFolder(name);
  GOSFactory* factory = UiFactory();
  const std::u16string driverFolder = factory ? factory->GetModuleDirectory().str() : u"";
  for (int32_t device = 0; device < kMassStorageDeviceCount && !server.empty(); ++device) {
    const std::u16string target = GetMassStorageFontPath(this, device).str();
    if (target.empty()) continue;
    const std::u16string source = ServerFontSource(server, target, driverFolder);
    if (!source.empty()) CopyFileW(source.c_str(), target.c_str(), FALSE);
  }
  // The event's handle is closed here; the object goes on with its own.
  if (opened) ClosePrinter(opened);
  fKeyHandle = keyHandle;
  return 1;
}

int32_t GDXVOSUI::OnAddConnection(const char16_t* printer) {
  CopyServerFiles(printer);
  return 1;
}

int32_t GDXVOSUI::OnCacheRefresh(const char16_t* printer) { return OnAddConnection(printer); }

void GDXVOSUI::RefreshAddedFonts() {
  if (!IsRemotePrinter()) CanWritePrinterData();
  StoreRelease(LoadAddedFonts());
}
