// Deleting printers, connections and drivers in the stand-in spooler, the
// driver folders, and the "winspool.drv" module that exports the extended
// driver deletion.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/spool/ansitext.h"
#include "platform/spool/printhandle.h"
#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"

namespace {

using kvspool::TextOf;

// Deletes printers, printer connections and driver records from the machine's registry tree,
// answers the driver folders, and registers the module that exports the driver deletions by name.
// The ANSI calls convert their texts and then join the path of the wide ones. Deleting a printer
// or a connection checks and removes the key inside one Write callback, which leaves a status that
// becomes the last error after the callback has returned. Deleting a driver takes three steps: a
// Read collects the matching records and all files, then unshared files are deleted if asked for,
// and a Write removes the records.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Only a value of exactly 1 locks a record; the deletions then answer ERROR_ACCESS_DENIED. Callers
// make sure the key exists first.
bool Locked(const KvRegKey* key) { return kvspool::DwordOf(key, u"KvLocked") == 1; }

// A backslash separates keys in a registry path and cannot be part of a key name, so
// "\\server\laser" is stored under ",,server,laser".
std::u16string ConnectionKey(std::u16string name) {
  for (char16_t& c : name)
    if (c == u'\\') c = u',';
  return name;
}

BOOL DeleteConnection(const std::u16string& name) {
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kConnections));
    // An empty name is not looked up at all; it ends as ERROR_INVALID_PRINTER_NAME, like an
    // unknown one.
    KvRegKey* key = (all && !name.empty()) ? all->FindSubkey(ConnectionKey(name)) : nullptr;
    if (!key)
      status = ERROR_INVALID_PRINTER_NAME;
    else if (Locked(key))
      status = ERROR_ACCESS_DENIED;
    else
      all->RemoveSubkey(key->fName);
    // True only when a key was removed; a refused deletion has changed nothing.
    return status == ERROR_SUCCESS;
  });
  return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

// The driver folder of an environment, or empty for an unknown one.
std::u16string DriverDirectory(const std::u16string& environment) {
  const std::u16string env = environment.empty() ? kvspool::CurrentEnvironment() : environment;
  // GetVersion sets its high bit on the 9x family. There the 9x driver folder is the system
  // directory itself, while on NT the same environment maps to win40 below spool\drivers.
  const bool win9x = GetVersion() & 0x80000000u;
  if (KvNameEquals(env, kvspool::kEnvironment9x))
    return win9x ? KvSystemDirectory() : KvSystemDirectory() + u"\\spool\\drivers\\win40";
  if (KvNameEquals(env, kvspool::kEnvironmentNT))
    return KvSystemDirectory() + u"\\spool\\drivers\\w32x86";
  // Callers take the empty text as the sign for ERROR_INVALID_ENVIRONMENT.
  return std::u16string();
}

// Every file of a driver record: its paths as stored, its dependent files
// in its environment's driver folder.
std::vector<std::u16string> FilesOf(const KvRegKey* key, const std::u16string& environment) {
  std::vector<std::u16string> files;
  for (const char16_t* name : {u"Driver", u"Data File", u"Configuration File", u"Help File"}) {
    std::u16string path = TextOf(key, name);
    if (!path.empty()) files.push_back(path);
  }
  // Dependent files are stored as bare names, so the folder must be that of the record's own
  // environment, not of the one the caller asked about.
  const std::u16string folder = DriverDirectory(environment);
  for (const auto& name : kvspool::ListOf(key, u"Dependent Files"))
    files.push_back(folder + u"\\" + name);
  return files;
}

// Whether a file lies below a folder. The spooler deletes a driver's files
// only from its driver folder: a record may name files elsewhere (a host's
// own libraries, a machine's data), which are not the spooler's to delete.
bool InFolder(const std::u16string& file, const std::u16string& folder) {
  // Normalizing resolves ".." first, so a path that starts in the folder but climbs out of it does
  // not count as inside. It works on the text alone, so the file need not exist.
  const std::filesystem::path f = std::filesystem::path(KvHostPath(file)).lexically_normal();
  const std::filesystem::path d = std::filesystem::path(KvHostPath(folder)).lexically_normal();
  // Whole path components are compared, not characters: a file in "w32x86old" is not below
  // "w32x86". The folder must be used up with something of the file left over, so the folder
  // itself does not count either.
  auto [at, in] = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
  return at == d.end() && in != f.end();
}

