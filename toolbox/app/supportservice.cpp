// The support service's module, loaded by its full path beside the program
// so that no other folder of the search path can stand in for it.
#include "toolbox/app/supportservice.h"

#include <string>

#include "platform/outside/kvquickaid.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/system/codepage.h"

HMODULE LoadProgramModule(const char* name) {
  char program[260] = {};
  const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
  // A return equal to the buffer size means the path was cut, and a cut path could name the wrong
  // folder.
  if (n == 0 || n >= sizeof program) return nullptr;
  std::string path(program, n);
  const size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return nullptr;
  path = path.substr(0, slash + 1) + name;
  const std::u16string wide = KvFromCodePage(CP_ACP, path.c_str());
  return LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
}

namespace {

HMODULE LoadQuickaid() { return LoadProgramModule(kQuickaidModuleName); }

}  // namespace

int IsSupportAvailable(const char* printer) {
  HMODULE module = LoadQuickaid();
  if (!module) return 0;
  auto resolver = reinterpret_cast<QuickaidResolver>(GetProcAddress(module, "ResolverA"));
  // The resolver's 0 means the printer is served, so the answer is turned round; a missing entry
  // gives 0 as well.
  const int available = resolver && resolver(printer ? printer : "") == 0 ? 1 : 0;
  // The module is released only after the call, since resolver points into its code.
  FreeLibrary(module);
  return available;
}

void LaunchSupport(const char* printer) {
  HMODULE module = LoadQuickaid();
  if (!module) return;
  if (auto launcher = reinterpret_cast<QuickaidLauncher>(GetProcAddress(module, "Launcher")))
    launcher(printer ? printer : "");
  FreeLibrary(module);
}
