// The Tintwise filter.
#include "framework/pipeline/filters/tintwisefilter.h"

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/job/jobstate.h"

using namespace kvkeys;

namespace {
// Positions of the choices: text, graphics, photos; the extra entries.
enum : int32_t { kText = 0, kGraphics = 1, kPhoto = 2, kExtra = 3 };
// Tables of the basic attribute and kinds of the enhanced ones.
enum : int32_t { kColorMapTable = 0, kHalftoneTable = 1, kExtraKind = 2, kVersionKind = 3 };

// The kind of object a graphic draws, or -1.
int ObjectKind(RWClassID id) {
  // Handle uses the result directly as an index into fBasic, so a kind must stay within 0 to 2. It
  // tests for -1 before it calls AddObjectOptions, which has no check of its own.
  if (id == kGTextGraphicID || id == kGTextStringGraphicID) return kText;
  if (id == 604) return kPhoto;
  if (id == 603 || id == 607 || id == 702 || (id >= 651 && id <= 663)) return kGraphics;
  return -1;
}

// Keeps the low 8 bits only, so a choice of 256 would become 0.
uint8_t U8(uint32_t v) { return static_cast<uint8_t>(v); }
}  // namespace

KV_DEFINE_PERSISTENT(GTintwiseFilter)

GTintwiseFilter::GTintwiseFilter(const RWWString& name, GState* state,
                                 GConfiguration* configuration, const uint32_t* key,
                                 int32_t optionSet)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2),
      fOptionSet(ValidOptionSet(optionSet)) {}

// The constructor, the setter and the restore all pass through here, so fOptionSet holds one of
// the four known values and the branches elsewhere need no default case. A 2, for example, becomes
// 0.
int32_t GTintwiseFilter::ValidOptionSet(int32_t s) {
  return s == kBasic || s == kEnhanced || s == kEnhancedVersion2 ? s : kNone;
}

bool GTintwiseFilter::IsKindOf(RWClassID id) const {
  return id == kGTintwiseFilterID || GPeripheral::IsKindOf(id);
}
// Four bytes of version and two of option set. This must agree with what both save methods write.
RWspace GTintwiseFilter::BinaryStoreSize() const { return GPeripheral::BinaryStoreSize() + 6; }
// The choices themselves are not stored, because StartDocument reads them from the document's
// state.
void GTintwiseFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion << static_cast<int16_t>(fOptionSet);
}
void GTintwiseFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
  f.Write(static_cast<int16_t>(fOptionSet));
}
template <class In>
void GTintwiseFilter::RestoreOwn(In& s) {
  kvfilters::PartIn in(s);
  uint32_t version = 0;
  in >> version;
  // Another version or a failed read leaves the option set the object already had: a filter built
  // with set 1 that meets version 2 still has 1.
  if (!in.Ok() || version != kVersion) return;
  int16_t optionSet = 0;
  in >> optionSet;
  if (in.Ok()) fOptionSet = ValidOptionSet(optionSet);
}
void GTintwiseFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  RestoreOwn(s);
}
void GTintwiseFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  RestoreOwn(f);
}

// Needs fJobState, so StartDocument sets that first. The result is 0 on every path, also when
// nothing was read.
uint16_t GTintwiseFilter::ReadChoices(GState* state) {
  if (!fJobState || !state || fRead) return 0;
  // Set before the setting is looked at, so a document whose setting rules the choices out also
  // counts as read.
  fRead = 1;
  const int32_t cached = fJobState->GetCachedOption();
  if (cached != 0 && cached != 1) return 0;
  if (fOptionSet == kBasic) {
    for (int32_t p = kText; p <= kPhoto; ++p) {
      // Halftones fill slots 0 to 2 and colour maps slots 3 to 5. Graphics (p = 1) thus use
      // fBasic[1] and fBasic[4].
      fBasic[p] = ReadTintwiseChoice(state, p, kHalftoneTable);
      fBasic[3 + p] = ReadTintwiseChoice(state, p, kColorMapTable);
    }
  } else if (fOptionSet == kEnhanced || fOptionSet == kEnhancedVersion2) {
    // Both readers take the same arguments, so one loop serves the two enhanced sets. They differ
    // only in the extras below.
    auto read = fOptionSet == kEnhanced ? ReadEnhancedChoice : ReadVer2Choice;
    for (int32_t p = kText; p <= kPhoto; ++p) {
      fEnhanced[p] = read(state, p, kHalftoneTable);
      fEnhanced[3 + p] = read(state, p, kColorMapTable);
    }
    fEnhanced[6] = read(state, kExtra, kExtraKind);
    // Set 3 has a single extra value for the whole attribute, while set 4 has one for each kind of
    // object.
    if (fOptionSet == kEnhanced) {
      fEnhancedExtra = ReadEnhancedChoice(state, kExtra, kVersionKind);
    } else {
      for (int32_t p = kText; p <= kPhoto; ++p)
        fVersion2Extras[p] = ReadVer2Choice(state, p, kVersionKind);
    }
  }
  return 0;
}

