// The device mode (layout in devmode.h): construction, packing, merging,
// copying out and validation. The public fields' mapping to and from the
// settings tree is in devmodemap.cpp.
#include "driverui/devmode/devmode.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "driverui/codec/classfilter.h"
#include "driverui/os/prtkey.h"
#include "framework/object/codec/glzwcodec.h"
#include "framework/object/codec/gzlibcodec.h"
#include "framework/object/os/gfileinstream.h"
#include "framework/object/persist/membuf.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/rw/collect.h"
#include "platform/spool/winspool.h"
#include "support/lebytes.h"

using namespace devmode;

namespace {

// Holds a printer's settings both as a fixed-size device mode buffer and as an object tree. Pack
// goes from the tree to the buffer, writing the public fields and then the tree, serialized and
// compressed, into the private data area. Merge goes the other way: it copies foreign bytes into a
// bounded View, reads the private tree if the model matches, lays the public fields over it and
// packs again. CodecFlag selects the serial form for both directions. Trees are owned, and
// released only when their reference count is negative.
void Release(MPersistentObject* tree) {
  if (tree && tree->ReferenceCount() < 0) delete tree;
}

// Expands `length` bytes of a data area into out (at most kWorkBuffer);
// answers the bytes expanded, 0 on failure.
size_t Expand(const uint8_t* data, size_t length, bool lzw, std::vector<uint8_t>& out) {
  out.assign(kWorkBuffer, 0);
  return RunPrivateCodec(false, lzw, data, length, out.data(), out.size());
}

// Each public field's DM_ bit and the bytes it needs: a field that lies past
// an older device mode's dmSize is not there, whatever its bit says.
constexpr struct {
  uint32_t bit;
  // The offset just past the field's last byte; the form name takes 64 bytes, 32 characters of two
  // bytes each.
  size_t end;
} kPublicFields[] = {
    {kDmOrientation, kOrientation + 2},
    {kDmPaperSize, kPaperSize + 2},
    {kDmPaperLength, kPaperLength + 2},
    {kDmPaperWidth, kPaperWidth + 2},
    {kDmCopies, kCopies + 2},
    {kDmDefaultSource, kDefaultSource + 2},
    {kDmPrintQuality, kPrintQuality + 2},
    {kDmColor, kColor + 2},
    {kDmDuplex, kDuplex + 2},
    {kDmYResolution, kYResolution + 2},
    {kDmCollate, kCollate + 2},
    {kDmFormName, kFormName + 64},
    {kDmICMMethod, kICMMethod + 4},
    {kDmICMIntent, kICMIntent + 4},
};

}  // namespace

// Copies a device mode into a fixed layout with the private part at kPublicSize, whatever public
// size it declares, so that later code can use constant offsets. Only input too short to reach the
// fields mask, or null, is refused.
bool GDevModeBase::MakeView(const uint8_t* dm, size_t size, View* view) {
  if (!dm || size < kFields) return false;
  // Whatever the input does not supply must read as zero.
  std::memset(view->bytes, 0, sizeof view->bytes);
  size_t dmSize = LoadU16(dm + kSize), extra = LoadU16(dm + kExtra);
  view->publicSize = std::min({dmSize, size, kPublicSize});
  // With 300 bytes given, a declared public size of 200 and 500 extra, at most 100 bytes are
  // taken. The comparison first keeps the subtraction from wrapping.
  view->extra = dmSize < size ? std::min({extra, size - dmSize, kDriverExtra}) : 0;
  std::memcpy(view->bytes, dm, view->publicSize);
  std::memcpy(view->bytes + kPublicSize, dm + dmSize, view->extra);
  // The mask counts only if all four of its bytes were copied; otherwise no field is claimed.
  uint32_t fields = view->publicSize >= kFields + 4 ? LoadU32(view->bytes + kFields) : 0;
  for (const auto& f : kPublicFields)
    if (f.end > view->publicSize) fields &= ~f.bit;
  if (view->publicSize >= kFields + 4) StoreU32(view->bytes + kFields, fields);
  // The data area ends where the private part does: a length that runs past
  // it describes no data that is there.
  size_t present = view->extra > kData - kPublicSize ? view->extra - (kData - kPublicSize) : 0;
  // ReadPrivate takes a zero length as no data.
  if (LoadU16(view->bytes + kLengthField) > present) StoreU16(view->bytes + kLengthField, 0);
  return true;
}

