// kvprint's printer languages: each installs and prints on the shipped
// model whose device node writes that language.
#pragma once

#include <string>

#include "data/corvid4400.h"

namespace kvprint {

// The model of a --language word ("pclxl", "pcl5", "ps"), or none.
const Corvid4400Model* FindLanguage(const std::string& word);

// The words, for messages: "pclxl|pcl5|ps".
std::string LanguageWords();

// The model's shipped data file in the folder of the shipped files.
std::string ShippedDataFile(const Corvid4400Model& model, const std::string& folder);

}  // namespace kvprint