// Only the flag is cleared. The values stay in the arrays until a later read overwrites them.
uint16_t GTintwiseFilter::ForgetChoices() {
  fRead = 0;
  return 0;
}

uint16_t GTintwiseFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  // Cleared here as well as at the document end, since a flag left set by an earlier document
  // would make ReadChoices return without reading.
  fRead = 0;
  fJobState = command->GetJobState();
  ReadChoices(command->PeekState());
  // Without an option set neither page starts nor graphics would get anything, so the filter
  // switches itself off.
  if (fOptionSet == kNone) SetEnabled(false);
  return 0;
}
uint16_t GTintwiseFilter::EndDocument(GDocumentEnd* command) {
  GPeripheral::EndDocument(command);
  return ForgetChoices();
}
// Handle does not look at fRead, so commands after the mark still get the values read at the
// document start.
uint16_t GTintwiseFilter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return ForgetChoices(); }
uint16_t GTintwiseFilter::AbortJob(GJobAbort* command) {
  GPeripheral::AbortJob(command);
  return ForgetChoices();
}

// The arrays keep halftones first, but the attributes take colour map then halftone for each kind,
// hence the crossed indexes: text is e[3], e[0], graphics e[4], e[1] and photos e[5], e[2]. The
// basic set matches neither branch and adds nothing.
void GTintwiseFilter::AddPageOptions(GState* state) const {
  uint32_t key = kTintwise;
  const uint32_t* e = fEnhanced;
  if (fOptionSet == kEnhanced) {
    state->AddChild(new GTintwiseEnhancedAttribute(&key, U8(e[3]), U8(e[0]), U8(e[4]), U8(e[1]),
                                                   U8(e[5]), U8(e[2]), U8(e[6]),
                                                   U8(fEnhancedExtra)));
  } else if (fOptionSet == kEnhancedVersion2) {
    const uint32_t* g = fVersion2Extras;
    state->AddChild(new GTintwiseEnhancedAttributeVer2(&key, U8(e[3]), U8(e[0]), U8(g[0]), U8(e[4]),
                                                       U8(e[1]), U8(g[1]), U8(e[5]), U8(e[2]),
                                                       U8(g[2]), U8(e[6])));
  }
}

// The two options are tested separately, so an object with its own halftone can still get the
// colour map.
void GTintwiseFilter::AddObjectOptions(GState* state, int kind) const {
  // What the application set for the object stays.
  if (!kvfilters::ChildOfClass(state, kGHalftoneID))
    state->AddChild(new GHalftone(static_cast<int32_t>(fBasic[kind]), nullptr));
  if (!kvfilters::ChildOfClass(state, kGColorMapID))
    state->AddChild(new GColorMap(static_cast<int32_t>(fBasic[3 + kind]), nullptr));
}

// Options are added to the command's own state in place, and the same handle is returned. Only a
// handler that reports an error leads to a different command.
GCountedPtr GTintwiseFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  const RWClassID id = cmd->IsA();
  switch (id) {
    case kGDocumentStartID:
    case kGDocumentEndID:
    case kGManualDuplexFirstHalfID:
    case kGJobAbortID:
      if (uint16_t code = cmd->Accept(this))
        return GCountedPtr(new GErrorCommand(code, cmd, nullptr));
      return command;
    case kGPageStartID:
      if (GState* state = cmd->PeekState()) AddPageOptions(state);
      return command;
    default:
      if (fOptionSet == kBasic) {
        int kind = ObjectKind(id);
        if (GState* state = cmd->PeekState(); state && kind >= 0) AddObjectOptions(state, kind);
      }
      return command;
  }
}
