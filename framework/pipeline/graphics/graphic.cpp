// Graphics, graphic lists and paths (stored forms in graphic.h).
#include "framework/pipeline/graphics/graphic.h"

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/commands/listforward.h"
#include "framework/pipeline/graphics/shapegraphic.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Implements how graphic commands are stored, compared, given attributes and measured. Saving and
// restoring run the base's part first and then the class's own version and data, so both
// directions and the size functions must stay in step. A composite keeps its pieces in one list,
// with non-graphics turned away in AddChild and dropped again after a restore. A path reuses that
// list but hides it from generic code, reaches a device as a single DrawPath call, and works out
// its bounds by walking its pieces and nested paths.
KV_DEFINE_PERSISTENT(GGraphicComposite)
KV_DEFINE_PERSISTENT(GPathGraphic)
KV_DEFINE_ISKINDOF(GGraphicComposite, GGraphic)
KV_DEFINE_ISKINDOF(GPathGraphic, GGraphicComposite)

namespace {
// Shared by the parts of all three classes: another value here would change what each writes and
// make composites and paths skip the parts stored with 1.
constexpr uint32_t kVersion = 1;

// Only graphics may stay in a restored list.
void DropNonGraphics(MPersistentComposite& list) {
  GCountedPtrVector& children = list.Children();
  // Runs from the end so that a removal moves only entries already checked. The test comes before
  // the decrement, so three entries give 2, 1, 0 and an empty list gives no pass, without the
  // unsigned index wrapping.
  for (size_t i = children.Entries(); i-- > 0;)
    if (!children.Data()[i] || !children.Data()[i]->IsKindOf(kGGraphicID)) children.RemoveAt(i);
}
}  // namespace

bool GShapeGraphic::IsKindOf(RWClassID id) const {
  return id == kGShapeGraphicID || GGraphic::IsKindOf(id);
}

// GGraphic

GGraphic::GGraphic(GGraphicBundle* bundle, const uint32_t* key) : GCommand(bundle, key) {
  // SetAttributes sets the same key, so a bundle carries it whichever way it arrives.
  if (bundle) bundle->SetKey(kBundleKey);
}

GGraphic::~GGraphic() = default;

RWspace GGraphic::BinaryStoreSize() const { return GCommand::BinaryStoreSize() + 4; }

void GGraphic::SaveToStream(RWvostream& s) const {
  GCommand::SaveToStream(s);
  s << kVersion;
}

void GGraphic::SaveToFile(RWFile& f) const {
  GCommand::SaveToFile(f);
  f.Write(kVersion);
}

void GGraphic::RestoreFromStream(RWvistream& s) {
  GCommand::RestoreFromStream(s);
  // The value is not used, but the read must stay: it moves the stream past these four bytes to
  // where a derived class's part begins.
  kvpipe::GetVersion(s);
}

void GGraphic::RestoreFromFile(RWFile& f) {
  GCommand::RestoreFromFile(f);
  kvpipe::GetVersion(f);
}

bool GGraphic::IsKindOf(RWClassID id) const { return id == kGGraphicID || GCommand::IsKindOf(id); }
bool GGraphic::IsEqualTo(const MPersistentObject* other) const {
  return GCommand::IsEqualTo(other);
}

void GGraphic::SetAttributes(MPersistentObject* bundle) {
  if (bundle && !bundle->IsKindOf(kGGraphicBundleID)) {
    // The caller has handed the object over, so the counted pointer takes it and lets it go at the
    // end of the block; the present bundle stays.
    GCountedPtr discard(bundle);
    return;
  }
  if (bundle) bundle->SetKey(kBundleKey);
  StoreBundle(bundle);
}

GGraphicBundle* GGraphic::PeekBundle() const {
  return dynamic_cast<GGraphicBundle*>(PeekAttributes());
}

// GGraphicComposite

GGraphicComposite::GGraphicComposite(GGraphicBundle* bundle, const uint32_t* key)
    : GGraphic(bundle, key) {}
GGraphicComposite::GGraphicComposite(const GGraphicComposite& other)
    : GGraphic(other), fList(other.fList) {}

RWspace GGraphicComposite::BinaryStoreSize() const {
  return GGraphic::BinaryStoreSize() + 4 + fList.BinaryStoreSize();
}

void GGraphicComposite::SaveToStream(RWvostream& s) const {
  GGraphic::SaveToStream(s);
  s << kVersion;
  fList.SaveToStream(s);
}

void GGraphicComposite::SaveToFile(RWFile& f) const {
  GGraphic::SaveToFile(f);
  f.Write(kVersion);
  fList.SaveToFile(f);
}

void GGraphicComposite::RestoreFromStream(RWvistream& s) {
  GGraphic::RestoreFromStream(s);
  if (kvpipe::GetVersion(s) != kVersion) return;
  fList.RestoreFromStream(s);
  // The list restores its children without going through AddChild, so its check for graphics has
  // to be made up for here.
  DropNonGraphics(fList);
}

void GGraphicComposite::RestoreFromFile(RWFile& f) {
  GGraphic::RestoreFromFile(f);
  if (kvpipe::GetVersion(f) != kVersion) return;
  fList.RestoreFromFile(f);
  DropNonGraphics(fList);
}

