// Engine modules (files mapped into memory), file paths of the kernel's
// name space, and the image loader.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/engstate.h"
#include "platform/ddi/winddi.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

// Modules larger than this are refused: the engine maps them whole.
constexpr uint64_t kMaxModule = uint64_t{256} << 20;

// One open file and its mapping. The address of the Module is the HANDLE that callers hold, so an
// entry keeps its address from Open until EngFreeModule. An empty file has a null view and size 0.
struct Module {
  std::u16string kernelPath;
  int fd = -1;
  void* view = nullptr;
  size_t size = 0;
};

// Allocated once and never destroyed, so that module calls made during static destruction at exit
// still find a live mutex.
std::mutex& ModuleMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::unordered_map<void*, std::unique_ptr<Module>>& Modules() {
  static auto* table = new std::unordered_map<void*, std::unique_ptr<Module>>;
  return *table;
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && KvNameEquals(text.substr(0, prefix.size()), prefix);
}

// Shared by both load calls. A write open creates a missing file but does not truncate an existing
// one. Returns null on failure, with the descriptor closed if it was already open.
HANDLE Open(LPWSTR path, bool write, ULONG size) {
  if (!path || (write && size > kMaxModule)) return nullptr;
  std::u16string kernel = KvWide(path);
  std::string host = kvddi::HostPath(kernel);
  int fd = ::open(host.c_str(), write ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Only regular files within the size limit are mapped. The resize comes last, so a file that
  // fails the earlier checks is not resized.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxModule ||
      (write && size != 0 && ::ftruncate(fd, size) != 0)) {
    ::close(fd);
    return nullptr;
  }
  auto module = std::make_unique<Module>();
  module->kernelPath = kernel;
  module->fd = fd;
  // A write open with size 4096 on a 100-byte file stretches it to 4096 and maps 4096 bytes; with
  // size 0 it maps the existing 100.
  module->size = write && size != 0 ? size : static_cast<size_t>(st.st_size);
  // mmap rejects a length of 0, so an empty file gets a valid handle without a mapping.
  if (module->size) {
    // MAP_SHARED carries the caller's writes through to the file; the read-only view is private.
    void* view = ::mmap(nullptr, module->size, write ? PROT_READ | PROT_WRITE : PROT_READ,
                        write ? MAP_SHARED : MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
      ::close(fd);
      return nullptr;
    }
    module->view = view;
  }
  void* handle = module.get();
  std::lock_guard lock(ModuleMutex());
  Modules().emplace(handle, std::move(module));
  return handle;
}

}  // namespace

HANDLE EngLoadModule(LPWSTR path) { return Open(path, false, 0); }
HANDLE EngLoadModuleForWrite(LPWSTR path, ULONG size) { return Open(path, true, size); }

// Returns the view made at load time, so repeated calls give the same pointer, valid until
// EngFreeModule.
PVOID EngMapModule(HANDLE handle, ULONG* size) {
  std::lock_guard lock(ModuleMutex());
  auto it = Modules().find(handle);
  if (it == Modules().end()) {
    if (size) *size = 0;
    return nullptr;
  }
  if (size) *size = static_cast<ULONG>(it->second->size);
  return it->second->view;
}

// The entry leaves the table under the lock, which lets one caller alone do the release; the
// system calls then run with the lock dropped. An unknown or already freed handle is ignored.
void EngFreeModule(HANDLE handle) {
  std::unique_ptr<Module> module;
  {
    std::lock_guard lock(ModuleMutex());
    auto it = Modules().find(handle);
    if (it == Modules().end()) return;
    module = std::move(it->second);
    Modules().erase(it);
  }
  if (module->view) ::munmap(module->view, module->size);
  ::close(module->fd);
}

// The module mutex is released before ImagePathOf takes its own, so the two are not held together.
// The handle is tried as a module first, then as an image.
BOOL EngGetFilePath(HANDLE handle, WCHAR (*path)[MAX_PATH + 1]) {
  if (!path) return FALSE;
  std::u16string name;
  {
    std::lock_guard lock(ModuleMutex());
    auto it = Modules().find(handle);
    if (it != Modules().end()) name = it->second->kernelPath;
  }
  if (name.empty()) name = kvddi::ImagePathOf(handle);
  if (name.empty()) return FALSE;
  return KvCopyWide(name, *path, MAX_PATH + 1) ? TRUE : FALSE;
}

namespace kvddi {

std::string SystemRootFolder() {
  std::string base = KvMachine::Get().Directory();
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvengine-" + std::to_string(::getuid());
  }
  std::string root = base + "/SystemRoot";
  // The spool folder exists on every machine.
  std::error_code ec;
  std::filesystem::create_directories(root + "/System32/Spool/Printers", ec);
  return root;
}

// Maps a kernel path to a host path: device prefixes are cut off, and \SystemRoot is replaced by
// the engine's own folder.
std::string HostPath(std::u16string_view path) {
  static constexpr std::u16string_view kDropped[] = {u"\\??\\", u"\\DosDevices\\"};
  for (std::u16string_view prefix : kDropped)
    if (StartsWith(path, prefix)) return KvHostPath(path.substr(prefix.size()));
  constexpr std::u16string_view kRoot = u"\\SystemRoot";
  // The prefix must end at a separator or at the end of the path, so \SystemRoot\a matches but
  // \SystemRootX does not.
  if (StartsWith(path, kRoot) && (path.size() == kRoot.size() || path[kRoot.size()] == u'\\'))
    return SystemRootFolder() + KvHostPath(path.substr(kRoot.size()));
  return KvHostPath(path);
}

uint64_t LiveModules() {
  std::lock_guard lock(ModuleMutex());
  return Modules().size();
}

}  // namespace kvddi
