// Colour options (stored form in coloroption.h).
#include "framework/pipeline/gstate/coloroption.h"

#include <new>

#include "framework/object/persist/countptr.h"
#include "framework/object/persist/registry.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipelineregistry.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Code that uses the options links the pipeline's registration with them.
[[maybe_unused]] __attribute__((used)) static void (*const kLinkRegistration)() =
    &RegisterPipelineClasses;

namespace {
// Finds one choice in the configuration list with the given key; the Map functions below differ
// only in the key they pass. The list key is a by-value parameter so that its address can be
// handed on. The choice is looked up as a signed 16-bit value, so 0xFFFF is searched as -1, and
// the answer is cut back to 16 unsigned bits.
uint16_t Lookup(uint32_t list, const GCountedPtr& configuration, uint16_t choice) {
  return static_cast<uint16_t>(
      LookupMappedValue(&list, configuration, static_cast<int16_t>(choice)));
}
}  // namespace

uint16_t MapColorMapChoice(const GCountedPtr& c, uint16_t choice) {
  return Lookup(kColorMapList, c, choice);
}
uint16_t MapHalftoneChoice(const GCountedPtr& c, uint16_t choice) {
  return Lookup(kHalftoneList, c, choice);
}
uint16_t MapNeutralGraysChoice(const GCountedPtr& c, uint16_t choice) {
  return Lookup(kNeutralGraysList, c, choice);
}
uint16_t MapEdgeControlChoice(const GCountedPtr& c, uint16_t choice) {
  return Lookup(kEdgeControlList, c, choice);
}
uint16_t MapSRGBColorChoice(const GCountedPtr& c, uint16_t choice) {
  return Lookup(kSRGBList, c, choice);
}
// Reads the same list as MapSRGBColorChoice, so equal choices give equal device values for both
// options.
uint16_t MapSRGBExtensionChoice(const GCountedPtr& c, uint16_t choice) {
  return Lookup(kSRGBList, c, choice);
}

// ---- GColorOption

GColorOption::~GColorOption() = default;

// Adds no class id of its own: an id test can't tell a colour option from another graphics-state
// attribute, so IsEqualTo relies on dynamic_cast.
bool GColorOption::IsKindOf(RWClassID id) const { return GStateAttribute::IsKindOf(id); }

// Four bytes of version and four of choice. Keep this in step with both save methods.
RWspace GColorOption::BinaryStoreSize() const { return GStateAttribute::BinaryStoreSize() + 8; }

// The base part comes first in the stored form, so it must be read first.
void GColorOption::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (s.fail() || version != ClassVersion()) return;
  int32_t choice = 0;
  s >> choice;
  // Assigned only after a good read. A short stream or another version leaves the choice the
  // object already had, such as 15 for a default GColorMap.
  if (!s.fail()) fChoice = choice;
}

void GColorOption::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != ClassVersion()) return;
  int32_t choice = 0;
  // Same rule as the stream form: a failed read keeps the old choice.
  if (f.Read(choice)) fChoice = choice;
}

void GColorOption::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  // Writes all 32 bits of the field, not just the 16 that GetChoice answers.
  s << ClassVersion() << fChoice;
}

void GColorOption::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fChoice);
}

bool GColorOption::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GColorOption*>(other);
  // Comparing IsA rather than the C++ type makes a GHalftone equal to a GHalftoneEnhanced with the
  // same choice. GetChoice drops the high bits, so 0x10005 equals 5.
  return o && o->IsA() == IsA() && o->GetChoice() == GetChoice();
}

// ---- the seven options

#define KV_COLOR_OPTION_DEFS(X, Handler, Mapper)            \
  KV_DEFINE_PERSISTENT(X)                                   \
  KV_DEFINE_ISKINDOF(X, GColorOption)                       \
  uint32_t X::Accept(GPeripheral* peripheral) {             \
    return peripheral ? peripheral->Handler(this) : 0;      \
  }                                                         \
  uint16_t X::MapChoice(const GCountedPtr& configuration) { \
    return Mapper(configuration, GetChoice());              \
  }

// Each line ties a class to its handler and its mapper. The two halftones share a mapper but reach
// different handlers. Accept answers 0 for a null peripheral.
KV_COLOR_OPTION_DEFS(GColorMap, SetColorMap, MapColorMapChoice)
KV_COLOR_OPTION_DEFS(GHalftone, SetHalftone, MapHalftoneChoice)
KV_COLOR_OPTION_DEFS(GHalftoneEnhanced, SetHalftoneEnhanced, MapHalftoneChoice)
KV_COLOR_OPTION_DEFS(GNeutralGrays, SetNeutralGrays, MapNeutralGraysChoice)
KV_COLOR_OPTION_DEFS(GEdgeControl, SetEdgeControl, MapEdgeControlChoice)
KV_COLOR_OPTION_DEFS(GSRGBColor, SetSRGBColor, MapSRGBColorChoice)
KV_COLOR_OPTION_DEFS(GSRGBExtension, SetSRGBExtension, MapSRGBExtensionChoice)
#undef KV_COLOR_OPTION_DEFS

void RegisterColorOptionClasses() {
  // The first creator entered for an id stays: 790 restores as the
  // enhanced halftone.
  KV_REGISTER_CLASS(GHalftoneEnhanced);
  KV_REGISTER_CLASS(GHalftone);
  KV_REGISTER_CLASS(GColorMap);
  KV_REGISTER_CLASS(GNeutralGrays);
  KV_REGISTER_CLASS(GEdgeControl);
  KV_REGISTER_CLASS(GSRGBColor);
  KV_REGISTER_CLASS(GSRGBExtension);
  KV_REGISTER_CLASS(GTintwiseAttribute);
  KV_REGISTER_CLASS(GTintwiseEnhancedAttribute);
  KV_REGISTER_CLASS(GTintwiseEnhancedAttributeVer2);
}
