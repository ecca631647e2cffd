// Loads a companion library of the plug-in from the printer driver's own
// directory, with the mapped-only module "kvsvcaux.DLL" beside it, and the
// look-up of that directory.
#pragma once

#include "oem/oemui/memlayer.h"
#include "platform/win32/base/windef.h"

// Thrown by value after SetLastError with the same code.
class CExceptSetLastErr {
 public:
  explicit CExceptSetLastErr(DWORD code) : fCode(code) {}
  DWORD Code() const { return fCode; }

 private:
  DWORD fCode;
};

inline constexpr char kCompanionModule[] = "kvsvcaux.DLL";

class CModuleLoader {
 public:
  // The main path: the driver directory, "\", `baseName` and ".dll"; the
  // companion: the driver directory, "\" and "kvsvcaux.DLL". Never throws;
  // a null argument or a failure leaves the loader invalid.
  CModuleLoader(LPCWSTR printerName, const char* baseName);
  ~CModuleLoader();
  CModuleLoader(const CModuleLoader&) = delete;
  CModuleLoader& operator=(const CModuleLoader&) = delete;

  bool IsValid() const;
  // Loads (or reloads) both modules: the main one with its references, the
  // companion only mapped.
  void Load();
  // An entry of the main module (loaded first when it is not), or null.
  FARPROC GetProc(const char* name);

  LPCWSTR MainPath() const { return fMainPath; }
  LPCWSTR CompanionPath() const { return fCompanionPath; }
  HMODULE MainModule() const { return fMain; }
  HMODULE CompanionModule() const { return fCompanion; }

  // A loader placed in handle memory (null when it cannot be placed), and
  // its end.
  static CModuleLoader* Create(LPCWSTR printerName, const char* baseName);
  static void Delete(CModuleLoader* loader);

 private:
  void CleanUp();
  // Builds one path into a new buffer: directory, "\", `name`, `suffix`.
  void BuildPath(const char* name, const char* suffix, size_t extra, LPWSTR* path, DWORD* length,
                 CMemBuffer** buffer, LPCWSTR printerName);

  DWORD fSize = 0;
  LPWSTR fMainPath = nullptr;
  HMODULE fMain = nullptr;
  DWORD fMainLength = 0;
  CMemBuffer* fMainBuffer = nullptr;
  LPWSTR fCompanionPath = nullptr;
  HMODULE fCompanion = nullptr;
  DWORD fCompanionLength = 0;
  CMemBuffer* fCompanionBuffer = nullptr;
};

// The characters of the directory of the printer's driver file (without
// the last backslash), copied with a terminator into `destination` when it
// is given and writable; 0 on any failure (the destination untouched).
DWORD GetDriverDirectory(LPCWSTR printerName, LPWSTR destination);
DWORD GetDriverDirectoryOfHandle(HANDLE printer, LPWSTR destination);
