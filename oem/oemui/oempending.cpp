// The forwarded operations that the sheets, the printer-level entries and
// the job start will bring: until then each fails and changes nothing.
// Every one of them is built now (the font installer's feature read is in
// driverfeature.cpp).
#include "oem/oemui/oemoperations.h"