// Tells whether the private part belongs to this driver model; without a match, Merge uses the
// public fields alone.
bool GDevModeBase::IsCompatibleView(const View& view) {
  const uint8_t* dm = view.bytes;
  if (view.extra < kPrivateHeaderSize) return false;
  const uint8_t* own = fBuffer.get() + kModelName;
  for (size_t i = 0; i < kModelNameSize; ++i) {
    // Compared before the end test, so that "AB" does not match "ABC": the third byte is 0 against
    // 'C'. Bytes behind the end zero do not count.
    if (own[i] != dm[kModelName + i]) return false;
    if (own[i] == 0) break;
  }
  // Outside codec mode 1 the header must equal this object's own exactly.
  if (CodecFlag() != 1) {
    for (size_t field : {kTotalField, kHeaderField, kVersion, kOffsetField, kCapacityField})
      if (LoadU16(dm + field) != LoadU16(fBuffer.get() + field)) return false;
  }
  return true;
}

// Only the private header is filled in. The capacity stays zero, which ReadPrivate takes as no
// data, until SetDefaults, a successful Pack or a copy supplies it.
GDevModeBase::GDevModeBase(GSettingsStore* store)
    : fStore(store), fBuffer(new uint8_t[kTotalSize]()) {
  uint8_t* b = fBuffer.get();
  StoreU16(b + kTotalField, kTotalSize);
  StoreU16(b + kHeaderField, kPrivateHeaderSize);
  StoreU16(b + kVersion, kPrivateVersion);
  StoreU16(b + kOffsetField, kDataOffset);
}

GDevModeBase::~GDevModeBase() {
  Release(fTree);
  fCodec.ReleaseTree();
}

uint32_t GDevModeBase::GetPrivateValue256() const { return LoadU32(fBuffer.get() + kAppFlags); }
void GDevModeBase::SetPrivateValue256(uint32_t value) {
  StoreU32(fBuffer.get() + kAppFlags, value);
}
// Kept as an unsigned word and given its sign back here: 0xFFC4 reads as -60.
int16_t GDevModeBase::GetPrivateValue260() const {
  return static_cast<int16_t>(LoadU16(fBuffer.get() + kTimeZone));
}
void GDevModeBase::SetPrivateValue260(int16_t value) {
  StoreU16(fBuffer.get() + kTimeZone, static_cast<uint16_t>(value));
}

// Looked up on first use and then remembered; -1 stands for not looked up yet. Without a store or
// a stored value it is 0.
int16_t GDevModeBase::CodecFlag() {
  if (fCodecFlag == -1) {
    fCodecFlag = 0;
    MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
    MPersistentObject* shared =
        StoreFind(StoreFind(configuration, kvkeys::kDefaultSettings), kvkeys::kSharedSettings);
    int16_t v = 0;
    if (shared && StoreValue(shared, kvkeys::kCodecMode, &v)) fCodecFlag = v;
  }
  return fCodecFlag;
}

// Takes ownership of the new tree. The test for the same pointer keeps it from being freed and
// then kept.
void GDevModeBase::ReplaceTree(MPersistentObject* tree) {
  if (tree == fTree) return;
  Release(fTree);
  fTree = tree;
}

// Keeps the low byte of each character. A name that fills the field has no end zero, so reading it
// must stop at kModelNameSize, as GetModelName does.
void GDevModeBase::WriteModelName(const RWWString& driver) {
  uint8_t* name = fBuffer.get() + kModelName;
  std::memset(name, 0, kModelNameSize);
  for (size_t i = 0; i < driver.length() && i < kModelNameSize; ++i)
    name[i] = static_cast<uint8_t>(driver.data()[i] & 0xFF);
}

void GDevModeBase::AttachPrinter(const GPrinterKey& key) {
  const RWWString& driver = key.GetDriverName();
  const uint8_t* model = fBuffer.get() + kModelName;
  for (size_t i = 0; i < kModelNameSize; ++i) {
    // Past the end of the driver name zeros are expected, so leftovers of a longer name also cause
    // a rewrite.
    uint8_t wanted = i < driver.length() ? static_cast<uint8_t>(driver.data()[i] & 0xFF) : 0;
    if (model[i] != wanted) {
      WriteModelName(driver);
      break;
    }
  }
  // WriteDeviceName keeps 31 characters, so a printer name of 40 is compared by its first 31; in
  // full it would never match.
  if (!(GetDeviceName().str() == key.GetPrinterName().str().substr(0, 31)))
    WriteDeviceName(key.GetPrinterName());
}

