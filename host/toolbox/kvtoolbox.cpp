// kvtoolbox: the printer's tray program. Its command-line tail is the
// switches of its start (each in double quotes, or "Killall"); it runs on
// the simulated machine of KV_MACHINE_DIR with the printers installed
// there, and ends when nothing is left for it to do.
#include <cstdio>
#include <string>

#include "host/toolbox/tbmodules.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/messagebox.h"
#include "toolbox/app/toolboxapp.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!tail.empty()) tail += ' ';
    tail +=
        word.find(' ') != std::string::npos || word.rfind('-', 0) == 0 ? "\"" + word + "\"" : word;
  }
  const std::u16string folder = u"C:\\Program Files\\KV";
  KvSetProgramPath(folder + u"\\kvtoolbox.exe");
  InstallToolboxModules(folder);
  const int code = ToolboxWinMain(nullptr, tail.c_str(), 1);
  for (const kvwin::MessageBoxRecord& box : kvwin::MessageBoxRecords())
    std::printf("kvtoolbox: said \"%s\"\n", KvToUtf8(box.text).c_str());
  RemoveToolboxModules(folder);
  std::printf("kvtoolbox: %s ended with %d\n", tail.empty() ? "(no switches)" : tail.c_str(), code);
  return code;
}
