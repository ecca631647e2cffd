// Writes the toolbox services' shipped tables:
// mkservicesdata <model table file> <job table file>.
#include <cstdio>
#include <fstream>

#include "data/servicesdata.h"

namespace {

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <model table> <job table>\n", argv[0]);
    return 2;
  }
  if (!Write(argv[1], BuildServicesModelTable()) || !Write(argv[2], BuildServicesJobTable())) {
    std::fprintf(stderr, "%s: cannot write the tables\n", argv[0]);
    return 1;
  }
  return 0;
}
