/*
 * Reaches an agent program through a registered window message and offers it to the settings
 * framework as a provider. Supports and SendRequest connect on demand: Connect finds the agent's
 * window and keeps it only when its process runs the program named in the registry. Window and
 * message then stay cached until Disconnect or a version 1 restore clears them. The two functions
 * at the end create, register and free one shared instance.
 */
#include "driverui/ext/nraprovider.h"

#include <new>

#include "driverui/ext/bidiconfig.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/process.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr WPARAM kRequestWParam = 3;

GNRAProvider* sAgentProvider = nullptr;

// The agent program the machine's set-up registered, as a full path; empty
// when none is registered or the value is not a terminated text that fits.
std::u16string RegisteredAgentProgram() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, GNRAProvider::kAgentKey, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return {};
  WCHAR path[MAX_PATH + 1] = {};
  // One WCHAR is held back, so the zeroed last element stays a terminator: with MAX_PATH at 260
  // the call may fill 520 of the 522 bytes. A longer value fails and counts as none registered.
  DWORD type = 0, size = sizeof path - sizeof(WCHAR);
  const LSTATUS status = RegQueryValueExW(key, GNRAProvider::kAgentProgramValue, nullptr, &type,
                                          reinterpret_cast<LPBYTE>(path), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  // The size is in bytes and may include the terminator: a stored "a.exe" of 12 bytes gives 6
  // characters, cut to 5 below.
  std::u16string program(path, size / sizeof(WCHAR));
  if (const size_t end = program.find(u'\0'); end != std::u16string::npos) program.resize(end);
  return program;
}

// Whether the window belongs to a process that runs the registered agent
// program: any program can make a window of the agent's class.
bool RunsRegisteredAgent(HWND window) {
  const std::u16string registered = RegisteredAgentProgram();
  DWORD processId = 0;
  if (registered.empty() || !GetWindowThreadProcessId(window, &processId)) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return false;
  WCHAR image[MAX_PATH + 1] = {};
  // Goes in as the buffer's capacity and comes back as the length without the terminator.
  DWORD chars = MAX_PATH + 1;
  const BOOL named = QueryFullProcessImageNameW(process, 0, image, &chars);
  CloseHandle(process);
  return named && KvNameEquals(std::u16string_view(image, chars), registered);
}

}  // namespace

KV_DEFINE_PERSISTENT(GNRAProvider)

GNRAProvider::GNRAProvider() = default;
GNRAProvider::GNRAProvider(const GNRAProvider& other) = default;
GNRAProvider::~GNRAProvider() = default;

// The 4 is the version word. The sum must match what the two save methods write; window, message
// and time-out are not stored.
RWspace GNRAProvider::BinaryStoreSize() const {
  return GProvider::BinaryStoreSize() + 4 + fFirst.BinaryStoreSize() + fSecond.BinaryStoreSize();
}

void GNRAProvider::RestoreFromStream(RWvistream& s) {
  GProvider::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (version != 1) return;
  // A restored provider starts unconnected, so the next Supports or SendRequest looks for the
  // window afresh.
  fWindow = nullptr;
  fMessage = 0;
  fFirst.RestoreFromStream(s);
  fSecond.RestoreFromStream(s);
}

void GNRAProvider::RestoreFromFile(RWFile& f) {
  GProvider::RestoreFromFile(f);
  uint32_t version = 0;
  f.Read(version);
  if (version != 1) return;
  fWindow = nullptr;
  fMessage = 0;
  fFirst.RestoreFromFile(f);
  fSecond.RestoreFromFile(f);
}

void GNRAProvider::SaveToStream(RWvostream& s) const {
  GProvider::SaveToStream(s);
  s << ClassVersion();
  fFirst.SaveToStream(s);
  fSecond.SaveToStream(s);
}

void GNRAProvider::SaveToFile(RWFile& f) const {
  GProvider::SaveToFile(f);
  f.Write(ClassVersion());
  fFirst.SaveToFile(f);
  fSecond.SaveToFile(f);
}

KV_DEFINE_ISKINDOF(GNRAProvider, GProvider)

bool GNRAProvider::IsEqualTo(const MPersistentObject* other) const {
  // The connection counts too: a connected provider differs from an unconnected one with equal
  // composites. The time-out is not compared.
  auto* o = dynamic_cast<const GNRAProvider*>(other);
  return o && o->IsA() == IsA() && GProvider::IsEqualTo(other) && o->fWindow == fWindow &&
         o->fMessage == fMessage && fFirst.IsEqualTo(&o->fFirst) && fSecond.IsEqualTo(&o->fSecond);
}

GProviderSession* GNRAProvider::CreateSession(GSettingsStore* owner, const char* registeredName,
                                              uint32_t, const char16_t* sessionName) {
  return new (std::nothrow) GBidiConfiguration(this, registeredName, owner, sessionName);
}

bool GNRAProvider::Supports(uint32_t mask) {
  // Tested first, so that a foreign mask such as 0x10001 never starts a window search.
  if (mask != kCapability) return false;
  return IsConnected() || Connect();
}

bool GNRAProvider::Connect() {
  // Windows gives every program that registers this text the same message number, or 0 on failure.
  // It is kept even when no window is found.
  fMessage = RegisterWindowMessageW(u"KVNRA_CLIENT_REQUEST");
  fWindow = FindWindowW(u"kvnra", nullptr);
  if (fWindow && !RunsRegisteredAgent(fWindow)) fWindow = nullptr;
  return fWindow && fMessage;
}

int GNRAProvider::Disconnect() {
  fWindow = nullptr;
  fMessage = 0;
  return 1;
}

bool GNRAProvider::SendRequest(uint32_t code) {
  if (!IsConnected() && !Connect()) return false;
  DWORD_PTR answer = 1;
  // SMTO_ABORTIFHUNG gives up early on a window that already counts as hung, and SMTO_BLOCK keeps
  // this thread from handling other calls meanwhile. A failed send leaves the connection cached.
  if (!SendMessageTimeoutW(fWindow, fMessage, kRequestWParam, static_cast<LPARAM>(code),
                           SMTO_BLOCK | SMTO_ABORTIFHUNG, fTimeoutMs, &answer))
    return false;
  return answer == 0;
}

bool RegisterAgentProvider() {
  if (sAgentProvider) return true;
  sAgentProvider = new (std::nothrow) GNRAProvider();
  if (!sAgentProvider) return false;
  if (GProviderRegistry::Instance().Register(sAgentProvider, kAgentProviderName) != 0) {
    // Clearing the pointer as well lets a later call try again instead of reporting success.
    delete sAgentProvider;
    sAgentProvider = nullptr;
    return false;
  }
  return true;
}

void UnregisterAgentProvider() {
  if (!sAgentProvider) return;
  // Must come before the delete, or the registry would still hold a freed provider.
  GProviderRegistry::Instance().Unregister(kAgentProviderName);
  delete sAgentProvider;
  sAgentProvider = nullptr;
}
