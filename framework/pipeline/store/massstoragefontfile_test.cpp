// Reading font directory files: the symbol-set map, the descriptions built
// from each record, the enumeration's names, and directories whose counts,
// offsets or lengths point outside the file.
#include "framework/pipeline/store/massstoragefontfile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pipeline/text/devicefontlist.h"
#include "testing/massstoragetest.h"

namespace {

using mstest::FontDirectory;
using mstest::FontRecord;
using mstest::PutU16;
using mstest::PutU32;
using mstest::RecordOffset;

// Builds directory files in memory, hands them to GMassStorageFontReader through an installed test
// factory, and checks the resulting lists and callbacks. The fixture's Reader stores the path and
// the bytes in the factory and opens the file; Build and Typefaces carry on from there to a list
// and its names. Tests of damaged files start from a good one, overwrite a single field and
// compare what is still read. No real file or printer is involved.
constexpr char16_t kPath[] = u"C:\\drivers\\disk1.dir";

class MassStorageFontFileTest : public ::testing::Test {
 protected:
  // Every test gets its own installation, so the strings and files one test stores have to be set
  // up again in the next.
  void SetUp() override { fFactory = mstest::MassStorageFactory::Install(); }
  void TearDown() override { DestroyOSFactory(); }

  // Device 2 (the first disk) reads `file`.
  std::unique_ptr<GMassStorageFontReader> Reader(const std::string& file, int32_t device = 2) {
    // Any device other than 2 is stored under the name that belongs to device 7. A test for yet
    // another device must set its own value, as the flash tests below do.
    fFactory->strings[device == 2 ? u"DiskFonts1" : u"DIMMFonts2"] = kPath;
    fFactory->files[kPath] = file;
    auto reader = std::make_unique<GMassStorageFontReader>(device, nullptr);
    uint32_t key = 0;
    // The result is dropped on purpose of the callers' checks: after a failed open, ReadDirectory
    // and BuildFontList answer null.
    reader->Open(&key);
    return reader;
  }
  std::unique_ptr<GDeviceFontList> Build(const std::string& file) {
    // The reader is gone when this statement ends; the list does not depend on it and passes to
    // the unique_ptr.
    return std::unique_ptr<GDeviceFontList>(Reader(file)->BuildFontList());
  }
  std::vector<std::string> Typefaces(const std::string& file) {
    std::vector<std::string> names;
    std::unique_ptr<GDeviceFontList> list = Build(file);
    // A null list gives no names, so a refused file and one without fonts look the same here.
    // Tests that must tell them apart use Build.
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
      GDeviceFontDescription d;
      list->GetFontAt(i, d);
      names.push_back(d.GetTypeface().str());
    }
    return names;
  }
  // The list must hold at least one font, as the answer of GetFontAt is not checked.
  static GDeviceFontDescription FirstFont(const GDeviceFontList& list) {
    GDeviceFontDescription d;
    list.GetFontAt(0, d);
    return d;
  }

  mstest::MassStorageFactory* fFactory = nullptr;
};

// The map as the format lists it; every other code gives 0.
TEST_F(MassStorageFontFileTest, SymbolSetCodesMapToTheirNumbers) {
  // The last row takes codes just outside the mapped runs, such as 50 and 59 around 51 to 58,
  // along with both ends of the 16-bit range.
  const struct {
    std::vector<uint16_t> codes;
    uint32_t number;
  } kMap[] = {
      {{5}, 3},
      {{6}, 53},
      {{7}, 55},
      {{8}, 54},
      {{51, 52, 53, 54, 58, 214}, 9},
      {{55, 153, 211}, 7},
      {{56, 215}, 12},
      {{57, 213}, 8},
      {{101, 102, 106, 107, 210}, 4},
      {{103, 208}, 5},
      {{105, 152, 212}, 6},
      {{108, 151, 209}, 14},
      {{201}, 15},
      {{202}, 17},
      {{203}, 18},
      {{204}, 19},
      {{205}, 21},
      {{206}, 23},
      {{207}, 16},
      {{216}, 22},
      {{217}, 20},
      {{0, 1, 4, 9, 50, 59, 100, 104, 109, 150, 154, 200, 218, 0xFFFF}, 0},
  };
  for (const auto& row : kMap)
    for (uint16_t code : row.codes) EXPECT_EQ(row.number, MassStorageSymbolSet(code)) << code;
}

