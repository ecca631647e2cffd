// The shipped default configuration of the Corvid 4400: the object tree
// that the drivers restore from the printer's data file, made from code.
#pragma once

#include <string>

class MPersistentObject;

// The root (a composite) holding the peripheral tree 353 (printer 76 with
// the PCL XL device 101 and the PJL wrapper 106) and the form mappings 191,
// 84 and 194. The caller owns it.
MPersistentObject* BuildCorvid4400Root();

// The data file's bytes: one object reference in the binary stream kind.
std::string BuildCorvid4400DataFile();

// The file name under data/ and the driver's model name.
inline constexpr const char* kCorvid4400DataFile = "corvid4400.kvd";
inline constexpr const char16_t* kCorvid4400Model = u"Kelvane Corvid 4400";
