// Identifiers of the stand-in layer: new random identifiers (version 4,
// variant 1) and their text form.
#pragma once

#include "platform/win32/base/windef.h"

struct UUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(UUID) == 16);

using RPC_STATUS = LONG;
inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;

// A new identifier from the system's random source (or the next one a test
// queued with KvQueueUuid).
RPC_STATUS UuidCreate(UUID* uuid);
// For tests: the identifiers the next calls of UuidCreate answer, in turn.
void KvQueueUuid(const UUID& uuid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal (36
// characters and a zero), in a string the caller frees with RpcStringFreeA.
RPC_STATUS UuidToStringA(const UUID* uuid, unsigned char** text);
RPC_STATUS RpcStringFreeA(unsigned char** text);