RWWString GDevModeBase::GetDeviceName() const {
  std::u16string name;
  for (size_t i = 0; i < 32; ++i) {
    char16_t c = LoadU16(fBuffer.get() + kDeviceName + 2 * i);
    if (c == 0) break;
    name.push_back(c);
  }
  return RWWString(name);
}

RWWString GDevModeBase::GetModelName() const {
  std::u16string name;
  for (size_t i = 0; i < kModelNameSize && fBuffer[kModelName + i] != 0; ++i)
    name.push_back(fBuffer[kModelName + i]);
  return RWWString(name);
}

void GDevModeBase::WriteDeviceName(const RWWString& printer) {
  uint8_t* name = fBuffer.get() + kDeviceName;
  std::memset(name, 0, 64);
  // The 32nd character stays zero and ends the name.
  for (size_t i = 0; i < printer.length() && i < 31; ++i) StoreU16(name + 2 * i, printer.data()[i]);
}

// Resets the buffer but not fTree. The data area stays marked as empty until Pack writes a tree.
void GDevModeBase::SetDefaults() {
  uint8_t* b = fBuffer.get();
  std::memset(b, 0, kPublicSize);
  if (fStore) WriteDeviceName(fStore->GetPrinterName());
  StoreU16(b + kSpec, kSpecVersion);
  StoreU16(b + kDrvVersion, kDriverVersion);
  StoreU16(b + kSize, kPublicSize);
  StoreU16(b + kExtra, kDriverExtra);
  uint32_t fields = kDmFormName;
  // The paper is set by number and by form name, but only the form name's bit goes into the mask.
  StoreU16(b + kPaperSize, 1);
  const char16_t letter[] = u"Letter";
  for (size_t i = 0; letter[i]; ++i) StoreU16(b + kFormName + 2 * i, letter[i]);
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  int16_t icm = 0, method = 0, intent = 0;
  if (StoreValue(configuration, kvkeys::kImageColorMatching, &icm) && icm == 1) {
    bool hasMethod = StoreValue(configuration, kvkeys::kColorMatchingMethod, &method);
    bool hasIntent = StoreValue(configuration, kvkeys::kColorMatchingIntent, &intent);
    // Configured methods 1, 2 and 3 become 2, 3 and 4, and anything else becomes 1. The intents
    // follow their own mapping, in which 2 gives 3 and an unlisted value gives 2.
    uint32_t m = method == 1 ? 2 : method == 2 ? 3 : method == 3 ? 4 : 1;
    uint32_t i = intent == 1 ? 1 : intent == 2 ? 3 : intent == 3 ? 4 : 2;
    fields |= kDmICMMethod | kDmICMIntent;
    // A setting missing from the configuration is stored as 0, though its bit is set.
    StoreU32(b + kICMMethod, hasMethod ? m : 0);
    StoreU32(b + kICMIntent, hasIntent ? i : 0);
  }
  StoreU16(b + kScale, 100);
  int16_t colorSwitch = 0;
  // Monochrome (1) needs a nonzero switch and a cached option other than 1, and is written without
  // the color bit; otherwise color (2) is written with it.
  if (StoreValue(configuration, kvkeys::kColorSwitch, &colorSwitch) && colorSwitch != 0 && fStore &&
      fStore->GetCachedOption() != 1) {
    StoreU16(b + kColor, 1);
  } else {
    fields |= kDmColor;
    StoreU16(b + kColor, 2);
  }
  fields |= kDmDuplex;
  StoreU16(b + kDuplex, 1);
  StoreU32(b + kFields, fields);
  StoreU16(b + kTotalField, kTotalSize);
  StoreU16(b + kHeaderField, kPrivateHeaderSize);
  StoreU32(b + kAppFlags, 0);
  StoreU16(b + kTimeZone, 0);
  if (fStore) WriteModelName(fStore->GetDriverName());
  StoreU16(b + kVersion, kPrivateVersion);
  StoreU16(b + kOffsetField, kDataOffset);
  StoreU16(b + kCapacityField, kDataCapacity);
  // A zero first byte marks the data area as empty for ReadPrivate.
  b[kData] = 0;
  // Must come last, since it reads the color and the mask from the buffer.
  AdjustColor();
}

