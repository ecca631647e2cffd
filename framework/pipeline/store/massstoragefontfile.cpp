// Reading the mass-storage devices' font directory files (byte grammar in
// massstoragefontfile.h).
#include "framework/pipeline/store/massstoragefontfile.h"

#include <istream>
#include <new>

#include "framework/object/os/gfileinstream.h"
#include "framework/object/os/gosfactory.h"
#include "framework/pipeline/store/massstoragedevices.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "platform/rw/cstring.h"
#include "support/lebytes.h"

namespace {

// Reads a device's font directory file and turns its records into font descriptions or callback
// calls. Open measures the file, ReadDirectory checks the header and keeps the record offsets, and
// Walk then decodes one record after another for both BuildFontList and EnumerateFonts. File bytes
// are fetched through ReadAt, which holds each read to the size that Open stored. Open has to come
// first, while the header is read on demand if ReadDirectory was not called.
struct SymbolSetEntry {
  uint16_t code;
  uint8_t number;
};

// The directory's symbol-set codes and the numbers the font descriptions keep.
constexpr SymbolSetEntry kSymbolSets[] = {
    {5, 3},    {6, 53},   {7, 55},   {8, 54},   {51, 9},   {52, 9},   {53, 9},   {54, 9},
    {58, 9},   {214, 9},  {55, 7},   {153, 7},  {211, 7},  {56, 12},  {215, 12}, {57, 8},
    {213, 8},  {101, 4},  {102, 4},  {106, 4},  {107, 4},  {210, 4},  {103, 5},  {208, 5},
    {105, 6},  {152, 6},  {212, 6},  {108, 14}, {151, 14}, {209, 14}, {201, 15}, {202, 17},
    {203, 18}, {204, 19}, {205, 21}, {206, 23}, {207, 16}, {216, 22}, {217, 20},
};

// Code 207 stands for the set that is otherwise appended to a font's list.
constexpr uint16_t kDefaultSetCode = 207;
// Must equal the number kSymbolSets gives for code 207, because BuildFontList takes that code as
// proof that this set is already listed.
constexpr uint32_t kDefaultSet = 16;
// The second number that keeps the first as the primary set.
constexpr uint32_t kKeepsFirst = 3;
constexpr uint16_t kBoldWeight = 700;

// Text up to its first zero byte.
RWCString TextOf(const std::vector<char>& bytes) {
  size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  return RWCString(bytes.data(), n);
}

// Needs all 28 bytes at b. The codes vector gets its full length n, but only the first code lies
// within these bytes; Walk fills in the rest.
GMassStorageFontRecord DecodeRecord(uint32_t offset, const uint8_t* b) {
  GMassStorageFontRecord r;
  r.offset = offset;
  r.nameLength = LoadU16(b + 4);
  r.nameOffset = LoadU32(b + 6);
  r.dataLength = LoadU16(b + 10);
  r.dataOffset = LoadU32(b + 12);
  r.weight = LoadU16(b + 16);
  r.italic = LoadU16(b + 18);
  r.pitch = b[20];
  r.type = b[21];
  r.value = LoadU16(b + 22);
  r.codes.assign(LoadU16(b + 24), 0);
  if (!r.codes.empty()) r.codes[0] = LoadU16(b + 26);
  return r;
}

int32_t FontType(uint8_t type) {
  // The mask drops the hidden bit, so 0x83 gives the same font type as 3.
  switch (type & 0x7F) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 5;
    default:
      return 0;
  }
}

int32_t SpacingClass(uint8_t pitch) {
  const int32_t spacing = pitch & 0xF0;
  // Only the classes 16 to 80 are kept: pitch 0x31 gives 48, while 0x60 gives 96 and so 0.
  return spacing < 16 || spacing > 80 ? 0 : spacing;
}

}  // namespace

uint32_t MassStorageSymbolSet(uint16_t code) {
  for (const SymbolSetEntry& entry : kSymbolSets)
    if (entry.code == code) return entry.number;
  return 0;
}

// --- GMassStorageFontFile

