// Session calls of the stand-in layer, over the machine settings under
// HKEY_LOCAL_MACHINE\KvMachine: Names "UserLocale"; Session "TokenDenied",
// "ShutdownDenied", "ExitWindows", "ExitFlags" (all REG_DWORD).
#include "platform/win32/session/session.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

const char16_t kNames[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";
const char16_t kSession[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Session";

// A missing value and one whose data is not four bytes long both give the fallback, so callers
// need no error path.
DWORD Setting(const char16_t* key, const char16_t* name, DWORD fallback) {
  KvRegValue v;
  if (!KvMachineGetValue(key, name, &v) || v.fData.size() != 4) return fallback;
  return LoadU32(v.fData.data());
}

// Holds no state: the type alone lets AdjustTokenPrivileges tell a token handle from other
// handles.
class Token : public KvObject {};

// The privileges this layer knows, by their locally unique ids.
struct Privilege {
  const char16_t* fName;
  DWORD fId;
};
const Privilege kPrivileges[] = {{u"SeShutdownPrivilege", 19}, {u"SeDebugPrivilege", 20}};

// Shared by the wide and ANSI forms. A null luid is refused before the name is looked at; an
// unknown name leaves *luid as it was.
BOOL Lookup(std::u16string_view name, LUID* luid) {
  if (!luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const Privilege& p : kPrivileges)
    if (KvNameEquals(name, p.fName)) {
      *luid = {p.fId, 0};
      return TRUE;
    }
  SetLastError(ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

}  // namespace

LCID GetUserDefaultLCID() { return Setting(kNames, u"UserLocale", 1033); }

void KvMachineSetUserLocale(LCID locale) { KvMachineSetDword(kNames, u"UserLocale", locale); }

BOOL ExitWindowsEx(UINT flags, DWORD) {
  // With nothing recorded yet the fallback 0 makes the first call store 1.
  KvMachineSetDword(kSession, u"ExitWindows", Setting(kSession, u"ExitWindows", 0) + 1);
  KvMachineSetDword(kSession, u"ExitFlags", flags);
  return TRUE;
}

DWORD KvExitWindowsCount() { return Setting(kSession, u"ExitWindows", 0); }

UINT KvLastExitWindowsFlags() { return Setting(kSession, u"ExitFlags", 0); }

// The pseudo handle Windows uses for the current process; OpenProcessToken ignores its process
// argument.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL OpenProcessToken(HANDLE, DWORD, HANDLE* token) {
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Setting(kSession, u"TokenDenied", 0) == 1) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *token = KvAddHandle(std::make_shared<Token>());
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR, LPCWSTR name, LUID* luid) { return Lookup(KvWide(name), luid); }

BOOL LookupPrivilegeValueA(LPCSTR, LPCSTR name, LUID* luid) {
  // Each char is widened by itself, with no code page; that is enough because the names in
  // kPrivileges are ASCII.
  std::string text = name ? name : "";
  return Lookup(std::u16string(text.begin(), text.end()), luid);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL, TOKEN_PRIVILEGES* state, DWORD, TOKEN_PRIVILEGES*,
                           DWORD* returned) {
  if (!KvFindHandleOf<Token>(token)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (returned) *returned = 0;
  DWORD status = ERROR_SUCCESS;
  // Only the first entry is examined; 19 is the id kPrivileges gives SeShutdownPrivilege.
  if (state && state->PrivilegeCount >= 1 && state->Privileges[0].Luid.LowPart == 19 &&
      Setting(kSession, u"ShutdownDenied", 0) == 1)
    status = ERROR_NOT_ALL_ASSIGNED;
  // Set on success too: the call returns TRUE either way, so a stale error would look like a
  // refused privilege.
  SetLastError(status);
  return TRUE;
}

// Writes both values each time, so false lifts an earlier denial. The shut-down setting is read at
// adjustment, so it also affects tokens already open.
void KvMachineSetSessionDenials(bool token, bool shutdown) {
  KvMachineSetDword(kSession, u"TokenDenied", token ? 1 : 0);
  KvMachineSetDword(kSession, u"ShutdownDenied", shutdown ? 1 : 0);
}

namespace {
std::atomic<void (*)()> gExitHook{nullptr};
}  // namespace

void KvSetExitProcessHook(void (*hook)()) { gExitHook = hook; }

void ExitProcess(UINT code) {
  // The exchange empties the slot before the call, so a hook that itself calls ExitProcess is not
  // run again. It must precede std::exit, which destroys statics.
  if (void (*hook)() = gExitHook.exchange(nullptr)) hook();
  std::exit(static_cast<int>(code));
}
