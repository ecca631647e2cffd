// Activation contexts of the stand-in layer: counted no-ops that programs
// reach by name in the system's kernel library, as a program that must also
// load where the entries do not exist does. KvRegisterKernelModule enters
// that library ("C:\WINDOWS\system32\kernel32.dll", found by its file name
// too) with the four entries, or without them when the machine setting
// Names\ActivationContexts is 0.
#pragma once

#include "platform/win32/base/windef.h"

struct ACTCTXW {
  ULONG cbSize;
  DWORD dwFlags;
  LPCWSTR lpSource;
  WORD wProcessorArchitecture;
  WORD wLangId;
  LPCWSTR lpAssemblyDirectory;
  LPCWSTR lpResourceName;
  LPCWSTR lpApplicationName;
  HMODULE hModule;
};

using CreateActCtxWProc = HANDLE (*)(const ACTCTXW* context);
using ActivateActCtxProc = BOOL (*)(HANDLE context, ULONG_PTR* cookie);
using DeactivateActCtxProc = BOOL (*)(DWORD flags, ULONG_PTR cookie);
using ReleaseActCtxProc = void (*)(HANDLE context);

void KvRegisterKernelModule();
void KvMachineSetActivationContexts(bool present);

// Calls of each entry since the process started.
struct KvActCtxCalls {
  int fCreated;
  int fActivated;
  int fDeactivated;
  int fReleased;
};
KvActCtxCalls KvActivationContextCalls();