// Names a record instead of pointing to it, because it is found under Read and removed in a later
// Write. There it is looked up again by path, and one that has gone in the meantime is passed
// over.
struct Victim {
  KvRegPath fVersionPath;  // the Version-<n> key
  std::u16string fName;    // the driver key's name
};

// Deletes the records of a driver (all versions, or the one asked for) in an
// environment; with `unusedFiles` their files that no other record names
// go first.
BOOL DeleteDriver(const std::u16string& environment, const std::u16string& driver, bool unusedFiles,
                  bool specific, DWORD version) {
  const std::u16string env = environment.empty() ? kvspool::CurrentEnvironment() : environment;
  if (DriverDirectory(env).empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  std::vector<Victim> victims;
  // doomed collects the files of the matching records, kept those of every other record; a file in
  // both is shared and stays.
  std::vector<std::u16string> doomed, kept;
  bool inUse = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    // A printer refers to its driver by name only, so one printer using it blocks the deletion for
    // every environment and version.
    if (KvRegKey* printers = KvMachine::Find(root, KvSplitKeyPath(kvspool::kPrinters)))
      for (const auto& p : printers->fSubkeys)
        inUse = inUse || KvNameEquals(TextOf(p.get(), u"Printer Driver"), driver);
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kEnvironments));
    if (!all) return;
    // The walk visits all environments and versions, not just the requested ones, since the files
    // of the others have to reach kept.
    for (const auto& e : all->fSubkeys) {
      KvRegKey* drivers = e->FindSubkey(u"Drivers");
      if (!drivers) continue;
      for (const auto& v : drivers->fSubkeys)
        for (const auto& d : v->fSubkeys) {
          // Without specific, each version of the driver matches. With it, the record's stored
          // Version value decides, not the name of the version key.
          const bool match = KvNameEquals(e->fName, env) && KvNameEquals(d->fName, driver) &&
                             (!specific || kvspool::DwordOf(d.get(), u"Version") == version);
          auto files = FilesOf(d.get(), e->fName);
          (match ? doomed : kept).insert((match ? doomed : kept).end(), files.begin(), files.end());
          if (match) {
            KvRegPath path = KvSplitKeyPath(kvspool::kEnvironments);
            path.insert(path.end(), {e->fName, u"Drivers", v->fName});
            victims.push_back({path, d->fName});
          }
        }
    }
  });
  // Both refusals come before the first deletion, so a failed call leaves files and records as
  // they were. An unknown driver is reported ahead of one in use.
  if (victims.empty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (inUse) return Fail(ERROR_PRINTER_DRIVER_IN_USE);
  if (unusedFiles) {
    const std::u16string folder = DriverDirectory(env);
    for (const auto& file : doomed) {
      // If versions 2 and 3 name the same file and only version 3 is deleted, the file is also in
      // kept and stays on disk.
      bool shared = false;
      for (const auto& other : kept) shared = shared || KvNameEquals(other, file);
      // A file already gone is no failure.
      if (!shared && InFolder(file, folder)) DeleteFileW(file.c_str());
    }
  }
  // The records go last, after the files they name have been dealt with.
  KvMachine::Get().Write([&](KvRegKey& root) {
    for (const auto& v : victims)
      if (KvRegKey* key = KvMachine::Find(root, v.fVersionPath)) key->RemoveSubkey(v.fName);
    return true;
  });
  return TRUE;
}

// Lays a folder's text out in the caller's buffer (sizes in bytes).
template <class C>
BOOL DeliverFolder(const std::basic_string<C>& text, DWORD level, LPBYTE buffer, DWORD capacity,
                   LPDWORD needed) {
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  // The terminator is counted: a folder of 19 characters needs 40 bytes as wide text and 20 as
  // ANSI text.
  const size_t bytes = (text.size() + 1) * sizeof(C);
  *needed = static_cast<DWORD>(bytes);
  // The needed size has been stored by now, so a caller can ask with a null buffer, allocate that
  // many bytes and call again.
  if (!buffer || capacity < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, text.c_str(), bytes);
  return TRUE;
}

