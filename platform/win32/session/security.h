// Token groups and security identifiers of the stand-in layer: the
// session's process token (session.h) lists the groups Everyone and Users,
// and Administrators unless the machine runs a standard user's session
// (registry.h's KvMachineSetStandardUser). Threads carry no token of their
// own.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"
#include "platform/win32/session/session.h"

using PSID = void*;

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];
};

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenGroups = 2 };

inline constexpr DWORD kReadControl = 0x00020000;  // READ_CONTROL
inline constexpr DWORD ERROR_NO_TOKEN = 1008;
inline constexpr DWORD SE_GROUP_ENABLED = 0x4;
inline constexpr BYTE SECURITY_NT_AUTHORITY_VALUE = 5;
inline constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
inline constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
inline constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;

// The current thread never has a token: FALSE with ERROR_NO_TOKEN.
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token);
// TokenGroups of a token handle: the groups and their identifiers in one
// block. A short
// buffer answers FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* info, DWORD length,
                         DWORD* returned);
// At most eight sub-authorities; the identifier is freed with FreeSid.
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD s0,
                              DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7,
                              PSID* sid);
BOOL EqualSid(PSID a, PSID b);
PSID FreeSid(PSID sid);
