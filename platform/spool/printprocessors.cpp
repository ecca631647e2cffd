// The print processors the simulated machine knows, each a key under
// Control\Print\Print Processors with its file and its data types.
#include <string>
#include <vector>

#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

constexpr char16_t kProcessors[] =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Print Processors";

}  // namespace

// WinPrint counts as known even with no registry key. An empty name is refused before the lookup.
bool KvIsPrintProcessor(std::u16string_view name) {
  if (name.empty()) return false;
  if (KvNameEquals(name, u"WinPrint")) return true;
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    // The parent key may not exist yet, so a null result means no processor is registered.
    const KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kProcessors));
    found = all && all->FindSubkey(name);
  });
  return found;
}

// Writes the same key path and Datatypes value that EnumPrintProcessorDatatypesW looks up.
void KvAddPrintProcessor(const std::u16string& name, const std::u16string& file,
                         const std::vector<std::u16string>& dataTypes) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kProcessors);
    // The name is added as one path component after the split, so a backslash inside it does not
    // create a deeper key.
    path.push_back(name);
    KvRegKey* key = KvMachine::Create(root, path);
    kvspool::PutText(key, u"Driver", file);
    kvspool::PutList(key, u"Datatypes", dataTypes);
    return true;
  });
}

void KvAddSystemPrintProcessor() {
  KvAddPrintProcessor(u"kvprintproc", u"kvprintproc.DLL", {u"RAW", u"NT EMF 1.008"});
}
