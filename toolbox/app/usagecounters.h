// The usage report's counters and supply states: where each value of the
// printer-information document comes from, for printers on local ports
// (numbered PJL counters) and on network or shared ports (the bus's usage
// counter block), and how the cartridge and printhead states are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CPrinterInfoDocument;
class CPrinterStatus;

// What the counter collectors learn of the four pens (black, cyan, magenta,
// yellow) for the cartridge collector.
struct UsagePens {
  int32_t fCapacity[4] = {0, 0, 0, 0};  // microlitres
  double fInkCount[4] = {0, 0, 0, 0};   // the printer's raw ink counters
};

// Counters 250, 120-123, 210-212, 90-93, 221-226, 231-239, 214-218 of a
// printer on a local port into the document and the pens. True when
// counter 120 answered.
bool CollectLocalCounters(CPrinterInfoDocument& document, CPrinterStatus& status, UsagePens& pens);

// Queries 138 and 162 of a printer on a network or shared port into the
// document and the pens; failed queries give zeros.
void CollectNetworkCounters(CPrinterInfoDocument& document, CPrinterStatus& status,
                            UsagePens& pens);

// Four cartridges and their four usage items: states and levels from
// queries 161 and 102 when both answer, else from the device status text.
void CollectCartridges(CPrinterInfoDocument& document, CPrinterStatus& status,
                       std::string_view deviceStatus, const UsagePens& pens);

// Four printheads: states from query 103, else from the device status text.
void CollectPrintheads(CPrinterInfoDocument& document, CPrinterStatus& status,
                       std::string_view deviceStatus);

struct CartridgeState {
  std::string fState;
  int32_t fLevel = 0;
};

// The state and level of a cartridge from its four characters of the
// device status text; characters past the text count as NUL.
void DecodeCartridgeState(std::string_view chars, CartridgeState& record);
// The state of a printhead from its four characters of the text.
void DecodePrintheadState(std::string_view chars, std::string& state);

// The leading decimal number of a counter's text as the 32-bit number the
// printer counts in (0 for a text without one).
int32_t CounterNumber(const std::string& text);

// The capacity of a pen by its type digit of counter 250 (0 for another
// character).
int32_t CapacityOfTypeDigit(char digit);
// The product number of cartridge `pen` (1-4) of that capacity, or "".
const char* CartridgeProductNumber(int pen, int32_t capacity);
