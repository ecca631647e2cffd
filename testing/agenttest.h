// The network registry agent on the simulated machine: its registration (its
// window counts only in a process of the registered program), and a device
// node whose settings the agent's answers reach.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "driverui/ext/nraprovider.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/registry.h"

namespace agenttest {

// This test program's full path.
inline std::u16string OwnProgram() {
  WCHAR path[1024] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  return std::u16string(path, n < 1024 ? n : 0);
}

// Registers the program as the machine's agent (this program by default).
inline void RegisterAgentProgram(const std::u16string& program = OwnProgram()) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, GNRAProvider::kAgentKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, GNRAProvider::kAgentProgramValue, 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(program.c_str()),
                 static_cast<DWORD>((program.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// Node 228 of a configuration with the children the agent's answers reach, and the paper
// handling units: an input unit recognised by its tray capacities, an
// envelope feeder and a duplex unit recognised by name (the feeder with
// memory choices), and an output accessory of two bins.
inline GAttributeComposite* MakeDeviceRoot() {
  uint32_t k = 0;
  auto* root = new GAttributeComposite(&(k = 228));
  root->AddChild(new GStringAttribute("", &(k = 229)));
  auto* models = new GAttributeComposite(&(k = 230));
  models->AddChild(new GStringAttribute("KV Corvid 4400", &(k = 0)));
  models->AddChild(new GStringAttribute("KV Corvid 4400n", &(k = 0)));
  root->AddChild(models);
  root->AddChild(new GValueAttribute(0, &(k = 313)));
  root->AddChild(new GRangeAttribute(8, 64, 1, 16, &(k = 202)));
  root->AddChild(new GValueAttribute(0, &(k = 204)));
  root->AddChild(new GValueAttribute(32, &(k = 201)));
  root->AddChild(new GValueAttribute(1, &(k = 231)));
  root->AddChild(new GValueAttribute(0, &(k = 980)));
  root->AddChild(new GValueAttribute(0, &(k = 1011)));
  root->AddChild(new GValueAttribute(5, &(k = 441)));
  root->AddChild(new GValueAttribute(7, &(k = 226)));
  root->AddChild(new GRangeAttribute(1, 2, 1, 1, &(k = 232)));
  root->AddChild(new GRangeAttribute(1, 3, 1, 1, &(k = 233)));
  root->AddChild(new GRangeAttribute(1, 3, 1, 1, &(k = 234)));
  root->AddChild(new GRangeAttribute(1, 2, 1, 1, &(k = 236)));
  root->AddChild(new GRangeAttribute(1, 4, 1, 1, &(k = 700)));
  auto* media = new GAttributeComposite(&(k = 701));
  media->AddChild(new GStringAttribute("Old medium", &(k = 0)));
  root->AddChild(media);

  auto* devices = new GAttributeComposite(&(k = 90));
  // Input unit: two choices of a 150-sheet tray at position 2 (type 1) and a
  // tray at position 3 (type 3) of 500 or 250 sheets.
  auto* input = new GPaperHandlingDevice("Lower trays", 0, 0, 1, 3, 0, &(k = 1001));
  auto variant = [](std::vector<std::pair<int16_t, int32_t>> trays) {
    uint32_t key = 0;
    auto* v = new GAttributeComposite();
    for (auto [type, capacity] : trays)
      v->AddChild(new GTray("tray", type, 0, 0, capacity, 0, nullptr, &key));
    return GCountedPtr(v);
  };
  input->AddChild(1, variant({{1, 150}, {3, 500}}));
  input->AddChild(2, variant({{1, 150}, {3, 250}}));
  input->SetSelectedId(1);
  devices->AddChild(input);
  auto* feeder = new GPaperHandlingDevice("Envelope Feeder", 0, 1, 0, 1, 1, &(k = 1002));
  for (uint16_t id : {1, 2, 3, 4}) feeder->AddChild(id, variant({{5, 10}}));
  feeder->SetSelectedId(1);
  devices->AddChild(feeder);
  auto* duplex = new GPaperHandlingDevice("KV Duplexer", 0, 1, 1, 2, 0, &(k = 1003));
  duplex->AddChild(1, variant({}));
  devices->AddChild(duplex);
  auto bins = [](int n) {
    uint32_t key = 0;
    auto* v = new GAttributeComposite();
    for (int i = 0; i < n; ++i) v->AddChild(new GBin("bin", static_cast<int16_t>(i), &key));
    return GCountedPtr(v);
  };
  auto* faceDown = new GPaperHandlingDevice("Face-down", 1, 0, 1, 0, 0, &(k = 1004));
  faceDown->AddChild(1, bins(1));
  devices->AddChild(faceDown);
  auto* stacker = new GPaperHandlingDevice("KV Stacker", 1, 1, 0, 1, 0, &(k = 1005));
  stacker->AddChild(1, bins(2));
  devices->AddChild(stacker);
  root->AddChild(devices);
  return root;
}

}  // namespace agenttest
