// The shipped default configurations of the Corvid 4400 and its sister
// models: the object trees that the drivers restore from a printer's data
// file, made from code.
#pragma once

#include <string>

class MPersistentObject;

// The printer language of a model's device node.
enum class Corvid4400Language { kPclXl, kPcl5, kPostScript };

struct Corvid4400Model {
  Corvid4400Language language;
  const char* option;     // kvprint's --language word
  const char16_t* model;  // the driver's model and printer name
  const char* dataFile;   // the file name under data/
};

inline constexpr Corvid4400Model kCorvid4400Models[] = {
    {Corvid4400Language::kPclXl, "pclxl", u"Kelvane Corvid 4400", "corvid4400.kvd"},
    {Corvid4400Language::kPcl5, "pcl5", u"Kelvane Corvid 4400 N", "corvid4400n.kvd"},
    {Corvid4400Language::kPostScript, "ps", u"Kelvane Corvid 4400 DTN", "corvid4400dtn.kvd"},
};

// The model of a language (every language has one).
const Corvid4400Model& Corvid4400ModelFor(Corvid4400Language language);

// The root (a composite) holding the peripheral tree 353 (printer 76 with
// the language's device 101 and the PJL wrapper 106) and the form mappings
// 191, 84 and 194. The caller owns it.
MPersistentObject* BuildCorvid4400Root(Corvid4400Language language = Corvid4400Language::kPclXl);

// The data file's bytes: one object reference in the binary stream kind.
std::string BuildCorvid4400DataFile(Corvid4400Language language = Corvid4400Language::kPclXl);

// The PCL XL model's file name under data/ and its model name.
inline constexpr const char* kCorvid4400DataFile = "corvid4400.kvd";
inline constexpr const char16_t* kCorvid4400Model = u"Kelvane Corvid 4400";
