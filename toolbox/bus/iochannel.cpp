// I/O requests and the channel base.
#include "toolbox/bus/iochannel.h"

#include <cstring>
#include <new>

#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/thread/synchansi.h"
#include "toolbox/bus/busmanager.h"

// Holds one I/O request with its buffer, event and result, and submits it through the current bus
// manager. Complete stores the result before it signals, so a waiter released by the event finds
// it set; CopyAnswerFrom brings a copy's data, result and abandoned flag back to the submitter's
// request. Only copies count a reference on the channel, which keeps the channel alive for as long
// as the copy exists.
CIORequest::CIORequest(const void* data, uint32_t length, uint32_t capacity, CIOChannel* channel,
                       void* codec, void* sink, int* ok)
    : fChannel(channel), fCodec(codec), fSink(sink) {
  if (capacity > 0) {
    fBuffer.reset(new (std::nothrow) uint8_t[capacity]());
    if (fBuffer) fCapacity = capacity;
  }
  // Auto-reset and initially unsignalled: one successful wait uses up the signal, and a Complete
  // that comes before the wait is still seen.
  fEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (data && fBuffer && length <= fCapacity) {
    std::memcpy(fBuffer.get(), data, length);
    fLength = length;
  }
  if (ok) *ok = fBuffer && fEvent && fChannel ? 1 : 0;
}

CIORequest::CIORequest(const CIORequest& other, int* ok)
    : CIORequest(other.fBuffer.get(), other.fLength, other.fCapacity, other.fChannel, other.fCodec,
                 other.fSink, ok) {
  fResult = other.fResult;
  fAbandoned = other.fAbandoned;
  fFlags = other.fFlags;
  // A copy is complete only with its own buffer and event.
  if (ok && !(fBuffer && fEvent)) *ok = 0;
  // Taken even when the copy is incomplete; the destructor releases only what fHoldsChannel
  // records, so the two stay paired.
  if (fChannel) {
    fChannel->Retain();
    fHoldsChannel = true;
  }
}

CIORequest::~CIORequest() {
  if (fEvent) CloseHandle(fEvent);
  if (fHoldsChannel) fChannel->Release();
}

int CIORequest::SetData(const void* data, uint32_t length) {
  if (!fBuffer) return 0;
  if (data) {
    if (length == 0 || length > fCapacity) return 0;
    std::memcpy(fBuffer.get(), data, length);
    fLength = length;
    return 1;
  }
  if (length != 0) return 0;
  std::memset(fBuffer.get(), 0, fCapacity);
  fLength = 0;
  return 1;
}

int CIORequest::Wait(DWORD milliseconds) {
  if (!fEvent || WaitForSingleObject(fEvent, milliseconds) == WAIT_OBJECT_0) return 1;
  fAbandoned = 1;
  fResult = 0;
  return 0;
}

void CIORequest::Complete(int result) {
  fResult = result;
  if (fEvent) SetEvent(fEvent);
}

void CIORequest::CopyAnswerFrom(const CIORequest& copy) {
  if (fBuffer) {
    // Equal capacities guarantee that the copied bytes fit, since a length never exceeds its own
    // request's capacity.
    if (copy.fLength != 0 && copy.fCapacity == fCapacity) {
      std::memcpy(fBuffer.get(), copy.fBuffer.get(), copy.fLength);
      fLength = copy.fLength;
    } else {
      std::memset(fBuffer.get(), 0, fCapacity);
      fLength = 0;
    }
  }
  fResult = copy.fResult;
  fAbandoned = copy.fAbandoned;
}

CIOChannel::CIOChannel(const char* name) {
  if (name) std::strncpy(fName, name, sizeof fName - 1);
}

CIOChannel::~CIOChannel() = default;

int CIOChannel::Submit(CIORequest* request) {
  CBusManager* manager = CBusManager::Current();
  return request && manager && manager->Enqueue(request) == 1 && request->Result() != 0 ? 1 : 0;
}
