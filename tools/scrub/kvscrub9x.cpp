// kvscrub9x: the uninstaller of Windows 95, 98 and Me.
#include "tools/scrub/scrubshell.h"
#include "tools/scrub/scrubtraits.h"

int main(int argc, char** argv) {
  return kvscrub::RunFromShell<kvscrub::AnsiCalls>("kvscrub9x", argc, argv);
}
