// The unit of printer I/O (CIORequest) and the channel base that carries it
// (CIOChannel): a session fills a request, the channel queues a copy on the
// worker thread and waits; the worker calls the channel back to run it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/win32/base/windef.h"
#include "toolbox/bus/busrecords.h"

class CIOChannel;

class CIORequest {
 public:
  // `capacity` zeroed bytes, a completion event, and `data` when given and
  // when it fits. `ok` is 1 only when the buffer, the event and a channel
  // are all there.
  CIORequest(const void* data, uint32_t length, uint32_t capacity, CIOChannel* channel, void* codec,
             void* sink, int* ok);
  // The copy for the queue: its own buffer of the same capacity and its own
  // event, with the data, result, channel, codec, sink, flags and abandoned
  // flag. `ok` as above; a request of capacity 0 cannot be copied.
  CIORequest(const CIORequest& other, int* ok);
  CIORequest& operator=(const CIORequest&) = delete;
  // A queued copy lets go of its channel's reference.
  ~CIORequest();

  // With data, copies `length` (1 to capacity) bytes; without, zeroes the
  // buffer (the length must then be 0). 1 when done.
  int SetData(const void* data, uint32_t length);
  // 1 when the event is missing or signalled in time; else marks the
  // request abandoned with result 0 and answers 0.
  int Wait(DWORD milliseconds);
  // Stores the result and signals the event.
  void Complete(int result);
  // The answer of the queued copy: its data when both capacities are equal
  // and the copy holds data (else this buffer zeroed and length 0), then its
  // result and abandoned flag.
  void CopyAnswerFrom(const CIORequest& copy);

  CIOChannel* Channel() const { return fChannel; }
  void* Codec() const { return fCodec; }
  void* Sink() const { return fSink; }
  uint8_t* Data() { return fBuffer.get(); }
  const uint8_t* Data() const { return fBuffer.get(); }
  uint32_t Capacity() const { return fCapacity; }
  uint32_t Length() const { return fLength; }
  HANDLE Event() const { return fEvent; }
  int Result() const { return fResult; }
  void SetResult(int result) { fResult = result; }
  uint32_t Abandoned() const { return fAbandoned; }
  void SetAbandoned(uint32_t abandoned) { fAbandoned = abandoned; }
  uint32_t Flags() const { return fFlags; }
  void SetFlags(uint32_t flags) { fFlags = flags; }

 private:
  CIOChannel* fChannel;
  void* fCodec;
  void* fSink;
  std::unique_ptr<uint8_t[]> fBuffer;
  uint32_t fCapacity = 0;
  uint32_t fLength = 0;
  HANDLE fEvent = nullptr;
  int fResult = 0;
  uint32_t fAbandoned = 0;
  uint32_t fFlags = 0;
  bool fHoldsChannel = false;  // a queued copy holds a reference to its channel
};

// The base of every channel. Its own Submit queues on the bus manager;
// the remote channel queues on the inter-bus manager instead.
class CIOChannel {
 public:
  static constexpr DWORD kTimeout = 40000;

  explicit CIOChannel(const char* name);
  virtual ~CIOChannel();
  CIOChannel(const CIOChannel&) = delete;
  CIOChannel& operator=(const CIOChannel&) = delete;

  // Queues a copy of the request on the worker and waits for it; 1 only
  // when it completed in time with a non-zero result.
  virtual int Submit(CIORequest* request);
  // Carries the request out on the worker thread; 0 = failed.
  virtual int Transact(CIORequest* request) = 0;
  // The printer's device status string; 1 when read.
  virtual int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length,
                         const char* remoteShare) = 0;
  virtual int Reset() { return 0; }
  // Milliseconds a submitter waits for its request.
  virtual DWORD GetTimeout() { return kTimeout; }
  virtual uint32_t GetBidiLevel() { return fBidiLevel; }
  virtual int HasQueuedJob() { return 0; }

  const char* Name() const { return fName; }

  // A channel is counted: its owner holds the first reference and every
  // queued copy of a request on it one more, so that a channel whose owner
  // let go lives until the last queued request on it has finished. Owners
  // hold it as a CIOChannelRef.
  void Retain() { fReferences.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<uint32_t> fReferences{1};
  char fName[256] = {};
  uint32_t fBidiLevel = eBidi_Level_Unknown;
};

struct CIOChannelRelease {
  void operator()(CIOChannel* channel) const {
    if (channel) channel->Release();
  }
};
using CIOChannelRef = std::unique_ptr<CIOChannel, CIOChannelRelease>;