// Turns color back to monochrome if the store has flag 0x80 and the cached option is 0 or 2, and
// sets the bit so that the change counts.
void GDevModeBase::AdjustColor() {
  uint8_t* b = fBuffer.get();
  if (!fStore || !(fStore->GetFlags() & 0x80) || LoadU16(b + kColor) != 2) return;
  int32_t option = fStore->GetCachedOption();
  if (option == 0 || option == 2) {
    StoreU16(b + kColor, 1);
    StoreU32(b + kFields, LoadU32(b + kFields) | kDmColor);
  }
}

void GDevModeBase::AdjustCollate() {
  uint8_t* b = fBuffer.get();
  uint16_t spec = LoadU16(b + kSpec), size = LoadU16(b + kSize);
  // Only spec 0x400 or 0x401 with a public part of at least 220 bytes is adjusted.
  if (spec <= 777 || size <= 219 || (spec != 0x400 && spec != 0x401)) return;
  uint32_t fields = LoadU32(b + kFields);
  int16_t collate = 0;
  if (StoreValue(fStore ? fStore->GetConfiguration() : nullptr, kvkeys::kCollationInstalled,
                 &collate) &&
      collate != 0) {
    // An explicit 0 or 1 is kept, another value such as 5 becomes 1, and without the bit collation
    // is switched on.
    if (fields & kDmCollate) {
      int16_t c = static_cast<int16_t>(LoadU16(b + kCollate));
      if (c != 0 && c != 1) StoreU16(b + kCollate, 1);
    } else {
      StoreU32(b + kFields, fields | kDmCollate);
      StoreU16(b + kCollate, 1);
    }
  } else {
    // Without the collation option neither the bit nor a value may remain.
    StoreU32(b + kFields, fields & ~kDmCollate);
    StoreU16(b + kCollate, 0);
  }
}

int32_t GDevModeBase::Pack(MPersistentObject* tree) {
  // The caller keeps its tree, as a copy is stored. Null means packing the tree already held.
  if (tree) ReplaceTree(tree->DeepCopy());
  if (!fTree) return 0;
  uint8_t* b = fBuffer.get();
  SettingsToPublic(fTree, b);
  StoreU16(b + kVersion, kPrivateVersion);
  StoreU16(b + kOffsetField, kDataOffset);
  // A tree that does not fit leaves the old bytes, but no length that
  // would make them stand for the new settings.
  size_t length = WritePrivate(b, fTree);
  StoreU16(b + kLengthField, static_cast<uint16_t>(length));
  if (!length) return 0;
  // Written only after success; ReadPrivate refuses a data area whose capacity is zero.
  StoreU16(b + kCapacityField, kDataCapacity);
  return 1;
}

// Runs one codec over memory streams on the caller's buffers, so the output cannot outgrow
// capacity. Returns the bytes written; 0 stands for failure and for empty output alike.
size_t devmode::RunPrivateCodec(bool compress, bool lzw, const uint8_t* data, size_t size,
                                uint8_t* out, size_t capacity) {
  GMemoryInBuf inBuf(data, size);
  GMemoryOutBuf outBuf(out, capacity);
  std::istream input(&inBuf);
  std::ostream output(&outBuf);
  int ok = 0;
  if (lzw) {
    GLzwCodec codec;
    ok = compress ? codec.Compress(input, output) : codec.Expand(input, output);
  } else {
    GZlibCodec codec;
    ok = compress ? codec.Compress(input, output) : codec.Expand(input, output);
  }
  // A failed output answers -1 here.
  const std::streamoff written = ok ? std::streamoff(output.tellp()) : 0;
  return written > 0 ? static_cast<size_t>(written) : 0;
}

