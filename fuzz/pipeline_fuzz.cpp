// Restores peripherals, states, commands, graphics and graphics-state
// attributes from arbitrary bytes in the binary and portable stream kinds
// and in the file form, then sends what was built through a peripheral and
// stores it again. Errors must surface as the class library's exceptions or
// a failed stream, never as a crash, an overrun, an unbounded allocation or
// a leak.
#include <cstddef>
#include <cstdint>

#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"
#include "platform/rw/factory.h"

namespace {

// A concrete peripheral under a spare id, so that the peripheral's stored
// form can be read (the chain's own peripherals come with later units).
class FuzzPeripheral : public GPeripheral {
 public:
  static constexpr RWClassID kId = 9760;
  FuzzPeripheral* NewSpecies() const override { return new FuzzPeripheral(); }
  FuzzPeripheral* Copy() const override { return new FuzzPeripheral(*this); }
  RWClassID IsA() const override { return kId; }
  uint32_t GetProcessingFlags() override { return 0; }
  // Passes everything on, so that every handler path runs.
  uint16_t DrawPath(GPathGraphic*) override { return 1; }
};

void Register() {
  static bool done = [] {
    RWFactory::Instance().AddFunction([]() -> RWCollectable* { return new FuzzPeripheral(); },
                                      FuzzPeripheral::kId, "FuzzPeripheral");
    return true;
  }();
  (void)done;
}

// Linear work only: a hostile tree may share one subtree many times over,
// so composites are stored again but not walked.
void Exercise(const GCountedPtr& root) {
  MPersistentObject* obj = root.Get();
  FuzzPeripheral stage;
  if (auto* command = dynamic_cast<GCommand*>(obj); command && !command->AsComposite()) {
    GCountedPtr result = stage.Process(root);
  } else if (auto* peripheral = dynamic_cast<GPeripheral*>(obj)) {
    GCountedPtr page(new GPageStart());
    peripheral->Process(page);
    peripheral->FindAttributeGroup(GPeripheral::kGraphicsGroupKey);
  } else if (auto* attribute = dynamic_cast<GAttribute*>(obj); attribute && !obj->AsComposite()) {
    attribute->Accept(&stage);
  }
  RWbostream out;
  RWWriteObject(out, obj);
  RWbistream again(out.Bytes().data(), out.Bytes().size());
  MPersistentObject* back = nullptr;
  try {
    MPersistentObject::ReadFromStream(again, back);
  } catch (const RWxmsg&) {
  }
  delete back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Register();
  // A fresh object (no holder) is ours; counted from here on.
  fuzz::ReadInEveryForm(data, size, false, [](MPersistentObject* obj) {
    if (obj->ReferenceCount() < 0) Exercise(GCountedPtr(obj));
  });
  return 0;
}
