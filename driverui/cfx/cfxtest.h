// The settings trees, the store and the fixture of the configuration
// exchange tests: a stand-in library registered under the test folder,
// and imports and exports of one feature at a time.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "driverui/cfx/cfxlib.h"
#include "driverui/cfx/layout.h"
#include "driverui/cfx/physical.h"
#include "driverui/cfx/printing.h"
#include "driverui/cfx/translator.h"
#include "driverui/cfx/watermark.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/outside/kvcfx.h"
#include "platform/win32/base/module.h"

namespace cfxtest {

inline constexpr const char16_t* kFolder = u"C:\\cfxtest";
inline constexpr const char16_t* kPrinter = u"Corvid Test";

inline GAttributeComposite* Node(GAttributeComposite* parent, uint32_t key) {
  auto* node = new GAttributeComposite(&key);
  parent->AddChild(node);
  return node;
}

inline void Value(GAttributeComposite* parent, uint32_t key, int16_t value) {
  parent->AddChild(new GValueAttribute(value, &key));
}

inline int16_t Get(MPersistentObject* tree, uint32_t node, uint32_t id) {
  MPersistentObject* n = tree->FindByKey(&node);
  auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  return a ? a->GetValue() : INT16_MIN;
}

// A small settings tree with the nodes and attributes the translators use.
struct Tree {
  GAttributeComposite root;
  GAttributeComposite quick{&kQuick};
  GAttributeComposite* locks = nullptr;
  static constexpr uint32_t kQuick = 1101;
  explicit Tree(bool quality = true) {
    GAttributeComposite* physical = Node(&root, 365);
    for (uint32_t id : {308u, 245u, 518u, 310u, 918u, 613u, 275u, 520u, 441u, 239u, 925u, 202u,
                        915u, 311u, 981u, 927u}) {
      Value(physical, id, 0);
    }
    uint32_t s316 = 316, s315 = 315;
    physical->AddChild(new GStringAttribute("", &s316));
    physical->AddChild(new GStringAttribute("", &s315));
    GAttributeComposite* printing = Node(&root, 362);
    for (uint32_t id : {585u, 252u, 250u, 251u, 255u, 277u, 442u, 287u, 410u, 1133u, 265u,
                        710u, 612u, 280u, 271u, 711u, 713u, 269u, 253u, 983u, 248u,  279u,
                        266u, 267u, 268u, 901u, 278u, 289u, 982u, 920u, 260u, 270u,  272u}) {
      if (quality || id != 901) Value(printing, id, 0);
    }
    GAttributeComposite* resolution = Node(printing, 249);
    for (uint32_t id : {323u, 324u, 325u}) Value(resolution, id, 0);
    GAttributeComposite* document = Node(&root, 364);
    for (uint32_t id : {296u, 293u, 291u, 451u, 264u, 258u, 263u, 921u, 304u})
      Value(document, id, 0);
    for (uint32_t id : {261u, 262u, 973u}) document->AddChild(new GStringAttribute("Plain", &id));
    locks = Node(Node(&root, 366), 1102);
  }
  // The node `key`, and the attributes below a node; null when missing.
  GAttributeComposite* NodeAt(uint32_t key) {
    return dynamic_cast<GAttributeComposite*>(root.FindByKey(&key));
  }
  GValueAttribute* ValueAt(uint32_t node, uint32_t id) {
    MPersistentObject* n = root.FindByKey(&node);
    return n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  }
  GStringAttribute* StringAt(uint32_t node, uint32_t id) {
    MPersistentObject* n = root.FindByKey(&node);
    return n ? dynamic_cast<GStringAttribute*>(n->FindByKey(&id)) : nullptr;
  }
  // The id of the lock list's first entry.
  int16_t FirstLock() const {
    auto* a = dynamic_cast<const GValueAttribute*>(locks->Children()[0].Get());
    return a ? a->GetValue() : INT16_MIN;
  }
};

inline int16_t At(MPersistentObject* node, uint32_t id) {
  auto* a = dynamic_cast<GValueAttribute*>(node->FindByKey(&id));
  return a ? a->GetValue() : INT16_MIN;
}

inline RWCString TextAt(MPersistentObject* node, uint32_t id) {
  auto* a = dynamic_cast<GStringAttribute*>(node->FindByKey(&id));
  return a ? a->GetString() : RWCString("(none)");
}

// A settings store with a configuration of the test's making and a small
// forms list: paper code to form index, and back to the driver paper id.
class TestStore : public GSettingsStore {
 public:
  GJobState* GetDeviceInterface() override { return nullptr; }
  GUISettingsStore* GetUIInterface() override { return nullptr; }
  void PrepareForCache() override {}
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  GConfiguration* GetConfiguration() const override { return fConfiguration.get(); }
  int16_t DriverIdToFormId(int16_t code) override {
    for (const auto& [c, form] : kForms)
      if (c == code) return form;
    return 0;
  }
  int32_t SystemIdToDriverId(int16_t form, int16_t* driver) override {
    for (const auto& [code, f] : kForms)
      if (f == form) {
        *driver = code;
        return 1;
      }
    return 0;
  }
  // Stands for a printer whose driver id 4002 is an A4 medium.
  int16_t MapFormId(MPersistentObject*, int16_t id) override {
    ++fMapped;
    return id == 4002 ? 23 : id;
  }
  // A node of the configuration, added at its top.
  GAttributeComposite* Add(uint32_t key) {
    auto* node = new GAttributeComposite(&key);
    fConfiguration->AddChild(node);
    return node;
  }
  // An input or output device with trays {name, id}.
  void AddDevice(GAttributeComposite* devices, const char* name, int32_t direction,
                 int32_t installed, std::initializer_list<std::pair<const char*, int16_t>> trays) {
    uint32_t zero = 0;
    auto* device = new GPaperHandlingDevice(name, direction, 1, installed, 0, 0, &zero);
    auto* variant = new GAttributeComposite();
    for (const auto& [tray, id] : trays) variant->AddChild(new GTray(tray, id, nullptr));
    device->AddChild(1, GCountedPtr(variant));
    devices->AddChild(device);
  }
  GPaperHandlingDevice* Device(const char* name) {
    uint32_t key = 90;
    MPersistentObject* devices = fConfiguration->FindByKey(&key);
    std::unique_ptr<GIterator> it = devices ? devices->CreateIterator() : nullptr;
    while (it && it->Next())
      if (auto* d = dynamic_cast<GPaperHandlingDevice*>(it->Current()); d && d->GetName() == name)
        return d;
    return nullptr;
  }