TEST_F(MassStorageFontFileTest, PrimarySetAndAppendedDefault) {
  // The rows separate the two decisions in BuildFontList. Codes 6 and 207 give 53 and 16: the
  // second number is not 3, so 16 becomes primary, yet it is not added twice. Codes 6 and 5 give
  // 53 and 3, which keeps 53 primary and appends nothing.
  const struct {
    std::vector<uint16_t> codes;
    std::vector<uint32_t> sets;
    int32_t primary;
  } kCases[] = {
      {{207, 5}, {16, 3}, 16},    // the second number 3 keeps the first
      {{5, 6}, {3, 53, 16}, 16},  // 16 appended
      {{57}, {8}, 8},
      {{6, 5}, {53, 3}, 53},
      {{6, 207}, {53, 16}, 16},  // 207 present: nothing appended
      {{9}, {0}, 0},             // a code outside the map
      {{108, 57, 7}, {14, 8, 55, 16}, 16},
  };
  for (const auto& c : kCases) {
    FontRecord r;
    r.name = "Univers";
    r.codes = c.codes;
    std::unique_ptr<GDeviceFontList> list = Build(FontDirectory(1, {r}));
    ASSERT_TRUE(list);
    // Stops the test before FirstFont would read from an empty list.
    ASSERT_EQ(1u, list->GetCount());
    const GDeviceFontDescription d = FirstFont(*list);
    EXPECT_EQ(c.sets, d.GetSymbolSets()) << c.codes[0];
    EXPECT_EQ(c.primary, d.GetNativeSymbolSet()) << c.codes[0];
  }
}

TEST_F(MassStorageFontFileTest, DescriptionTakesEveryField) {
  FontRecord r;
  // The length is given because a plain literal would stop at the inner zero: 8 letters, the zero
  // and 4 more make 13.
  r.name = std::string("CG Times\0junk", 13);  // the name ends at its first zero
  r.data = "(s1p0t4101T";
  r.weight = 700;
  // Neither 0 nor 1, to show that the stored number reaches the description unchanged.
  r.italic = 3;
  r.pitch = 0x31;  // spacing class 48, fixed pitch
  r.type = 3;
  // The top bit is set, so the conversion to int16_t gives -16657.
  r.value = 0xBEEF;
  r.codes = {5, 6};
  // Four different bytes in the revision would expose a wrong byte order. The reader is kept in a
  // variable because its own revision is checked after the list's.
  std::unique_ptr<GMassStorageFontReader> reader = Reader(FontDirectory(0x01020304, {r}));
  std::unique_ptr<GDeviceFontList> list(reader->BuildFontList());
  ASSERT_TRUE(list);
  EXPECT_EQ(420u, list->GetKey());
  EXPECT_EQ(0x01020304u, list->GetStamp());
  EXPECT_EQ(0x01020304u, reader->GetRevision());
  const GDeviceFontDescription d = FirstFont(*list);
  EXPECT_EQ("CG Times", d.GetTypeface().str());
  EXPECT_EQ("(s1p0t4101T", d.GetDeviceName().str());
  EXPECT_EQ(700, d.GetWeight());
  EXPECT_EQ(3, d.IsItalic());
  EXPECT_EQ(48, d.GetClassCode());
  EXPECT_EQ(1, d.GetClassFlag());
  EXPECT_EQ(2, d.IsScalable());
  EXPECT_EQ(static_cast<int16_t>(0xBEEF), d.GetPointSize());
  EXPECT_EQ(0, d.GetTableCode());
  EXPECT_EQ(2, d.GetStorageKind());  // a disk

  // A memory module's list has its own key and device kind.
  std::unique_ptr<GDeviceFontList> module(Reader(FontDirectory(1, {r}), 7)->BuildFontList());
  ASSERT_TRUE(module);
  EXPECT_EQ(423u, module->GetKey());
  EXPECT_EQ(4, FirstFont(*module).GetStorageKind());
}

