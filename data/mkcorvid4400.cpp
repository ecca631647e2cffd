// Writes the shipped data files of the Corvid 4400 and its sister models:
// mkcorvid4400 <folder> writes each model's file into the folder.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/corvid4400.h"
#include "driverui/server/uiregistry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  RegisterDriverUILibraryClasses();
  for (const Corvid4400Model& model : kCorvid4400Models) {
    const std::string bytes = BuildCorvid4400DataFile(model.language);
    const std::filesystem::path path = std::filesystem::path(argv[1]) / model.dataFile;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
  }
  return 0;
}
