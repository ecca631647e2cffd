// kvscrub: the uninstaller of the NT family.
#include "tools/scrub/scrubshell.h"
#include "tools/scrub/scrubtraits.h"

int main(int argc, char** argv) {
  return kvscrub::RunFromShell<kvscrub::WideCalls>("kvscrub", argc, argv);
}
