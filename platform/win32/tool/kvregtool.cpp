// Reads and writes single registry values of the simulated machine named by
// KV_MACHINE_DIR, so that scripts and tests can reach it from another process.
//   kvregtool set-dword <key path> <name> <number>
//   kvregtool get <key path> <name>      prints the type and the bytes in hex
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "set-dword") == 0) {
    KvMachineSetDword(KvFromUtf8(argv[2]), KvFromUtf8(argv[3]),
                      static_cast<DWORD>(std::strtoul(argv[4], nullptr, 0)));
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "get") == 0) {
    KvRegValue v;
    if (!KvMachineGetValue(KvFromUtf8(argv[2]), KvFromUtf8(argv[3]), &v)) {
      std::fprintf(stderr, "no such value\n");
      return 2;
    }
    std::printf("%u", v.fType);
    for (uint8_t b : v.fData) std::printf(" %02x", b);
    std::printf("\n");
    return 0;
  }
  std::fprintf(stderr, "usage: kvregtool set-dword <key> <name> <n> | get <key> <name>\n");
  return 1;
}
