// The tests' TrueType font source.
#include "testing/ttfsource.h"

#include <cstdio>
#include <cstring>

#include "framework/object/os/gfileinstream.h"
#include "framework/object/os/unicode.h"
#include "framework/object/persist/fatal.h"
#include "framework/object/persist/glock.h"
#include "framework/pipeline/text/tabledata.h"
#include "platform/rw/factory.h"

namespace ttftest {
namespace {
// Big-endian, as TrueType files store their numbers. The uint8_t casts keep a byte of 0x80 or more
// from sign-extending where char is signed. The caller makes sure that at + 1 lies inside the
// bytes.
uint32_t BE16(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}
uint32_t BE32(const std::string& b, size_t at) { return BE16(b, at) << 16 | BE16(b, at + 2); }
}  // namespace

// Packs the first character into the top byte, matching what BE32 reads from a directory record:
// "head" gives 0x68656164.
uint32_t Tag(const char* four) {
  return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 |
         uint32_t(uint8_t(four[2])) << 8 | uint8_t(four[3]);
}

// Takes the table count from byte 4 and walks 16-byte records from byte 12 (tag, checksum, offset,
// length). A record is read only if it ends inside the file: 44 bytes hold two (12 + 32), so a
// count of 9 stops there.
TTFontBytes::TTFontBytes(std::string bytes) : fBytes(std::move(bytes)) {
  if (fBytes.size() < 12) return;
  const uint32_t count = BE16(fBytes, 4);
  for (uint32_t i = 0; i < count && 12 + 16 * (size_t{i} + 1) <= fBytes.size(); ++i) {
    const size_t at = 12 + 16 * size_t{i};
    const uint32_t offset = BE32(fBytes, at + 8), length = BE32(fBytes, at + 12);
    // Added in 64 bits, since offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and pass. For
    // a repeated tag emplace keeps the first accepted record.
    if (uint64_t{offset} + length <= fBytes.size())
      fTables.emplace(BE32(fBytes, at), std::make_pair(offset, length));
  }
}

TTFontBytes TTFontBytes::FromFile(const char* path) {
  std::string bytes;
  // A file that does not open leaves the bytes empty, so IsOpen() is false and Find() fails for
  // each tag.
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return TTFontBytes(std::move(bytes));
}

bool TTFontBytes::Find(uint32_t tag, uint32_t* offset, uint32_t* length) const {
  auto it = fTables.find(tag);
  if (it == fTables.end()) return false;
  *offset = it->second.first;
  *length = it->second.second;
  return true;
}

std::string TTFontBytes::Table(const char* tag) const {
  uint32_t offset = 0, length = 0;
  // An absent table and one of length 0 both come out as an empty string.
  return Find(Tag(tag), &offset, &length) ? fBytes.substr(offset, length) : std::string();
}

uint32_t TestTTFontReader::GetTableLength(void* font, uint32_t tag) {
  uint32_t offset = 0, length = 0;
  auto* bytes = static_cast<const TTFontBytes*>(font);
  return bytes && bytes->Find(tag, &offset, &length) ? length : 0;
}

uint32_t TestTTFontReader::GetTableData(void* font, uint32_t tag, std::unique_ptr<GTableData>* out,
                                        uint32_t length) {
  // Counted before any check, so refused requests count too. The output is emptied first, so no
  // earlier table survives a failure.
  ++wholeReads;
  out->reset();
  uint32_t offset = 0, size = 0;
  auto* bytes = static_cast<const TTFontBytes*>(font);
  // A smaller length copies just the table's start; a larger one is refused, where ReadTableBytes
  // would clip it.
  if (!bytes || !bytes->Find(tag, &offset, &size) || length > size) return 0;
  auto copy = CopyBytes(reinterpret_cast<const uint8_t*>(bytes->Bytes().data()) + offset, length);
  // A null copy is a failure only if bytes were asked for; a length of 0 still produces a table
  // object.
  if (length && !copy) return 0;
  *out = std::make_unique<GTableData>(std::move(copy), length);
  return length;
}

uint32_t TestTTFontReader::ReadTableBytes(void* font, uint32_t tag, uint32_t offset,
                                          uint8_t* destination, uint32_t length) {
  ++rangeReads;
  uint32_t at = 0, size = 0;
  auto* bytes = static_cast<const TTFontBytes*>(font);
  if (!bytes || !bytes->Find(tag, &at, &size) || offset > size) return 0;
  // Clipped to what is left: a 100-byte table read at 90 for 20 gives 10. The offset check above
  // keeps the subtraction from wrapping.
  uint32_t n = length < size - offset ? length : size - offset;
  // Simulates a short read; taking off at most n keeps the unsigned count from wrapping.
  if (tag == shortTag) n -= n < shortBy ? n : shortBy;
  std::memcpy(destination, bytes->Bytes().data() + at + offset, n);
  return n;
}

// Made-up figures that echo the argument: its negative here and its own sign for the strikeout,
// with sizes 7 and 9, so a test can tell the two apart.
int32_t TestTTFontReader::GetUnderlineMetrics(void*, int32_t value, int16_t* position,
                                              int16_t* size) {
  *position = static_cast<int16_t>(-value);
  *size = 7;
  return 1;
}

int32_t TestTTFontReader::GetStrikeoutMetrics(void*, int32_t value, int16_t* position,
                                              int16_t* size) {
  *position = static_cast<int16_t>(value);
  *size = 9;
  return 1;
}

uint32_t TestTTFontReader::GetGlyphOutline(void*, int32_t, uint16_t glyph,
                                           std::unique_ptr<GTableData>* out, const void*,
                                           uint16_t code, int32_t value) {
  // Recorded before the failure switch, so failing calls are seen as well.
  outlineCalls.push_back({glyph, code, value});
  if (outlinesFail) return 0;
  // The outline encodes its own request, high bytes first: glyph 0x0102 with code 0x0041 gives 01
  // 02 00 41.
  const uint8_t record[4] = {uint8_t(glyph >> 8), uint8_t(glyph), uint8_t(code >> 8),
                             uint8_t(code)};
  *out = std::make_unique<GTableData>(CopyBytes(record, 4), 4);
  return 4;
}

uint32_t TestTTFontReader::GetGlyphOutlineSize(void*, uint16_t glyph, const void*) {
  return glyph == 0 ? 0 : 68;
}

namespace {
class FailingLock : public GLock {
 public:
  int32_t Acquire() override { return -1; }
  int32_t Release() override { return -2; }
};

// Kept at namespace scope because the hook is a plain function with no context argument.
std::map<unsigned, int> gReports;
GFatalHook gOldHook = nullptr;
void Record(int, unsigned code, const char*, int) { ++gReports[code]; }
}  // namespace

FontTestFactory* FontTestFactory::Install() {
  auto* factory = new FontTestFactory();
  SetInstance(factory);
  return factory;
}

GCodePageConverterList* FontTestFactory::CreateCodePageConverter() {
  return new GIconvCodePageConverter();
}

GLock* FontTestFactory::CreateLock() {
  // Tested on each call, so a test can switch the flag midway. Either way the caller owns the
  // lock.
  if (failingLocks) return new FailingLock();
  return CreateUserModeLock().release();
}

void FontTestFactory::EnsureLock(GLock** slot) {
  // Fills only an empty slot, so repeated calls keep the first lock. failingLocks has no effect
  // here.
  if (slot && !*slot) *slot = CreateUserModeLock().release();
}

GFileInStream* FontTestFactory::OpenFileReader(const char16_t* name, int kind) {
  return new GFileInStream(name, kind);
}

GFileOutStream* FontTestFactory::OpenFileWriter(const char16_t* name, int kind) {
  return new GFileOutStream(name, kind);
}

// Clears the counts before the hook goes in and saves the earlier hook for the destructor. There
// is one saved hook and one table, so two counters must not overlap in lifetime.
FatalCounter::FatalCounter() {
  gReports.clear();
  gOldHook = SetFatalHook(&Record);
}
FatalCounter::~FatalCounter() { SetFatalHook(gOldHook); }
// The table outlives the counter, so counts stay readable until the next counter clears them.
int FatalCounter::Count(unsigned code) { return gReports[code]; }

void RegisterTestReader() {
  // The static's initialiser runs once in the process, so further calls add no second entry.
  static bool done = [] {
    RWFactory::Instance().AddFunction([]() -> RWCollectable* { return new TestTTFontReader(); },
                                      TestTTFontReader::kId, "TestTTFontReader");
    return true;
  }();
  (void)done;
}

}  // namespace ttftest
