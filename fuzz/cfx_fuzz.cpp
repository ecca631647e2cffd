// Arbitrary bytes as a printer's prepared configuration file: the import
// runs every translator the file names on a tree with their attributes,
// writes nothing past a buffer, keeps every number in its translator's
// range (the watermark's options and the colour-matching choices among
// them) and locks a setting at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "driverui/cfx/exchange.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "platform/outside/kvcfx.h"
#include "platform/win32/base/module.h"

namespace {

class FuzzExchange : public GCfxExchange {
 public:
  using GCfxExchange::GCfxExchange;
  int32_t Import(const RWWString&, int32_t) override { return 0; }
};

GAttributeComposite* Node(GAttributeComposite* parent, uint32_t key) {
  auto* node = new GAttributeComposite(&key);
  parent->AddChild(node);
  return node;
}

int16_t ValueOf(MPersistentObject* tree, uint32_t node, uint32_t id) {
  MPersistentObject* n = tree->FindByKey(&node);
  auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  return a ? a->GetValue() : 0;
}

bool OneOf(int16_t value, std::initializer_list<int16_t> allowed) {
  for (int16_t a : allowed)
    if (a == value) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    auto dir = std::filesystem::temp_directory_path() / "kvcfx_fuzz";
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  KvCfxSetFolder(folder);
  KvRegisterModule(u"C:\\fuzz\\kvcfx.dll", KvCfxEntryPoints());
  std::ofstream(KvCfxFileOf(u"Corvid"), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  GAttributeComposite root;
  GAttributeComposite* physical = Node(&root, 365);
  for (uint32_t id : {308u, 245u, 518u, 310u, 918u, 613u, 275u, 520u, 441u, 239u, 925u, 202u, 915u,
                      311u, 981u, 927u})
    physical->AddChild(new GValueAttribute(0, &id));
  for (uint32_t id : {316u, 315u}) physical->AddChild(new GStringAttribute("", &id));
  GAttributeComposite* printing = Node(&root, 362);
  for (uint32_t id : {585u, 252u, 250u, 251u, 255u, 277u, 442u, 287u, 410u, 1133u, 265u,
                      710u, 612u, 280u, 271u, 711u, 713u, 269u, 253u, 983u, 248u,  279u,
                      266u, 267u, 268u, 901u, 278u, 289u, 982u, 905u, 260u, 270u,  272u})
    printing->AddChild(new GValueAttribute(0, &id));
  GAttributeComposite* resolution = Node(printing, 249);
  for (uint32_t id : {323u, 324u, 325u}) resolution->AddChild(new GValueAttribute(0, &id));
  GAttributeComposite* document = Node(&root, 364);
  for (uint32_t id : {296u, 293u, 291u, 451u, 264u, 304u})
    document->AddChild(new GValueAttribute(0, &id));
  for (uint32_t id : {261u, 262u, 973u}) document->AddChild(new GStringAttribute("Plain", &id));
  // Either generation of the colour-matching attribute, with every choice 1.
  uint32_t tintwiseKey = 295;
  auto* tintwise =
      size % 2 ? static_cast<GTintwiseAttribute*>(
                     new GTintwiseEnhancedAttribute(&tintwiseKey, 1, 1, 1, 1, 1, 1, 1, 1))
               : new GTintwiseEnhancedAttributeVer2(&tintwiseKey, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  document->AddChild(tintwise);
  // The current watermark with only its index and text, and a pool of one.
  GAttributeComposite* current = Node(document, 379);
  uint32_t indexKey = 1112, textKey = 383, nameKey = 384;
  current->AddChild(new GValueAttribute(0, &indexKey));
  current->AddChild(new GStringAttribute("", &textKey));
  GAttributeComposite* shared = Node(&root, 366);
  GAttributeComposite* entry = Node(Node(shared, 378), 0);
  entry->AddChild(new GValueAttribute(2, &indexKey));
  entry->AddChild(new GStringAttribute("DRAFT", &nameKey));
  for (uint32_t id : {403u, 388u, 382u, 393u, 394u, 398u, 399u, 400u, 387u})
    entry->AddChild(new GValueAttribute(0, &id));
  GAttributeComposite* locks = Node(shared, 1102);

  {
    FuzzExchange exchange(&root, nullptr, RWWString(u"C:\\fuzz"));
    if (exchange.Library().CFXStartConfig(u"Corvid", 0)) {
      exchange.ImportPhysical();
      exchange.ImportPrinting();
      exchange.ImportPhysical();
      exchange.ImportPrinting();
      exchange.Library().CFXEndConfig();
    }
  }
  std::set<int16_t> seen;
  const auto& children = locks->Children();
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* v = dynamic_cast<GValueAttribute*>(children[i].Get());
    if (!v || !seen.insert(v->GetValue()).second) std::abort();
  }
  const int16_t scale = ValueOf(&root, 362, 269), dry = ValueOf(&root, 362, 1133);
  if (scale != 0 && (scale < 25 || scale > 400)) std::abort();
  if (dry < 0 || dry > 10) std::abort();
  if (!OneOf(ValueOf(&root, 364, 304), {0, 6})) std::abort();
  if (!OneOf(ValueOf(&root, 379, 1112), {0, 1, 2, 3})) std::abort();
  if (!OneOf(ValueOf(&root, 379, 403), {0, 32, 64, 96, 128, 160, 192, 224, 232, 255})) std::abort();
  if (!OneOf(ValueOf(&root, 379, 393), {0, 1, 2, 3, 4})) std::abort();
  for (uint32_t id : {398u, 399u, 400u}) {
    const int16_t part = ValueOf(&root, 379, id);
    if (part < 0 || part > 255) std::abort();
  }
  // Each choice keeps its first value or takes one of its feature's.
  const struct {
    int32_t position, table;
    std::initializer_list<int16_t> values;
  } choices[] = {{0, 1, {1, 41, 42}},        {0, 0, {1, 70, 71}}, {1, 1, {1, 51, 52}},
                 {1, 0, {1, 80, 81}},        {2, 1, {1, 61, 62}}, {2, 0, {1, 90, 91}},
                 {3, 2, {1, 93, 94, 95, 96}}};
  for (const auto& c : choices) {
    uint8_t out = 0;
    auto* first = dynamic_cast<GTintwiseEnhancedAttribute*>(tintwise);
    auto* second = dynamic_cast<GTintwiseEnhancedAttributeVer2*>(tintwise);
    if (first) first->GetExtendedChoice(c.position, c.table, out);
    if (second) second->GetExtendedChoice(c.position, c.table, out);
    if (!OneOf(out, c.values)) std::abort();
  }
  KvUnregisterModule(u"C:\\fuzz\\kvcfx.dll");
  return 0;
}
