// The files the toolbox finds beside its program.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/ansi/ansiapi.h"
#include "toolbox/app/toolboxapp.h"

namespace {

constexpr DWORD kPathSize = 260;

std::string ProgramPath() {
  char path[kPathSize];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // On truncation the call returns the full buffer size, so that counts as failure just like 0.
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// Returns the length written, which may be a cut path: a buffer of 8 gives 7. On 0 the buffer is
// left untouched.
int Answer(const std::string& path, char* out, size_t size) {
  if (!out || size == 0 || path.empty()) return 0;
  std::snprintf(out, size, "%s", path.c_str());
  return static_cast<int>(std::strlen(out));
}

// Swaps the last three characters without looking for a dot, so "kvtoolbox" becomes "kvtoolhlp".
std::string WithLastThree(const char* three) {
  std::string path = ProgramPath();
  if (path.size() < 3) return {};
  return path.replace(path.size() - 3, 3, three);
}

std::string InFolder(const char* file) {
  std::string path = ProgramPath();
  const size_t slash = path.find_last_of("\\/");
  if (path.empty() || slash == std::string::npos) return {};
  return path.substr(0, slash + 1) + file;
}

}  // namespace

int CToolboxApp::GetHelpFilePath(char* out, size_t size, bool secondary) {
  std::string path = WithLastThree("hlp");
  // WinHelp reads the part after ">" as the name of the window to open.
  if (!path.empty() && secondary) path += ">second";
  return Answer(path, out, size);
}

int CToolboxApp::GetHtmlHelpFilePath(char* out, size_t size) {
  return Answer(WithLastThree("chm"), out, size);
}

int CToolboxApp::GetUsageHelpFilePath(char* out, size_t size) {
  std::string path = ProgramPath();
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  // The dot must belong to the file name and have at least three characters before it:
  // kvtoolbox.exe gives kvtoolUGT.hlp, while ab.exe gives 0.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot < (slash == std::string::npos ? 0 : slash + 1) + 3)
    return 0;
  path.replace(dot - 3, 3, "UGT");
  path.replace(dot + 1, std::string::npos, "hlp");
  return Answer(path, out, size);
}

int CToolboxApp::GetResourceModulePath(char* out, size_t size) {
  return Answer(InFolder("kvlocale.DLL"), out, size);
}

int CToolboxApp::GetServicesModulePath(char* out, size_t size) {
  return Answer(InFolder("kvservices.DLL"), out, size);
}
