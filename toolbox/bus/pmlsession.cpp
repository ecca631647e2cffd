/*
 * Turns the values of a printer's PML objects into adds and deletes on an event list. Building
 * makes one object for each filled table row, all sharing one channel and codec. StartTraps
 * collects the notifying objects in fNotified; refreshes and incoming notifications walk that
 * list, so they find nothing before it has run, and StopTraps empties it. Polled and notified
 * values both end in ApplyEventRules, while SetValue goes the other way and writes to the printer.
 */
#include "toolbox/bus/pmlsession.h"

#include <cstring>

#include "toolbox/bus/context.h"
#include "toolbox/bus/iochannels.h"
#include "toolbox/bus/pmlrequest.h"

namespace {

constexpr uint16_t kStatusBitsRow = 6;
constexpr uint16_t kPowerDownRow = 11;
constexpr uint16_t kTrapEnableRow = 24;
// Read one by one on a poll whose status bits give no reason to refresh everything.
constexpr uint16_t kPollRows[] = {8, 9, 75};
// Indexed by supply number: supply s has its kind in row 42 + 3 * s, so supply 2 uses row 48.
constexpr uint16_t kSupplyKindRows[] = {42, 45, 48, 51};
constexpr uint32_t kEventImproperPowerDown = 37;
constexpr uint32_t kPowerDownImproper = 2;

bool IsPMLKind(EnumStatusMechanism kind) { return CTrapSupport::Supports(kind); }

}  // namespace

CPMLSession::CPMLSession(CContext* context, CPMLStatusMechanism* mechanism, int* ok) {
  // Cleared before any check, so each early return reports failure without further code.
  if (ok) *ok = 0;
  if (!context || !mechanism || !IsPMLKind(mechanism->GetKind())) return;
  fKind = mechanism->GetKind();
  fContextEvents = std::make_unique<CContextEventSink>(context);
  // fContextEvents owns the sink and fEvents only points to it. The other constructor borrows its
  // sink, which must then outlive the session.
  fEvents = fContextEvents.get();
  const DiscoverInfo& found = context->Discovered();
  fChannel =
      CreateIOChannel(fKind, context->PortName(), found.fSNMPCommunityName, found.fSNMPPortName,
                      static_cast<EnumSNMPAddressType>(found.fSNMPAddressType), &found);
  fCodec = CreatePMLCodec(fKind);
  if (!fChannel || !fCodec) return;
  SetPrinterName(found.fFriendlyName);
  uint32_t mib = 0;
  Build(SelectPMLObjectTable(found.fDetectedRealName, &mib), ok);
}

CPMLSession::CPMLSession(EnumStatusMechanism kind, CPMLEventSink* events, CIOChannelRef channel,
                         std::unique_ptr<CPMLCodec> codec, const PMLObjectEntry* table, int* ok)
    : fKind(kind), fEvents(events), fChannel(std::move(channel)), fCodec(std::move(codec)) {
  if (ok) *ok = 0;
  if (!IsPMLKind(kind) || !fChannel || !fCodec || !table) return;
  Build(table, ok);
}

void CPMLSession::Build(const PMLObjectEntry* table, int* ok) {
  fTable = table;
  // Made before the objects, because their links carry its sink and its notification flag.
  fTrapSupport = std::make_unique<CTrapSupport>(fKind, this);
  // The channel hands the notifications it meets to the request's sink.
  CPMLNotificationSink* sink = fTrapSupport.get();
  const PMLObjectLinks links{fChannel.get(), fCodec.get(), sink,
                             fTrapSupport->HasDeviceNotifications() != 0};
  for (uint16_t row = 0; row < kPMLTableRows; ++row) {
    // An unfilled row keeps a null object, which is why users of Object() test the pointer.
    if (!table[row].Filled()) continue;
    fObjects[row].reset(CreatePMLObject(table[row], row, links));
    if (!fObjects[row]) return;  // the objects made so far stay
  }
  if (ok) *ok = 1;
}

CPMLSession::~CPMLSession() {
  // Each object disables its own notifications when it still has users.
  for (auto& object : fObjects) object.reset();
}

void CPMLSession::SetPrinterName(const char* printer) { fPrinterName = printer ? printer : ""; }