TEST_F(MassStorageFontFileTest, FontTypeFixedPitchAndSpacingClass) {
  // Types 0, 5 and 0x7F all become font type 0, which forces fixed pitch even where bit 0 is
  // clear, as with pitch 0x40. Pitch 0x50 is the highest class kept; 0x60 and 0xF1 fall back to 0,
  // though bit 0 of 0xF1 still counts.
  const struct {
    uint8_t pitch, type;
    int32_t fontType, fixed, spacing;
  } kCases[] = {
      {0x00, 2, 1, 0, 0},  {0x01, 2, 1, 1, 0},    {0x10, 3, 2, 0, 16}, {0x21, 4, 5, 1, 32},
      {0x50, 4, 5, 0, 80}, {0x60, 2, 1, 0, 0},    {0xF1, 2, 1, 1, 0},  {0x40, 0, 0, 1, 64},
      {0x30, 5, 0, 1, 48}, {0x00, 0x7F, 0, 1, 0},
  };
  for (const auto& c : kCases) {
    FontRecord r;
    r.name = "Courier";
    r.pitch = c.pitch;
    r.type = c.type;
    std::unique_ptr<GDeviceFontList> list = Build(FontDirectory(1, {r}));
    ASSERT_TRUE(list && list->GetCount() == 1);
    const GDeviceFontDescription d = FirstFont(*list);
    // Without the casts the uint8_t values would print as characters.
    EXPECT_EQ(c.fontType, d.IsScalable()) << int(c.pitch) << " " << int(c.type);
    EXPECT_EQ(c.fixed, d.GetClassFlag()) << int(c.pitch) << " " << int(c.type);
    EXPECT_EQ(c.spacing, d.GetClassCode()) << int(c.pitch) << " " << int(c.type);
  }
}

TEST_F(MassStorageFontFileTest, HiddenAndSetlessRecordsAreSkipped) {
  FontRecord a, hidden, setless, b;
  a.name = "Alpha";
  hidden.name = "Hidden";
  // The hidden bit together with type 2.
  hidden.type = 0x82;
  setless.name = "Setless";
  // With n = 0 the record has no first code, and Walk passes over it in both modes without ending,
  // so Beta is still reached.
  setless.codes = {};
  b.name = "Beta";
  const std::string file = FontDirectory(1, {a, hidden, setless, b});
  EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), Typefaces(file));

  // The enumeration lists hidden fonts too, never a record without sets.
  std::vector<std::string> seen;
  // A lambda without captures converts to the plain function pointer, so the results travel
  // through user. The push_back copies the name, whose pointer ends with the call.
  auto collect = [](const char* name, const char*, const GMassStorageFontRecord&, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(name);
    return 1;
  };
  // One for each of the three records visited; the setless one adds nothing.
  EXPECT_EQ(3, Reader(file)->EnumerateFonts(collect, &seen));
  EXPECT_EQ((std::vector<std::string>{"Alpha", "Hidden", "Beta"}), seen);
}

TEST_F(MassStorageFontFileTest, EnumerationDecoratesNamesAndSumsAnswers) {
  // Weights 699 and 700 sit on either side of the bold limit, and italic 9 shows that any nonzero
  // value counts.
  const struct {
    uint16_t weight, italic;
    const char* expected;
  } kCases[] = {
      {700, 1, "Garamond -Bd -It"}, {699, 0, "Garamond"},        {700, 0, "Garamond -Bd"},
      {400, 9, "Garamond -It"},     {0xFFFF, 0, "Garamond -Bd"},
  };
  std::vector<FontRecord> records;
  for (const auto& c : kCases) {
    FontRecord r;
    r.name = "Garamond";
    r.data = "data";
    r.weight = c.weight;
    r.italic = c.italic;
    records.push_back(r);
  }
  struct Seen {
    std::vector<std::string> names, data;
    std::vector<uint16_t> weights;
  } seen;
  auto collect = [](const char* name, const char* data, const GMassStorageFontRecord& r,
                    void* user) {
    auto* s = static_cast<Seen*>(user);
    s->names.push_back(name);
    s->data.push_back(data);
    s->weights.push_back(r.weight);
    return 10;
  };
  // Five records answering 10 each.
  EXPECT_EQ(50, Reader(FontDirectory(1, records))->EnumerateFonts(collect, &seen));
  // The loop indexes all three vectors up to 5, so a short result has to stop the test here.
  ASSERT_EQ(5u, seen.names.size());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(kCases[i].expected, seen.names[i]);
    EXPECT_EQ("data", seen.data[i]);
    EXPECT_EQ(kCases[i].weight, seen.weights[i]);
  }
}

