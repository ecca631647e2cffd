// Bidirectional answers.
#include "langmon/lmbidi.h"

#include <cstring>
#include <string>
#include <vector>

#include "langmon/lmparse.h"
#include "langmon/lmstatus.h"
#include "platform/spool/router.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr DWORD kQueryControlId = 0x16000C;
// LmQueryStatus allocates one byte more than this and cuts the text to one byte less, which keeps
// room for the terminator.
constexpr DWORD kQueryBufferSize = 1024;

// How Get answers a path. kFail also serves paths outside the table, which reach Fill as a null
// schema.
enum class Answer { kDuplexUnit, kFalse, kVersion, kFail, kPenStatus, kInputBin };

struct Schema {
  const char16_t* fPath;
  Answer fAnswer;
};

// EnumSchema lists the paths in this order. /Printer/Alerts fails under Get, since alerts are
// reported by GetAll, and there under a request for /Printer/PenStatus.
constexpr Schema kSchemas[] = {
    {u"/Printer/Installableoption/Duplexunit", Answer::kDuplexUnit},
    {u"/Capability/MultiChannel", Answer::kFalse},
    {u"/Communication/Version", Answer::kVersion},
    {u"/Communication/BidiProtocol", Answer::kFail},
    {u"/Printer/BlackInk1/Level", Answer::kFail},
    {u"/Printer/PenStatus", Answer::kPenStatus},
    {u"/Printer/Alerts", Answer::kFail},
    {u"/Printer/InputBin", Answer::kInputBin},
};
constexpr char16_t kPenStatusPath[] = u"/Printer/PenStatus";
constexpr char16_t kAlertPath[] = u"/Printer/Alerts/1/Name";
constexpr char16_t kCoverOpen[] = u"CoverOpen";

using AllocContainer = decltype(RouterAllocBidiResponseContainer);
using AllocMem = decltype(RouterAllocBidiMem);
using FreeContainer = decltype(RouterFreeBidiResponseContainer);

// Builds one response container; a failed allocation fails the whole build
// and frees what it had made.
class Builder {
 public:
  // The router's functions are looked up by name for each Builder and may be missing. Start checks
  // the two allocators and the destructor checks the free function.
  Builder()
      : fAllocContainer(LmRouter<AllocContainer>("RouterAllocBidiResponseContainer")),
        fAllocMem(LmRouter<AllocMem>("RouterAllocBidiMem")),
        fFree(LmRouter<FreeContainer>("RouterFreeBidiResponseContainer")) {}
  // Frees a container that was not handed out; after Release the pointer is null and nothing
  // happens here.
  ~Builder() {
    if (fContainer && fFree) fFree(fContainer);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  bool Start(DWORD capacity) {
    if (!fAllocContainer || !fAllocMem) return false;
    fContainer = fAllocContainer(capacity);
    if (!fContainer) return false;
    fContainer->Version = 1;
    // A capacity of 0 counts as 1, in line with the one-element array that ends the container
    // type.
    fCapacity = capacity ? capacity : 1;
    return true;
  }
  // The next response, counted as filled; null when the container is full.
  BIDI_RESPONSE_DATA* Next() {
    // Count is also the write position, so the allocator must deliver it as 0. The builders below
    // use the result unchecked, which holds because none of them asks for more entries than it
    // passed to Start.
    if (fContainer->Count >= fCapacity) return nullptr;
    return &KvBidiResponse(fContainer, fContainer->Count++);
  }
  // A copy of `text` in router memory (2 x length + 2 bytes).
  LPWSTR Copy(std::u16string_view text) {
    // "CoverOpen" has 9 characters, so it takes 2 * 9 + 2 = 20 bytes and its terminator goes to
    // index 9.
    auto* copy = static_cast<LPWSTR>(fAllocMem(2 * text.size() + 2));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), 2 * text.size());
    copy[text.size()] = 0;
    return copy;
  }
  // Passes ownership to the caller, so the destructor no longer frees the container.
  BIDI_RESPONSE_CONTAINER* Release() {
    BIDI_RESPONSE_CONTAINER* c = fContainer;
    fContainer = nullptr;
    return c;
  }

 private:
  AllocContainer* fAllocContainer;
  AllocMem* fAllocMem;
  FreeContainer* fFree;
  BIDI_RESPONSE_CONTAINER* fContainer = nullptr;
  DWORD fCapacity = 0;
};

