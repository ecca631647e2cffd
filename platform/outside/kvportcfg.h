// The outside port-configuration module "kvportcfg.dll": a settings object
// per port kind and printer model whose values are kept in machine
// settings. The module is there only once a test installs it; its calls are
// recorded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kPortConfigModuleName = "kvportcfg.dll";

// The settings object as its callers see it: reading is its 13th operation,
// writing its 15th; the others belong to the library alone.
class KvIoSettings {
 public:
  virtual long Op1() = 0;
  virtual long Op2() = 0;
  virtual long Op3() = 0;
  virtual long Op4() = 0;
  virtual long Op5() = 0;
  virtual long Op6() = 0;
  virtual long Op7() = 0;
  virtual long Op8() = 0;
  virtual long Op9() = 0;
  virtual long Op10() = 0;
  virtual long Op11() = 0;
  virtual long Op12() = 0;
  // `value` holds the default on entry and the stored value on return.
  virtual long ReadValue(const char* name, uint32_t* value) = 0;
  virtual long Op14() = 0;
  virtual long WriteValue(const char* name, uint32_t value) = 0;

 protected:
  ~KvIoSettings() = default;
};

// The entries' types, bound by name with GetProcAddress.
using KvIoUtilitiesEntry = void (*)();
using KvIoRegistryModelEntry = KvIoSettings* (*)(const char* portKind, const char* model);
using KvIoRegistryEntry = void* (*)(const char* portKind, const char* name);

// Puts the module in the folder (a Windows path) with the entries named
// ("_KVIORegistry@8", "_KVIoUtilities@0", "_KVIORegistryModel@8" or some).
void KvInstallPortConfig(std::u16string_view folder,
                         const std::vector<std::string>& entries = {
                             "_KVIORegistry@8", "_KVIoUtilities@0", "_KVIORegistryModel@8"});
void KvRemovePortConfig();
// The stored value, or `fallback` when none is stored.
uint32_t KvPortConfigValue(std::string_view portKind, std::string_view model, std::string_view name,
                           uint32_t fallback);
void KvSetPortConfigValue(std::string_view portKind, std::string_view model, std::string_view name,
                          uint32_t value);
// "Utilities", "Model <kind> <model>", "Read <name>", "Write <name> <value>",
// oldest first.
std::vector<std::string> KvPortConfigCalls();
