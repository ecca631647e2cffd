// A fake PML channel for the session's tests: it answers PML request
// records from a table of object values and reads a settable device status
// string; and a recording event list.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/lebytes.h"
#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/pmlcodec.h"
#include "toolbox/bus/pmlrequest.h"
#include "toolbox/bus/pmlrules.h"
#include "toolbox/bus/pmltables.h"

namespace pmltest {

using Id = std::vector<uint8_t>;

// An entry carries its id in a fixed array with a separate length, so only the first fIdLength
// bytes become the key.
inline Id IdOf(const PMLObjectEntry& row) { return {row.fId, row.fId + row.fIdLength}; }

struct Sent {
  uint8_t fCommand;
  Id fId;
  Id fData;
};

// Answers gets from fValues (a 4-byte word, or the bytes of a buffered
// object); ids it does not hold answer the result fMissing.
class FakePMLChannel final : public CIOChannel {
 public:
  FakePMLChannel() : CIOChannel("fake") {}
  // Returns 1 when an answer was written into the request and 0 when its bytes do not decode as a
  // record. A poll is answered before decoding and only counted in fPolls, so it never shows up in
  // fSent.
  int Submit(CIORequest* request) override {
    if (IsPMLPollAnswer(request->Data(), request->Length())) {
      ++fPolls;
      request->SetData(fPollAnswer.data(), static_cast<uint32_t>(fPollAnswer.size()));
      return 1;
    }
    PMLRequestRecord r;
    if (!DecodePMLRequestRecord(request->Data(), request->Length(), &r)) return 0;
    const Id id(r.fObjectId, r.fObjectId + r.fObjectIdLength);
    // In a request fResult is the length of the data. A negative one is taken as 0, so the copied
    // range cannot run backwards.
    fSent.push_back({r.fCommand, id, Id(r.fData, r.fData + std::max(r.fResult, 0))});
    // The answer starts as a copy of the request, so id and data go back unchanged unless replaced
    // below. A set is therefore answered with its own bytes and their length.
    PMLRequestRecord a = r;
    a.fCommandCopy = r.fCommand;
    const auto found = fValues.find(id);
    if (r.fCommand == kPMLGet) {
      if (found == fValues.end()) {
        // With the default of -1 the object's GetRequest sees a negative result and reports a
        // failed read, which is how a test makes a row unreadable: it just leaves the id out.
        a.fResult = fMissing;
      } else {
        std::copy(found->second.begin(), found->second.end(), a.fData);
        a.fResult = static_cast<int32_t>(found->second.size());
      }
    } else if (r.fCommand == kPMLSet) {
      fValues[id] = Id(r.fData, r.fData + r.fResult);
    } else {
      // Other commands, such as enabling notifications, are accepted with result 0 and change no
      // value.
      a.fResult = 0;
    }
    uint8_t bytes[kPMLRequestRecordSize];
    EncodePMLRequestRecord(a, bytes, sizeof bytes);
    request->SetData(bytes, sizeof bytes);
    request->SetResult(1);
    return 1;
  }
  int Transact(CIORequest*) override { return 0; }
  // The device status string, when one is set.
  int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length, const char*) override {
    if (fStatus.empty()) return 0;
    // The text is cut to the buffer and gets no terminator, so the caller has to go by *length.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(fStatus.size()), capacity);
    std::memcpy(buffer, fStatus.data(), n);
    *length = n;
    return 1;
  }
  int HasQueuedJob() override { return fQueuedJob; }

  void SetWord(const Id& id, uint32_t value) {
    Id bytes(4);
    StoreU32(bytes.data(), value);
    fValues[id] = bytes;
  }
  // Ids in the order they were asked for, including those that had no value.
  std::vector<Id> Gets() const {
    std::vector<Id> out;
    for (const Sent& s : fSent)
      if (s.fCommand == kPMLGet) out.push_back(s.fId);
    return out;
  }
  std::vector<Sent> Sets() const {
    std::vector<Sent> out;
    for (const Sent& s : fSent)
      if (s.fCommand == kPMLSet) out.push_back(s);
    return out;
  }

  size_t Count(uint8_t command) const {
    return static_cast<size_t>(std::count_if(fSent.begin(), fSent.end(),
                                             [&](const Sent& s) { return s.fCommand == command; }));
  }

  std::map<Id, Id> fValues;
  std::vector<Sent> fSent;
  Id fPollAnswer{kPMLPollCommand, kPMLPollCommand};
  int fPolls = 0;
  int32_t fMissing = -1;
  std::string fStatus;
  int fQueuedJob = 0;
};

struct Op {
  char fKind;  // 'a' add, 'd' delete
  uint32_t fEvent;
  bool operator==(const Op& o) const { return fKind == o.fKind && fEvent == o.fEvent; }
};

class FakeEvents final : public CPMLEventSink {
 public:
  bool IsPresent(uint32_t event) override { return fPresent.count(event) != 0; }
  bool HasEvents() override { return !fPresent.empty(); }
  int Add(uint32_t event) override {
    // The call is recorded even when the event is already present. fOps thus shows what the
    // session did, and fPresent the state it led to.
    fOps.push_back({'a', event});
    fPresent.insert(event);
    return 1;
  }
  int Delete(uint32_t event) override {
    fOps.push_back({'d', event});
    fPresent.erase(event);
    return 1;
  }
  std::set<uint32_t> fPresent;
  std::vector<Op> fOps;
};

}  // namespace pmltest