int CPMLSession::ApplyEventRules(uint16_t row, uint32_t value, bool forced) {
  // The table is null when a constructor gave up early, and the sink may be null in a session over
  // given parts; neither is an error here.
  if (!fTable || row >= kPMLTableRows || !fEvents) return 0;
  if (row == kPMLNewSuppliesRow) return NewSupplies(value);
  return ApplyPMLEventRules(fTable[row], value, forced, *fEvents);
}

int CPMLSession::NewSupplies(uint32_t value) {
  // The :: is needed: inside the class the plain name means this method. A value of 0b1011 gives
  // 0b0100, supply 2 alone.
  const uint32_t fresh = ::NewSupplies(value);
  if (fresh == 0) return 0;
  int result = 0;
  // Clearing the lowest set bit leaves 0 when just one was set: 0b0100 & 0b0011 is 0, but 0b0110 &
  // 0b0101 is 0b0100.
  if ((fresh & (fresh - 1)) == 0) {
    int supply = 0;
    while (!(fresh & (1u << supply))) ++supply;
    result = PostSupplyEvents(supply, true);
  } else {
    // Several new supplies share one general event, and the single events of those supplies are
    // deleted.
    result = fEvents->Add(kEventNewAgentSupplies);
    for (int supply = 0; supply < 4; ++supply)
      if (fresh & (1u << supply)) result = PostSupplyEvents(supply, false);
  }
  // Writing 15 sets all four bits again, so a printer that keeps it next reads as having no new
  // supply and the same ones are not announced twice.
  if (CPMLObject* row = Object(kPMLNewSuppliesRow)) row->SetInteger(kPMLSupplyBitsRearmed, nullptr);
  return result;
}

int CPMLSession::PostSupplyEvents(int supply, bool add) {
  if (supply < 0 || supply > 3 || !fEvents) return -1;
  if (!add) {
    int result = 0;
    for (uint32_t event :
         {NewSupplyEventNonKv(supply), NewSupplyEventOem(supply), NewSupplyEventKv(supply)}) {
      result = fEvents->Delete(event);
      if (result < 0) return result;
    }
    return result;
  }
  CPMLObject* kind = Object(kSupplyKindRows[supply]);
  if (!kind) return -1;
  uint32_t value = 0;
  // Without a readable kind no event can be chosen, so the code goes back and the list stays as it
  // is.
  const int code = kind->GetValue(&value, nullptr);
  if (code < 0) return code;
  // Kind 2 on supply 2 gives 103 + 2 = 105, kind 3 gives 101, and other kinds give 97.
  return fEvents->Add(NewSupplyEventOfKind(value, supply));
}

int CPMLSession::StartTraps() {
  if (fTrapSupport && fTrapSupport->HasDeviceNotifications())
    if (CPMLObject* enable = Object(kTrapEnableRow)) enable->SetInteger(2, nullptr);
  int last = 0;
  for (uint16_t row = 0; row < kPMLTableRows; ++row) {
    CPMLObject* object = fObjects[row].get();
    if (!object || !(object->GetAccessFlags() & kPMLNotifies)) continue;
    last = object->AddNotificationUser();
    // An object whose registration failed stays out of fNotified, so StopTraps does not release a
    // user that was never added.
    if (last < 0) continue;
    fNotified.push_back(object);
    uint32_t value = 0;
    uint8_t type = 0;
    object->GetCachedValue(&value, &type);
    // With a null type there is no value to judge; the 0 left in the variable would delete events
    // as if it had been read.
    if (type != kPMLNullValue) last = ApplyEventRules(row, value, false);
  }
  if (last < 0) return last;
  if (CPMLObject* power = Object(kPowerDownRow)) {
    uint32_t value = 0;
    if (power->GetValue(&value, nullptr) == 0 && value == kPowerDownImproper && fEvents)
      return fEvents->Add(kEventImproperPowerDown);
  }
  return 1;
}

int CPMLSession::StopTraps() {
  int answer = 1;
  while (!fNotified.empty()) {
    CPMLObject* object = fNotified.front();
    // Taken off before the release, so the loop ends whatever the release answers, and a second
    // call finds an empty list and gives 1.
    fNotified.erase(fNotified.begin());
    if (answer == 1 && object->HasNotificationUsers() && object->ReleaseNotificationUser() < 0)
      answer = 0;
  }
  return answer;
}

