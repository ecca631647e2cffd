// Restores attribute trees and configurations from arbitrary bytes in both
// virtual-stream kinds and in the file form, then offers, saves and
// restores again what was built. Errors must surface as the class
// library's exceptions or a failed stream, never as a crash, an overrun, an
// unbounded allocation or a leak.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/object/persist/registry.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"

namespace {

// Linear work only: a hostile tree may share one subtree many times over.
void Exercise(MPersistentObject* obj) {
  // Offered without a peripheral: only the composites' own walk runs.
  if (obj->IsA() == kGAttributeCompositeID || obj->IsA() == kGEnumAttributeID) {
    auto* composite = static_cast<GAttributeComposite*>(obj);
    composite->MarkChangedDeep();
    composite->Accept(nullptr);
  }
  RWbostream out;
  RWWriteObject(out, obj);
  RWbistream again(out.Bytes().data(), out.Bytes().size());
  MPersistentObject* back = nullptr;
  try {
    GAttribute::ReadFromStream(again, back);
  } catch (const RWxmsg&) {
  }
  delete back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadInEveryForm(data, size, false, [](MPersistentObject* obj) {
    std::unique_ptr<MPersistentObject> held(obj);
    Exercise(held.get());
  });
  return 0;
}