TEST_F(MassStorageFontFileTest, OpenAndReadDirectoryAnswerNoneWithoutAFile) {
  // No path: the key is still the device's.
  GMassStorageFontReader noPath(4, nullptr);
  // Starts at a value that neither call writes, so both the device's key and the later 0 are seen
  // to be stored.
  uint32_t key = 1;
  EXPECT_EQ(nullptr, noPath.Open(&key));
  EXPECT_EQ(418u, key);
  EXPECT_EQ(nullptr, noPath.ReadDirectory(&key));
  EXPECT_EQ(0u, key);
  // Without a file no header can be read, so there is no list at all, rather than an empty one.
  EXPECT_EQ(nullptr, noPath.BuildFontList());
  EXPECT_EQ(0, noPath.EnumerateFonts(
                   [](const char*, const char*, const GMassStorageFontRecord&, void*) { return 1; },
                   nullptr));
  // A named file that is missing.
  fFactory->strings[u"FlashFonts1"] = u"C:\\nowhere\\flash.dir";
  // The constructor reads the path from the printer's data, so the value has to be stored before
  // the reader is made.
  GMassStorageFontReader missing(4, nullptr);
  EXPECT_EQ(nullptr, missing.Open(&key));
  EXPECT_EQ(0u, missing.GetRevision());

  // The smallest file the format accepts is 36 bytes.
  std::string file = FontDirectory(7, {});
  // With count 0 the header check needs only 32 bytes, so the 36-byte minimum is what decides the
  // 35-byte case below.
  ASSERT_EQ(36u, file.size());
  EXPECT_NE(nullptr, Reader(file)->ReadDirectory(&key));
  EXPECT_EQ(420u, key);
  std::unique_ptr<GDeviceFontList> empty = Build(file);
  ASSERT_TRUE(empty);
  EXPECT_EQ(0u, empty->GetCount());
  EXPECT_EQ(7u, empty->GetStamp());
  file.resize(35);
  // Set to a nonzero value again, so that the 0 checked below must come from ReadDirectory.
  key = 1;
  std::unique_ptr<GMassStorageFontReader> small = Reader(file);
  EXPECT_EQ(nullptr, small->ReadDirectory(&key));
  EXPECT_EQ(0u, key);
  // Having no header, BuildFontList tries ReadDirectory once more and is refused again.
  EXPECT_EQ(nullptr, small->BuildFontList());
}

