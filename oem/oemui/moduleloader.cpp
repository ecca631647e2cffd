// The companion-library loader and the driver directory look-up.
#include "oem/oemui/moduleloader.h"

#include <new>
#include <vector>

#include "platform/spool/winspool.h"
#include "platform/win32/base/memcheck.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// Finds the printer driver's own folder through the spooler, builds two module paths inside it and
// loads the modules by them. The constructor measures the folder, allocates a buffer for each path
// and fills it; Load and GetProc work only while IsValid accepts both paths. Failures travel
// inside as exceptions and stop at the class's edge, so callers see an invalid loader, a null or a
// 0. Handles, paths and buffers belong to the loader and go together in CleanUp.
constexpr DWORD kLoadWithAlteredSearchPath = 0x00000008;
constexpr DWORD kDontResolveReferences = 0x00000001;

// The last error is set before the throw because the handlers here swallow the exception, and the
// code is then the only trace of the reason.
void Throw(DWORD code) {
  SetLastError(code);
  throw CExceptSetLastErr(code);
}

}  // namespace

// A non-null result can still be an invalid loader, since the constructor reports nothing; ask
// IsValid. The object lies in handle memory, so it must end through Delete and not through a
// delete expression.
CModuleLoader* CModuleLoader::Create(LPCWSTR printerName, const char* baseName) {
  void* place = HandleObjectNew(sizeof(CModuleLoader));
  if (!place) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return new (place) CModuleLoader(printerName, baseName);
}

void CModuleLoader::Delete(CModuleLoader* loader) {
  if (!loader) return;
  loader->~CModuleLoader();
  HandleObjectDelete(loader);
}

// The capacity counts UTF-16 units and is doubled for bytes. For the folder C:\drv (6), the name
// abc (3) and an extra of 6 it is 15 units or 30 bytes, which C:\drv\abc.dll (14) and its
// terminator fill exactly.
void CModuleLoader::BuildPath(const char* name, const char* suffix, size_t extra, LPWSTR* path,
                              DWORD* length, CMemBuffer** buffer, LPCWSTR printerName) {
  // A null destination only measures; the later call with the buffer must give the same count, or
  // the path is emptied.
  const DWORD directory = GetDriverDirectory(printerName, nullptr);
  const size_t capacity = directory + static_cast<size_t>(StringLengthA(name)) + extra;
  void* place = HandleObjectNew(sizeof(CMemBuffer));
  if (!place) Throw(ERROR_NOT_ENOUGH_MEMORY);
  *buffer = new (place) CMemBuffer();
  (*buffer)->Alloc(static_cast<uint32_t>(2 * capacity), 0x05);
  auto* text = static_cast<LPWSTR>((*buffer)->Lock());
  if (!text) return;
  *path = text;
  // Nothing but the directory is counted in: a directory that cannot be
  // had leaves the path without one, which the loader's check refuses.
  if (directory == 0 || GetDriverDirectory(printerName, text) != directory) {
    text[0] = 0;
    *length = 0;
    return;
  }
  // The folder comes without its last backslash, so one is added here.
  AppendStringW(text, u"\\");
  CopyAsciiToWide(text + StringLengthW(text), name);
  if (suffix) CopyAsciiToWide(text + StringLengthW(text), suffix);
  *length = static_cast<DWORD>(StringLengthW(text));
}

CModuleLoader::CModuleLoader(LPCWSTR printerName, const char* baseName) {
  fSize = sizeof *this;
  if (!printerName || !baseName) return;
  try {
    // The extra 6 is the backslash, the four characters of the suffix and the terminator; the
    // companion has no suffix and needs 2.
    BuildPath(baseName, ".dll", 6, &fMainPath, &fMainLength, &fMainBuffer, printerName);
    BuildPath(kCompanionModule, nullptr, 2, &fCompanionPath, &fCompanionLength, &fCompanionBuffer,
              printerName);
  } catch (...) {
    // The thread's last error keeps the code that was set.
    CleanUp();
  }
}

CModuleLoader::~CModuleLoader() { CleanUp(); }

