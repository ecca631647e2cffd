// Port and model discovery: the port's type, the model that answers on
// it, the status mechanism to watch it by, and the installed printers of
// a driver. CPortDiscovery holds no state; Connect and the printer list
// make one for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolbox/bus/busrecords.h"

class CContext;
class CISStringList;
class CStatusMechanism;

// Result codes of the printer helpers.
inline constexpr int kPrinterHelperOk = 0;
inline constexpr int kPrinterHelperBadArgument = -740;

inline constexpr size_t kDeviceIdCapacity = 256;

class CPortDiscovery {
 public:
  // PortType from the port name; for a network port the address, community
  // and address kind from the network discovery. Always succeeds.
  int DiscoverPort(DiscoverInfo* info);
  // Reads the device id over a temporary channel and parses the model;
  // 1 when both the model and its RealName are known. `modelRead` says
  // whether a model was parsed at all.
  int DiscoverModel(DiscoverInfo* info, int* modelRead);
  // Writes the status mechanism; 0 unless the five names are present.
  int ChooseStatusMechanism(DiscoverInfo* info);
  // The printers of a driver (RealName, case-sensitive) and their port
  // texts; -740 for a name that is not readable or a list not empty.
  int ListPrintersOfDriver(const char* realName, CISStringList* printers, CISStringList* ports);
  // The printer's port names, or server\share for a connection to another
  // machine's printer; 1 when read (`size` at most 256 is used).
  int GetPortText(const char* printer, char* out, size_t size);
  // The value of "MDL:" (else "MODEL:") up to the next ';', from the first
  // 255 bytes of the device id; 0 when there is none or it does not fit.
  static int ParseModel(char* out, size_t capacity, const char* deviceId);
};

// The discovery and mechanism steps of Connect (steps 4 to 7), as the
// context's connector: the mechanism, or null with the failure's result.
std::unique_ptr<CStatusMechanism> DiscoverAndBuildMechanism(CContext& context, DiscoverInfo& info,
                                                            EnumConnectResult* failure);

// Milliseconds the model step waits after it opens a local channel; tests
// on the manual clock set it to 0.
void SetLocalChannelSettleTime(uint32_t milliseconds);
