// The calls that registration and removal make into an extension library,
// in their order, and that a step that fails stops the later ones and
// writes nothing.
#include "framework/pipeline/store/extmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/object/settings/association.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/module.h"
#include "testing/massstoragetest.h"

namespace {

// What the recording library answers at each entry, and what it was asked.
struct Answers {
  uint16_t query = 0, describe = 0, initial = 0, input = 0, output = 0;
};
Answers gAnswers;
std::vector<std::string> gCalls;

uint16_t Describe(KVExtRecord* r, uint32_t) {
  gCalls.push_back("describe");
  std::strcpy(r->name, "Recorder");
  std::strcpy(r->identifier, "KV.RECORDER");
  std::strcpy(r->third, "1");
  r->flags = kExtAddsTrays | kExtAddsBins;
  std::strcpy(r->uiLibrary, "recorder.dll");
  std::strcpy(r->sixth, "6");
  std::strcpy(r->seventh, "7");
  return gAnswers.describe;
}

struct InputList {
  KVExtDeviceEntry device{"Recorder Feeder", 1, 0};
  KVExtTrayEntry tray{"Recorder Tray", 1, 7};
} gInput;
struct OutputList {
  KVExtDeviceEntry device{"Recorder Stacker", 1, 0};
  KVExtBinEntry bin{"Recorder Bin", 1, 0, "RECBIN"};
} gOutput;

uint16_t Input(const void** list, uint16_t* count, uint32_t) {
  gCalls.push_back("input");
  *list = &gInput;
  *count = 1;
  return gAnswers.input;
}
uint16_t Output(const void** list, uint16_t* count, uint32_t) {
  gCalls.push_back("output");
  *list = &gOutput;
  *count = 1;
  return gAnswers.output;
}
void Registered() { gCalls.push_back("registered"); }
void Unregistered() { gCalls.push_back("unregistered"); }
uint16_t Initial(const char** data, uint16_t* length) {
  gCalls.push_back("initial");
  *data = "REC01";
  *length = 5;
  return gAnswers.initial;
}

uint16_t Query(uint32_t kind, void* table) {
  gCalls.push_back("query");
  if (kind == kExtRegistrationTable)
    *static_cast<KVExtRegistrationTable*>(table) = {&Describe,   &Input,        &Output,
                                                    &Registered, &Unregistered, &Initial};
  return gAnswers.query;
}

constexpr char16_t kFolder[] = u"C:\\recorder";
constexpr char16_t kLibrary[] = u"recorder.dll";

// A per-printer object whose current settings have the extension nodes, and
// whose stored objects hold the maps that new trays and bins extend.
class RecorderStore : public GUISettingsStore {
 public:
  RecorderStore() {
    uint32_t none = 0;
    SetOSTrayMap(new GResourceMappingList(&none));
  }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* CreateCurrentSettings() override {
    uint32_t root = 360, device = 365, records = 368, settings = 367;
    auto* tree = new GAttributeComposite(&root);
    tree->AddChild(new GAttributeComposite(&device));
    tree->AddChild(new GAttributeComposite(&records));
    tree->AddChild(new GAttributeComposite(&settings));
    return tree;
  }
  size_t Count(uint32_t node, uint32_t list) {
    MPersistentObject* found = StoreChild(StoreFind(GetCurrentSettings(), node), list);
    size_t n = 0;
    if (!found) return n;
    std::unique_ptr<GIterator> it = found->CreateIterator();
    while (it->Next()) ++n;
    return n;
  }
};

using Calls = std::vector<std::string>;

class ExtensionManagerCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRegisterModule(std::u16string(kFolder) + u"\\" + kLibrary,
                     {{"KVExt_QueryInterface", reinterpret_cast<FARPROC>(&Query)}});
    GDynamicLibrary::SetLibraryFolder(RWWString(kFolder));
    fFactory = mstest::MassStorageFactory::Install();
    uint32_t trayMap = 85, binMap = 93;
    MAssociationList trays(&trayMap), bins(&binMap);
    fFactory->SaveObjectByName(nullptr, u"OPKPDLTrayMap", &trays);
    fFactory->SaveObjectByName(nullptr, u"OPKPJLBinMap", &bins);
    fFactory->saves = 0;
    gAnswers = Answers();
    gCalls.clear();
  }
  void TearDown() override {
    DestroyOSFactory();
    GDynamicLibrary::ClearLibraryFolder();
    KvUnregisterModule(std::u16string(kFolder) + u"\\" + kLibrary);
  }
  // The calls made since the last look.
  Calls Asked() { return std::exchange(gCalls, {}); }

  mstest::MassStorageFactory* fFactory = nullptr;
  RecorderStore fStore;
};

