// A printer on the universal driver as the spooler sets one up.
#include "host/unidrv/uniinstall.h"

#include <system_error>

#include "platform/outside/kvjobstore.h"
#include "platform/outside/kvsvcpage.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/system/ansiinfo.h"

namespace {

namespace fs = std::filesystem;

std::u16string WindowsPath(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

// A link to the built file, or a copy where links cannot be made.
void PlaceDriverFile(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  fs::create_directories(to.parent_path(), ignored);
  // Removing the old entry lets a repeated run replace it, since neither the link nor the copy
  // below overwrites an existing file.
  fs::remove(to, ignored);
  std::error_code linked;
  // The link's target is made absolute because a relative one would be resolved from the link's
  // folder, not from the current directory.
  fs::create_symlink(fs::absolute(from, ignored), to, linked);
  if (linked) fs::copy_file(from, to, ignored);
}

}  // namespace

KvUniversalDriverFolder KvPrepareUniversalDriverFolder(const fs::path& plugin) {
  KvUniversalDriverFolder folder;
  std::error_code ignored;
  const fs::path library = fs::absolute(plugin, ignored);
  // These two fields describe the plug-in's own folder. They are filled in first because both
  // early returns below hand them back as the result, with fDrive still empty.
  folder.fPlugin = KvFromUtf8(library.filename().string());
  folder.fDirectory = WindowsPath(KvFromUtf8(library.parent_path().string()));
  const std::string machine = KvMachine::Get().Directory();
  if (machine.empty()) return folder;
  // A machine folder "/m" gives "\m\drive" here, and "\m\drive\WINDOWS" for the Windows directory
  // below.
  const std::u16string drive = WindowsPath(KvFromUtf8(machine + "/drive"));
  KvMachineSetDirectories(drive + u"\\WINDOWS", drive + u"\\WINDOWS\\system32");
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  // The buffer's size is passed in bytes, hence sizeof and not MAX_PATH.
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory),
                                  sizeof directory, &needed))
    return folder;
  folder.fDrive = drive;
  folder.fDirectory = KvWide(directory) + u"\\3";
  // The plug-in and the files the build put beside it (the universal
  // printer's helper file) are the driver's files.
  PlaceDriverFile(library, KvHostPath(folder.fDirectory + u"\\" + folder.fPlugin));
  const fs::path helper = library.parent_path() / "kvuniversal.xml";
  // The helper file is optional: a plug-in built without one is still set up.
  if (fs::exists(helper, ignored))
    PlaceDriverFile(helper, KvHostPath(folder.fDirectory + u"\\kvuniversal.xml"));
  return folder;
}

void KvInstallUniversalPrinterIn(const KvPrinterSetup& printer,
                                 const KvUniversalDriverFolder& folder,
                                 const std::vector<std::u16string>& moreFiles,
                                 const std::u16string& monitor) {
  // One directory serves all three calls, so the libraries end up beside the plug-in.
  KvInstallUniversalPrinterOn(printer, folder.fDirectory, folder.fPlugin, moreFiles, monitor);
  KvInstallJobStore(folder.fDirectory);
  KvInstallServicesLibrary(folder.fDirectory);
}
