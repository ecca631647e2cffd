// Until the automatic configuration can reach a device, a new printer's
// initialisation configures nothing here.
#include "oem/oemui/installautoconfig.h"

void RunInstallAutoConfiguration(COemUI*, LPCWSTR) {}
