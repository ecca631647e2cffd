// The port-configuration library's stand-in module.
#include "platform/outside/kvportcfg.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/outside/outsidemodule.h"
#include "platform/win32/registry/machine.h"

namespace {

// Provides a module whose settings objects keep DWORDs in the machine settings, under a key made
// of port kind and model. RegistryModel hands out the objects, and their ReadValue and WriteValue
// use the same two functions that a test can call directly. The log, the module's path and the
// objects share one mutex. Installing and removing clear the log but leave the objects and the
// stored values.
constexpr char16_t kSettingsKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\PortConfig\\";

std::u16string Wide(std::string_view text) {
  std::u16string out;
  // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

std::u16string KeyOf(std::string_view portKind, std::string_view model) {
  return kSettingsKey + Wide(portKind) + u"\\" + Wide(model);
}

class Settings;

struct State {
  std::mutex fMutex;
  std::vector<std::string> fCalls;
  std::u16string fPath;
  // Handed out once per port kind and model, kept for the process.
  std::map<std::u16string, std::unique_ptr<Settings>> fObjects;
};

State& S() {
  static State s;
  return s;
}

// Takes the mutex itself, so it must not be called with the mutex held: std::mutex is not
// recursive.
void Note(std::string call) {
  std::lock_guard lock(S().fMutex);
  S().fCalls.push_back(std::move(call));
}

class Settings final : public KvIoSettings {
 public:
  Settings(std::string portKind, std::string model)
      : fKind(std::move(portKind)), fModel(std::move(model)) {}
  ~Settings() = default;
  long Op1() override { return 0; }
  long Op2() override { return 0; }
  long Op3() override { return 0; }
  long Op4() override { return 0; }
  long Op5() override { return 0; }
  long Op6() override { return 0; }
  long Op7() override { return 0; }
  long Op8() override { return 0; }
  long Op9() override { return 0; }
  long Op10() override { return 0; }
  long Op11() override { return 0; }
  long Op12() override { return 0; }
  // Answers 1 even when nothing is stored; *value then keeps the default it came with. Only a null
  // argument gives 0, and that call is not logged.
  long ReadValue(const char* name, uint32_t* value) override {
    if (!name || !value) return 0;
    Note(std::string("Read ") + name);
    *value = KvPortConfigValue(fKind, fModel, name, *value);
    return 1;
  }
  long Op14() override { return 0; }
  long WriteValue(const char* name, uint32_t value) override {
    if (!name) return 0;
    Note(std::string("Write ") + name + " " + std::to_string(value));
    KvSetPortConfigValue(fKind, fModel, name, value);
    return 1;
  }

 private:
  std::string fKind, fModel;
};

void Utilities() { Note("Utilities"); }

KvIoSettings* RegistryModel(const char* portKind, const char* model) {
  if (!portKind || !model) return nullptr;
  Note(std::string("Model ") + portKind + " " + model);
  std::lock_guard lock(S().fMutex);
  // The same kind and model give the same object again. The map owns it through a pointer, so the
  // address handed out stays valid as the map grows.
  auto& object = S().fObjects[KeyOf(portKind, model)];
  if (!object) object = std::make_unique<Settings>(portKind, model);
  return object.get();
}

void* Registry(const char*, const char*) {
  Note("Registry");
  return nullptr;
}

}  // namespace

void KvInstallPortConfig(std::u16string_view folder, const std::vector<std::string>& entries) {
  KvRemovePortConfig();
  std::map<std::string, FARPROC> table;
  for (const std::string& e : entries) {
    // Names other than these three are passed over without an error.
    if (e == "_KVIORegistry@8") table[e] = reinterpret_cast<FARPROC>(&Registry);
    if (e == "_KVIoUtilities@0") table[e] = reinterpret_cast<FARPROC>(&Utilities);
    if (e == "_KVIORegistryModel@8") table[e] = reinterpret_cast<FARPROC>(&RegistryModel);
  }
  const std::u16string path = KvPlaceModule(folder, kPortConfigModuleName, table);
  std::lock_guard lock(S().fMutex);
  S().fPath = path;
  S().fCalls.clear();
}

void KvRemovePortConfig() {
  std::u16string path;
  {
    std::lock_guard lock(S().fMutex);
    // The swap leaves fPath empty, so a path is handed on for removal only once.
    path.swap(S().fPath);
    S().fCalls.clear();
  }
  KvTakeModuleAway(path);
}

uint32_t KvPortConfigValue(std::string_view portKind, std::string_view model, std::string_view name,
                           uint32_t fallback) {
  KvRegValue v;
  if (!KvMachineGetValue(KeyOf(portKind, model), Wide(name), &v) || v.fData.size() != 4)
    return fallback;
  // Lowest byte first: 60 EA 00 00 gives 0xEA60, which is 60000. The top byte is widened before
  // its shift, as 0x80 << 24 does not fit a signed int.
  return v.fData[0] | v.fData[1] << 8 | v.fData[2] << 16 | static_cast<uint32_t>(v.fData[3]) << 24;
}

void KvSetPortConfigValue(std::string_view portKind, std::string_view model, std::string_view name,
                          uint32_t value) {
  KvMachineSetDword(KeyOf(portKind, model), Wide(name), value);
}

std::vector<std::string> KvPortConfigCalls() {
  std::lock_guard lock(S().fMutex);
  return S().fCalls;
}