// Registers the module at start-up, by the machine's setting.
const bool kRegistered = [] {
  KvRegValue v;
  // The extended call is left out only for a four-byte value equal to 1. The size test must come
  // before LoadU32, which would otherwise read past a shorter value.
  const bool without =
      KvMachineGetValue(u"HKEY_LOCAL_MACHINE\\KvMachine\\Spooler", u"NoDeleteEx", &v) &&
      v.fData.size() == 4 && LoadU32(v.fData.data()) == 1;
  KvRegisterSpoolerModule(!without);
  return true;
}();

}  // namespace

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
  // The wide copy must live until OpenPrinterW returns, as only a pointer into it is passed. A
  // null name stays null and does not become an empty one.
  std::u16string wide = kvspool::FromAnsi(name ? name : "");
  PRINTER_DEFAULTSW w{nullptr, nullptr, defaults ? defaults->DesiredAccess : 0};
  return OpenPrinterW(name ? wide.data() : nullptr, printer, defaults ? &w : nullptr);
}

BOOL DeletePrinter(HANDLE printer) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  // The right comes from the access held in the handle, so a handle without administer access
  // cannot delete, whatever the printer's state.
  if (!(h->fAccess & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kPrinters));
    // The handle keeps only the printer's name, and the key is looked up anew: it may have been
    // removed since the handle was opened.
    KvRegKey* key = all ? all->FindSubkey(h->fPrinter) : nullptr;
    if (!key)
      status = ERROR_INVALID_PRINTER_NAME;
    else if (Locked(key))
      status = ERROR_ACCESS_DENIED;
    else
      all->RemoveSubkey(h->fPrinter);
    return status == ERROR_SUCCESS;
  });
  return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL DeletePrinterConnectionW(LPWSTR name) { return DeleteConnection(KvWide(name)); }

BOOL DeletePrinterConnectionA(LPSTR name) {
  // A null name becomes an empty one, which DeleteConnection refuses.
  return DeleteConnection(kvspool::FromAnsi(name ? name : ""));
}

BOOL DeletePrinterDriverW(LPWSTR server, LPWSTR environment, LPWSTR driver) {
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  // This call deletes every version of the driver and leaves its files on disk.
  return DeleteDriver(KvWide(environment), KvWide(driver), false, false, 0);
}

BOOL DeletePrinterDriverA(LPSTR server, LPSTR environment, LPSTR driver) {
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  return DeleteDriver(kvspool::FromAnsi(environment ? environment : ""),
                      kvspool::FromAnsi(driver ? driver : ""), false, false, 0);
}

BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driver, DWORD flags,
                            DWORD version) {
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  // Either file flag selects the same work, deleting only files that no other record names. The
  // version counts only together with DPD_DELETE_SPECIFIC_VERSION.
  return DeleteDriver(KvWide(environment), KvWide(driver),
                      flags & (DPD_DELETE_UNUSED_FILES | DPD_DELETE_ALL_FILES),
                      flags & DPD_DELETE_SPECIFIC_VERSION, version);
}

BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer,
                                DWORD capacity, LPDWORD needed) {
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  std::u16string folder = DriverDirectory(KvWide(environment));
  // The environment is judged before level and needed, so with several bad arguments its error is
  // the one reported.
  if (folder.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  return DeliverFolder(folder, level, buffer, capacity, needed);
}

BOOL GetPrinterDriverDirectoryA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer,
                                DWORD capacity, LPDWORD needed) {
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  std::u16string folder = DriverDirectory(kvspool::FromAnsi(environment ? environment : ""));
  if (folder.empty()) return Fail(ERROR_INVALID_ENVIRONMENT);
  // Converting first makes the reported size count ANSI bytes, not wide ones.
  return DeliverFolder(kvspool::ToAnsi(folder), level, buffer, capacity, needed);
}

void KvRegisterSpoolerModule(bool withDeleteEx) {
  std::map<std::string, FARPROC> entries;
  // Without this entry a caller looking the function up by name does not find it and has to manage
  // with DeletePrinterDriverW, which is registered either way.
  if (withDeleteEx)
    entries["DeletePrinterDriverExW"] = reinterpret_cast<FARPROC>(&DeletePrinterDriverExW);
  entries["DeletePrinterDriverW"] = reinterpret_cast<FARPROC>(&DeletePrinterDriverW);
  KvRegisterModule(u"winspool.drv", entries);
}
