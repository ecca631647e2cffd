// The font procsets (Type 1, Type 3, Type 42) and the encoding vectors, as
// the PostScript device sends them through the library.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

class GPSLib;

// Each writes its procset with WriteBytes and answers the procset's length.
uint16_t WriteType1Procset(GPSLib& lib);
uint16_t WriteType3Procset(GPSLib& lib);
uint16_t WriteType42Procset(GPSLib& lib);

// "mappings n [...] put ": must run while KV_Standard_Proc is current.
std::string PSMappingText(int vector);
// Vectors 0 to 4 and then the empty vector 5.
uint16_t WriteAllMappings(GPSLib& lib);

// Encoding types whose vector went out in this document.
using GPSSentMappings = std::bitset<256>;

// The vector of one text encoding type, once per document and only in the
// device's normal output mode; the type is recorded as sent either way.
uint16_t WriteMapping(GPSLib& lib, int encodingType, bool normalOutputMode, GPSSentMappings& sent);

// The procset texts themselves (CR LF line ends).
const std::string& PSType1ProcsetText();
const std::string& PSType3ProcsetText();
const std::string& PSType42ProcsetText();
