// The automatic configuration's step of a printer's initialisation: the
// configuration session on the new printer, the configuration servers'
// mini installer when they are not registered yet, and the configuration
// pass in install mode, whose status it records.
#pragma once

#include "platform/win32/base/windef.h"

class COemUI;

void RunInstallAutoConfiguration(COemUI* ui, LPCWSTR printerName);
