#pragma once

// The notification sink of a PML session's channel: what the channel's
// kind does with the device notifications the codec parses.

#include <cstdint>

#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/pmlcodec.h"

class CPMLSession;

class CTrapSupport final : public CPMLNotificationSink {
 public:
  // Only the PML kinds (local, network, raw SNMP, Dot4) have trap support.
  static bool Supports(EnumStatusMechanism kind);

  CTrapSupport(EnumStatusMechanism kind, CPMLSession* session) : fKind(kind), fSession(session) {}

  int Open() const { return 1; }
  // Whether the kind carries device notifications (only Dot4 does).
  int HasDeviceNotifications() const { return fKind == eStatus_Dot4PML ? 1 : 0; }
  // Hands a parsed notification to the session on Dot4; the other kinds
  // drop it and answer 0.
  int Deliver(const uint8_t* id, uint32_t idLength, uint32_t value, uint32_t valueLength);

  void OnNotification(const uint8_t* id, int32_t idLength, uint32_t value,
                      int32_t valueLength) override;

 private:
  EnumStatusMechanism fKind;
  CPMLSession* fSession;
};
