// The spooler's bidirectional containers: a request container (version,
// flags, count, requests) and a response container (version, flags, count,
// responses), each ending in an array of `Count` entries (at least one is
// always allocated).
#pragma once

#include "platform/win32/base/windef.h"

inline constexpr DWORD BIDI_NULL = 0;
inline constexpr DWORD BIDI_INT = 1;
inline constexpr DWORD BIDI_FLOAT = 2;
inline constexpr DWORD BIDI_BOOL = 3;
inline constexpr DWORD BIDI_STRING = 4;
inline constexpr DWORD BIDI_TEXT = 5;
inline constexpr DWORD BIDI_ENUM = 6;
inline constexpr DWORD BIDI_BLOB = 7;

inline constexpr DWORD kEFail = 0x80004005u;  // E_FAIL as a result word

struct BINARY_CONTAINER {
  DWORD cbBuf;
  LPBYTE pData;
};

struct BIDI_DATA {
  DWORD dwBidiType;
  union {
    BOOL bData;
    LONG iData;
    LPWSTR sData;
    float fData;
    BINARY_CONTAINER biData;
  } u;
};

struct BIDI_REQUEST_DATA {
  DWORD dwReqNumber;
  LPWSTR pSchema;
  BIDI_DATA data;
};

struct BIDI_REQUEST_CONTAINER {
  DWORD Version;
  DWORD Flags;
  DWORD Count;
  BIDI_REQUEST_DATA aData[1];
};

struct BIDI_RESPONSE_DATA {
  DWORD dwResult;
  DWORD dwReqNumber;
  LPWSTR pSchema;
  BIDI_DATA data;
};

struct BIDI_RESPONSE_CONTAINER {
  DWORD Version;
  DWORD Flags;
  DWORD Count;
  BIDI_RESPONSE_DATA aData[1];
};

// Entry i of a container's array.
inline BIDI_REQUEST_DATA& KvBidiRequest(BIDI_REQUEST_CONTAINER* c, DWORD i) {
  return (&c->aData[0])[i];
}
inline BIDI_RESPONSE_DATA& KvBidiResponse(BIDI_RESPONSE_CONTAINER* c, DWORD i) {
  return (&c->aData[0])[i];
}
