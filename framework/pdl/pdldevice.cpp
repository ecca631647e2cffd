// The page-description device base (stored form in pdldevice.h).
#include "framework/pdl/pdldevice.h"

#include <algorithm>

#include "framework/object/os/unicode.h"
#include "framework/object/persist/classtable.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/provider.h"
#include "framework/pdl/downloadedfontlist.h"
#include "framework/pdl/pdlrop.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/text/charcodemapper.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
// Restoring compares this for equality. A part with another number leaves the fields of this class
// as they were, although the base part has been read by then.
constexpr uint32_t kVersion = 1;
constexpr RWClassID kPdlFamilyID = 765;
constexpr uint32_t kPollStep = 100000;
}  // namespace

GPdlDevice::GPdlDevice() = default;

GPdlDevice::GPdlDevice(const uint32_t* key) : GPeripheralComposite(key) {}

GPdlDevice::GPdlDevice(const RWWString& name, GState* initialState, GConfiguration* configuration,
                       const uint32_t* key, const uint32_t* addOnListKey, uint32_t addOnKind,
                       uint32_t addOnMode)
    : GPeripheralComposite(name, initialState, configuration, key, addOnListKey, addOnKind,
                           addOnMode) {}

// The copy takes the document, path and polling state only. Downloaded fonts, the character-code
// map, the counters, the job and the memory account start out as in a new device; the two
// unique_ptr members could not be copied anyway.
GPdlDevice::GPdlDevice(const GPdlDevice& other)
    : GPeripheralComposite(other),
      GColorPaintHandler(),
      GDownloadedFontDevice(),
      fDocumentOpen(other.fDocumentOpen),
      fRasterScanOpen(other.fRasterScanOpen),
      fPathDepth(other.fPathDepth),
      fBuildingClipPath(other.fBuildingClipPath),
      fPortPolling(other.fPortPolling) {}

GPdlDevice& GPdlDevice::operator=(const GPdlDevice& other) {
  // Without this, assigning a device to itself would drop its own download list and job below.
  if (this == &other) return *this;
  GPeripheralComposite::operator=(other);
  fDocumentOpen = other.fDocumentOpen;
  fRasterScanOpen = other.fRasterScanOpen;
  fPathDepth = other.fPathDepth;
  fBuildingClipPath = other.fBuildingClipPath;
  fPortPolling = other.fPortPolling;
  // Fonts recorded for the target's former state are forgotten, and the name and use counters
  // start again with them. The memory account and the coverage tables are not touched.
  fDownloadList.reset();
  fCharCodeMap.reset();
  fDownloadNameCounter = 0;
  fUseStampCounter = 0;
  fJobState = nullptr;
  return *this;
}

// Defined here because the header only forward-declares the font list and the character-code map,
// and unique_ptr needs the complete types to delete them.
GPdlDevice::~GPdlDevice() = default;

// Version 4, document 4, raster scan 4, path depth 2 and clip path 4 make 18; a change to
// SaveOwnPart has to change this sum.
RWspace GPdlDevice::BinaryStoreSize() const { return GPeripheralComposite::BinaryStoreSize() + 18; }

// One list of fields serves both stream and file, so the two forms cannot drift apart. Each value
// reaches the sink in its own type, which keeps the path depth at two bytes; both restore methods
// must read in this order.
template <class Sink>
void GPdlDevice::SaveOwnPart(Sink sink) const {
  sink(kVersion);
  sink(fDocumentOpen);
  sink(fRasterScanOpen);
  sink(fPathDepth);
  sink(fBuildingClipPath);
}

void GPdlDevice::SaveToStream(RWvostream& s) const {
  GPeripheralComposite::SaveToStream(s);
  SaveOwnPart([&s](auto v) { s << v; });
}

void GPdlDevice::SaveToFile(RWFile& f) const {
  GPeripheralComposite::SaveToFile(f);
  SaveOwnPart([&f](auto v) { f.Write(v); });
}

void GPdlDevice::RestoreFromStream(RWvistream& s) {
  GPeripheralComposite::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (!s.good() || version != kVersion) return;
  // Values go into locals first, so a part that ends early changes none of the fields of this
  // class.
  int32_t open = 0, scan = 0, clip = 0;
  int16_t depth = 0;
  s >> open >> scan >> depth >> clip;
  if (!s.good()) return;
  fDocumentOpen = open;
  fRasterScanOpen = scan;
  fPathDepth = depth;
  fBuildingClipPath = clip;
  fDownloadList.reset();
  fCharCodeMap.reset();
}

