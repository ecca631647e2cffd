// The mass-storage font devices' printer-data values.
#include "framework/pipeline/store/massstoragedevices.h"

#include <array>
#include <string>

#include "framework/object/os/gosfactory.h"
#include "framework/pipeline/text/devicefontlist.h"

namespace {

// Keeps the mass-storage font settings in the printer's data through the GOSFactory singleton: a
// flag, a DWORD packed with two bits a device, and one path string a device. The flag is derived
// from the paths and bits, but the functions that write those leave it alone. After changing
// either, call RefreshMassStorageFontsFlag to bring it up to date.
constexpr char16_t kFontsFlag[] = u"MassStorageFonts";
constexpr char16_t kDeviceStates[] = u"DisabledMSDs";

bool KnownDevice(int32_t device) { return device >= 0 && device < kMassStorageDeviceCount; }

uint32_t ReadDword(GSettingsStore* store, const char16_t* name) {
  GOSFactory* factory = GOSFactory::Instance();
  return factory ? factory->ReadPrinterDword(store, name, 0) : 0;
}

int32_t WriteDword(GSettingsStore* store, const char16_t* name, uint32_t value) {
  GOSFactory* factory = GOSFactory::Instance();
  return factory ? factory->WritePrinterDword(store, name, value) : 0;
}

// Bit 2i + 1 of the device states.
bool IsDisabled(uint32_t states, int32_t device) { return (states >> (2 * device + 1)) & 1; }

}  // namespace

// The table is filled on the first call and lives until the program ends, so the returned pointers
// stay valid. A known device without a font source gets an empty string, not null.
const char16_t* MassStorageFontValueName(int32_t device) {
  // The font sources' table names each device's value.
  static const auto kNames = [] {
    std::array<std::u16string, kMassStorageDeviceCount> names;
    for (int32_t i = 0; i < kMassStorageDeviceCount; ++i)
      if (const GFontSource* source = FindFontSourceByKind(i))
        for (const char* c = source->name; *c; ++c) names[i] += static_cast<char16_t>(*c);
    return names;
  }();
  return KnownDevice(device) ? kNames[device].c_str() : nullptr;
}

int32_t MassStorageFontsEnabled(GSettingsStore* store) {
  return ReadDword(store, kFontsFlag) == 1 ? 1 : 0;
}

uint32_t GetMassStorageDeviceState(GSettingsStore* store, int32_t device) {
  if (!KnownDevice(device)) return 0;
  // Device 3 has shift 6, so states 0x80 give 2, disabled.
  return (ReadDword(store, kDeviceStates) >> (2 * device)) & 3u;
}

int32_t SetMassStorageDeviceState(GSettingsStore* store, int32_t device, uint32_t state) {
  if (!KnownDevice(device)) return 1;
  const uint32_t shift = static_cast<uint32_t>(2 * device);
  const uint32_t states = ReadDword(store, kDeviceStates);
  // Clears the device's pair before setting it, so the other devices keep theirs. With states 0x5,
  // device 1 and state 2, the mask leaves 0x1 and the result is 0x9.
  WriteDword(store, kDeviceStates, (states & ~(3u << shift)) | ((state & 3u) << shift));
  return 1;
}

void SetMassStorageFontsFlag(int32_t flag, GSettingsStore* store) {
  WriteDword(store, kFontsFlag, flag == 1 ? 1 : 0);
}

int32_t RefreshMassStorageFontsFlag(GSettingsStore* store) {
  const uint32_t states = ReadDword(store, kDeviceStates);
  uint32_t flag = 0;
  for (int32_t device = 0; device < kFirstMemoryModuleDevice && !flag; ++device)
    if (!GetMassStorageFontPath(store, device).isNull()) flag = 1;
  // For a memory module the upper bit overrules the path: states 0x2000 set bit 13, so device 6
  // does not count.
  for (int32_t device = kFirstMemoryModuleDevice; device < kMassStorageDeviceCount && !flag;
       ++device)
    if (!GetMassStorageFontPath(store, device).isNull() && !IsDisabled(states, device)) flag = 1;
  if (flag == ReadDword(store, kFontsFlag)) return 0;
  WriteDword(store, kFontsFlag, flag);
  return 1;
}

RWWString GetMassStorageFontPath(GSettingsStore* store, int32_t device) {
  GOSFactory* factory = GOSFactory::Instance();
  const char16_t* name = MassStorageFontValueName(device);
  if (!factory || !name) return RWWString();
  RWWString value = factory->ReadPrinterString(store, name, RWWString());
  // A backslash marks a value that already holds a folder, which is returned as it stands. A null
  // value must return here too, or it would become the bare module directory.
  if (value.isNull() || value.str().find(u'\\') != std::u16string::npos) return value;
  return factory->GetModuleDirectory() + RWWString(u"\\") + value;
}

int32_t SetMassStorageFontPath(GSettingsStore* store, int32_t device, const RWWString& path) {
  GOSFactory* factory = GOSFactory::Instance();
  const char16_t* name = MassStorageFontValueName(device);
  if (!factory || !name) return 0;
  return factory->WritePrinterString(store, name, path.data());
}