GMassStorageFontFile::GMassStorageFontFile(int32_t device, GSettingsStore* store)
    : fDevice(device), fStore(store), fPath(GetMassStorageFontPath(store, device)) {}

GMassStorageFontFile::~GMassStorageFontFile() = default;

uint32_t GMassStorageFontFile::ListKey() const {
  const GFontSource* source = FindFontSourceByKind(fDevice);
  return source ? source->listKey : 0;
}

GFileInStream* GMassStorageFontFile::Open(uint32_t* key) {
  // Written before anything can fail, so the caller has the device's key even when no file opens.
  if (key) *key = ListKey();
  Close();
  GOSFactory* factory = GOSFactory::Instance();
  if (fPath.isNull() || !factory) return nullptr;
  std::unique_ptr<GFileInStream> file(factory->OpenFileReader(fPath.data(), 1));
  if (!file) return nullptr;
  std::istream& bytes = file->GetByteStream();
  if (!bytes.good()) return nullptr;
  // The size is taken from the end position, and every later bounds check relies on it. It is
  // stored together with the file only after the stream has proved good.
  bytes.seekg(0, std::ios::end);
  const std::streamoff end = bytes.tellg();
  if (!bytes.good() || end < 0) return nullptr;
  fSize = static_cast<uint64_t>(end);
  fFile = std::move(file);
  return fFile.get();
}

const GMassStorageDirectory* GMassStorageFontFile::ReadDirectory(uint32_t* key) {
  // Dropped first, so that a failed read leaves no earlier header behind.
  fHeader.reset();
  if (key) *key = 0;
  if (!fFile || fSize < kSmallestFile) return nullptr;
  uint8_t fixed[kHeaderFixedSize];
  if (!ReadAt(0, fixed, sizeof fixed)) return nullptr;
  auto header = std::make_unique<GMassStorageDirectory>();
  header->headerLength = LoadU32(fixed + 4);
  header->revision = LoadU32(fixed + 8);
  const uint32_t count = LoadU32(fixed + 28);
  // The header lies within the file and holds every record offset.
  const uint64_t needed = kHeaderFixedSize + 4ull * count;
  // The sum is 64 bits wide because count comes from the file: 0xFFFFFFFF offsets would wrap to 28
  // in 32 bits and pass. The check also comes before the allocations, which keeps them within the
  // file's size.
  if (header->headerLength > fSize || needed > header->headerLength) return nullptr;
  std::vector<uint8_t> offsets(needed - kHeaderFixedSize);
  if (!ReadAt(kHeaderFixedSize, offsets.data(), offsets.size())) return nullptr;
  header->offsets.resize(count);
  for (uint32_t i = 0; i < count; ++i) header->offsets[i] = LoadU32(&offsets[4 * i]);
  fHeader = std::move(header);
  if (key) *key = ListKey();
  return fHeader.get();
}

// The header stays, so GetRevision still answers after the file is closed.
void GMassStorageFontFile::Close() {
  fFile.reset();
  fSize = 0;
}

uint32_t GMassStorageFontFile::GetRevision() const { return fHeader ? fHeader->revision : 0; }

bool GMassStorageFontFile::ReadAt(uint64_t offset, void* buffer, size_t n) {
  if (!fFile) return false;
  if (n == 0) return true;  // an empty name or data needs no bytes
  // Subtracting after the first test avoids the overflow that offset + n could have.
  if (offset > fSize || n > fSize - offset) return false;
  std::istream& bytes = fFile->GetByteStream();
  // An earlier failed read leaves its error bits set, and the seek would fail with them.
  bytes.clear();
  bytes.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  bytes.read(static_cast<char*>(buffer), static_cast<std::streamsize>(n));
  return bytes.good() && static_cast<size_t>(bytes.gcount()) == n;
}

// --- GMassStorageFontReader

