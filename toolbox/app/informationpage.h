// The information page's printer reports: the hardware information text
// and the printhead states, from the printer's records or, where it gives
// none, from its PJL counters and device identifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/window/winuser.h"

class CPrinterStatus;

// The date code of counter 1's value MM?DD?YY (a year of 80 or less is in
// the 2000s); empty for an empty value.
std::string CounterDateCode(std::string_view value);
// The model ("MDL") and serial number ("SN") of the device identifier;
// both left as they are when the printer does not answer.
void ReadDeviceIdModel(CPrinterStatus& status, std::string& model, std::string& serial);
// The hardware information text (at most 1024 characters): model,
// firmware revision and date code, duplex unit and second tray.
std::string HardwareInformationText(CPrinterStatus& status);
// Shows it in the services' hardware-information dialog; nothing without
// a status object.
void ShowHardwareInformation(CPrinterStatus* status, const char* printer, HWND page);
// The four printhead states: from query 103, else from the status value's
// head fields and counter 208. False when neither answers.
bool ReadPrintheadStates(CPrinterStatus& status, int32_t states[4]);
