// The PostScript character-code mapper.
#include "framework/pdl/postscript/device/pscharcodemapper.h"

GPSCharCodeMapper::~GPSCharCodeMapper() = default;