// The header must lie within the file and hold 32 + 4 x count bytes.
TEST_F(MassStorageFontFileTest, HeaderThatDoesNotFitIsRefused) {
  FontRecord r;
  r.name = "Arial";
  // Two offsets make 32 + 4 x 2 = 40 bytes, the smallest header length accepted for this file.
  const std::string good = FontDirectory(1, {r, r});  // header 40 bytes
  // Position 4 is the header length and 28 the count. A count of 3 needs 44 bytes where the header
  // has 40, and the largest count is refused only because the needed size is computed in 64 bits.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    bool accepted;
  } kCases[] = {
      {"header length exactly 32 + 4 x count", 4, 40, true},
      {"header length the whole file", 4, static_cast<uint32_t>(good.size()), true},
      {"header length one short of the offsets", 4, 39, false},
      {"header length under 32", 4, 8, false},
      {"header length one past the file", 4, static_cast<uint32_t>(good.size() + 1), false},
      {"header length at its limit", 4, 0xFFFFFFFFu, false},
      {"count one more than the header holds", 28, 3, false},
      {"count at its limit", 28, 0xFFFFFFFFu, false},
  };
  for (const auto& c : kCases) {
    std::string file = good;
    PutU32(file, c.at, c.value);
    uint32_t key = 0;
    std::unique_ptr<GMassStorageFontReader> reader = Reader(file);
    EXPECT_EQ(c.accepted, reader->ReadDirectory(&key) != nullptr) << c.what;
    // After an accepted header the list is built from the one held; after a refused one this reads
    // the directory anew, so both routes must agree.
    std::unique_ptr<GDeviceFontList> list(reader->BuildFontList());
    EXPECT_EQ(c.accepted, list != nullptr) << c.what;
    if (list) {
      EXPECT_EQ(2u, list->GetCount()) << c.what;
    }
  }
}

// A record, its codes, name or data outside the file ends the walk; the
// fonts before it stay.
TEST_F(MassStorageFontFileTest, BadRecordEndsTheWalkKeepingEarlierFonts) {
  // The damage is done to the middle record: the first shows what is kept, and the third, though
  // intact, must be missing because the walk stops.
  std::vector<FontRecord> records(3);
  records[0].name = "First";
  records[1].name = "Second";
  records[1].data = "xy";
  records[1].codes = {5, 6, 7};
  records[2].name = "Third";
  const std::string good = FontDirectory(1, records);
  const uint32_t second = RecordOffset(good, 1);
  // A record placed at size - 27 has one byte too few for its 28.
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Position 36 is the second record's offset in the header, and the others are fields within that
  // record. A name offset of size - second starts exactly at the file's end. The data offset
  // 0xFFFFFFF0 would wrap to 16 bytes before the record in 32-bit arithmetic.
  const struct {
    const char* what;
    size_t at;
    // Chooses a four-byte or a two-byte write; four bytes over a 16-bit length would spill into
    // the next field.
    bool wide;
    uint32_t value;
    std::vector<std::string> kept;
  } kCases[] = {
      {"record offset past the file", 36, true, size, {"First"}},
      {"record crossing the end", 36, true, size - 27, {"First"}},
      {"record offset at its limit", 36, true, 0xFFFFFFFFu, {"First"}},
      {"codes past the file", second + 24, false, 0xFFFF, {"First"}},
      {"name offset past the file", second + 6, true, size - second, {"First"}},
      {"name offset at its limit", second + 6, true, 0xFFFFFFFFu, {"First"}},
      {"name length past the file", second + 4, false, 0xFFFF, {"First"}},
      {"data offset at its limit", second + 12, true, 0xFFFFFFF0u, {"First"}},
      {"data length past the file", second + 10, false, 0xFFFF, {"First"}},
  };
  for (const auto& c : kCases) {
    std::string file = good;
    if (c.wide)
      PutU32(file, c.at, c.value);
    else
      PutU16(file, c.at, static_cast<uint16_t>(c.value));
    EXPECT_EQ(c.kept, Typefaces(file)) << c.what;
  }
  // An empty name needs no bytes, wherever its offset points.
  std::string unnamed = good;
  // ReadAt accepts a length of 0 before it looks at the offset, so the record is listed with an
  // empty name and the walk goes on.
  PutU16(unnamed, second + 4, 0);
  PutU32(unnamed, second + 6, 0xFFFFFFFFu);
  EXPECT_EQ((std::vector<std::string>{"First", "", "Third"}), Typefaces(unnamed));
  // The last record's data ends exactly at the end of the file.
  EXPECT_EQ((std::vector<std::string>{"First", "Second", "Third"}), Typefaces(good));
  std::string cut = good;
  // One byte less is enough to lose the third font, while the two before it stay.
  cut.pop_back();
  EXPECT_EQ((std::vector<std::string>{"First", "Second"}), Typefaces(cut));
}

}  // namespace