// Serializes the tree in the form CodecFlag selects, which ReadPrivate must select the same way,
// and returns the compressed length. On a result of 0, dm has not been touched.
size_t GDevModeBase::WritePrivate(uint8_t* dm, MPersistentObject* tree) {
  if (!tree) return 0;
  std::vector<uint8_t> serial(kWorkBuffer, 0);
  size_t used = 0;
  if (CodecFlag() == 1) {
    GLEWriter out(serial.data(), serial.size());
    if (!fCodec.WriteTree(tree, out, 0)) return 0;
    used = out.Size();
  } else {
    GFileOutStream out(serial.data(), static_cast<uint32_t>(serial.size()), 0);
    if (!out.GetStream()) return 0;
    RWWriteObject(*out.GetStream(), tree);
    out.Flush();
    // Asked after Flush, so that a write that fails only then is noticed too.
    if (!out.IsGood()) return 0;
    used = out.GetPosition();
  }
  // Compressed into a scratch area first, so that a tree that does not fit
  // leaves the previous data in place.
  std::vector<uint8_t> packed(kDataCapacity, 0);
  // New data is compressed with zlib; LZW is only ever expanded, for flag 4 in ReadPrivate.
  const size_t written =
      RunPrivateCodec(true, false, serial.data(), used, packed.data(), packed.size());
  if (written == 0) return 0;
  // The area behind the stream is cleared: bytes of an earlier, longer
  // stream (of this object or of the device mode it was made from) would
  // make the same settings give different device modes.
  std::memcpy(dm + kData, packed.data(), kDataCapacity);
  return written;
}

// Reads the tree in a data area, which then belongs to the caller. Flag 4 selects LZW instead of
// zlib, and flag 1 forces the generic persistence even in codec mode 1.
MPersistentObject* GDevModeBase::ReadPrivate(const uint8_t* dm, uint32_t flags) {
  // The device mode read must itself carry a data area.
  if (!dm || LoadU16(dm + kCapacityField) == 0 || dm[kData] == 0) return nullptr;
  size_t length = LoadU16(dm + kLengthField);
  // A length above the capacity would read past the data area.
  if (length == 0 || length > kDataCapacity) return nullptr;
  std::vector<uint8_t> expanded;
  size_t size = Expand(dm + kData, length, (flags & 4) != 0, expanded);
  if (!size) return nullptr;
  if (CodecFlag() == 1 && !(flags & 1)) {
    GLEReader in(expanded.data(), size);
    return fCodec.ReadTree(in, fStore, 0);
  }
  size_t consumed = 0;
  return ReadSettingsObject(expanded.data(), size, 0, &consumed);
}

// Reads data in the generic persistence, then writes and rereads it with the codec, so that the
// result is merged with the default tree.
MPersistentObject* GDevModeBase::ConvertOlder(const uint8_t* dm) {
  MPersistentObject* old = ReadPrivate(dm, 1);
  // 5 is 4 | 1: the same serial form, but compressed with LZW.
  if (!old) old = ReadPrivate(dm, 5);
  if (!old) return nullptr;
  std::vector<uint8_t> serial(kWorkBuffer, 0);
  GLEWriter out(serial.data(), serial.size());
  fCodec.WriteTree(old, out, 0);
  GLEReader in(serial.data(), out.Size());
  MPersistentObject* tree = fCodec.ReadTree(in, fStore, 0);
  // Needs both trees, so the old one is released only afterwards.
  if (tree && fStore) fStore->CarryOverValues(old, tree);
  Release(old);
  return tree;
}

// Returns the bytes written, or 0 when target is null or too small. A store with the short flags
// gets the public part alone, with an extra size of 0.
size_t GDevModeBase::CopyOut(uint8_t* target, size_t capacity) {
  if (!target) return 0;
  const uint8_t* b = fBuffer.get();
  if (fStore && (fStore->GetFlags() & kShortDevModeFlags)) {
    if (capacity < kPublicSize) return 0;
    std::memcpy(target, b, kPublicSize);
    StoreU16(target + kSize, kPublicSize);
    StoreU16(target + kExtra, 0);
    return kPublicSize;
  }
  if (capacity < kTotalSize) return 0;
  std::memcpy(target, b, kTotalSize);
  fBuffer[255] = 0;
  return kTotalSize;
}

// Copies the bytes but not the tree: fTree keeps this object's settings, and a later Pack writes
// them over the copied ones.
int32_t GDevModeBase::CopyFrom(const GDevModeBase& other) {
  std::memcpy(fBuffer.get(), other.fBuffer.get(), kTotalSize);
  return 1;
}