// Also runs after a failed build, and again in the destructor, so each field is reset once its
// resource is gone.
void CModuleLoader::CleanUp() {
  // One module's handle, path and buffer.
  const auto release = [](HMODULE& module, LPWSTR& path, DWORD& length, CMemBuffer*& buffer) {
    if (module) ReleaseModule(module);
    if (buffer) {
      // The order matters: unlock, free the block, end the object, then give back the handle
      // memory that held it. The destructor is called by hand because the buffer was made by
      // placement new.
      buffer->Unlock();
      buffer->Free();
      buffer->CMemBuffer::~CMemBuffer();
      HandleObjectDelete(buffer);
    }
    // The path points into the buffer just freed and must not outlive it.
    path = nullptr;
    module = nullptr;
    length = 0;
    buffer = nullptr;
  };
  try {
    release(fMain, fMainPath, fMainLength, fMainBuffer);
    release(fCompanion, fCompanionPath, fCompanionLength, fCompanionBuffer);
  } catch (...) {
  }
}

bool CModuleLoader::IsValid() const {
  try {
    if (!fMainBuffer || !fCompanionBuffer) return false;
    if (!fMainBuffer->IsValid() || !fCompanionBuffer->IsValid()) return false;
    if (!fMainPath || !fCompanionPath) return false;
    // The lengths leave out the terminator, so this probes the text alone; the length comparison
    // below then finds the terminator in its place.
    if (IsBadReadPtr(fMainPath, 2 * fMainLength) ||
        IsBadReadPtr(fCompanionPath, 2 * fCompanionLength))
      return false;
    // An empty path (no driver directory) is no path to load by.
    return fMainLength > 0 && fCompanionLength > 0 && StringLengthW(fMainPath) == fMainLength &&
           StringLengthW(fCompanionPath) == fCompanionLength;
  } catch (...) {
    return false;
  }
}

// Reports nothing: a failed load leaves that handle null. On a reload the old module is released
// before the new one is loaded.
void CModuleLoader::Load() {
  if (!IsValid()) return;
  if (fMain) ReleaseModule(fMain);
  // With this flag and a full path, Windows looks for the module's dependencies in the module's
  // own folder instead of the program's.
  fMain = LoadLibraryExW(fMainPath, nullptr, kLoadWithAlteredSearchPath);
  if (fCompanion) ReleaseModule(fCompanion);
  // Mapped this way, the companion's DllMain does not run and its imports are not loaded, so its
  // code must not be called.
  fCompanion = LoadLibraryExW(fCompanionPath, nullptr, kDontResolveReferences);
}

FARPROC CModuleLoader::GetProc(const char* name) {
  try {
    if (!IsValid()) return nullptr;
    // Only the main module decides here: a missing companion does not block the look-up, and a
    // failed main load is tried again at the next call.
    if (!fMain) Load();
    if (!fMain || IsBadReadPtr(name, 1)) return nullptr;
    return GetProcAddress(fMain, name);
  } catch (...) {
    return nullptr;
  }
}

DWORD GetDriverDirectory(LPCWSTR printerName, LPWSTR destination) {
  if (!printerName) return 0;
  // OpenPrinterW takes a writable string, hence the copy.
  std::u16string name = KvWide(printerName);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr) || !printer) return 0;
  const DWORD characters = GetDriverDirectoryOfHandle(printer, destination);
  // Reached even when the look-up fails, because GetDriverDirectoryOfHandle lets no exception out.
  ClosePrinter(printer);
  return characters;
}

DWORD GetDriverDirectoryOfHandle(HANDLE printer, LPWSTR destination) {
  try {
    if (!printer) return 0;
    DWORD needed = 0;
    // The call without a buffer is meant to fail; it only yields the size in bytes.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return 0;
    std::vector<BYTE> block(needed, 0);
    if (!GetPrinterDriverW(printer, nullptr, 2, block.data(), needed, &needed))
      Throw(GetLastError());
    // The record's strings lie in the same block, so the path is readable only while the block
    // lives.
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(block.data());
    if (!info->pDriverPath) return 0;
    LPCWSTR slash = FindLastCharW(info->pDriverPath, u'\\');
    if (!slash) return 0;
    // For C:\drv\a.dll the last backslash is at index 6, so the result is 6; the copy needs 14
    // writable bytes, 12 for the text and 2 for the terminator.
    const auto characters = static_cast<DWORD>(slash - info->pDriverPath);
    // A destination that is not writable is skipped, yet the count is still returned.
    if (destination && IsWritableBlock(destination, 2 * (characters + 1))) {
      CopyBlock(info->pDriverPath, destination, 2 * characters);
      destination[characters] = 0;
    }
    return characters;
  } catch (...) {
    return 0;
  }
}
