// Arbitrary bytes as the shipped printer's prepared configuration file: the
// printer's import runs on its default settings, with its own configuration
// behind it (the bundles, the trays, the forms, the quality presets and the
// accessory devices), writes nothing past a buffer, keeps every number in
// its translator's range (the watermark's options and the colour-matching
// choices among them) and locks a setting at most once; then the library's
// own walk of the file by current context, and an export back into it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "driverui/cfx/exchange.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/gdxvosui.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "fuzz/shippedprinter.h"
#include "platform/outside/kvcfx.h"
#include "platform/win32/base/module.h"

namespace {

// Beside the driver, where the exchange loads it from.
constexpr const char16_t* kLibrary = u"C:\\drivers\\kvcfx.dll";
const std::u16string gPrinter = fuzz::kShippedPrinter;

// The printer's file lies in a folder of the process's own (runs go side
// by side), removed at exit.
std::filesystem::path gFolder;
void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

// The shipped printer with the configuration library beside its driver;
// the printer's handle.
HANDLE Setup() {
  gFolder = std::filesystem::temp_directory_path() / ("kvcfx_fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(gFolder);
  std::atexit(RemoveFolder);
  KvCfxSetFolder(gFolder.string());
  KvRegisterModule(kLibrary, KvCfxEntryPoints());
  return fuzz::InstallShippedPrinter();
}

GValueAttribute* ValueAt(MPersistentObject* tree, uint32_t node, uint32_t id) {
  MPersistentObject* n = tree->FindByKey(&node);
  return n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
}

int16_t ValueOf(MPersistentObject* tree, uint32_t node, uint32_t id) {
  GValueAttribute* a = ValueAt(tree, node, id);
  return a ? a->GetValue() : 0;
}

bool OneOf(int16_t value, std::initializer_list<int16_t> allowed) {
  for (int16_t a : allowed)
    if (a == value) return true;
  return false;
}

// Whether a tray of one of the configuration's input devices has the id.
bool IsInputTray(GSettingsStore* store, int16_t id) {
  uint32_t key = 90;
  GConfiguration* configuration = store->GetConfiguration();
  MPersistentObject* devices = configuration ? configuration->FindByKey(&key) : nullptr;
  std::unique_ptr<GIterator> it = devices ? devices->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (!device || device->GetDirection() != 0) continue;
    std::unique_ptr<GIterator> trays = device->CreateIterator();
    while (trays && trays->Next())
      if (auto* tray = dynamic_cast<GTray*>(trays->Current()); tray && tray->GetTrayId() == id)
        return true;
  }
  return false;
}

// The colour-matching attribute's choice at a position of a table; 0
// without the attribute.
uint8_t ChoiceOf(MPersistentObject* tree, int32_t position, int32_t table) {
  uint32_t node = 364, key = 295;
  MPersistentObject* document = tree->FindByKey(&node);
  MPersistentObject* a = document ? document->FindByKey(&key) : nullptr;
  uint8_t out = 0;
  if (auto* first = dynamic_cast<GTintwiseEnhancedAttribute*>(a))
    first->GetExtendedChoice(position, table, out);
  if (auto* second = dynamic_cast<GTintwiseEnhancedAttributeVer2*>(a))
    second->GetExtendedChoice(position, table, out);
  return out;
}

struct Choice {
  int32_t position, table;
  std::initializer_list<int16_t> values;
};
// Each colour-matching choice keeps its value or takes one of its feature's.
const Choice kChoices[] = {{0, 1, {41, 42}},        {0, 0, {70, 71}}, {1, 1, {51, 52}},
                           {1, 0, {80, 81}},        {2, 1, {61, 62}}, {2, 0, {90, 91}},
                           {3, 2, {93, 94, 95, 96}}};

// The attributes of the translators that the shipped defaults leave out,
// added where the driver keeps them, so that every translator runs with the
// printer's configuration behind it. `second` picks the later generation of
// the colour-matching attribute.
GAttributeComposite* NodeIn(MPersistentObject* parent, uint32_t key) {
  if (auto* node = dynamic_cast<GAttributeComposite*>(parent->FindByKey(&key))) return node;
  auto* node = new GAttributeComposite(&key);
  parent->AddChild(node);
  return node;
}

void AddValues(MPersistentObject* tree, GAttributeComposite* node,
               std::initializer_list<uint32_t> ids, int16_t value = 0) {
  for (uint32_t id : ids)
    if (!tree->FindByKey(&id)) node->AddChild(new GValueAttribute(value, &id));
}

void AddMissingSettings(MPersistentObject* tree, bool second) {
  GAttributeComposite* physical = NodeIn(tree, 365);
  AddValues(tree, physical, {245, 613, 275, 520, 441, 239, 925, 202, 915, 311, 981, 927, 918});
  for (uint32_t id : {316u, 315u})
    if (!tree->FindByKey(&id)) physical->AddChild(new GStringAttribute("", &id));
  GAttributeComposite* printing = NodeIn(tree, 362);
  AddValues(tree, printing,
            {252, 250, 251, 277, 442, 287, 410, 1133, 710, 612, 280, 271, 711, 713, 269,
             983, 248, 279, 266, 267, 268, 901, 278,  289, 982, 905, 920, 270, 272, 1029});
  GAttributeComposite* document = NodeIn(tree, 364);
  AddValues(tree, document, {293, 264, 304});
  AddValues(tree, document, {258, 263, 921}, 19);
  for (uint32_t id : {261u, 262u, 973u})
    if (!tree->FindByKey(&id)) document->AddChild(new GStringAttribute("Plain", &id));
  uint32_t tintwiseKey = 295;
  if (!tree->FindByKey(&tintwiseKey)) {
    document->AddChild(second
                           ? static_cast<GTintwiseAttribute*>(new GTintwiseEnhancedAttributeVer2(
                                 &tintwiseKey, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1))
                           : new GTintwiseEnhancedAttribute(&tintwiseKey, 1, 1, 1, 1, 1, 1, 1, 1));
  }
  // The current watermark with only its index and text, and a pool of one.
  uint32_t indexKey = 1112, textKey = 383, nameKey = 384;
  GAttributeComposite* current = NodeIn(document, 379);
  if (!current->FindByKey(&indexKey)) current->AddChild(new GValueAttribute(0, &indexKey));
  if (!current->FindByKey(&textKey)) current->AddChild(new GStringAttribute("", &textKey));
  GAttributeComposite* shared = NodeIn(tree, 366);
  GAttributeComposite* pool = NodeIn(shared, 378);
  if (!pool->Children().Entries()) {
    GAttributeComposite* entry = NodeIn(pool, 0);
    entry->AddChild(new GValueAttribute(2, &indexKey));
    entry->AddChild(new GStringAttribute("DRAFT", &nameKey));
    for (uint32_t id : {403u, 388u, 382u, 393u, 394u, 398u, 399u, 400u, 387u})
      entry->AddChild(new GValueAttribute(0, &id));
  }
  NodeIn(shared, 1102);
}

// Imports the printer's file into the tree with the printer's object as its
// store, `times` times (as later imports find the earlier ones' settings),
// and checks what the translators left.
void ImportAndCheck(MPersistentObject* tree, GDXVOSUI* object, int times) {
  // Numbers whose translators never store 0, and the trays.
  const struct {
    uint32_t node, id;
  } counts[] = {{365, 925}, {365, 202}, {364, 291}}, trays[] = {{364, 258}, {364, 263}, {364, 921}};
  int16_t countsBefore[3], traysBefore[3];
  for (int i = 0; i < 3; ++i) {
    countsBefore[i] = ValueOf(tree, counts[i].node, counts[i].id);
    traysBefore[i] = ValueOf(tree, trays[i].node, trays[i].id);
  }
  uint8_t choicesBefore[std::size(kChoices)];
  for (size_t i = 0; i < std::size(kChoices); ++i)
    choicesBefore[i] = ChoiceOf(tree, kChoices[i].position, kChoices[i].table);

  for (int i = 0; i < times; ++i) {
    GCfxPrinterExchange exchange(tree, object);
    const int32_t result = exchange.Import(RWWString(gPrinter.c_str()), 0);
    if (result != 0 && result != 1) std::abort();
  }

  uint32_t shared = 366, lockKey = 1102;
  MPersistentObject* node = tree->FindByKey(&shared);
  auto* locks = node ? dynamic_cast<GAttributeComposite*>(node->FindByKey(&lockKey)) : nullptr;
  if (locks) {
    std::set<int16_t> seen;
    const auto& children = locks->Children();
    for (size_t i = 0; i < children.Entries(); ++i) {
      auto* v = dynamic_cast<GValueAttribute*>(children[i].Get());
      if (!v || !seen.insert(v->GetValue()).second) std::abort();
    }
  }
  for (int i = 0; i < 3; ++i) {
    const int16_t count = ValueOf(tree, counts[i].node, counts[i].id);
    if (count == 0 && countsBefore[i] != 0) std::abort();
    const int16_t tray = ValueOf(tree, trays[i].node, trays[i].id);
    if (tray != traysBefore[i] && tray != 19 && !IsInputTray(object, tray)) std::abort();
  }
  const int16_t scale = ValueOf(tree, 362, 269), dry = ValueOf(tree, 362, 1133);
  if (scale != 0 && (scale < 25 || scale > 400)) std::abort();
  if (dry < 0 || dry > 10) std::abort();
  if (!OneOf(ValueOf(tree, 364, 304), {0, 6})) std::abort();
  if (!OneOf(ValueOf(tree, 379, 1112), {0, 1, 2, 3})) std::abort();
  if (!OneOf(ValueOf(tree, 379, 403), {0, 32, 64, 96, 128, 160, 192, 224, 232, 255})) std::abort();
  if (!OneOf(ValueOf(tree, 379, 393), {0, 1, 2, 3, 4})) std::abort();
  for (uint32_t part : {398u, 399u, 400u}) {
    const int16_t value = ValueOf(tree, 379, part);
    if (value < 0 || value > 255) std::abort();
  }
  for (size_t i = 0; i < std::size(kChoices); ++i) {
    const uint8_t out = ChoiceOf(tree, kChoices[i].position, kChoices[i].table);
    if (out != choicesBefore[i] && !OneOf(out, kChoices[i].values)) std::abort();
  }
}

// The library's own walk of the file, as the plug-in makes it: the
// current context, its features and theirs two levels down, their values
// and locks, and an export of each value back into the current context.
// Every answer fits the buffers the library is never told the size of.
template <size_t N>
struct Fenced {
  std::vector<char16_t> chars = std::vector<char16_t>(N);
  char16_t* Out() {
    chars.back() = 0;
    return chars.data();
  }
  void Check() const {
    if (std::find(chars.begin(), chars.end(), u'\0') == chars.end()) std::abort();
  }
};
using Value = Fenced<kCfxValueChars + 1>;
using List = Fenced<kCfxListChars + 1>;

void WalkBelow(const char16_t* feature, int depth, bool exporting) {
  List list;
  if (CFXEnumFeatures(feature, list.Out()) != 1) return;
  list.Check();
  if (std::u16string(list.chars.data()) == kCfxNoFeatures) return;
  Value token;
  while (CFXEnumListToken(token.Out(), list.Out()) == 1) {
    token.Check();
    Value value, attribute;
    if (!exporting && CFXGet(token.chars.data(), value.Out()) == 1) value.Check();
    if (!exporting &&
        CFXGetNamedFeatureAttribute(token.chars.data(), u"Lock", attribute.Out()) == 1)
      attribute.Check();
    if (exporting) CFXSetExport(token.chars.data(), u"TRUE");
    if (depth < 2 && CFXSetContextRelative(token.chars.data()) == 1) {
      Value context;
      if (CFXGetContextPRV(context.Out()) == 1) context.Check();
      const std::u16string back(context.chars.data());
      WalkBelow(u"", depth + 1, exporting);
      CFXSetContext(back.substr(0, back.rfind(u'/')).c_str());
    }
  }
}

void WalkContexts() {
  Value started;
  if (CFXStartConfig(gPrinter.c_str(), 3, started.Out(), 0) == 1) {
    for (const char16_t* context : {u"Printing", u"Physical", u"printing/", u"factory/printing"})
      if (CFXSetContext(context) == 1) WalkBelow(u"", 0, false);
    CFXEndConfig();
  }
  if (CFXStartExport(gPrinter.c_str(), u"CFX_DRIVER", 1) == 1) {
    for (const char16_t* context : {u"factory/physical/", u"current/Printing/", u"other/"})
      if (CFXSetContextPRV(context) == 1) WalkBelow(u"", 0, true);
    CFXEndExport();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HANDLE printer = Setup();
  std::ofstream(KvCfxFileOf(gPrinter), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  // The printer's object afresh, so that no input's accessories stay
  // installed for the next.
  uint32_t id = 0;
  auto* object = dynamic_cast<GDXVOSUI*>(GDriverServer::Instance()->AcquirePrinterObject(
      new GPrinterKey(printer, RWWString(u""), 0), &id));
  if (!object) std::abort();
  // The shipped defaults as they are, then with every translator's setting
  // and imported twice.
  for (bool filled : {false, true}) {
    MPersistentObject* tree = object->CreateDefaultSettings();
    if (!tree) std::abort();
    if (filled) AddMissingSettings(tree, size % 2);
    ImportAndCheck(tree, object, filled ? 2 : 1);
    StoreRelease(tree);
  }
  GDriverServer::Instance()->ReleasePrinterObject(id);
  WalkContexts();
  return 0;
}