// Returns null for a path that is not in the table.
const Schema* FindSchema(LPCWSTR path) {
  const std::u16string wanted = KvWide(path);
  for (const Schema& s : kSchemas)
    if (KvNameEquals(wanted, s.fPath)) return &s;
  return nullptr;
}

bool EnumSchema(Builder& b) {
  if (!b.Start(std::size(kSchemas))) return false;
  for (const Schema& s : kSchemas) {
    BIDI_RESPONSE_DATA* r = b.Next();
    r->data.dwBidiType = BIDI_TEXT;
    // On a failed copy the caller's Builder frees the container when it goes out of scope.
    if (!(r->data.u.sData = b.Copy(s.fPath))) return false;
  }
  return true;
}

// Fills in one answer. The pen status, duplex unit and input bin cases each read the port anew, so
// a Get for all three makes three reads, and the values may stem from different moments. A failure
// marks just this entry and leaves its data type as allocated.
void Fill(LmPort* port, const Schema* schema, BIDI_RESPONSE_DATA* r) {
  BIDI_DATA& d = r->data;
  switch (schema ? schema->fAnswer : Answer::kFail) {
    case Answer::kDuplexUnit:
      d.dwBidiType = BIDI_BOOL;
      d.u.bData = LmQueryDuplexUnit(port);
      return;
    case Answer::kFalse:
      d.dwBidiType = BIDI_BOOL;
      d.u.bData = FALSE;
      return;
    case Answer::kVersion:
      d.dwBidiType = BIDI_INT;
      d.u.iData = 1;
      return;
    case Answer::kPenStatus:
      d.dwBidiType = BIDI_INT;
      d.u.iData = LmQueryPenStatus(port);
      return;
    case Answer::kInputBin:
      d.dwBidiType = BIDI_FLOAT;
      d.u.fData = LmQueryInputBin(port);
      return;
    case Answer::kFail:
      r->dwResult = kEFail;
      return;
  }
}

bool Get(Builder& b, LmPort* port, BIDI_REQUEST_CONTAINER* request) {
  // There is one answer for each request, in the same order. A path that fails still takes its
  // entry, so it does not fail the whole call.
  if (!b.Start(request->Count)) return false;
  for (DWORD i = 0; i < request->Count; ++i) {
    const BIDI_REQUEST_DATA& asked = KvBidiRequest(request, i);
    BIDI_RESPONSE_DATA* r = b.Next();
    r->dwReqNumber = asked.dwReqNumber;  // the request's own number, not its place
    Fill(port, FindSchema(asked.pSchema), r);
  }
  return true;
}

// One "CoverOpen" alert while the door is open (the port-status rule for an
// open door), none while it is closed, E_FAIL when the status is unreadable.
bool GetAll(Builder& b, LmPort* port, BIDI_REQUEST_CONTAINER* request) {
  // The request count is an upper limit here, because a closed door adds no entry and leaves Count
  // smaller.
  if (!b.Start(request->Count)) return false;
  for (DWORD i = 0; i < request->Count; ++i) {
    const bool penStatus = KvNameEquals(KvWide(KvBidiRequest(request, i).pSchema), kPenStatusPath);
    std::optional<VStatusRecord> status;
    // The port is read just for the pen status path; other paths fail below without a read.
    if (penStatus) status = LmQueryStatus(port);
    if (penStatus && status && LmDerivePortState(*status).fStatus != PORT_STATUS_DOOR_OPEN)
      continue;
    BIDI_RESPONSE_DATA* r = b.Next();
    // Skipped entries break the match between places in the two containers, so the place in the
    // request is recorded. With the door closed, a request for /Printer/PenStatus and then
    // /Printer/InputBin gives a single entry, numbered 1.
    r->dwReqNumber = i;
    if (!penStatus || !status) {
      r->dwResult = kEFail;
      continue;
    }
    r->data.dwBidiType = BIDI_ENUM;
    if (!(r->pSchema = b.Copy(kAlertPath)) || !(r->data.u.sData = b.Copy(kCoverOpen))) return false;
  }
  return true;
}

}  // namespace