bool GGraphicComposite::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GGraphicComposite*>(other);
  // IsA must match exactly, so a plain list never equals a path, even with the same pieces.
  return o && o->IsA() == IsA() && GCommand::IsEqualTo(o) && fList.IsEqualTo(&o->fList);
}

void GGraphicComposite::AddChild(MPersistentObject* child) {
  if (!child) return;
  if (!child->IsKindOf(kGGraphicID)) {
    GCountedPtr discard(child);
    return;
  }
  fList.AddChild(child);
}

KV_FORWARD_LIST_CHANGES(GGraphicComposite, KV_NO_FLAG)
KV_FORWARD_LIST_FINDS(GGraphicComposite)

void GGraphicComposite::RemoveAllChildren() { fList.RemoveAllChildren(); }
MPersistentObject* GGraphicComposite::AsComposite() { return this; }

// Goes on after a piece fails, so the rest still get their own copies; a single failure makes the
// result 0, and an empty list gives 1.
int32_t GGraphicComposite::MakeOwnCopy() {
  int32_t result = 1;
  GCountedPtrVector& children = fList.Children();
  for (size_t i = 0; i < children.Entries(); ++i)
    if (auto* graphic = dynamic_cast<GCommand*>(children.Data()[i].Get()))
      if (!graphic->MakeOwnCopy()) result = 0;
  return result;
}

uint16_t GGraphicComposite::Accept(GPeripheral*) { return 0; }

// GPathGraphic

GPathGraphic::GPathGraphic(GGraphicBundle* bundle, const uint32_t* key)
    : GGraphicComposite(bundle, key) {}
GPathGraphic::~GPathGraphic() = default;

// Four bytes for the version and four for the closed flag, as SaveToStream writes them.
RWspace GPathGraphic::BinaryStoreSize() const { return GGraphicComposite::BinaryStoreSize() + 8; }

void GPathGraphic::SaveToStream(RWvostream& s) const {
  GGraphicComposite::SaveToStream(s);
  s << kVersion << fClosed;
}

void GPathGraphic::SaveToFile(RWFile& f) const {
  GGraphicComposite::SaveToFile(f);
  f.Write(kVersion);
  f.Write(fClosed);
}

void GPathGraphic::RestoreFromStream(RWvistream& s) {
  GGraphicComposite::RestoreFromStream(s);
  if (kvpipe::GetVersion(s) != kVersion) return;
  // Read into a local first, so that a failed read leaves the flag as it was.
  int32_t closed = 0;
  s >> closed;
  if (!s.fail()) fClosed = closed;
}

void GPathGraphic::RestoreFromFile(RWFile& f) {
  GGraphicComposite::RestoreFromFile(f);
  if (kvpipe::GetVersion(f) != kVersion) return;
  int32_t closed = 0;
  if (f.Read(closed)) fClosed = closed;
}

bool GPathGraphic::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GPathGraphic*>(other);
  return o && o->IsA() == IsA() && fClosed == o->fClosed && GGraphicComposite::IsEqualTo(o);
}

// Null makes generic code treat the path as one command; code that needs the pieces uses Pieces or
// CreatePieceIterator.
MPersistentObject* GPathGraphic::AsComposite() { return nullptr; }
std::unique_ptr<GIterator> GPathGraphic::CreateIterator() {
  return std::make_unique<GIterator>(nullptr);
}
uint16_t GPathGraphic::Accept(GPeripheral* peripheral) { return peripheral->DrawPath(this); }

namespace {
// Nested paths are bounded by the restore's nesting limit and cannot form a
// cycle (a reference to an object still being read is refused).
ShortRect PathBounds(GPathGraphic& path) {
  ShortRect result;
  // The first rectangle must replace the empty result, not join it: a union with (0, 0, 0, 0)
  // would stretch a lone (10, 20, 30, 40) to (0, 0, 30, 40).
  bool first = true;
  GCountedPtrVector& pieces = path.Pieces().Children();
  for (size_t i = 0; i < pieces.Entries(); ++i) {
    MPersistentObject* piece = pieces.Data()[i].Get();
    if (!piece) continue;
    ShortRect r;
    auto* shape = piece->IsKindOf(kGShapeGraphicID) ? dynamic_cast<GShapeGraphic*>(piece) : nullptr;
    auto* nested = piece->IsKindOf(kGPathGraphicID) ? dynamic_cast<GPathGraphic*>(piece) : nullptr;
    if (shape) {
      const ShortRect* b = shape->GetBounds();
      // A shape without a rectangle is passed over and leaves the first flag alone.
      if (!b) continue;
      r = *b;
    } else if (nested) {
      // A nested path without contributing pieces still yields (0, 0, 0, 0), which joins the union
      // and can pull the bounds to the origin.
      r = PathBounds(*nested);
    } else {
      continue;
    }
    result = first ? r : UnionShortRects(result, r);
    first = false;
  }
  return result;
}
}  // namespace

// Worked out anew on each call, so pieces added or removed in between are taken into account.
ShortRect GPathGraphic::GetBounds() { return PathBounds(*this); }
