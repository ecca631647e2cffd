#pragma once

// The status session of a PML printer: the model's object table made live,
// the event list kept in step with the objects by the table's rules, the
// trap service and the value writes of the toolbox.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/mechanisms.h"
#include "toolbox/bus/pmlcodec.h"
#include "toolbox/bus/pmlobject.h"
#include "toolbox/bus/pmlrules.h"
#include "toolbox/bus/trapsupport.h"

class CContext;

class CPMLSession final : public CPMLStatusSession {
 public:
  // The session of a connected context's mechanism: its channel and codec by
  // the mechanism's kind, its table by the model's MIB type. `ok` is 1 only
  // when every object could be made.
  CPMLSession(CContext* context, CPMLStatusMechanism* mechanism, int* ok);
  // A session over given parts (the events, channel and table of a test).
  CPMLSession(EnumStatusMechanism kind, CPMLEventSink* events, CIOChannelRef channel,
              std::unique_ptr<CPMLCodec> codec, const PMLObjectEntry* table, int* ok);
  ~CPMLSession() override;

  int Query(CQuery* query, uint16_t index) override;
  int SetValue(uint16_t id, const void* data, uint32_t length) override;
  int StartTraps() override;
  int StopTraps() override;
  int PollForTraps() override;
  int ResetIO() override;

  // Runs a row's rules for a value (row 55: the new-supply logic); the last
  // event-list result.
  int ApplyEventRules(uint16_t row, uint32_t value, bool forced);
  // Adds supply s's new-supply event by the supply's kind, or deletes all
  // three of them.
  int PostSupplyEvents(int supply, bool add);
  int HandleNotification(const uint8_t* id, uint32_t idLength, uint32_t value,
                         uint32_t valueLength);

  CPMLObject* Object(uint16_t row) const {
    return row < kPMLTableRows ? fObjects[row].get() : nullptr;
  }
  CIOChannel* Channel() const { return fChannel.get(); }
  CTrapSupport* TrapSupport() const { return fTrapSupport.get(); }
  // The printer whose "Ink level" cache the level queries keep.
  void SetPrinterName(const char* printer);

 private:
  void Build(const PMLObjectEntry* table, int* ok);
  int NewSupplies(uint32_t value);
  int RefreshNotified();
  int AnswerQuery(uint16_t id, uint8_t* record, uint32_t size);

  EnumStatusMechanism fKind = eStatus_None;
  std::unique_ptr<CContextEventSink> fContextEvents;
  CPMLEventSink* fEvents = nullptr;
  CIOChannelRef fChannel;
  std::unique_ptr<CPMLCodec> fCodec;
  std::unique_ptr<CTrapSupport> fTrapSupport;
  std::string fPrinterName;
  const PMLObjectEntry* fTable = nullptr;
  std::array<std::unique_ptr<CPMLObject>, kPMLTableRows> fObjects;
  std::vector<CPMLObject*> fNotified;
};

// The factory the PML mechanism builds its session with.
CPMLStatusSession* CreatePMLSession(CContext* context, CPMLStatusMechanism* mechanism, int* built);
