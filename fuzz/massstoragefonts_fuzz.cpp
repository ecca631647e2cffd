// Arbitrary bytes as a mass-storage device's font directory file: built
// into a font list, enumerated, and taken through the added-fonts refresh
// (stored and read back) as a disk's and a memory module's file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/pipeline/store/massstoragefontfile.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "testing/massstoragetest.h"

namespace {

class FuzzStore : public GUISettingsStore {
 public:
  GPrinterKey* GetPrinterKey() override { return nullptr; }
};

int32_t Count(const char* name, const char* data, const GMassStorageFontRecord& record, void*) {
  return static_cast<int32_t>(std::string(name).size() + std::string(data).size() +
                              record.codes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mstest::MassStorageFactory* factory = mstest::MassStorageFactory::Install();
  factory->dwords.clear();
  factory->objects.clear();
  factory->strings[u"DiskFonts1"] = u"disk.dir";
  factory->strings[u"DIMMFonts1"] = u"module.dir";
  factory->dwords[u"DisabledMSDs"] = 1u << 12;  // the memory module in use
  const std::string file(reinterpret_cast<const char*>(data), size);
  factory->files[u"C:\\drivers\\disk.dir"] = file;
  factory->files[u"C:\\drivers\\module.dir"] = file;
  FuzzStore store;
  for (int32_t device : {2, 6}) {
    GMassStorageFontReader reader(device, &store);
    uint32_t key = 0;
    if (!reader.Open(&key)) continue;
    std::unique_ptr<GDeviceFontList> list(reader.BuildFontList());
    reader.EnumerateFonts(Count, nullptr);
  }
  std::unique_ptr<GDeviceFontListComposite> fonts(store.LoadAddedFonts());
  std::unique_ptr<GDeviceFontListComposite> again(store.LoadAddedFonts());
  return 0;
}
