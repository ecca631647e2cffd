// Folder searches, attributes and moves of the stand-in layer's files.
#include "platform/win32/file/findfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/session/changestop.h"

namespace {

// Implements folder searches, the read-only attribute and replacing moves over POSIX file calls. A
// search reads the whole folder at the start and keeps the matching entries behind a handle; later
// calls just step through that list, so changes made to the folder meanwhile do not show. The wide
// and ANSI forms share the templates First and Next and differ in how they take the pattern and
// copy the name. The handle stays registered until FindClose removes it.
struct Entry {
  std::u16string fName;
  DWORD fAttributes;
  uint64_t fSize;
};

// State of one search: the sorted entries and the index of the next one to hand out.
class Search : public KvObject {
 public:
  std::vector<Entry> fEntries;
  size_t fNext = 0;
};

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

// Wildcard match without case: '*' any run, '?' one character.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  // `star` is the position of the latest '*' and `mark` the place in the name where the text after
  // it is being tried. Remembering just the latest star is enough, since an earlier one need never
  // take more.
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the star takes one more character and the rest is tried again. For "*.txt"
      // and "a.b.txt", 'b' fails against 't' after the first dot, so matching resumes at 'b' and
      // goes on to the second dot.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

HANDLE Start(std::u16string pattern) {
  size_t cut = pattern.find_last_of(u"\\/");
  // A pattern that starts with the separator searches the root.
  const std::u16string_view whole(pattern);
  // "C:\Tools\*.exe" splits into "C:\Tools" and "*.exe"; without a separator the current folder is
  // searched.
  const std::u16string_view folderView = cut == std::u16string::npos ? u"."
                                         : cut == 0                  ? u"\\"
                                                                     : whole.substr(0, cut);
  const std::u16string folder(folderView);
  std::u16string part = cut == std::u16string::npos ? pattern : pattern.substr(cut + 1);
  std::string host = KvHostPath(folder);
  DIR* dir = ::opendir(host.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<Search>();
  while (dirent* d = ::readdir(dir)) {
    std::u16string name = KvFromUtf8(d->d_name);
    // The entries "." and ".." pass through the same match as other names, so "*" returns them
    // too.
    if (!Matches(part, name)) continue;
    struct stat st {};
    // lstat describes a link itself rather than its target. An entry that vanished since it was
    // read is skipped.
    if (::lstat((host + "/" + d->d_name).c_str(), &st) != 0) continue;
    // The first case that fits gives the single attribute, so a folder without write permission is
    // still reported as a directory.
    DWORD attributes = S_ISLNK(st.st_mode)      ? FILE_ATTRIBUTE_REPARSE_POINT
                       : S_ISDIR(st.st_mode)    ? FILE_ATTRIBUTE_DIRECTORY
                       : (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL
                                                : FILE_ATTRIBUTE_READONLY;
    search->fEntries.push_back({name, attributes, static_cast<uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  // No handle exists yet at this point, so a search without matches leaves nothing to close.
  if (search->fEntries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // readdir promises no order; sorting by code units makes the results repeatable.
  std::sort(search->fEntries.begin(), search->fEntries.end(),
            [](const Entry& a, const Entry& b) { return a.fName < b.fName; });
  return KvAddHandle(search);
}

// Fills the next entry; false at the end (ERROR_NO_MORE_FILES).
template <class Data, class Copy>
BOOL Next(HANDLE find, Data* data, Copy copy) {
  auto search = KvFindHandleOf<Search>(find);
  if (!search || !data) return Fail(ERROR_INVALID_HANDLE);
  // The index stops at the end, so further calls keep failing in the same way.
  if (search->fNext >= search->fEntries.size()) return Fail(ERROR_NO_MORE_FILES);
  const Entry& e = search->fEntries[search->fNext++];
  // Fields not set below read as zero.
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = e.fAttributes;
  // The size is split into halves: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
  data->nFileSizeHigh = static_cast<DWORD>(e.fSize >> 32);
  data->nFileSizeLow = static_cast<DWORD>(e.fSize);
  copy(e.fName, data->cFileName);
  return TRUE;
}

void CopyWideName(const std::u16string& name, WCHAR (&out)[MAX_PATH]) {
  // Cut to 259 characters first, because KvCopyWide writes nothing at all when the text does not
  // fit.
  KvCopyWide(std::u16string_view(name).substr(0, MAX_PATH - 1), out, MAX_PATH);
}

void CopyAnsiName(const std::u16string& name, CHAR (&out)[MAX_PATH]) {
  KvCopyAnsi(KvWideToAnsi(name), out, MAX_PATH);
}

template <class Data, class Copy>
HANDLE First(std::u16string pattern, Data* data, Copy copy) {
  HANDLE h = Start(std::move(pattern));
  if (h == INVALID_HANDLE_VALUE) return h;
  // Start returns a handle only with at least one entry in the list, so there is one to copy here.
  Next(h, data, copy);
  return h;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  return First(KvWide(pattern), data, CopyWideName);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  return First(KvAnsiArg(pattern), data, CopyAnsiName);
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) { return Next(find, data, CopyWideName); }

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) { return Next(find, data, CopyAnsiName); }

BOOL FindClose(HANDLE find) {
  if (!KvFindHandleOf<Search>(find)) return Fail(ERROR_INVALID_HANDLE);
  KvRemoveHandle(find);
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes) {
  std::string path = KvHostPath(KvWide(name));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Fail(ERROR_FILE_NOT_FOUND);
  // chmod follows links and would change the target's mode, so links are refused.
  if (S_ISLNK(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  mode_t mode = st.st_mode & 07777;
  // Setting read-only takes write permission from everyone, clearing it gives it back to the owner
  // alone: 0664 becomes 0444 and then 0644. The other attribute bits have no effect.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t{0222} : mode | S_IWUSR;
  if (::chmod(path.c_str(), mode) != 0) return Fail(ERROR_ACCESS_DENIED);
  KvNoteChange();
  return TRUE;
}

BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) {
  std::u16string wide = KvAnsiArg(name);
  return SetFileAttributesW(wide.c_str(), attributes);
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // Without the replace flag the work goes to MoveFileW, since rename would overwrite an existing
  // target file.
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileW(from, to);
  std::string source = KvHostPath(KvWide(from)), target = KvHostPath(KvWide(to));
  if (::rename(source.c_str(), target.c_str()) != 0)
    return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  KvNoteChange();
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::u16string a = KvAnsiArg(from), b = KvAnsiArg(to);
  return MoveFileExW(a.c_str(), b.c_str(), flags);
}