void GPdlDevice::RestoreFromFile(RWFile& f) {
  GPeripheralComposite::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  int32_t open = 0, scan = 0, clip = 0;
  int16_t depth = 0;
  // Reading stops at the first failure, before any field is assigned.
  if (!f.Read(open) || !f.Read(scan) || !f.Read(depth) || !f.Read(clip)) return;
  fDocumentOpen = open;
  fRasterScanOpen = scan;
  fPathDepth = depth;
  fBuildingClipPath = clip;
  fDownloadList.reset();
  fCharCodeMap.reset();
}

bool GPdlDevice::IsKindOf(RWClassID id) const {
  return id == kPdlFamilyID || GPeripheralComposite::IsKindOf(id);
}

// The cast gives null for a null pointer or an object of another kind, and both compare unequal.
// Fonts, job and memory account take no part in the comparison.
bool GPdlDevice::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GPdlDevice*>(other);
  return o && GPeripheralComposite::IsEqualTo(other) && fDocumentOpen == o->fDocumentOpen &&
         fRasterScanOpen == o->fRasterScanOpen && fPathDepth == o->fPathDepth &&
         fBuildingClipPath == o->fBuildingClipPath && fPortPolling == o->fPortPolling;
}

uint16_t GPdlDevice::StartDocument(GDocumentStart* command) {
  // Set before anything can fail, so the document counts as open even when an error code is
  // returned below.
  fDocumentOpen = 1;
  if (!command) return kNoPort;
  fJobState = command->GetJobState();
  if (GOutputPort* port = command->GetOutputChannel()) {
    // When the device already holds this very port, it must be neither deleted nor have its
    // ownership changed.
    if (port != GetOutputChannel()) {
      if (OwnsOutputChannel()) DeleteOwnedChannel();
      // The 0 marks the port as not owned: the device will not delete it, and the opening step
      // below passes it by. A port made through the registry is set with 1 instead.
      SetOutputChannel(port, 0);
    }
  } else {
    if (OwnsOutputChannel()) DeleteOwnedChannel();
    MPersistentObject* made = GProviderRegistry::Instance().CreateDeviceObject(
        fJobState, RWWString(command->GetPortName()).data(), 0);
    port = dynamic_cast<GOutputPort*>(made);
    // An object that is no output port has no other holder here, so it is deleted rather than
    // leaked.
    if (made && !port) delete made;
    if (!port) return kNoPort;
    SetOutputChannel(port, 1);
    if (!port->IsValid()) return kNoPort;
    // The command carries the new port on, so add-on children that get the command after the
    // device find it there.
    command->SetOutputChannel(port);
  }
  if (OwnsOutputChannel()) {
    uint16_t opened = GetOutputChannel()->Open(command->GetDocumentName());
    // An opening error goes back unchanged, and the memory account is then not sized for this
    // document.
    if (opened != 0) return opened;
  }
  uint32_t memoryKey = kPrinterMemoryKey;
  GConfiguration* configuration = GetConfiguration();
  auto* memory = configuration
                     ? dynamic_cast<GRangeAttribute*>(configuration->FindByKey(&memoryKey))
                     : nullptr;
  if (memory) {
    // The setting is signed; a negative one wraps as the unsigned product does.
    fMemory.SetCapacity(static_cast<uint32_t>(static_cast<int32_t>(memory->GetValue()) *
                                              static_cast<int32_t>(kMemoryUnit)));
  } else {
    fMemory.Reset();
  }
  return 0;
}

uint16_t GPdlDevice::StartPage(GPageStart*) { return 0; }

void GPdlDevice::ReleaseDeviceMemory(uint32_t bytes) { fMemory.Release(bytes); }
void GPdlDevice::ReserveDeviceMemory(uint32_t bytes) { fMemory.Reserve(bytes); }

uint8_t GPdlDevice::GetFontHandling(GFont*) { return 1; }

uint8_t GPdlDevice::SelectDeviceFont(GFont*, int32_t, int32_t, uint16_t* code, int32_t, int32_t,
                                     void*) {
  if (code) *code = 0;
  return 1;
}

uint32_t GPdlDevice::QueryResidentFont(const GFontDescription&, int32_t, int32_t,
                                       const uint16_t** coverage, int32_t, uint16_t,
                                       const GDeviceFontDescription** resident) {
  // Both outputs are cleared so that a caller never reads a pointer left from an earlier query.
  if (coverage) *coverage = nullptr;
  if (resident) *resident = nullptr;
  return 1;
}

