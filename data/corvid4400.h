// The shipped default configurations of the Corvid 4400 and its sister
// models: the object trees that the drivers restore from a printer's data
// file, made from code.
#pragma once

#include <cstdint>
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

// A tray of the shipped printers: its driver id, the spooler's bin number
// (the OS tray map), its name (DC_BINNAMES), the paper-handling unit that
// holds it, its capacity in sheets, and its number in each language (PCL
// XL MediaSource, PCL 5 paper source, PostScript MediaPosition: -3 the
// manual feed, -1 none).
struct Corvid4400Tray {
  int16_t id;
  uint16_t bin;
  const char* name;
  const char* unit;
  int32_t capacity;
  int16_t pclxl, pcl5, postscript;
};
inline constexpr const char* kCorvid4400BaseUnit = "Corvid 4400";
inline constexpr Corvid4400Tray kCorvid4400Trays[] = {
    {19, 7, "Auto Select", kCorvid4400BaseUnit, -1, 1, 7, -1},
    {1, 1, "Tray 1", kCorvid4400BaseUnit, 150, 4, 1, 0},
    {6, 4, "Manual Feed", kCorvid4400BaseUnit, 1, 2, 2, -3},
    {4, 2, "Tray 2", "Tray 2", 250, 5, 4, 1},
    {5, 5, "Envelope Feeder", "Envelope Feeder", 10, 6, 6, 2},
};

// A media type of the shipped printers: the key the job's media name holds
// and PCL XL and PostScript send as it stands, the name the user reads,
// and the PCL 5 media-type code (0 plain, 2 special, 3 glossy, 4
// transparency).
struct Corvid4400MediaType {
  const char* key;
  const char* text;
  int16_t pcl5;
};
inline constexpr Corvid4400MediaType kCorvid4400MediaTypes[] = {
    {"Plain", "Plain Paper", 0},
    {"AurIJPaper", "kv aurelle paper", 2},
    {"AurIJHeavy", "kv aurelle heavyweight paper", 2},
    {"AurIJTrans", "kv aurelle transparency film", 4},
    {"LeafGloss", "kv brochure & flyer, gloss", 3},
    {"LeafMatte", "kv brochure & flyer, matte finish", 2},
    {"APLPhotGlos", "kv aurelle plus photo paper, glossy", 3},
    {"APLPhotMatte", "kv aurelle plus photo paper, matte", 2},
    {"AurPLTrans", "kv aurelle plus transparency film", 4},
    {"PhotoGloss", "kv photo paper, glossy", 3},
    {"AurPhotoGloss", "kv aurelle photo paper, glossy", 3},
    {"DyeLocPhotoGloss", "kv dyeloc photo paper, glossy", 3},
    {"RTPhotoSemiGloss", "kv routina photo paper, semi gloss", 3},
    {"RTPhotoMatte", "kv routina photo paper, matte finish", 2},
    {"Labels", "Labels", 2},
};

// The output bin.
inline constexpr int16_t kCorvid4400BinId = 1;
inline constexpr const char* kCorvid4400BinName = "Face-down bin";

// The print qualities: the device mode's print quality (DMRES_DRAFT -1,
// DMRES_MEDIUM -3, DMRES_HIGH -4), the resolution and the document's
// print quality 901 (PJL PRINTQUALITY -2 DRAFT, 0 NORMAL, 1 BEST).
struct Corvid4400Quality {
  const char* word;
  int16_t mode;
  int16_t dpi;
  int16_t documentQuality;
};
inline constexpr Corvid4400Quality kCorvid4400Qualities[] = {
    {"draft", -1, 300, -2},
    {"normal", -3, 600, 0},
    {"best", -4, 600, 1},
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