TEST_F(ExtensionManagerCalls, RegistrationAndRemovalAskInTheirOrderAndTellTheLibraryLast) {
  GExtensionManager* manager = fStore.GetExtensionManager();
  ASSERT_EQ(0, manager->Register(kLibrary));
  EXPECT_EQ((Calls{"query", "describe", "initial", "input", "output", "registered"}), Asked());
  EXPECT_EQ(1u, fStore.Count(368, 987));
  EXPECT_EQ(1u, fStore.Count(367, 997));
  EXPECT_LT(0, fFactory->saves);

  // A second registration of the identifier stops after the description.
  EXPECT_EQ(kExtDuplicate, manager->Register(kLibrary));
  EXPECT_EQ((Calls{"query", "describe"}), Asked());

  ASSERT_EQ(0, manager->Unregister(kLibrary));
  EXPECT_EQ((Calls{"query", "describe", "initial", "input", "output", "unregistered"}), Asked());
  EXPECT_EQ(0u, fStore.Count(368, 987));
  EXPECT_EQ(0u, fStore.Count(367, 997));

  // Nothing registered: removal stops after the description.
  EXPECT_EQ(kExtNotRegistered, manager->Unregister(kLibrary));
  EXPECT_EQ((Calls{"query", "describe"}), Asked());
}

// A failing step: its answer, the calls made up to it (both device lists are
// asked before either answer counts), no call that tells the library it was
// registered, and nothing written.
TEST_F(ExtensionManagerCalls, AFailingStepStopsTheLaterOnesAndWritesNothing) {
  const struct {
    const char* step;
    uint16_t Answers::*answer;
    Calls calls;
  } cases[] = {
      {"query", &Answers::query, {"query"}},
      {"describe", &Answers::describe, {"query", "describe"}},
      {"initial", &Answers::initial, {"query", "describe", "initial"}},
      {"input", &Answers::input, {"query", "describe", "initial", "input", "output"}},
      {"output", &Answers::output, {"query", "describe", "initial", "input", "output"}},
  };
  for (const auto& c : cases) {
    RecorderStore store;
    GExtensionManager* manager = store.GetExtensionManager();
    auto failing = [&] {
      gAnswers = Answers();
      gAnswers.*c.answer = 6;
      gCalls.clear();
      fFactory->saves = 0;
    };
    auto expectUnchanged = [&](uint16_t code, size_t records) {
      EXPECT_EQ(6, code) << c.step;
      EXPECT_EQ(c.calls, Asked()) << c.step;
      EXPECT_EQ(records, store.Count(368, 987)) << c.step;
      EXPECT_EQ(records, store.Count(367, 997)) << c.step;
      EXPECT_EQ(0, fFactory->saves) << c.step;
    };
    failing();
    expectUnchanged(manager->Register(kLibrary), 0);
    // The same failure at removal keeps the record, its settings and the
    // stored objects.
    gAnswers = Answers();
    ASSERT_EQ(0, manager->Register(kLibrary)) << c.step;
    failing();
    expectUnchanged(manager->Unregister(kLibrary), 1);
  }
}

// The rendering library's build: registration and removal answer 1, ask the
// library nothing and change nothing; registration forgets the records read
// for the document.
TEST_F(ExtensionManagerCalls, WithoutRegistrationBothAnswerOneAndChangeNothing) {
  GExtensionManager* manager = fStore.GetExtensionManager();
  ASSERT_EQ(0, manager->Register(kLibrary));
  manager->OnDocumentStart(GCountedPtr(new GDocumentStart()));
  ASSERT_EQ(1, manager->GetCount());
  Asked();
  fFactory->saves = 0;
  GExtensionManager::SetRegistrationAvailable(false);
  const uint16_t registered = manager->Register(kLibrary);
  const uint16_t count = manager->GetCount();
  const uint16_t removed = manager->Unregister(kLibrary);
  GExtensionManager::SetRegistrationAvailable(true);
  EXPECT_EQ(1, registered);
  EXPECT_EQ(0, count);
  EXPECT_EQ(1, removed);
  EXPECT_EQ(Calls{}, Asked());
  EXPECT_EQ(1u, fStore.Count(368, 987));
  EXPECT_EQ(1u, fStore.Count(367, 997));
  EXPECT_EQ(0, fFactory->saves);
  manager->OnDocumentEnd(GCountedPtr(new GDocumentEnd()));
}

}  // namespace
