#include "driverui/ext/nraprovider.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {

constexpr RWClassID kProviderClass = 952;
constexpr WPARAM kRequestWParam = 3;

GNRAProvider* sAgentProvider = nullptr;

}  // namespace

KV_DEFINE_PERSISTENT(GNRAProvider)

GNRAProvider::GNRAProvider() = default;
GNRAProvider::GNRAProvider(const GNRAProvider& other) = default;
GNRAProvider::~GNRAProvider() = default;

RWspace GNRAProvider::BinaryStoreSize() const {
  return GProvider::BinaryStoreSize() + 4 + fFirst.BinaryStoreSize() + fSecond.BinaryStoreSize();
}

void GNRAProvider::RestoreFromStream(RWvistream& s) {
  GProvider::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (version != 1) return;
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

bool GNRAProvider::IsKindOf(RWClassID id) const {
  return id == kGNRAProviderID || id == kProviderClass || MPersistentObject::IsKindOf(id);
}

bool GNRAProvider::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GNRAProvider*>(other);
  return o && o->IsA() == IsA() && MPersistentObject::IsEqualTo(other) && o->fWindow == fWindow &&
         o->fMessage == fMessage && fFirst.IsEqualTo(&o->fFirst) && fSecond.IsEqualTo(&o->fSecond);
}

GProviderSession* GNRAProvider::CreateSession(GSettingsStore*, const char*, uint32_t,
                                              const char16_t*) {
  return nullptr;
}

bool GNRAProvider::Supports(uint32_t mask) {
  if (mask != kCapability) return false;
  return IsConnected() || Connect();
}

bool GNRAProvider::Connect() {
  fMessage = RegisterWindowMessageW(u"KVNRA_CLIENT_REQUEST");
  fWindow = FindWindowW(u"kvnra", nullptr);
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
    delete sAgentProvider;
    sAgentProvider = nullptr;
    return false;
  }
  return true;
}

void UnregisterAgentProvider() {
  if (!sAgentProvider) return;
  GProviderRegistry::Instance().Unregister(kAgentProviderName);
  delete sAgentProvider;
  sAgentProvider = nullptr;
}
