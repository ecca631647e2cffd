// The provider registry, the provider and session bases, and port names.
#include "framework/object/settings/provider.h"

#include <algorithm>
#include <cctype>

#include "framework/object/os/unicode.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// ---- GProvider

GProvider::GProvider() = default;
GProvider::GProvider(const GProvider& other) = default;
GProvider::~GProvider() = default;

// The 4 added bytes are the version word that both save methods write after the root part. With a
// 12-byte root part the answer is 16, so a further stored field must raise this number too.
RWspace GProvider::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 4; }

void GProvider::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  // The word has to be read although its value is ignored: otherwise whatever is stored behind the
  // provider would be read 4 bytes too early.
  s >> version;  // not checked
}

void GProvider::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  f.Read(version);  // not checked
}

void GProvider::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << ClassVersion();
}

void GProvider::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
}

KV_DEFINE_ISKINDOF(GProvider, MPersistentObject)

GProviderSession* GProvider::CreateSession(GSettingsStore*, const char*, uint32_t,
                                           const char16_t*) {
  // The registry takes null as a refusal and goes on to the next provider, so a provider needs to
  // override only the creation method for the kind of object it makes.
  return nullptr;
}

MPersistentObject* GProvider::CreateDeviceObject(GJobState*, const char*, uint32_t,
                                                 const char16_t*) {
  return nullptr;
}

// With capabilities 3, mask 1 gives 3 & 1 == 1 and is supported, while mask 4 gives 0 and is not.
// Mask 0 asks for nothing and is met by any provider that keeps this version.
bool GProvider::Supports(uint32_t mask) { return (GetCapabilities() & mask) == mask; }

// ---- GProviderSession

GProviderSession::GProviderSession(GProvider* provider, GSettingsStore* owner,
                                   const char16_t* printerName)
    : fProvider(provider), fOwner(owner), fPrinterName(printerName) {}
// Provider and owner are plain pointers and stay untouched here, so both must live as long as
// anyone uses them through the session.
GProviderSession::~GProviderSession() = default;
const RWCString& GProviderSession::GetFirstText() const { return fFirstText; }
const RWCString& GProviderSession::GetSecondText() const { return fSecondText; }

// ---- GRequestKey

GRequestKey::~GRequestKey() = default;
// The base matches nothing, not even itself; a key that can be matched must override this.
bool GRequestKey::Matches(const GRequestKey*) const { return false; }

// ---- GProviderRegistry

GProviderRegistry& GProviderRegistry::Instance() {
  static GProviderRegistry registry;
  return registry;
}

namespace {
// Splits the capability word in two: the low 16 bits concern device objects, and a value above
// this constant has at least one session bit set.
constexpr uint32_t kDeviceBits = 0xFFFF;
}  // namespace

// The capabilities at this moment decide the lists: 0x10003 enters both, 3 only the device list. A
// provider with no bits gets 0 as its answer but is stored nowhere, so its name stays free. A null
// provider or name is refused with 1, like a taken name.
int GProviderRegistry::Register(GProvider* provider, const char* name) {
  if (!provider || !name || Find(name)) return 1;
  if ((provider->GetCapabilities() & kDeviceBits) != 0)
    fDeviceProviders.push_back({name, provider});
  if (provider->GetCapabilities() > kDeviceBits) fSessionProviders.push_back({name, provider});
  return 0;
}

int GProviderRegistry::Unregister(const char* name) {
  if (!name) return 0;
  // One provider may stand in both lists under the same name, so both are swept. An unknown name
  // removes nothing and still gets 0.
  auto named = [&](const Entry& e) { return e.name == name; };
  std::erase_if(fDeviceProviders, named);
  std::erase_if(fSessionProviders, named);
  return 0;
}

MPersistentObject* GProviderRegistry::CreateDeviceObject(GJobState* job, const char16_t* portName,
                                                         uint32_t mask) {
  // Providers are asked in the order of registration, and the first that returns an object ends
  // the search. A provider must not register or unregister anything while it is being asked,
  // because that could invalidate this loop and the name pointer passed to it.
  for (const Entry& e : fDeviceProviders) {
    if ((e.provider->GetCapabilities() & mask) != mask) continue;
    if (MPersistentObject* made =
            e.provider->CreateDeviceObject(job, e.name.c_str(), mask, portName))
      return made;
  }
  return nullptr;
}

GProviderSession* GProviderRegistry::CreateSession(GSettingsStore* owner,
                                                   const char16_t* printerName, uint32_t mask) {
  // Same search as for device objects, over the session list. Mask 0 lets every provider in that
  // list be asked.
  for (const Entry& e : fSessionProviders) {
    if ((e.provider->GetCapabilities() & mask) != mask) continue;
    if (GProviderSession* made =
            e.provider->CreateSession(owner, e.name.c_str(), mask, printerName))
      return made;
  }
  return nullptr;
}

uint32_t GProviderRegistry::CountProviders(uint32_t mask) {
  uint32_t n = 0;
  // Each half of the mask that has bits opens its own list, but Supports tests the whole mask. For
  // mask 0x10001 a provider with 0x10003 is therefore counted twice, once per list. Mask 0 opens
  // neither list and gives 0.
  if ((mask & kDeviceBits) != 0)
    for (const Entry& e : fDeviceProviders) n += e.provider->Supports(mask) ? 1 : 0;
  if (mask > kDeviceBits)
    for (const Entry& e : fSessionProviders) n += e.provider->Supports(mask) ? 1 : 0;
  return n;
}

GProvider* GProviderRegistry::Find(const char* name) const {
  if (!name) return nullptr;
  // Register calls this for its duplicate check, which keeps names distinct across both lists. A
  // provider in both has the same name in each, so the first hit is enough.
  for (const auto* list : {&fDeviceProviders, &fSessionProviders})
    for (const Entry& e : *list)
      if (e.name == name) return e.provider;
  return nullptr;
}

void GProviderRegistry::Reset() {
  fDeviceProviders.clear();
  fSessionProviders.clear();
}

// ---- Port names

namespace {
// Only the text is folded to lower case, so the prefix must be given in lower case. The length
// test comes before the character is read, and the cast keeps negative char values away from
// tolower.
bool StartsNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// "lpt1", "lpt1:" and the like: the prefix, one digit, an optional colon.
bool IsNumberedPort(const std::string& s, const char* prefix) {
  if (!StartsNoCase(s, prefix)) return false;
  // The length test must precede the access to s[3], and the fixed index presumes a three-letter
  // prefix. "LPT10" has an allowed length of 5 but fails below, since its fifth character is not a
  // colon.
  if (s.size() != 4 && s.size() != 5) return false;
  if (!std::isdigit(static_cast<unsigned char>(s[3]))) return false;
  return s.size() == 4 || s[4] == ':';
}
}  // namespace

int ClassifyPortName(const char16_t* portName) {
  if (!portName) return kPortOther;
  RWCString narrow;
  ToNarrowString(portName, narrow);
  const std::string& s = narrow.str();
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return kPortNetwork;
  if (IsNumberedPort(s, "lpt")) return kPortParallel;
  if (IsNumberedPort(s, "com")) return kPortSerial;
  // The order of tests matters: "file:" and "lpt1:" also end in a colon and would come out as
  // kPortNamed if the general test ran first. "LPT:" has no digit, fails the numbered test and
  // does end up there.
  if (s.size() == 5 && StartsNoCase(s, "file:")) return kPortFile;
  if (!s.empty() && s.back() == ':') return kPortNamed;
  return kPortOther;
}
