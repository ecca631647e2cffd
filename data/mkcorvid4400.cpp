// Writes the shipped Corvid 4400 data file: mkcorvid4400 <output file>.
#include <cstdio>
#include <fstream>

#include "data/corvid4400.h"
#include "driverui/server/uiregistry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  RegisterDriverUILibraryClasses();
  const std::string bytes = BuildCorvid4400DataFile();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
