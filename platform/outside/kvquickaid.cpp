// The support service's stand-in module.
#include "platform/outside/kvquickaid.h"

#include <map>
#include <mutex>

#include "platform/outside/outsidemodule.h"
#include "platform/win32/registry/machine.h"

namespace {

// Provides a module whose two entries log the printer they are given and answer 0 if it is served,
// 1 if not. KvQuickaidServe marks a printer in the machine settings, where Served looks it up on
// each call. Installing and removing clear the log but not those marks.
constexpr char16_t kServedKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Quickaid\\Served";

struct State {
  std::mutex fMutex;
  std::vector<std::string> fCalls;
  std::u16string fPath;
};

State& S() {
  static State s;
  return s;
}

std::u16string Wide(std::string_view text) {
  std::u16string out;
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

void Note(const char* entry, const char* printer) {
  std::lock_guard lock(S().fMutex);
  S().fCalls.push_back(std::string(entry) + " " + (printer ? printer : "<none>"));
}

// A null or empty name is never served. Only the first stored byte counts; the 1 written by
// KvQuickaidServe puts a 1 there.
bool Served(const char* printer) {
  KvRegValue v;
  return printer && *printer && KvMachineGetValue(kServedKey, Wide(printer), &v) &&
         !v.fData.empty() && v.fData[0];
}

int Launcher(const char* printer) {
  Note("Launcher", printer);
  return Served(printer) ? 0 : 1;
}

int ResolverA(const char* printer) {
  Note("ResolverA", printer);
  return Served(printer) ? 0 : 1;
}

}  // namespace

void KvInstallQuickaid(std::u16string_view folder, const std::vector<std::string>& entries) {
  KvRemoveQuickaid();
  std::map<std::string, FARPROC> table;
  for (const std::string& e : entries) {
    if (e == "Launcher") table[e] = reinterpret_cast<FARPROC>(&Launcher);
    if (e == "ResolverA") table[e] = reinterpret_cast<FARPROC>(&ResolverA);
  }
  const std::u16string path = KvPlaceModule(folder, kQuickaidModuleName, table);
  std::lock_guard lock(S().fMutex);
  S().fPath = path;
  S().fCalls.clear();
}

void KvRemoveQuickaid() {
  std::u16string path;
  {
    std::lock_guard lock(S().fMutex);
    // Taking the path out under the lock lets KvTakeModuleAway run after the lock is released.
    path.swap(S().fPath);
    S().fCalls.clear();
  }
  KvTakeModuleAway(path);
}

void KvQuickaidServe(std::string_view printer) { KvMachineSetDword(kServedKey, Wide(printer), 1); }

std::vector<std::string> KvQuickaidCalls() {
  std::lock_guard lock(S().fMutex);
  // Returns a copy; the log itself is not emptied.
  return S().fCalls;
}