std::optional<VStatusRecord> LmQueryStatus(LmPort* port) {
  if (!port->fLower.pfnGetPrinterDataFromPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::vector<char> buffer(kQueryBufferSize + 1, 0);
  DWORD count = 0;
  {
    // The lock covers the port call alone; the parsing below works on this call's own buffer.
    LmHold hold(port->fStatusLock);
    if (!port->fLower.pfnGetPrinterDataFromPort(port->fLowerPort, kQueryControlId, nullptr, nullptr,
                                                0, reinterpret_cast<LPWSTR>(buffer.data()),
                                                kQueryBufferSize, &count) ||
        count == 0)
      return std::nullopt;
  }
  // A full answer of 1024 bytes is cut to 1023, and the terminator goes to index 1023. The key
  // search below needs a terminated string.
  count = std::min<DWORD>(count, kQueryBufferSize - 1);
  buffer[count] = 0;
  // The status string as the status read takes it: a leading IEEE 1284
  // length field is skipped. Its high byte is 0 for every id shorter than
  // 256 bytes, which would otherwise end the text before its first key.
  bool empty = false;
  const size_t start =
      LmLengthFieldBytes(reinterpret_cast<const BYTE*>(buffer.data()), count, &empty);
  if (empty) return std::nullopt;
  const char* value = _FindP1284Key(buffer.data() + start);
  if (!value) return std::nullopt;
  VStatusRecord status;
  LmParseStatusValue(value, &status);
  return status;
}

// State 17 is tested before the pen kinds: it gives 7 with two pens and -1 otherwise. Two pens are
// matched by place, so kinds 1 and 2 give 8 while 2 and 1 fall through to -1. A kind of 0 in the
// right place leaves the other pen to decide: 1 and 0 give 1, 0 and 2 give 2.
LONG LmPenStatusOf(const VStatusRecord& s) {
  const uint32_t state = s.Word(VStatusRecord::kState);
  const uint32_t pens = s.Word(VStatusRecord::kPenCount);
  const uint32_t kind0 = s.Pen(0, VStatusRecord::kPenKind);
  const uint32_t kind1 = s.Pen(1, VStatusRecord::kPenKind);
  if (pens == 2 && state == 17) return 7;
  if (state == 17) return -1;
  if (pens == 1) return kind0 == 1 ? 1 : kind0 == 2 ? 2 : -1;
  if (pens == 2) {
    if (kind0 == 1 && kind1 == 2) return 8;
    if (kind0 == 1 && kind1 == 0) return 1;
    if (kind0 == 0 && kind1 == 2) return 2;
  }
  return -1;
}

LONG LmQueryPenStatus(LmPort* port) {
  auto status = LmQueryStatus(port);
  return status ? LmPenStatusOf(*status) : -1;
}

BOOL LmQueryDuplexUnit(LmPort* port) {
  auto status = LmQueryStatus(port);
  // Only the value 8 means TRUE; other non-zero values give FALSE.
  return status && status->Word(VStatusRecord::kDuplexUnit) == 8;
}

float LmQueryInputBin(LmPort* port) {
  auto status = LmQueryStatus(port);
  // Here, unlike the duplex unit, a value other than 0 is enough for 1.0.
  return status && status->Word(VStatusRecord::kInputBin) != 0 ? 1.0f : 0.0f;
}

DWORD LmSendRecvBidiDataFromPort(HANDLE handle, DWORD, LPCWSTR action,
                                 BIDI_REQUEST_CONTAINER* request,
                                 BIDI_RESPONSE_CONTAINER** response) {
  // This check comes before the out pointer is cleared, so a call without a request leaves the
  // caller's pointer untouched. The failures further down leave it null.
  if (!request || !response) return ERROR_INVALID_PARAMETER;
  *response = nullptr;
  LmPort* port = LmFindPort(handle);
  if (!port) return ERROR_INVALID_PARAMETER;
  const std::u16string name = KvWide(action);
  Builder builder;
  bool built = false;
  // EnumSchema does not look at the request, though a null one has already been refused above.
  if (KvNameEquals(name, u"EnumSchema"))
    built = EnumSchema(builder);
  else if (KvNameEquals(name, u"Get"))
    built = Get(builder, port, request);
  else if (KvNameEquals(name, u"GetAll"))
    built = GetAll(builder, port, request);
  else
    return ERROR_NOT_SUPPORTED;
  // The three builders return false just for missing or failing allocators. An unreadable port is
  // no failure of the call; it shows in the entries, as kEFail or as a no-answer value.
  if (!built) return ERROR_OUTOFMEMORY;
  *response = builder.Release();
  return ERROR_SUCCESS;
}