const uint16_t* GPdlDevice::SymbolSetCoverage(int32_t symbolSet) {
  // An empty table is remembered too: a set that gave no characters answers null at once and is
  // not converted again.
  if (auto known = fCoverage.find(symbolSet); known != fCoverage.end())
    return known->second.empty() ? nullptr : known->second.data();
  GCodePageConverterList* converter = GetCodePageConverter();
  // Leaving before the map entry is made lets a later call try again once a converter exists.
  if (!converter) return nullptr;
  // Map entries stay in place when others are added, so pointers handed out earlier remain valid.
  std::vector<uint16_t>& table = fCoverage[symbolSet];
  table = BuildSymbolSetCoverage(*converter, symbolSet);
  return table.empty() ? nullptr : table.data();
}

std::vector<uint16_t> GPdlDevice::BuildSymbolSetCoverage(GCodePageConverterList& converter,
                                                         int32_t symbolSet) {
  if (symbolSet == kCodeUnicode) return {};
  // The characters of the set's codes (ASCII as itself), sorted.
  std::vector<uint16_t> characters;
  for (uint16_t code = 0x20; code < 0x100; ++code) {
    // Codes below 0x80 skip the converter except in the symbol set, where they stand for other
    // characters.
    const uint16_t c =
        code < 0x80 && symbolSet != kCodeSymbol ? code : converter.ToUnicode(code, symbolSet);
    // 0 and 0xFFFF count as no character; 0xFFFF would also collide with the closing segment.
    if (c != 0 && c != 0xFFFF) characters.push_back(c);
  }
  if (characters.empty()) return {};
  // Codes above 0x7F can map to characters in any order, and the merging below compares only with
  // the last segment.
  std::sort(characters.begin(), characters.end());
  std::vector<uint16_t> starts, ends;
  for (uint16_t c : characters) {
    // Equal neighbours are merged as well as adjacent ones, since two codes may share a character:
    // 41 42 42 43 becomes the single segment 41 to 43.
    if (!ends.empty() && (c == ends.back() || c == ends.back() + 1)) {
      ends.back() = c;
    } else {
      starts.push_back(c);
      ends.push_back(c);
    }
  }
  starts.push_back(0xFFFF);  // the closing segment of a character map
  ends.push_back(0xFFFF);
  const auto segments = static_cast<uint16_t>(ends.size());
  // Finds the largest power of two within the segment count. Three segments give selector 1, range
  // 4 and a rest of 6 - 4 = 2.
  uint16_t selector = 0;
  while ((2u << selector) <= segments) ++selector;
  const auto range = static_cast<uint16_t>(2u << selector);
  std::vector<uint16_t> table = {0, static_cast<uint16_t>(segments * 2), range, selector,
                                 static_cast<uint16_t>(segments * 2 - range)};
  table.insert(table.end(), ends.begin(), ends.end());
  table.push_back(0);
  table.insert(table.end(), starts.begin(), starts.end());
  // The word count includes this word and is known only now. Characters 20 to 7F give two segments
  // with the closing one: 5 + 2 + 1 + 2 = 10 words.
  table[0] = static_cast<uint16_t>(table.size());
  return table;
}

uint16_t GPdlDevice::MapBinaryRasterOperation(int32_t code) {
  return PdlMapBinaryRasterOperation(code);
}

int32_t GPdlDevice::AcceptsText(const RWCString&) { return 0; }

void GPdlDevice::LoadDeviceFontList() {
  uint32_t key = kDeviceFontListKey;
  GConfiguration* configuration = GetConfiguration();
  fDeviceFontLists = configuration ? configuration->FindByKey(&key) : nullptr;
}

namespace {
// The chain wants a byte-valued converter; the job's converter answers 16
// bits. The device runs on one thread, so the job's converter is parked
// here for the life of one chain.
thread_local const GColorConverter* tJobConverter = nullptr;
// Only GrayConverter hands this function out, after setting the pointer it dereferences. The cast
// keeps the low eight bits of the answer.
uint8_t JobGray(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint8_t>(tJobConverter->Convert(red, green, blue));
}
}  // namespace

GGrayConverter GPdlDevice::GrayConverter() const {
  auto* job = dynamic_cast<GJobState*>(fJobState);
  if (!job) return &LumaToGray;
  // A plain function has no room for the job, hence the thread's variable. The next call with a
  // job on this thread replaces the converter for every chain still using JobGray.
  tJobConverter = &job->GetColorConverter();
  return &JobGray;
}