template <class Visit>
void GMassStorageFontReader::Walk(bool skipHidden, Visit visit) {
  if (!fHeader && !ReadDirectory(nullptr)) return;
  // The header lives as long as the walk: nothing below reads it again.
  const std::vector<uint32_t> offsets = fHeader->offsets;
  for (uint32_t offset : offsets) {
    uint8_t raw[kRecordSize];
    if (!ReadAt(offset, raw, sizeof raw)) return;
    GMassStorageFontRecord record = DecodeRecord(offset, raw);
    // Hidden records are passed over before their codes, name and data are read, so bad lengths in
    // them do not end this walk. Their 28 fixed bytes must still lie within the file.
    if (skipHidden && (record.type & 0x80)) continue;
    if (record.codes.empty()) continue;
    const size_t more = record.codes.size() - 1;
    std::vector<uint8_t> codes(2 * more);
    if (!ReadAt(uint64_t{offset} + kRecordSize, codes.data(), codes.size())) return;
    for (size_t i = 0; i < more; ++i) record.codes[i + 1] = LoadU16(&codes[2 * i]);
    std::vector<char> name(record.nameLength), data(record.dataLength);
    // The offsets count from the record's start. Widening to 64 bits keeps a huge one from
    // wrapping back into the file.
    if (!ReadAt(uint64_t{offset} + record.nameOffset, name.data(), name.size()) ||
        !ReadAt(uint64_t{offset} + record.dataOffset, data.data(), data.size()))
      return;
    visit(record, TextOf(name), TextOf(data));
  }
}

GDeviceFontList* GMassStorageFontReader::BuildFontList() {
  if (!fHeader && !ReadDirectory(nullptr)) return nullptr;
  const uint32_t key = ListKey();
  // The list goes to the caller, who must delete it.
  auto* list = new (std::nothrow) GDeviceFontList(&key);
  if (!list) return nullptr;
  const GFontSource* source = FindFontSourceByKind(fDevice);
  const int32_t deviceKind = source ? source->storageKind : 0;
  Walk(true, [&](const GMassStorageFontRecord& r, const RWCString& name, const RWCString& data) {
    std::vector<uint32_t> sets;
    bool defaultSet = false;
    for (uint16_t code : r.codes) {
      sets.push_back(MassStorageSymbolSet(code));
      defaultSet = defaultSet || code == kDefaultSetCode;
    }
    // Compares the mapped number, not the code. Codes 5 and 6 map to 3 and 53; as 53 is not 3, the
    // primary set becomes 16 and 16 is appended. A single code is its own primary, and sets[1] is
    // not read for it.
    const bool keepsFirst = sets.size() == 1 || sets[1] == kKeepsFirst;
    const uint32_t primary = keepsFirst ? sets[0] : kDefaultSet;
    if (!keepsFirst && !defaultSet) sets.push_back(kDefaultSet);
    const int32_t type = FontType(r.type);
    // Font type 0 counts as fixed pitch whatever the pitch bit says.
    const int32_t fixedPitch = type == 0 ? 1 : (r.pitch & 1);
    try {
      list->AddFont(GDeviceFontDescription(name, data, static_cast<int32_t>(primary), sets,
                                           r.weight, r.italic, SpacingClass(r.pitch), fixedPitch,
                                           type, static_cast<int16_t>(r.value), 0, deviceKind));
    } catch (const std::bad_alloc&) {
      // Without memory for its description the font is left out.
    }
  });
  list->SetStamp(GetRevision());
  return list;
}

int32_t GMassStorageFontReader::EnumerateFonts(GMassStorageFontCallback callback, void* user) {
  fCallback = callback;
  fUser = user;
  fTotal = 0;
  // An open file is required here even when a header is already held.
  if (!fFile) return 0;
  Walk(false, [&](const GMassStorageFontRecord& r, const RWCString& name, const RWCString& data) {
    std::string decorated = name.str();
    if (r.weight >= kBoldWeight) decorated += " -Bd";
    if (r.italic != 0) decorated += " -It";
    if (!fCallback) return;
    // The total wraps as the 32-bit sum it is.
    const int32_t answer = fCallback(decorated.c_str(), data.data(), r, fUser);
    fTotal = static_cast<int32_t>(static_cast<uint32_t>(fTotal) + static_cast<uint32_t>(answer));
  });
  return fTotal;
}
