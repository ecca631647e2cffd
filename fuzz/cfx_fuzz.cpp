// Arbitrary bytes as a printer's prepared configuration file: the import
// runs every translator the file names on a tree with their attributes,
// writes nothing past a buffer, keeps every number in its translator's
// range and locks a setting at most once.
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
  for (uint32_t id :
       {585u, 252u, 250u, 251u, 255u, 277u, 442u, 287u, 410u, 1133u, 265u, 710u, 612u, 280u, 271u,
        711u, 713u, 269u, 253u, 983u, 248u, 279u, 266u, 267u, 268u,  901u, 278u, 289u, 982u, 905u})
    printing->AddChild(new GValueAttribute(0, &id));
  GAttributeComposite* resolution = Node(printing, 249);
  for (uint32_t id : {323u, 324u, 325u}) resolution->AddChild(new GValueAttribute(0, &id));
  GAttributeComposite* document = Node(&root, 364);
  for (uint32_t id : {296u, 293u, 291u, 451u, 264u})
    document->AddChild(new GValueAttribute(0, &id));
  for (uint32_t id : {261u, 262u, 973u}) document->AddChild(new GStringAttribute("Plain", &id));
  GAttributeComposite* locks = Node(Node(&root, 366), 1102);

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
  KvUnregisterModule(u"C:\\fuzz\\kvcfx.dll");
  return 0;
}