// The order every page-description device processes in: add-on children
// see page and document ends before the device, and every other command
// after it, and only when the device took it.
GCountedPtr GPdlDevice::Process(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd || !IsEnabled()) return command;
  cmd->SetChangedByProcessing(0);
  if (cmd->AsComposite()) return ProcessComposite(command);
  RWClassID id = cmd->IsA();
  // Empty and error commands pass through unchanged, reaching neither the device nor its children.
  if (id == kGNoCommandID || id == kGErrorCommandID) return command;

  auto children = [this](GCountedPtr result) {
    // A copy of the list, so a child that alters the device's children while processing does not
    // disturb the loop. Each child's result is the next one's input, and a null result ends the
    // chain.
    GCountedPtrVector list(ChildList().Children());
    for (size_t i = 0; i < list.Entries() && result; ++i) {
      auto* child = dynamic_cast<GPeripheral*>(list.Data()[i].Get());
      if (child && child->IsEnabled()) result = child->Process(result);
    }
    return result;
  };
  auto handle = [this](const GCountedPtr& result) -> GCountedPtr {
    auto* c = dynamic_cast<GCommand*>(result.Get());
    // Checked again because for page and document ends the children run first and may have put
    // another command in place.
    if (!c || c->IsA() == kGNoCommandID || c->IsA() == kGErrorCommandID) return result;
    if (GState* bundle = c->PeekState()) {
      uint32_t key = bundle->GetKey();
      // State travelling with the command is applied and flushed before the command itself, which
      // may depend on it.
      SetAttribute(bundle);
      FlushAttributeGroup(key);
    }
    uint16_t code = static_cast<uint16_t>(c->Accept(this));
    if (code == 0) return result;
    // Any nonzero code becomes an error command that holds the code and the failed command.
    return GCountedPtr(new GErrorCommand(code, c, nullptr));
  };

  // Add-on children see page and document ends before the device, and every
  // other command after it.
  if (id == kGDocumentEndID || id == kGPageEndID) return handle(children(command));
  GCountedPtr result = handle(command);
  if (result && result->IsA() == kGErrorCommandID) return result;
  return children(result);
}

void GPdlDevice::SendToPort(const uint8_t* bytes, uint32_t count, int32_t* enabled,
                            uint16_t* pending, uint32_t* polled) {
  GOutputPort* port = GetOutputChannel();
  // Once a write has failed, later calls skip this block, so the first error code stays in
  // *pending; polling goes on regardless.
  if (count != 0 && *enabled) {
    uint32_t written = 0;
    uint16_t code = port ? port->WriteRaw(bytes, count, &written) : kNoPort;
    // A short write loses bytes as surely as a refused one.
    if (code == 0 && written != count) code = kStreamFailed;
    if (code != 0) {
      *enabled = 0;
      *pending = code;
    }
  }
  if (fPortPolling && port) {
    uint32_t n = port->GetCount();
    // With the last question at 150,000 bytes, the next comes once the count passes 250,000. A
    // count that has started again from zero falls under the first test.
    if (n < kPollStep || n - *polled > kPollStep) {
      port->IsClosed();
      *polled = n;
    }
  }
}

void GPdlDevice::FreeFontMemory(uint32_t need, const GDownloadedFont* kept) {
  // The remaining memory is tested again after each eviction, so no more fonts go than needed. An
  // eviction answering 0 ends the loop even if the room is still too small.
  while (fMemory.GetRemaining() < need && fDownloadList &&
         fDownloadList->EvictLeastRecentlyUsed(kept) != 0) {
  }
}

int16_t GPdlDevice::PageExtent(int32_t size, float scale) {
  float v = static_cast<float>(size) / scale;
  // Written as a negated comparison so that NaN, as from 0 / 0, is caught together with negative
  // sizes. 6601 at scale 2 gives 3300, the fraction being cut off.
  if (!(v >= 0.0f) || v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}

bool GPdlDevice::NarrowToClip(GClip* clip, ShortRect* box) {
  ShortRect bounds;
  if (!clip || clip->GetClipRegion() == 1 || !clip->GetBounds(&bounds)) return true;
  *box = IntersectShortRects(bounds, *box);
  // A box from 0 to 100 against bounds from 50 to 200 keeps 50 to 100; equal edges in either
  // direction mean nothing is left to draw.
  return box->left != box->right && box->top != box->bottom;
}
