// kvprint's printer languages.
#include "host/kvprint/language.h"

#include <filesystem>

namespace kvprint {

// Language words, their listing and data file paths all come from kCorvid4400Models, and a
// returned model points into that table, so callers must not free it.
const Corvid4400Model* FindLanguage(const std::string& word) {
  for (const Corvid4400Model& model : kCorvid4400Models)
    if (word == model.option) return &model;
  return nullptr;
}

std::string LanguageWords() {
  std::string words;
  for (const Corvid4400Model& model : kCorvid4400Models) {
    // No bar goes before the first word, giving "pclxl|pcl5|ps".
    if (!words.empty()) words += '|';
    words += model.option;
  }
  return words;
}

std::string ShippedDataFile(const Corvid4400Model& model, const std::string& folder) {
  return (std::filesystem::path(folder) / model.dataFile).string();
}

}  // namespace kvprint
