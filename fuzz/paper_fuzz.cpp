// Restores the paper-handling, media, form, custom-size and colour classes
// from arbitrary bytes, both as framed object references (every stream kind
// and the file form) and in place into an object of a class chosen by the
// first byte, then uses and saves what came back. Errors must surface as
// the class library's exceptions or a failed stream, never as a crash, an
// overrun, a leak or an allocation sized by the input.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/marginpool.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/optmediacomposite.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/registry.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"

namespace {

const std::function<MPersistentObject*()> kMakers[] = {
    [] { return new GPaperHandlingDevice(); },
    [] { return new GTray(); },
    [] { return new GBin(); },
    [] { return new GMedia(); },
    [] { return new GMediaPool(); },
    [] { return new GOptMediaComposite(); },
    [] { return new GBookletComposite(); },
    [] { return new GFormToTrayDatabase(); },
    [] { return new GFormToTrayAssociation(); },
    [] { return new GCustomMediaSize(); },
    [] { return new GMarginPool(); },
    [] { return new GHalftoneEnhanced(); },
    [] { return new GTintwiseAttribute(); },
    [] { return new GTintwiseEnhancedAttribute(); },
    [] { return new GTintwiseEnhancedAttributeVer2(); },
};

// Calls the operations that walk what a restore built.
void Use(MPersistentObject* obj) {
  obj->NodeCount();
  obj->BinaryStoreSize();
  if (auto* d = dynamic_cast<GPaperHandlingDevice*>(obj)) {
    GShortIdList ids;
    d->CollectChildIds(ids);
    auto it = d->CreateIterator();
    while (it->Next()) it->Current();
    d->MinVariantSize();
    d->MaxVariantSize();
    for (size_t i = 0; i < ids.Entries(); ++i) delete d->RemoveChild(ids[i]);
  } else if (auto* t = dynamic_cast<GTray*>(obj)) {
    GTray copy(*t);
    copy.IsEqualTo(t);
    delete t->TakeMedium();
  } else if (auto* p = dynamic_cast<GMediaPool*>(obj)) {
    p->FindMedium(1, 0, 600);
  } else if (auto* db = dynamic_cast<GFormToTrayDatabase*>(obj)) {
    GTrayIdList trays;
    db->CollectTrays(trays);
    db->HasAssignments();
    db->GetTypeForForm(1);
    db->Assign(1, 2, 3);
  } else if (auto* c = dynamic_cast<GCustomMediaSize*>(obj)) {
    for (int32_t unit = 0; unit < 4; ++unit) c->GetSizeInUnit(unit);
    delete MediumFromCustomSize(*c, nullptr, 1200, 1200, 90);
  } else if (auto* m = dynamic_cast<GMarginPool*>(obj)) {
    GConfiguration config;
    config.AddChild(new GMarginPool(*m));
    GCustomMediaSize size(1, "x", kUnitMillimetre, 210, 297, nullptr);
    delete MediumFromCustomSize(size, &config, 600, 600, 0);
  } else if (auto* tw = dynamic_cast<GTintwiseAttribute*>(obj)) {
    GAttributeComposite holder;
    holder.AddChild(tw->Copy());
    TintwiseA0(&holder);
    TintwiseF(&holder);
    TintwiseG2(&holder);
  }
  RWbostream out;
  RWWriteObject(out, obj);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ReadInEveryForm(data, size, true, [](MPersistentObject* obj) {
    std::unique_ptr<MPersistentObject> owned(obj);
    Use(obj);
  });
  if (size > 0) {
    std::unique_ptr<MPersistentObject> obj(kMakers[data[0] % std::size(kMakers)]());
    RWbistream in(data + 1, size - 1);
    try {
      obj->RestoreFromStream(in);
    } catch (const RWxmsg&) {
      return 0;
    }
    Use(obj.get());
  }
  return 0;
}
