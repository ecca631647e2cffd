// The mass-storage test factory and the directory-file writer. The writer's
// offsets are the format's own: header length at 4, revision at 8, count at
// 28, record offsets from 32; in a record the name length at 4, name offset
// 6, data length 10, data offset 12, weight 16, italic 18, pitch 20, type
// 21, the passed-on value 22, the code count 24 and the first code 26.
#include "testing/massstoragetest.h"

#include <istream>

#include "framework/object/os/gfileinstream.h"
#include "framework/object/persist/persist.h"
#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"

namespace mstest {

// Keeps a printer's values, stored objects and files in maps that a test fills and inspects
// directly, and writes font directory files byte by byte. Install registers a new factory and
// returns it, so it comes before the code under test asks for the factory. While refuseWrites is
// set, saves and value writes return 0 and change nothing, but reads still answer from the maps.
// The file writer needs no factory; its result can be put into files for OpenFileReader to serve.
MassStorageFactory* MassStorageFactory::Install() {
  auto* factory = new MassStorageFactory();
  SetInstance(factory);
  return factory;
}

GFileInStream* MassStorageFactory::OpenFileReader(const char16_t* name, int kind) {
  // A null name looks up the empty name instead of building a string from a null pointer.
  auto found = files.find(name ? name : u"");
  if (found == files.end()) {
    // As the file layer answers a file it cannot open: a holder that failed.
    auto* missing = new GFileInStream(nullptr, 0, kind);
    missing->GetByteStream().setstate(std::ios::badbit);
    return missing;
  }
  return new GFileInStream(found->second.data(), static_cast<uint32_t>(found->second.size()), kind);
}

// The name becomes a map key and must not be null. A second write under the same name replaces the
// first.
int32_t MassStorageFactory::WritePrinterDword(GSettingsStore*, const char16_t* name,
                                              uint32_t value) {
  if (refuseWrites) return 0;
  dwords[name] = value;
  return 1;
}

int32_t MassStorageFactory::WritePrinterString(GSettingsStore*, const char16_t* name,
                                               const char16_t* text) {
  if (refuseWrites) return 0;
  // A null text is stored as an empty string, which a later read returns in place of its fallback.
  strings[name] = text ? text : u"";
  return 1;
}

uint32_t MassStorageFactory::ReadPrinterDword(GSettingsStore*, const char16_t* name,
                                              uint32_t fallback) {
  auto found = dwords.find(name);
  // A stored 0 is returned as 0; the fallback serves only names never written.
  return found == dwords.end() ? fallback : found->second;
}

RWWString MassStorageFactory::ReadPrinterString(GSettingsStore*, const char16_t* name,
                                                const RWWString& fallback) {
  auto found = strings.find(name);
  return found == strings.end() ? fallback : RWWString(found->second);
}

int32_t MassStorageFactory::SaveObjectByName(GSettingsStore*, const char16_t* name,
                                             MPersistentObject* object) {
  if (refuseWrites || !object) return 0;
  RWbostream out;
  RWWriteObject(out, object);
  // Keeping the bytes and not the pointer means later changes to the object don't reach what was
  // saved.
  objects[name] = out.Bytes();
  // Counts only the saves that went through, so a refused one leaves it as it was.
  ++saves;
  return 1;
}

MPersistentObject* MassStorageFactory::LoadObjectByName(GSettingsStore*, const char16_t* name,
                                                        int) {
  auto found = objects.find(name);
  // A null result means nothing was saved under the name.
  if (found == objects.end()) return nullptr;
  RWbistream in(found->second.data(), found->second.size());
  MPersistentObject* object = nullptr;
  MPersistentObject::ReadFromStream(in, object);
  return object;
}

// Stores the low byte first and lengthens the file with zeros if the value would pass its end.
void PutU16(std::string& file, size_t at, uint16_t value) {
  if (file.size() < at + 2) file.resize(at + 2);
  file[at] = static_cast<char>(value & 0xFF);
  file[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& file, size_t at, uint32_t value) {
  PutU16(file, at, static_cast<uint16_t>(value & 0xFFFF));
  PutU16(file, at + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t RecordOffset(const std::string& file, size_t i) {
  const size_t at = 32 + 4 * i;
  uint32_t v = 0;
  // Reads from the highest byte down to undo PutU32's order. The cast stops a byte of 0x80 or more
  // from being sign-extended. Record 2's offset is at 32 + 4 * 2 = 40, and i must be below the
  // record count.
  for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<uint8_t>(file[at + b]);
  return v;
}

std::string FontDirectory(uint32_t revision, const std::vector<FontRecord>& records,
                          uint32_t headerLength) {
  const uint32_t count = static_cast<uint32_t>(records.size());
  // The offset table's size is known up front: two records make 40 bytes, so the first record
  // starts at 40. With no records the file is 32 bytes and is padded to 36 at the end, while the
  // length field still says 32.
  const uint32_t length = 32 + 4 * count;
  std::string file(length, '\0');
  PutU32(file, 0, 0xA5A5A5A5u);  // not read
  // A caller's headerLength changes only this field; the records stay where they would be, so a
  // test can write a length that doesn't fit the file.
  PutU32(file, 4, headerLength ? headerLength : length);
  PutU32(file, 8, revision);
  PutU32(file, 28, count);
  for (uint32_t i = 0; i < count; ++i) {
    const FontRecord& r = records[i];
    // Records are appended, so the file's present size is this record's offset.
    const size_t at = file.size();
    PutU32(file, 32 + 4 * i, static_cast<uint32_t>(at));
    // The first code sits inside the fixed 28 bytes, so only the others take extra room. Three
    // codes and a name of 6 bytes put the name at 32 and the data at 38, both counted from the
    // record's start.
    const uint32_t more = r.codes.empty() ? 0 : static_cast<uint32_t>(r.codes.size() - 1);
    const uint32_t nameAt = 28 + 2 * more;
    const uint32_t dataAt = nameAt + static_cast<uint32_t>(r.name.size());
    file.resize(at + dataAt + r.data.size(), '\0');
    // Both lengths have 16-bit fields, so a name or data of 65536 bytes or more would not read
    // back whole.
    PutU16(file, at + 4, static_cast<uint16_t>(r.name.size()));
    PutU32(file, at + 6, nameAt);
    PutU16(file, at + 10, static_cast<uint16_t>(r.data.size()));
    PutU32(file, at + 12, dataAt);
    PutU16(file, at + 16, r.weight);
    PutU16(file, at + 18, r.italic);
    file[at + 20] = static_cast<char>(r.pitch);
    file[at + 21] = static_cast<char>(r.type);
    PutU16(file, at + 22, r.value);
    PutU16(file, at + 24, static_cast<uint16_t>(r.codes.size()));
    PutU16(file, at + 26, r.codes.empty() ? 0 : r.codes[0]);
    for (uint32_t c = 0; c < more; ++c) PutU16(file, at + 28 + 2 * c, r.codes[c + 1]);
    // The replaced range is as long as the new text, so nothing after it shifts.
    file.replace(at + nameAt, r.name.size(), r.name);
    file.replace(at + dataAt, r.data.size(), r.data);
  }
  // Files the format accepts are longer than 35 bytes.
  if (file.size() < 36) file.resize(36, '\0');
  return file;
}

}  // namespace mstest
