// The rendering driver as the engine loads it: DrvEnableDriver and
// DrvDisableDriver (render/ddi/ddientry.cpp), and the extension interface's
// job-side entries (KVDrv_GetValue, KVDrv_GetExtSettings and
// KVDrv_SetExtSettings in the pipeline's store), are its only exports. The
// engine's services and the simulated machine are the host's.
#include <dlfcn.h>

#include <string>

#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/store/extmgr.h"

namespace {

// Extensions are registered through the user-interface library only; the
// libraries the driver loads (job-time extensions, add-ons) come from the
// folder it was loaded from.
const bool gStarted = [] {
  GExtensionManager::SetRegistrationAvailable(false);
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&KvJobQueryInterface), &self) && self.dli_fname) {
    const std::string path = self.dli_fname;
    const size_t cut = path.rfind('/');
    if (cut != std::string::npos) {
      const std::string folder = path.substr(0, cut);
      GDynamicLibrary::SetLibraryFolder(
          RWWString(std::u16string(folder.begin(), folder.end()).c_str()));
    }
  }
  return true;
}();

}  // namespace

extern "C" uint16_t KVDrv_QueryInterface(uint32_t version, KVDrvTable* table) {
  return KvJobQueryInterface(version, table);
}