int CPMLSession::RefreshNotified() {
  for (CPMLObject* object : fNotified) {
    // A failed refresh says nothing about the printer's state, so the object's events stay.
    if (object->Refresh() != 0) continue;
    uint32_t value = 0;
    uint8_t type = 0;
    object->GetCachedValue(&value, &type);
    if (type != kPMLNullValue) ApplyEventRules(object->GetIndex(), value, false);
  }
  return 1;
}

int CPMLSession::PollForTraps() {
  if (!fChannel) return 0;
  // Here the notifications themselves travel through the request's sink; the two bytes that come
  // back only tell whether the poll worked.
  if (fTrapSupport && fTrapSupport->HasDeviceNotifications()) {
    const auto poll = PMLPollRecord();
    int ok = 0;
    CPMLNotificationSink* sink = fTrapSupport.get();
    CIORequest request(poll.data(), static_cast<uint32_t>(poll.size()), 1024, fChannel.get(),
                       fCodec.get(), sink, &ok);
    if (!ok || fChannel->Submit(&request) != 1) return kPMLRequestFailed;
    return IsPMLPollAnswer(request.Data(), request.Length()) ? 1 : kPMLRequestFailed;
  }
  CPMLObject* status = Object(kStatusBitsRow);
  uint32_t bits = 0;
  // Without a status row there is nothing to gate on, so each poll refreshes all notified objects.
  // A failed read does not count as bits set and goes on below.
  if (!status || (status->GetValue(&bits, nullptr) == 0 && bits != 0)) return RefreshNotified();
  // The bits are clear but events are still pending: only fresh values let the rules delete them.
  if (fEvents && fEvents->HasEvents()) RefreshNotified();
  for (uint16_t row : kPollRows) {
    CPMLObject* object = Object(row);
    uint32_t value = 0;
    if (object && object->GetValue(&value, nullptr) == 0) ApplyEventRules(row, value, false);
  }
  return 1;
}

int CPMLSession::HandleNotification(const uint8_t* id, uint32_t idLength, uint32_t value,
                                    uint32_t) {
  for (CPMLObject* object : fNotified) {
    if (!object->MatchesId(id, idLength)) continue;
    // Stored first and read back, so the rules judge what the object holds and not the raw
    // argument.
    object->StoreNotifiedValue(nullptr, object->GetIndex(), value, object->GetValueType());
    uint32_t held = 0;
    uint8_t type = 0;
    object->GetCachedValue(&held, &type);
    // Passing true marks a real notification, which lets notification rules add their event even
    // when it is present.
    if (type != kPMLNullValue) ApplyEventRules(object->GetIndex(), held, true);
    object->ClearNewValue();
    return 1;
  }
  return 1;
}

int CPMLSession::SetValue(uint16_t id, const void* data, uint32_t length) {
  uint16_t row = 0;
  switch (id) {
    case 600:
      row = 62;
      break;
    case 601:
      row = 55;
      break;
    case 609:
      row = 76;
      break;
    case 610:
      row = 77;
      break;
    case 611:
      row = 78;
      break;
    default:
      return 0;
  }
  CPMLObject* object = Object(row);
  // Id 609 writes a single byte; the others need the four that are copied into the value below.
  if (!object || !data || length < (id == 609 ? 1u : 4u)) return 0;
  if (id == 609) return object->SetValue(data, 1) == 0 ? 1 : 0;
  uint32_t value = 0;
  // Copied because the caller's data may not be aligned for a uint32_t.
  std::memcpy(&value, data, sizeof value);
  return object->SetInteger(value, nullptr) == 0 ? 1 : 0;
}

int CPMLSession::ResetIO() { return fChannel ? fChannel->Reset() : 0; }

CPMLStatusSession* CreatePMLSession(CContext* context, CPMLStatusMechanism* mechanism, int* built) {
  // The session is returned even when it could not be built, so the caller must check `built` and
  // still delete the object.
  return new CPMLSession(context, mechanism, built);
}
