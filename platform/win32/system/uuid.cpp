// Identifiers of the stand-in layer.
#include "platform/win32/system/uuid.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <random>

namespace {

// Makes version 4 identifiers from random bytes, prints them as text and frees that text.
// UuidCreate first takes an identifier queued by KvQueueUuid, oldest first and under one lock, and
// draws random bytes only when the queue is empty. Text from UuidToStringA has to go back through
// RpcStringFreeA, whose delete[] matches the array allocation.
struct QueuedUuids {
  std::mutex lock;
  std::deque<UUID> next;
};

QueuedUuids& Queued() {
  static QueuedUuids* queued = new QueuedUuids;
  return *queued;
}

// The next queued identifier into *uuid, when there is one.
bool TakeQueued(UUID* uuid) {
  QueuedUuids& q = Queued();
  std::lock_guard<std::mutex> hold(q.lock);
  if (q.next.empty()) return false;
  *uuid = q.next.front();
  q.next.pop_front();
  return true;
}

}  // namespace

void KvQueueUuid(const UUID& uuid) {
  QueuedUuids& q = Queued();
  std::lock_guard<std::mutex> hold(q.lock);
  q.next.push_back(uuid);
}

RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid) return RPC_S_INVALID_ARG;
  if (TakeQueued(uuid)) return RPC_S_OK;
  std::random_device source;
  uint8_t b[16];
  for (uint8_t& v : b) v = static_cast<uint8_t>(source());
  // Bytes go in most significant first, so the text shows them in the order drawn: 12 34 56 78
  // prints as "12345678".
  uuid->Data1 = DWORD{b[0]} << 24 | DWORD{b[1]} << 16 | DWORD{b[2]} << 8 | b[3];
  uuid->Data2 = static_cast<WORD>(b[4] << 8 | b[5]);
  // Version 4 in the high bits of the third field, variant 1 (10xx) in the
  // fourth.
  uuid->Data3 = static_cast<WORD>(((b[6] & 0x0F) | 0x40) << 8 | b[7]);
  // Keeps the low six bits and sets the top one: a drawn FF becomes BF.
  uuid->Data4[0] = static_cast<BYTE>((b[8] & 0x3F) | 0x80);
  for (int i = 1; i < 8; ++i) uuid->Data4[i] = b[8 + i];
  return RPC_S_OK;
}

RPC_STATUS UuidToStringA(const UUID* uuid, unsigned char** text) {
  if (!uuid || !text) return RPC_S_INVALID_ARG;
  auto* out = new (std::nothrow) char[37];
  if (!out) return RPC_S_OUT_OF_MEMORY;
  const BYTE* d = uuid->Data4;
  std::snprintf(out, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(uuid->Data1), uuid->Data2, uuid->Data3, d[0], d[1], d[2],
                d[3], d[4], d[5], d[6], d[7]);
  *text = reinterpret_cast<unsigned char*>(out);
  return RPC_S_OK;
}

RPC_STATUS RpcStringFreeA(unsigned char** text) {
  if (!text) return RPC_S_INVALID_ARG;
  // Deleting null does nothing, so a second call through the cleared pointer still answers
  // RPC_S_OK.
  delete[] reinterpret_cast<char*>(*text);
  *text = nullptr;
  return RPC_S_OK;
}
