// The printer's added fonts: the stored composite of the mass-storage
// devices' font lists, kept up to date with their directory files.
#include <memory>

#include "framework/pipeline/store/massstoragedevices.h"
#include "framework/pipeline/store/massstoragefontfile.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/devicefontlist.h"

namespace {

constexpr char16_t kAddedFonts[] = u"AddedFonts";

// States of a device in "DisabledMSDs".
constexpr uint32_t kUndecided = 0;
constexpr uint32_t kUsed = 1;

// Whether a device with an open file gets its fonts listed: one in use, or
// an undecided one that is not a memory module.
bool IsListed(int32_t device, uint32_t state) {
  return state == kUsed || (state == kUndecided && device < kFirstMemoryModuleDevice);
}

}  // namespace

GDeviceFontListComposite* GSettingsStore::LoadAddedFonts() {
  MPersistentObject* loaded = LoadNamedObject(kAddedFonts);
  auto* fonts = dynamic_cast<GDeviceFontListComposite*>(loaded);
  if (loaded && !fonts) StoreRelease(loaded);  // another kind of object under the name
  RefreshMassStorageFontsFlag(this);
  if (MassStorageFontsEnabled(this) != 1 && (!fonts || fonts->ListCount() == 0)) return fonts;

  const bool remote = IsRemotePrinter() != 0;
  bool changed = false;
  for (int32_t device = 0; device < kMassStorageDeviceCount; ++device) {
    GMassStorageFontReader reader(device, this);
    const uint32_t state = GetMassStorageDeviceState(this, device);
    uint32_t key = 0;  // the device's list key
    const bool open = reader.Open(&key) != nullptr;
    bool read = false;
    if (open && IsListed(device, state)) {
      if (state != kUsed) SetMassStorageDeviceState(this, device, kUsed);
      if (!fonts) fonts = new GDeviceFontListComposite();
      read = reader.ReadDirectory(nullptr) != nullptr;
    }
    if (read) {
      auto* held = dynamic_cast<GDeviceFontList*>(fonts->FindChild(&key));
      if (held && held->GetStamp() >= reader.GetRevision()) continue;
      std::unique_ptr<GDeviceFontList> built(reader.BuildFontList());
      if (!built) continue;
      if (held)
        fonts->ReplaceChild(&key, built.get());  // keeps a copy
      else
        fonts->AddChild(built.release());
      changed = true;
      continue;
    }
    if (!open && state != kUndecided) SetMassStorageDeviceState(this, device, kUndecided);
    // A device without a file or a readable directory, or a disabled or
    // undecided memory module: a local printer drops its list.
    if (remote || !fonts) continue;
    if (MPersistentObject* removed = fonts->RemoveChild(&key)) {
      StoreRelease(removed);
      changed = true;
    }
  }
  if (changed && fonts) {
    SetMassStorageFontsFlag(fonts->ListCount() != 0 ? 1 : 0, this);
    SaveNamedObject(kAddedFonts, fonts);
  }
  return fonts;
}
