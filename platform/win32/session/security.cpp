// The session's token: its groups follow the machine's session settings.
#include "platform/win32/session/security.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/registry/machine.h"

namespace {

constexpr char16_t kSessionKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Session";

// A SID's bytes: revision 1, the sub-authority count, the six-byte
// authority (big-endian), then each sub-authority as a 32-bit word.
std::vector<uint8_t> SidBytes(const BYTE authority[6], const std::vector<DWORD>& subs) {
  // Two sub-authorities give 8 + 4 * 2 = 16 bytes.
  std::vector<uint8_t> out(8 + 4 * subs.size());
  out[0] = 1;
  out[1] = static_cast<uint8_t>(subs.size());
  std::memcpy(out.data() + 2, authority, 6);
  for (size_t i = 0; i < subs.size(); ++i) std::memcpy(out.data() + 8 + 4 * i, &subs[i], 4);
  return out;
}

// Takes the count from the SID's second byte, so the pointer must lead to a complete SID.
size_t SidLength(const void* sid) { return 8 + 4 * static_cast<const uint8_t*>(sid)[1]; }

// A missing or empty value counts as no, which leaves the session with the Administrators group.
bool StandardUser() {
  KvRegValue v;
  return KvMachineGetValue(kSessionKey, u"StandardUser", &v) && !v.fData.empty() && v.fData[0];
}

// Everyone, Users, and Administrators for a session that is not a
// standard user's.
std::vector<std::vector<uint8_t>> SessionGroups() {
  const BYTE world[6] = {0, 0, 0, 0, 0, 1};
  const BYTE nt[6] = {0, 0, 0, 0, 0, SECURITY_NT_AUTHORITY_VALUE};
  std::vector<std::vector<uint8_t>> groups = {
      SidBytes(world, {0}), SidBytes(nt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS})};
  if (!StandardUser())
    groups.push_back(SidBytes(nt, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}));
  return groups;
}

}  // namespace

// Reports that the thread has no token of its own, whatever the arguments, and clears the caller's
// handle.
BOOL OpenThreadToken(HANDLE, DWORD, BOOL, HANDLE* token) {
  if (token) *token = nullptr;
  SetLastError(ERROR_NO_TOKEN);
  return FALSE;
}

// Meant to be called twice: first to learn the size, then with a buffer that large. The block
// holds the group array followed by the SIDs it points to. With all three groups the SIDs take 12
// + 16 + 16 = 44 bytes after the array.
BOOL GetTokenInformation(HANDLE handle, TOKEN_INFORMATION_CLASS kind, void* info, DWORD length,
                         DWORD* returned) {
  const bool known = KvFindHandle(handle) != nullptr;
  if (!known || !returned || kind != TokenGroups) {
    SetLastError(known ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::vector<std::vector<uint8_t>> groups = SessionGroups();
  const size_t count = groups.size();
  const size_t head = offsetof(TOKEN_GROUPS, Groups) + count * sizeof(SID_AND_ATTRIBUTES);
  size_t need = head;
  for (const auto& g : groups) need += g.size();
  *returned = static_cast<DWORD>(need);
  // The needed size has been stored by now, so a caller with no buffer or a short one can allocate
  // and retry.
  if (!info || length < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* bytes = static_cast<uint8_t*>(info);
  auto* out = static_cast<TOKEN_GROUPS*>(info);
  out->GroupCount = static_cast<DWORD>(count);
  size_t at = head;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(bytes + at, groups[i].data(), groups[i].size());
    // Points into the caller's own buffer, so the SIDs last only as long as it does, and a copy of
    // the block would still point at the original.
    out->Groups[i].Sid = bytes + at;
    out->Groups[i].Attributes = SE_GROUP_ENABLED;
    at += groups[i].size();
  }
  return TRUE;
}

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD s0,
                              DWORD s1, DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7,
                              PSID* sid) {
  // Eight is the number of sub-authority arguments; a larger count would read past the array
  // below.
  if (!authority || !sid || count > 8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD all[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  const auto bytes = SidBytes(authority->Value, std::vector<DWORD>(all, all + count));
  // The caller owns this array and releases it with FreeSid.
  auto* out = new uint8_t[bytes.size()];
  std::memcpy(out, bytes.data(), bytes.size());
  *sid = out;
  return TRUE;
}

// Comparing the lengths first keeps memcmp within both SIDs. A null SID equals nothing, not even
// another null.
BOOL EqualSid(PSID a, PSID b) {
  if (!a || !b) return FALSE;
  const size_t length = SidLength(a);
  return length == SidLength(b) && std::memcmp(a, b, length) == 0;
}

// Only for SIDs from AllocateAndInitializeSid; those returned by GetTokenInformation lie inside
// the caller's buffer. Null is accepted.
PSID FreeSid(PSID sid) {
  delete[] static_cast<uint8_t*>(sid);
  return nullptr;
}