  static constexpr std::pair<int16_t, int16_t> kForms[] = {
      {1, 1}, {6, 5}, {22, 8}, {23, 9}, {56, 13}};
  std::unique_ptr<GConfiguration> fConfiguration = std::make_unique<GConfiguration>();
  int fMapped = 0;
};

class CfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = std::filesystem::temp_directory_path() /
           ("kvcfx_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(fDir);
    KvCfxSetFolder(fDir.string());
    KvRegisterModule(std::u16string(kFolder) + u"\\kvcfx.dll", KvCfxEntryPoints());
  }
  void TearDown() override {
    KvUnregisterModule(std::u16string(kFolder) + u"\\kvcfx.dll");
    KvCfxSetFolder("");
    std::filesystem::remove_all(fDir);
  }
  void Write(const std::string& text) {
    std::ofstream(KvCfxFileOf(kPrinter), std::ios::binary) << text;
  }
  std::string Read() {
    std::ifstream in(KvCfxFileOf(kPrinter), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path fDir;
};

// Runs `pass` within one import of the printer's configuration: its
// result, or -1 (and a failure) when the import does not start.
template <typename Pass>
int32_t Importing(GCfxLibrary& lib, Pass pass) {
  if (!lib.CFXStartConfig(kPrinter, 0)) {
    ADD_FAILURE() << "the import did not start";
    return -1;
  }
  const int32_t result = pass();
  lib.CFXEndConfig();
  return result;
}

// Runs `pass` within one export into an emptied configuration file, which
// the end of the export must save: the pass's result, or -1 (and a
// failure) when the export does not start.
template <typename Pass>
int32_t Exporting(GCfxLibrary& lib, Pass pass) {
  std::filesystem::remove(KvCfxFileOf(kPrinter));
  if (!lib.CFXStartExport(kPrinter)) {
    ADD_FAILURE() << "the export did not start";
    return -1;
  }
  const int32_t result = pass();
  EXPECT_EQ(1, lib.CFXEndExport()) << "the export was not saved";
  return result;
}

// Imports one feature by name from the printer's configuration; -2 when no
// translator serves the name.
inline int32_t ImportOne(GCfxLibrary& lib, Tree& tree, const char16_t* name,
                         GSettingsStore* store = nullptr) {
  return Importing(lib, [&] {
    auto t = CreateTranslator(RWWString(name), &lib, store);
    return t ? t->SettingsToConfig(&tree.root, &tree.quick) : -2;
  });
}

// Exports one feature by name; -2 (and a failure) when no translator
// serves the name.
inline int32_t ExportOne(GCfxLibrary& lib, MPersistentObject* tree, const char16_t* name,
                         GSettingsStore* store = nullptr) {
  return Exporting(lib, [&] {
    auto t = CreateTranslator(RWWString(name), &lib, store);
    if (!t) ADD_FAILURE() << "no translator serves the name";
    return t ? t->ConfigToSettings(tree) : -2;
  });
}

}  // namespace cfxtest