// Demands the exact current layout, but does not look at the model name.
bool GDevModeBase::CheckHeader(const uint8_t* dm, size_t size) {
  if (!dm || size < kTotalSize) return false;
  return LoadU16(dm + kSpec) == kSpecVersion && LoadU16(dm + kSize) == kPublicSize &&
         LoadU16(dm + kExtra) == kDriverExtra && LoadU16(dm + kTotalField) == kTotalSize &&
         LoadU16(dm + kHeaderField) == kPrivateHeaderSize &&
         LoadU16(dm + kVersion) == kPrivateVersion && LoadU16(dm + kCapacityField) == kDataCapacity;
}

int32_t GDevModeBase::IsCompatible(const uint8_t* dm, size_t size) {
  // A device mode comes from any application: it is read only as far as
  // the bytes given and the sizes it declares reach.
  View view;
  return MakeView(dm, size, &view) && IsCompatibleView(view) ? 1 : 0;
}

// Returns 1 in every case. Input that gives no view changes nothing, and an incompatible one
// contributes its public fields only.
int32_t GDevModeBase::Merge(const uint8_t* dm, size_t size) {
  View view;
  if (!MakeView(dm, size, &view)) return 1;
  MPersistentObject* tree = nullptr;
  if (IsCompatibleView(view)) {
    SetPrivateValue256(LoadU32(view.bytes + kAppFlags));
    SetPrivateValue260(static_cast<int16_t>(LoadU16(view.bytes + kTimeZone)));
    // A private part shorter than today's was written by an older driver.
    tree = view.extra < kDriverExtra ? ConvertOlder(view.bytes) : ReadPrivate(view.bytes, 0);
    // Falls back to the data in this object's own buffer. If that gives no tree either, the one
    // already held stays.
    if (!tree) tree = ConvertOlder(fBuffer.get());
  }
  if (tree) ReplaceTree(tree);
  // Applied after the private tree, so that the public fields have the last word.
  if (fTree) PublicToSettings(view.bytes, fTree);
  // Brings the buffer back in line with the merged tree.
  Pack(nullptr);
  return 1;
}

int32_t GDevModeBase::IsSame(const uint8_t* dm, size_t size) {
  if (!dm || size < kSize + 4) return 0;
  const uint8_t* b = fBuffer.get();
  uint16_t dmSize = LoadU16(dm + kSize), extra = LoadU16(dm + kExtra);
  if (dmSize != LoadU16(b + kSize) || extra != LoadU16(b + kExtra)) return 0;
  // Checked against both the bytes given and this object's buffer, since the comparison reads that
  // many from each.
  size_t n = static_cast<size_t>(dmSize) + extra;
  if (n > size || n > kTotalSize) return 0;
  return std::memcmp(dm, b, n) == 0 ? 1 : 0;
}

int32_t GDevModeBase::CheckFormName(const uint8_t* dm) {
  // The name must end inside its field and be a form the printer knows.
  std::u16string name;
  // No size is passed in, so the caller must make sure that dm reaches the end of the form name
  // field.
  for (size_t i = 0; i < 32; ++i) {
    char16_t c = LoadU16(dm + kFormName + 2 * i);
    // An empty name or a missing store also gives 0.
    if (c == 0) return !name.empty() && fStore && fStore->IsFormInDatabase(RWWString(name)) ? 1 : 0;
    name.push_back(c);
  }
  return 0;
}

// Puts a small marker block behind a device mode's public part and declares an extra size that
// brings the two up to kTotalSize.
void GDevModeBase::WriteStubBlock(uint8_t* dm, size_t capacity) {
  if (!dm || capacity < kSize + 4) return;
  uint16_t dmSize = LoadU16(dm + kSize);
  // The minimum keeps the subtraction from wrapping: a public size above kTotalSize gives 0, which
  // is then raised to kStubSize.
  uint32_t extra = kTotalSize - std::min<size_t>(dmSize, kTotalSize);
  if (extra < kStubSize) extra = kStubSize;
  // Tested before the first write, so that dm stays unchanged if the block does not fit.
  if (static_cast<size_t>(dmSize) + kStubSize > capacity) return;
  StoreU16(dm + kExtra, static_cast<uint16_t>(extra));
  std::memset(dm + dmSize, 0, kStubSize);
  std::memcpy(dm + dmSize, "KVKV", 4);
  StoreU16(dm + dmSize + 4, kStubSize);
}
