// The device configuration's import: the configured values of the
// printer's store copied into printer data, and the export-only template
// staged as the printer's configuration file.
#include "oem/oemui/cfximport.h"

#include <string>
#include <vector>

#include "oem/oemui/cfximpl.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/uihelper.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/system/codepage.h"

namespace {

// The 22 "Printing" features that the apply step sets on the device mode.
bool IsDevModeFeature(LPCWSTR feature) {
  return cfx::IsOneOf(feature, {u"Duplex", u"PrintQuality"});
}

// The text is copied because a string view need not end in a null, while the byte count takes the
// terminator in: "Lock" is written as (4 + 1) * 2 = 10 bytes. A null printer answers FALSE before
// any call.
BOOL SetText(HANDLE printer, LPCWSTR key, LPCWSTR name, std::u16string_view text) {
  if (!printer) return FALSE;
  const std::u16string value(text);
  return SetPrinterDataExW(printer, key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// Writes at the top level of the printer's data, where SetText writes under a named key. The copy
// is not const because SetPrinterDataW takes a writable pointer.
BOOL SetTopText(HANDLE printer, LPCWSTR name, std::u16string_view text) {
  if (!printer) return FALSE;
  std::u16string value(text);
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ,
                         reinterpret_cast<LPBYTE>(value.data()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// The driver's files (level 3) in a buffer of their own; empty when they
// cannot be had.
std::vector<BYTE> DriverInfo3(HANDLE printer) {
  DWORD needed = 0;
  if (!printer) return {};
  // This call has no buffer and is made only for the size it leaves in `needed`. If it fails for
  // another reason `needed` stays 0, and the check below answers an empty buffer. That check also
  // lets the callers cast a non-empty buffer to DRIVER_INFO_3W.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
  // The structure's string pointers point into this same buffer, so the vector must outlive every
  // use of them.
  return buffer;
}

// The entries of the dependent-files list, each ending within the buffer.
std::vector<std::u16string> DependentFiles(const std::vector<BYTE>& buffer) {
  std::vector<std::u16string> files;
  if (buffer.empty()) return files;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const auto* end = reinterpret_cast<const WCHAR*>(buffer.data() + buffer.size());
  // The list is a run of null-terminated strings closed by an empty one: "a", null, "b", null,
  // null gives two entries. If the last string runs to the buffer's end without a null, `f` lands
  // past `end` and the loop stops. A null list gives no entries.
  for (const WCHAR* f = info->pDependentFiles; f && f < end && *f;) {
    const WCHAR* stop = f;
    while (stop < end && *stop) ++stop;
    files.emplace_back(f, static_cast<size_t>(stop - f));
    f = stop + 1;
  }
  return files;
}

std::u16string AfterLastBackslash(const std::u16string& path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The dot is part of the answer, so "office.cfg" gives ".cfg". Callers pass a name already cut
// from its directory, otherwise a dot in a folder's name could be taken for the extension.
std::u16string Extension(const std::u16string& name) {
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

// A path from a drive's root, a share's or the current drive's root, with
// no step up.
bool IsFullPath(const std::u16string& path) {
  // The size is tested first so that indexes 1 and 2 exist. "C:\drivers" passes, while
  // "C:drivers", which depends on the drive's current directory, does not.
  const bool drive = path.size() > 2 && path[1] == u':' && path[2] == u'\\';
  return (drive || path.rfind(u"\\", 0) == 0) && path.find(u"\\..") == std::u16string::npos;
}

// A dependent file's full path: as listed, or a plain name in the driver's
// directory; empty for anything else.
std::u16string FullPathOf(const std::u16string& entry, const std::vector<BYTE>& buffer) {
  if (IsFullPath(entry)) return entry;
  // A separator or colon here means a relative path, such as "..\kvcfx.DLL", and it is refused
  // rather than joined to the directory.
  if (entry.find_first_of(u"\\/:") != std::u16string::npos || buffer.empty()) return {};
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::u16string config = info->pConfigFile ? KvWide(info->pConfigFile) : u"";
  const size_t cut = config.rfind(u'\\');
  if (cut == std::u16string::npos || !IsFullPath(config)) return {};
  // The cut keeps the backslash: with a configuration file in "C:\drivers\3\", the entry
  // "kvcfx.DLL" becomes "C:\drivers\3\kvcfx.DLL".
  return config.substr(0, cut + 1) + entry;
}

struct DriverFiles {
  std::u16string library, config, exported;
};

// Picks the library and the two kinds of configuration out of one pass over the list; a later
// match replaces an earlier one. The library's name is compared whole, so "mykvcfx.DLL" is no
// match, and a null name leaves `library` empty.
DriverFiles FindFiles(const std::vector<BYTE>& buffer, LPCWSTR libraryName) {
  DriverFiles found;
  for (const std::u16string& entry : DependentFiles(buffer)) {
    const std::u16string name = AfterLastBackslash(entry);
    if (libraryName && KvNameEquals(name, KvWide(libraryName))) {
      const std::u16string full = FullPathOf(entry, buffer);
      // Strictly below kCfxPathChars, so that the path and its terminator fit the fixed buffers it
      // is copied to.
      if (!full.empty() && full.size() < kCfxPathChars) found.library = full;
    }
    const std::u16string ext = Extension(name);
    if (KvNameEquals(ext, u".cfg")) found.config = FullPathOf(entry, buffer);
    if (KvNameEquals(ext, u".exp")) found.exported = FullPathOf(entry, buffer);
  }
  return found;
}

// Owns a printer handle for the length of a scope. When the name is null or the printer does not
// open, `handle` is null, which the helpers above turn into FALSE or an empty result.
class Printer {
 public:
  explicit Printer(LPCWSTR name, DWORD access = PRINTER_ALL_ACCESS) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    std::u16string copy = name ? KvWide(name) : u"";
    if (!name || !OpenPrinterW(copy.data(), &handle, &defaults)) handle = nullptr;
  }
  ~Printer() {
    if (handle) ClosePrinter(handle);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE handle = nullptr;
};

// Whether the import should run: any value of the printer's data but
// "ConfigFile", or a "ConfigFile" whose store is not stale.
bool ShouldImport(HANDLE printer) {
  for (const cfx::Value& v : cfx::EnumValues(printer, u"\\")) {
    if (!KvNameEquals(v.name, u"ConfigFile")) return true;
    LPWSTR stale = nullptr;
    // A missing "Stale" value counts as not stale, so the import runs. Text that was read belongs
    // to this function and is released with LocalFree.
    if (!ReadPrinterDataString(printer, u"Stale", &stale)) return true;
    const bool fresh = KvNameEquals(KvWide(stale), u"False");
    LocalFree(stale);
    if (fresh) return true;
  }
  return false;
}

// Copies the values (and locks) of a context's features, down to the
// features' sub-features and theirs, into printer data. Answers whether
// the context listed any feature; `stored` is set by each write.
bool ImportContext(const CfxEntryTable& e, HANDLE printer, LPCWSTR context, bool* stored) {
  // A failed write is passed over and the walk goes on; it only leaves `stored` as it was.
  const auto store = [&](LPCWSTR feature, cfx::TextBuffer& value) {
    if (WriteCfxValue(context, feature, value.Get(), printer)) *stored = true;
  };
  cfx::ListBuffer features;
  // The empty path lists the library's current context, so the caller must have set `context`
  // there first.
  if (e.CFXEnumFeatures(u"", features.Out()) != 1 || features.NoFeatures()) return false;
  cfx::Walk(e, features, [&](LPCWSTR feature) {
    cfx::TextBuffer value, attribute;
    if (e.CFXGet(feature, value.Out()) == 1) store(feature, value);
    // A lock is written only for "True", and the comparison ignores case. A lock alone is enough
    // to set `stored`, even if the feature has no value.
    if (e.CFXGetNamedFeatureAttribute(feature, u"Lock", attribute.Out()) &&
        KvNameEquals(KvWide(attribute.Get()), u"True") && WriteCfxLock(context, feature, printer))
      *stored = true;
    cfx::ListBuffer subs;
    if (!cfx::SubFeatures(e, feature, &subs)) return;
    // The current context is state inside the library, and the names below are read relative to
    // it. It moves down only after the sub-features are known to exist, so the early return above
    // has nothing to restore.
    e.CFXSetContextRelative(feature);
    const std::u16string here = KvWide(context) + u"/" + KvWide(feature);
    cfx::Walk(e, subs, [&](LPCWSTR sub) {
      cfx::TextBuffer subValue;
      // Stored under its own name without its parents: "Printing/Finishing/Staple/Count = 2" ends
      // up as "Count". Equal names at different levels of one context therefore share a value, and
      // the last one written stays.
      if (e.CFXGet(sub, subValue.Out()) == 1) store(sub, subValue);
      cfx::ListBuffer items;
      if (!cfx::SubFeatures(e, sub, &items)) return;
      e.CFXSetContextRelative(sub);
      cfx::Walk(e, items, [&](LPCWSTR item) {
        cfx::TextBuffer itemValue;
        if (e.CFXGet(item, itemValue.Out()) == 1) store(item, itemValue);
      });
      // Back up from, say, "Printing/Finishing/Staple" to "Printing/Finishing"; without this the
      // next sub-feature would be looked up under the previous one.
      e.CFXSetContext(here.c_str());
    });
    // The same step back for the outer walk, whose next feature is read from the top of the
    // context.
    e.CFXSetContext(context);
  });
  return true;
}

}  // namespace

// Names longer than 254 characters are refused before the spooler is called.
BOOL SetPrinterDataDword(LPCWSTR name, DWORD value, HANDLE printer) {
  if (!printer || !name || KvWideLength(name) > 254) return FALSE;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD,
                         reinterpret_cast<LPBYTE>(&value), sizeof value) == ERROR_SUCCESS;
}

BOOL BindCfxEntryPoints(CfxEntryTable* t, HMODULE module) {
  if (!t) return FALSE;
  // Starts false for a null module, so every entry is set to null and the answer is FALSE.
  bool all = module != nullptr;
  const auto bind = [&](auto& entry, const char* name) {
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    // `decltype(entry)` is a reference, which has to be stripped to get the entry's own function
    // pointer type for the cast.
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(proc);
    all = all && proc;
  };
  bind(t->CFXStartConfig, "CFXStartConfig");
  bind(t->DllRegisterServer, "DllRegisterServer");
  bind(t->DllUnregisterServer, "DllUnregisterServer");
  bind(t->CFXSetContext, "CFXSetContext");
  bind(t->CFXEnumListToken, "CFXEnumListToken");
  bind(t->CFXGet, "CFXGet");
  bind(t->CFXEnumFeatures, "CFXEnumFeatures");
  bind(t->CFXGetContext, "CFXGetContext");
  bind(t->CFXGetNamedFeatureAttribute, "CFXGetNamedFeatureAttribute");
  bind(t->CFXStartExport, "CFXStartExport");
  bind(t->CFXSet, "CFXSet");
  bind(t->CFXSetExport, "CFXSetExport");
  bind(t->CFXEndExport, "CFXEndExport");
  bind(t->CFXGetLastCOMError, "CFXGetLastCOMError");
  bind(t->CFXGetContextPRV, "CFXGetContextPRV");
  bind(t->CFXSetContextPRV, "CFXSetContextPRV");
  bind(t->CFXSetContextRelative, "CFXSetContextRelative");
  bind(t->CFXEndConfig, "CFXEndConfig");
  // One missing name clears the whole table, so a caller never holds a half-filled one.
  if (!all) *t = CfxEntryTable{};
  return all ? TRUE : FALSE;
}

BOOL FindCfxDriverFiles(HANDLE printer, LPWSTR libraryPath, LPCWSTR libraryName, int* exportOnly) {
  if (exportOnly) *exportOnly = 0;
  if (libraryPath) libraryPath[0] = 0;
  const DriverFiles files = FindFiles(DriverInfo3(printer), libraryName);
  if (files.library.empty()) return FALSE;
  // The path is handed out before the ".cfg" is looked at, so it is filled even when the answer is
  // FALSE. CfxLibrary relies on that to load the library in the export-only case.
  if (libraryPath) {
    files.library.copy(libraryPath, kCfxPathChars - 1);
    libraryPath[std::min(files.library.size(), kCfxPathChars - 1)] = 0;
  }
  // A ".cfg" takes precedence: with both kinds listed the answer is TRUE and `exportOnly` stays 0.
  if (!files.config.empty()) return TRUE;
  if (!files.exported.empty() && exportOnly) *exportOnly = 1;
  return FALSE;
}

CfxLibrary::CfxLibrary(HANDLE printer, bool allowExportOnly) {
  WCHAR path[kCfxPathChars] = {};
  found = FindCfxDriverFiles(printer, path, kCfxLibraryName, &exportOnly) != FALSE;
  if (!found && !(allowExportOnly && exportOnly)) return;
  {
    // The inner block ends the activation as soon as the load is done.
    OemActivation activation(OemSheet::kDevice);
    fModule = LoadLibraryW(path);
  }
  loaded = fModule != nullptr;
  // The entries are null unless `bound` is true, so check it before calling through them.
  bound = loaded && BindCfxEntryPoints(&entries, fModule);
}

CfxLibrary::~CfxLibrary() {
  if (fModule) FreeLibrary(fModule);
}

// The context and feature choose the key: "Duplex" in "Printing" goes to the device mode items,
// "Copies" to the option items, and anything in "Physical" to one key. Another context writes
// nothing and answers FALSE.
BOOL WriteCfxValue(LPCWSTR context, LPCWSTR feature, LPCWSTR value, HANDLE printer) {
  if (!feature || !value) return FALSE;
  LPCWSTR key = nullptr;
  if (cfx::Same(context, u"Physical"))
    key = cfx::kPhysicalKey;
  else if (cfx::Same(context, u"Printing"))
    key = IsDevModeFeature(feature) ? kCfxDevModeItemsKey : cfx::kOptItemsKey;
  return key ? SetText(printer, key, feature, KvWide(value)) : FALSE;
}

// The text is the same for every lock, so it is the value's presence that marks the feature as
// locked. Each context has its own key, which keeps equal feature names apart.
BOOL WriteCfxLock(LPCWSTR context, LPCWSTR feature, HANDLE printer) {
  if (!feature) return FALSE;
  LPCWSTR key = cfx::Same(context, u"Physical")   ? cfx::kLockPhysicalKey
                : cfx::Same(context, u"Printing") ? cfx::kLockPrintingKey
                                                  : nullptr;
  return key ? SetText(printer, key, feature, u"Lock") : FALSE;
}

namespace {

// Runs the import on a bound library; answers whether nothing failed or
// some value was stored.
BOOL ImportFromStore(const CfxEntryTable& e, HANDLE h, LPCWSTR printerName, int startMode) {
  if (!ShouldImport(h)) return TRUE;
  LPWSTR plain = nullptr;
  if (!PlainPrinterName(printerName, &plain)) return FALSE;
  const std::u16string name = KvWide(plain);
  LocalFree(plain);
  // Registration is renewed on every import. Only the result of registering counts, where 0 is
  // success; the result of unregistering is ignored.
  e.DllUnregisterServer();
  if (e.DllRegisterServer() != 0) return FALSE;
  cfx::TextBuffer started;
  // A refusal is recorded in the status but is not a failure of the import. No configuration was
  // started, so this path returns without CFXEndConfig and leaves "Stale" untouched.
  if (!e.CFXStartConfig(name.c_str(), startMode, started.Out(), 0)) {
    SetPrinterDataDword(u"CFXStatus", kCfxRefused, h);
    return TRUE;
  }
  // From here on there is no early return, so CFXEndConfig below is always reached. If no value
  // gets stored, the answer is whether this write succeeded.
  BOOL result = SetTopText(h, u"Stale", u"TRUE");
  bool stored = false, any = false;
  for (const char16_t* context : {u"Printing", u"Physical"})
    if (e.CFXSetContext(context) == 1 && ImportContext(e, h, context, &stored)) any = true;
  // `any` and `stored` differ: a store that lists features but yields no value or lock leaves the
  // status alone, and only one without features in both contexts is marked unusable.
  if (!any) SetPrinterDataDword(u"CFXStatus", kCfxUnusable, h);
  // The sheets apply imported values only when some were stored.
  if (stored) {
    result = TRUE;
    SetTopText(h, u"CFXExist", u"True");
  }
  e.CFXEndConfig();
  return result;
}

}  // namespace

BOOL ImportCfxToPrinterData(LPCWSTR printerName, int startMode, BOOL runInstallPass) {
  BOOL result = FALSE;
  {
    // The block makes the library unload and then the printer close before the install pass
    // starts. If the printer did not open, no library is found, the status write is refused for
    // the null handle and the result stays FALSE.
    Printer printer(printerName);
    CfxLibrary library(printer.handle, false);
    if (!library.found)
      SetPrinterDataDword(u"CFXStatus", kCfxNoConfiguration, printer.handle);
    else if (!library.loaded)
      SetPrinterDataDword(u"CFXStatus", kCfxUnusable, printer.handle);
    else if (library.bound)
      result = ImportFromStore(library.entries, printer.handle, printerName, startMode);
  }
  // Runs whatever the import's outcome was, and does not change the answer.
  if (runInstallPass) RunInstallPass(printerName);
  return result;
}

BOOL StageExportOnlyConfig(LPCWSTR printerName) {
  Printer printer(printerName);
  const std::vector<BYTE> buffer = DriverInfo3(printer.handle);
  const DriverFiles files = FindFiles(buffer, kCfxLibraryName);
  // Past this check the buffer is known to hold a DRIVER_INFO_3W, since no file can be found in an
  // empty one; the cast further down depends on it.
  if (files.library.empty() || files.exported.empty()) return FALSE;
  WCHAR id[kUiTextChars] = {};
  CUiHelper().BuildUniqueId(id);
  // `exported` came from FullPathOf, so it contains a backslash. "C:\drivers\3\office.exp" gives
  // "C:\drivers\3\", then the unique id and ".cfg".
  const size_t cut = files.exported.rfind(u'\\');
  const std::u16string target = files.exported.substr(0, cut + 1) + KvWide(id) + u".cfg";
  CopyFileW(files.exported.c_str(), target.c_str(), FALSE);
  // The path as the ANSI code page has it, at most 260 bytes, no terminator.
  char ansi[260] = {};
  // The explicit length keeps the terminator out of the conversion. A path that does not fit in
  // 260 bytes makes the call answer 0, and the registry is then left alone.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, target.c_str(), static_cast<int>(target.size()),
                                        ansi, sizeof ansi, nullptr, nullptr);
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" +
                             (info->pName ? KvWide(info->pName) : std::u16string());
  HKEY hkey = nullptr;
  if (bytes > 0 && RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &hkey, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(hkey, u"ConfigFile", 0, REG_BINARY, reinterpret_cast<const BYTE*>(ansi),
                   static_cast<DWORD>(bytes));
    RegFlushKey(hkey);
    RegCloseKey(hkey);
  }
  SetTopText(printer.handle, u"CFXExportOnly", u"True");
  return TRUE;
}
