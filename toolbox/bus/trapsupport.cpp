/*
 * Filters the notifications parsed from a PML channel: the sink callback turns away negative
 * lengths, and delivery then reaches the session only on Dot4.
 */
#include "toolbox/bus/trapsupport.h"

#include "toolbox/bus/pmlsession.h"

bool CTrapSupport::Supports(EnumStatusMechanism kind) {
  return kind == eStatus_LocalPML || kind == eStatus_NetworkPML || kind == eStatus_RawSNMP ||
         kind == eStatus_Dot4PML;
}

int CTrapSupport::Deliver(const uint8_t* id, uint32_t idLength, uint32_t value,
                          uint32_t valueLength) {
  if (!HasDeviceNotifications() || !fSession) return 0;
  return fSession->HandleNotification(id, idLength, value, valueLength);
}

void CTrapSupport::OnNotification(const uint8_t* id, int32_t idLength, uint32_t value,
                                  int32_t valueLength) {
  // Tested before the casts, as a length of -1 would become 4294967295.
  if (idLength < 0 || valueLength < 0) return;
  Deliver(id, static_cast<uint32_t>(idLength), value, static_cast<uint32_t>(valueLength));
}
