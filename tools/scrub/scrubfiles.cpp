// The uninstaller's last removal steps: registry sections, installed INF
// copies and files with their shared-file counts; and the rules that keep
// every removal inside what the package installed.
#include <vector>

#include "platform/win32/base/kernel.h"
#include "support/lebytes.h"
#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubnames.h"
#include "tools/scrub/scrubtraits.h"

namespace kvscrub {
namespace {

// Three steps work through lists in the removal script: RegistryStep deletes keys, InfStep deletes
// INF files and FileStep releases shared files. What the script names must first pass AcceptKey,
// AcceptFileName or FolderInside; what fails is skipped and the rest goes on. InfStep and FileStep
// both end in ReleaseSharedFiles, which for FileStep asks fJournal before it lowers a count.
// InfStep needs fPnPId and fUsbId before it calls DeleteInfCopies, so it reads them itself when
// the device step has not.
const HKEY kCurrentConfig = reinterpret_cast<HKEY>(uintptr_t{0x80000005u});
// Each value under this key is named by a file's full path and holds the number of programs that
// use the file.
const char16_t kSharedDlls[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The only keys the uninstaller deletes: these and what lies below them.
// A rule for HKEY_USERS takes any one user's key before its path.
struct KeyRule {
  HKEY fRoot;
  bool fPerUser;
  const char16_t* fPath;
};
// HKCC has no rule here, so a section whose RootKey is HKCC gets past RootKeyFromName, but
// AcceptKey refuses its paths.
const KeyRule kPackageKeys[] = {
    {HKEY_LOCAL_MACHINE, false, u"Software\\Kelvane"},
    {HKEY_CURRENT_USER, false, u"Software\\Kelvane"},
    {HKEY_USERS, true, u"Software\\Kelvane"},
    {HKEY_LOCAL_MACHINE, false,
     u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Kelvane Network Port"},
    {HKEY_LOCAL_MACHINE, false,
     u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV IPP Port"},
    {HKEY_LOCAL_MACHINE, false,
     u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV NetVane Port"},
    {HKEY_LOCAL_MACHINE, false,
     u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard TCP/IP Port"},
    {HKEY_LOCAL_MACHINE, false,
     u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard IPX/SPX Port"},
    {HKEY_CLASSES_ROOT, false, u"CLSID\\{6D6ABF26-9F38-11D1-882A-00C04FB961EC}"},
    {HKEY_CLASSES_ROOT, false, u"CLSID\\{ABCE80D7-9F46-11D1-882A-00C04FB961EC}"},
};

// A key path's names as the registry takes them: empty names dropped.
template <class C>
std::vector<std::basic_string<C>> KeyNames(const std::basic_string<C>& path) {
  std::vector<std::basic_string<C>> names;
  for (auto& n : SplitAt<C>(path, C('\\')))
    if (!n.empty()) names.push_back(std::move(n));
  return names;
}

template <class C>
bool IsSeparator(C c) {
  return c == C('\\') || c == C('/');
}

}  // namespace

template <class T>
bool Scrubber<T>::AcceptFileName(const String& name) {
  bool plain =
      !name.empty() && name.size() < kValueChars && name != T::Text(u".") && name != T::Text(u"..");
  // A colon could name a drive or a stream. In the ANSI build a byte such as 0xE9 may be negative
  // as a char; the cast makes it a huge number, so accented letters pass the control character
  // test.
  for (Char c : name)
    plain = plain && !IsSeparator(c) && c != Char(':') && static_cast<unsigned>(c) >= 0x20;
  if (!plain) Refuse();
  return plain;
}

template <class T>
bool Scrubber<T>::AcceptKey(HKEY root, const String& path) {
  auto names = KeyNames(path);
  for (const KeyRule& rule : kPackageKeys) {
    if (rule.fRoot != root) continue;
    auto wanted = KeyNames(T::Text(rule.fPath));
    const size_t skip = rule.fPerUser ? 1 : 0;
    // A path shorter than the rule can only be above the package's key, such as Software alone,
    // and must not match; this also keeps names[i + skip] in range.
    if (names.size() < wanted.size() + skip) continue;
    bool inside = true;
    // Whole names are compared, so Software\KelvaneOld fails. For HKEY_USERS,
    // S-1-5-18\Software\Kelvane\Ports has its names 1 and 2 checked against the rule's 0 and 1,
    // and Ports is simply below them.
    for (size_t i = 0; i < wanted.size(); ++i)
      inside = inside && SameNoCase<Char>(names[i + skip], wanted[i]);
    if (inside) return true;
  }
  Refuse();
  return false;
}

// Both folders are opened and compared by the paths the system resolves them to, so a link or ".."
// does not pass for a place inside the Windows folder. A missing folder gives false without
// Refuse.
template <class T>
bool Scrubber<T>::FolderInside(const String& folder) {
  auto finalPath = [](const String& path, std::u16string* out, DWORD* error) {
    HANDLE h = T::Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return false;
    }
    std::vector<WCHAR> buffer(1024);
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    CloseHandle(h);
    // On success n leaves out the ending null; when the buffer is too small, n is the size needed.
    // So only an n below the size is a whole path. The general error keeps this failure from
    // passing for a missing folder.
    if (n == 0 || n >= buffer.size()) {
      *error = ERROR_GEN_FAILURE;
      return false;
    }
    *out = std::u16string(buffer.data(), n);
    return true;
  };
  Char windows[kValueChars] = {};
  UINT n = T::WindowsFolder(windows, kValueChars);
  std::u16string base, target;
  DWORD error = 0;
  if (n == 0 || n >= kValueChars || !finalPath(String(windows, n), &base, &error)) {
    Refuse();
    return false;
  }
  if (!finalPath(folder, &target, &error)) {
    // A folder that is not there holds nothing to remove.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    Refuse();
    return false;
  }
  // The backslash test keeps out a sibling: with base \\?\C:\Windows, \\?\C:\Windows\INF is inside
  // but \\?\C:\WindowsOld is not.
  const bool inside = SameNoCase<char16_t>(target, base) ||
                      (StartsNoCase<char16_t>(target, base) && target[base.size()] == u'\\');
  if (!inside) Refuse();
  return inside;
}

template <class T>
HKEY Scrubber<T>::RootKeyFromName(const String& name) {
  struct Root {
    const char16_t* fName;
    HKEY fKey;
  };
  const Root roots[] = {{u"HKLM", HKEY_LOCAL_MACHINE},
                        {u"HKCR", HKEY_CLASSES_ROOT},
                        {u"HKCC", kCurrentConfig},
                        {u"HKCU", HKEY_CURRENT_USER},
                        {u"HKU", HKEY_USERS}};
  for (const Root& r : roots)
    if (SameNoCase<Char>(name, T::Text(r.fName))) return r.fKey;
  return nullptr;
}

// DeleteRegKeys lists sections, and each gets the system's suffix: Keys is read as Keys.2k on
// Windows 2000. In such a section RootKey gives the root and SubKey names a further section, which
// lists the key paths.
template <class T>
void Scrubber<T>::RegistryStep() {
  String value;
  if (!ReadMain(u"DeleteRegKeys", &value)) return;
  for (const String& section : SplitNameList(value, true)) {
    String subKey, rootName;
    if (!ReadValue(section, u"SubKey", &subKey) || !ReadValue(section, u"RootKey", &rootName))
      continue;
    if (HKEY root = RootKeyFromName(rootName)) DeleteRegTree(root, subKey);
  }
}

template <class T>
void Scrubber<T>::DeleteRegTree(HKEY root, const String& listSection) {
  NameList keys;
  if (!ReadSectionNames(listSection, &keys)) return;
  // The list's order is the order of deletion: a key still holding subkeys stays.
  for (const String& path : keys) {
    if (!AcceptKey(root, path)) continue;
    LSTATUS status = T::RegDeleteKey(root, path);
    // A key already gone counts as deleted, so a resumed run can pass over its earlier work.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) Refuse();
  }
}

template <class T>
void Scrubber<T>::InfStep() {
  String listName;
  if (!ReadMain(u"InfFiles", &listName)) return;
  NameList listed, names;
  // The search for installed copies hangs on this list too: without InfFiles or the section it
  // names, DeleteInfCopies is not reached.
  if (!ReadSectionNames(listName, &listed)) return;
  for (const String& name : listed)
    if (AcceptFileName(name)) names.push_back(name);
  if (!fDevices) {
    // The device step did not run: the ids come from the script itself.
    for (auto [key, held] : {std::pair{u"PnPID", &fPnPId}, std::pair{u"USBID", &fUsbId}}) {
      String value;
      if (ReadMain(key, &value)) *held = SplitAt<Char>(value, Char(',')).front();
    }
  }
  Char windows[kValueChars] = {};
  UINT n = T::WindowsFolder(windows, kValueChars);
  if (n == 0 || n >= kValueChars) return;
  const String folder = String(windows, n) + T::Text(u"\\INF");
  DeleteInfCopies(folder, &names);
  ReleaseSharedFiles(names, folder, false);
}

// Deletes nothing itself: it adds the matching copies to names, and InfStep then has
// ReleaseSharedFiles delete them. Windows 95 gets no search.
template <class T>
void Scrubber<T>::DeleteInfCopies(const String& folder, NameList* names) {
  String searched, prefix;
  if (fClass == kWindowsNT4 || fClass == kWindows2000) {
    searched = folder;
  } else if (fClass == kWindows98) {
    searched = folder + T::Text(u"\\OTHER");
    // The names stay relative to the INF folder; ReleaseSharedFiles knows this prefix and checks
    // the sub-folder before deleting.
    prefix = T::Text(u"OTHER\\");
  } else {
    return;
  }
  if (!FolderInside(searched)) return;
  const String pattern = searched + T::Text(fClass == kWindows98 ? u"\\*.*" : u"\\oem*.*");
  NameList found;
  typename T::FindData data{};
  HANDLE find = T::FindFirst(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // Folders and links are not installed copies.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    found.push_back(data.cFileName);
  } while (T::FindNext(find, &data));
  FindClose(find);
  const String infExt = T::Text(u".inf");
  for (const String& name : found) {
    if (name.size() <= infExt.size() ||
        !SameNoCase<Char>(std::basic_string_view<Char>(name).substr(name.size() - 4), infExt))
      continue;
    if (!InfMatchesIds(searched + T::Text(u"\\") + name)) continue;
    // The precompiled copy goes first, so that a stopped run still finds its INF.
    const String pnf = name.substr(0, name.size() - 4) + T::Text(u".PNF");
    for (const String& other : found)
      if (SameNoCase<Char>(other, pnf)) names->push_back(prefix + other);
    names->push_back(prefix + name);
  }
}

// Follows the INF's own chain: the Manufacturer lines name models sections, and the lines there
// carry hardware ids for IdMatches. A match ends the loops by condition or break rather than by
// return, so the INF is still closed.
template <class T>
bool Scrubber<T>::InfMatchesIds(const String& path) {
  HINF inf = T::OpenInf(path);
  if (inf == INVALID_HANDLE_VALUE) return false;
  auto lineText = [](INFCONTEXT* c) {
    DWORD required = 0;
    // The first call only asks for the size, ending null included; the second fills the buffer,
    // and the String is read up to that null.
    if (!T::LineText(c, nullptr, 0, &required) || required == 0) return String();
    std::vector<Char> buffer(required, Char(0));
    if (!T::LineText(c, buffer.data(), required, &required)) return String();
    return String(buffer.data());
  };
  bool match = false;
  INFCONTEXT maker{};
  if (T::FirstLine(inf, T::Text(u"Manufacturer"), &maker)) {
    do {
      for (const String& models : SplitAt<Char>(lineText(&maker), Char(','))) {
        INFCONTEXT line{};
        if (models.empty() || !T::FirstLine(inf, models, &line)) continue;
        do {
          // The install section first, then the hardware ids, each whole.
          auto fields = SplitAt<Char>(lineText(&line), Char(','));
          for (size_t i = 1; i < fields.size() && !match; ++i) match = IdMatches(fields[i]);
        } while (!match && SetupFindNextLine(&line, &line));
        if (match) break;
      }
    } while (!match && SetupFindNextLine(&maker, &maker));
  }
  SetupCloseInfFile(inf);
  return match;
}

template <class T>
bool Scrubber<T>::ResolveDirectory(const String& section, String* folder) {
  String value;
  if (!ReadValue(section, u"Directory", &value)) {
    // Without a folder the files would be looked for at the drive's root.
    Refuse();
    return false;
  }
  Char system[kValueChars] = {};
  UINT n = T::SystemFolder(system, kValueChars);
  if (n == 0 || n >= kValueChars) return false;
  const String base(system, n);
  if (SameNoCase<Char>(value, T::Text(u"SYSTEM"))) {
    *folder = base;
    return true;
  }
  if (SameNoCase<Char>(value, T::Text(u"DRIVERS"))) {
    // On Windows 95 and 98 the system folder is like C:\WINDOWS\SYSTEM, so adding 32\Drivers gives
    // C:\WINDOWS\SYSTEM32\Drivers. On NT it already ends in system32 and needs only \Drivers.
    const bool win9x = fClass == kWindows95 || fClass == kWindows98;
    *folder = base + T::Text(win9x ? u"32\\Drivers" : u"\\Drivers");
    return true;
  }
  Refuse();  // no other folder is the package's
  return false;
}

template <class T>
void Scrubber<T>::FileStep() {
  String value;
  if (!ReadMain(u"DeleteFiles", &value)) return;
  for (const String& section : SplitNameList(value, true)) {
    String list, folder;
    NameList listed, names;
    if (!ReadValue(section, u"Files", &list) || !ReadSectionNames(list, &listed)) continue;
    if (!ResolveDirectory(section, &folder)) continue;
    for (const String& name : listed)
      if (AcceptFileName(name)) names.push_back(name);
    ReleaseSharedFiles(names, folder, true);
  }
}

template <class T>
bool Scrubber<T>::DeleteOne(const String& path) {
  Touch(path);
  if (T::Delete(path)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  DWORD attributes = T::Attributes(path);
  // Windows will not delete a read-only file, so the attribute is cleared and the deletion tried
  // once more.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      T::SetAttributes(path, FILE_ATTRIBUTE_NORMAL) && T::Delete(path))
    return true;
  Refuse();
  return false;
}

template <class T>
void Scrubber<T>::ReleaseSharedFiles(const NameList& names, const String& folder, bool shared) {
  if (names.empty() || !FolderInside(folder)) return;
  const String other = T::Text(u"OTHER\\");
  int otherInside = -1;  // the INF folder's OTHER sub-folder, checked once
  for (const String& name : names) {
    const String path = folder + T::Text(u"\\") + name;
    if (path.size() >= kValueChars) {
      Refuse();  // never cut
      continue;
    }
    // Of the steps here only DeleteInfCopies makes such names: AcceptFileName refuses a backslash
    // in a name from the script.
    if (StartsNoCase<Char>(name, other)) {
      if (otherInside < 0) otherInside = FolderInside(folder + T::Text(u"\\OTHER")) ? 1 : 0;
      if (!otherInside) continue;
    }
    if (!shared) {
      DeleteOne(path);
      continue;
    }
    HKEY counts = nullptr;
    if (T::RegOpen(HKEY_LOCAL_MACHINE, T::Text(kSharedDlls), KEY_ALL_ACCESS, &counts) !=
        ERROR_SUCCESS)
      continue;
    BYTE raw[4] = {};
    DWORD type = 0, size = sizeof raw;
    LSTATUS status = T::RegQuery(counts, path, &type, raw, &size);
    const bool none = status == ERROR_FILE_NOT_FOUND;
    // The type is not checked: four bytes stored as REG_BINARY count as well, and RegSet below
    // writes the new count back with the type found.
    const bool readable = status == ERROR_SUCCESS && size == 4;
    const DWORD count = readable ? LoadU32(raw) : 0;
    DWORD old = 0;
    // Suppose the journal holds 3. If the value now reads 2, the count was lowered before and is
    // left alone; if it still reads 3, the earlier run stopped between the record and the
    // lowering, and the branches below lower it now. With 1 recorded and the value gone, only the
    // file is left to delete.
    if (fJournal.CountLowered(path, &old) && !(readable && count == old)) {
      // An earlier, stopped run lowered this count already.
      if (old == 1) DeleteOne(path);
    } else if (none) {
      DeleteOne(path);
    } else if (!readable || count == 0) {
      // A count this program cannot read, or 0: the file stays.
    } else if (!fJournal.NoteCountLowered(path, count)) {
      // A count lowered without its record could be lowered again by a
      // resumed run: without the journal the count and the file stay.
    } else if (count == 1) {
      // The value goes before the file. If the run stops between them, the journal's 1 and the
      // missing value lead the next run to delete the file.
      status = T::RegDeleteValue(counts, path);
      if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        DeleteOne(path);
      else
        Refuse();
    } else {
      StoreU32(raw, count - 1);
      if (T::RegSet(counts, path, type, raw, sizeof raw) != ERROR_SUCCESS) Refuse();
    }
    RegCloseKey(counts);
  }
}

template class Scrubber<WideCalls>;
template class Scrubber<AnsiCalls>;

}  // namespace kvscrub
