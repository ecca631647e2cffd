// Font handles, font implementations and download records.
#include <gtest/gtest.h>

#include <vector>

#include "framework/pipeline/text/downloadedfont.h"
#include "testing/fonttabletest.h"
#include "testing/fonttest.h"
#include "testing/pipetest.h"
#include "testing/testjobstate.h"

using namespace pipetest;
using namespace fonttest;

namespace {

// Checks how font handles share, compare and store their implementation, how implementations look
// up widths and collect glyphs, and how download records are released. Most handle tests pass a
// MakeImp result to a TestFont, which then owns it through the use count; tests without a handle
// keep it in a unique_ptr. The FontTableTest cases share a device and its download table, which is
// what lets a stored handle find its implementation again. Test metrics supply the widths and log
// the codes asked for, and a memory device logs reservations and removals.
TEST(FontHandle, SharedImplementationLivesWithItsLastHandle) {
  int marker = 0;
  auto* imp = MakeImp();
  imp->SetCreatorFont(&marker);
  auto first = std::make_unique<TestFont>(imp, nullptr);
  auto second = std::make_unique<TestFont>(*first);
  EXPECT_EQ(2u, imp->GetUseCount());
  first.reset();
  EXPECT_EQ(1u, imp->GetUseCount());
  EXPECT_EQ(nullptr, imp->GetCreatorFont());  // valid only during the drawing call
  EXPECT_EQ(40, second->GetAverageWidth());
  second.reset();  // deletes the implementation (checked by the sanitizers)
}

// An empty handle is compared in both directions, because each side takes a different path to the
// null check.
TEST(FontHandle, EmptyHandleIsEqualOnlyToAnEmptyHandle) {
  TestFont empty, otherEmpty;
  TestFont real(MakeImp(), nullptr);
  TestFont sameImp(real);
  EXPECT_TRUE(empty.IsEqualTo(&otherEmpty));
  EXPECT_FALSE(empty.IsEqualTo(&real));
  EXPECT_FALSE(real.IsEqualTo(&empty));
  EXPECT_TRUE(real.IsEqualTo(&sameImp));
  TestFont lookAlike(MakeImp(), nullptr);  // an equal description and request
  EXPECT_TRUE(real.IsEqualTo(&lookAlike)) << "metrics objects differ in address only";
  GFontDescription bold = Description();
  // One changed field of the description is enough to make the handles unequal.
  bold.weight = 700;
  TestFont heavier(MakeImp(nullptr, bold), nullptr);
  EXPECT_FALSE(real.IsEqualTo(&heavier));
  EXPECT_EQ(0, empty.GetAscent());
  // Without an implementation the answer is 0 before the text is looked at.
  EXPECT_EQ(0, empty.SecureTextGlyphs(GTextString(), 1));
}

TEST_F(FontTableTest, SavedHandleRestoresIntoTheSameImplementation) {
  auto* imp = MakeImp();
  TestFont font(imp, &device);
  font.SetInstanceNumber(4);
  RWFile file;
  RWWriteObject(file, &font);
  // The last four values are the handle's own part in the order Save writes them: version 1, job
  // ticket 77, font id, serial 0.
  EXPECT_EQ(U32(0x8888) + U16(TestFont::kId) + U32(1) + U32(0) + U32(4) + U32(1) + U32(77) +
                U32(imp->GetFontId()) + U32(0),
            file.MemoryContents());
  // The 6 bytes are the leading 32-bit tag and the 16-bit class id, which belong to the object
  // framing and not to the object. That leaves 34 - 6 = 28, of which 16 are the handle's part.
  EXPECT_EQ(file.MemoryContents().size() - 6, font.BinaryStoreSize());
  EXPECT_EQ(1, imp->IsSaved());
  EXPECT_EQ(2u, imp->GetUseCount());  // the handle and the table entry
  RWWriteObject(file, &font);         // saved again: still one entry, one use
  EXPECT_EQ(2u, imp->GetUseCount());
  EXPECT_EQ(1u, table.Count());

  auto read = RoundTripPortable(font);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(imp, read->GetImp());
  EXPECT_EQ(&device, read->GetDevice());
  // The uses are now those of the original handle, the table entry and the restored handle.
  EXPECT_EQ(3u, imp->GetUseCount());
  EXPECT_TRUE(read->IsEqualTo(&font));
}

// An entry is found when its serial is not below the stored one. With 5 stored, an entry at 4 is
// too old, while 5 and 9 are accepted.
TEST_F(FontTableTest, SerialDecidesWhetherAnEntryIsRecentEnough) {
  auto* imp = MakeImp();
  TestFont font(imp, &device);
  // A new implementation starts at serial 0, so five bumps give the 5 that is saved below.
  for (int i = 0; i < 5; ++i) imp->BumpSerial();
  table.Add(imp);
  RWbostream out;
  RWWriteObject(out, &font);  // saves serial 5
  struct Case {
    uint32_t entrySerial;
    bool found;
  } cases[] = {{4, false}, {5, true}, {9, true}};
  for (const Case& c : cases) {
    // The table refers to this same object, so changing its serial changes the entry without
    // adding it again.
    imp->SetSerial(c.entrySerial);
    auto read = RestoreBinary<TestFont>(out.Bytes());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(c.found, read->GetImp() == imp) << c.entrySerial;
  }
  // At its largest value the serial stays put. Wrapping to 0 would make the newest state look
  // older than the handles already stored.
  imp->SetSerial(0xFFFFFFFF);
  EXPECT_EQ(0xFFFFFFFFu, imp->BumpSerial());
  EXPECT_EQ(0xFFFFFFFFu, imp->GetSerial());
}

TEST_F(FontTableTest, UnknownDeviceOrFontRestoresAnEmptyHandle) {
  // This record names a job ticket that does not exist, 999. The next one uses the fixture's
  // ticket 77 with a font id that is not in its table, so each lookup fails at a different step.
  const std::string unknownTicket =
      U16(TestFont::kId) + U32(1) + U32(0) + U32(1) + U32(1) + U32(999) + U32(1) + U32(0);
  const std::string unknownFont =
      U16(TestFont::kId) + U32(1) + U32(0) + U32(1) + U32(1) + U32(77) + U32(0x7FFFFFF) + U32(0);
  for (const std::string& parts : {unknownTicket, unknownFont}) {
    RWFile file;
    const std::string bytes = U32(0x8888) + parts;
    file.Write(bytes.data(), bytes.size());
    file.SeekToBegin();
    MPersistentObject* read = nullptr;
    MPersistentObject::ReadFromFile(file, read);
    // Takes ownership before the assertion, so a failing check does not leak the object.
    std::unique_ptr<MPersistentObject> owned(read);
    auto* font = dynamic_cast<TestFont*>(read);
    ASSERT_NE(font, nullptr);
    // A failed lookup still yields a valid handle object, only without an implementation.
    EXPECT_EQ(nullptr, font->GetImp());
    EXPECT_EQ(0, font->GetEmHeight());
  }
}

TEST(FontImp, StoredFormRoundTripTruncatesAngles) {
  RegisterTestClasses();
  GFontRequest request;
  request.escapement.Set(45.5f);
  request.secondAngle.Set(-90.25f);
  request.thirdAngle.Set(10.9f);
  request.requestedWeight = 700;
  request.flags = 6;
  request.requestValue1 = -3;
  request.requestValue2 = 9;
  GFontDescription d = Description();
  d.scale1 = 1.5f;
  d.unitsPerEm = 2048;
  // No handle takes a use here, so the test itself must delete the implementation.
  std::unique_ptr<TestFontImp> imp(MakeImp(nullptr, d, request));
  imp->BumpSerial();
  RWspace size = 0;
  auto read = RoundTripFile(*imp, &size);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(imp->BinaryStoreSize(), size);
  // The metrics are stored as a referenced object, so their share is computed instead of being
  // part of the fixed numbers.
  EXPECT_EQ(imp->BinaryStoreSize(), 12 + 9 + 110 + RWReferenceStoreSize(imp->GetMetrics()) + 8);
  GAngle a;
  read->GetEscapement(&a);
  // The fraction is dropped, not rounded: 45.5 comes back as 45, and 10.9 below as 10.
  EXPECT_EQ(45.0f, a.GetDegrees());
  read->GetSecondAngle(&a);
  EXPECT_EQ(269.0f, a.GetDegrees());  // kept as 269.75 in [0, 360), stored as 269
  read->GetThirdAngle(&a);
  EXPECT_EQ(10.0f, a.GetDegrees());
  EXPECT_EQ(imp->GetFontId(), read->GetFontId());
  EXPECT_EQ(1u, read->GetSerial());
  EXPECT_EQ(*imp->GetFaceName(), *read->GetFaceName());
  EXPECT_EQ(2048, read->GetUnitsPerEm());
  EXPECT_EQ(6u, read->GetFlags());
  ASSERT_NE(nullptr, read->GetMetrics());
  EXPECT_EQ(nullptr, read->GetCreatorFont());
}

// Codes outside 32 to 255 get the width of the default character, here code 32 with width 5. For
// 250 to 260 that means six widths of their own, 250 to 255, followed by five times 5.
TEST(FontImp, CharWidthRange) {
  struct Case {
    const char* name;
    uint16_t first, last;
    // Makes the request for a whole range fail; the expected widths stay the same as in the case
    // before it.
    bool failRange;
    std::vector<int16_t> want;
  } cases[] = {
      {"whole range below the font", 0, 10, false, std::vector<int16_t>(11, 5)},
      {"past the last character", 250, 260, false, {250, 251, 252, 253, 254, 255, 5, 5, 5, 5, 5}},
      {"range request fails", 250, 260, true, {250, 251, 252, 253, 254, 255, 5, 5, 5, 5, 5}},
      {"inside", 40, 42, false, {40, 41, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMetrics* metrics = nullptr;
    std::unique_ptr<TestFontImp> imp(MakeImp(&metrics, Description(32, 255, 32)));
    for (uint32_t code = 33; code <= 255; ++code)
      metrics->widths[code] = static_cast<int32_t>(code);
    metrics->widths[32] = 5;
    metrics->failRange = c.failRange;
    // The -1 is no expected width, so an entry that was never written shows up in the comparison.
    std::vector<int16_t> widths(c.last - c.first + 1, -1);
    EXPECT_EQ(1, imp->GetCharWidthRange(c.first, c.last, widths.data()));
    EXPECT_EQ(c.want, widths);
  }
  TestMetrics* metrics = nullptr;
  std::unique_ptr<TestFontImp> imp(MakeImp(&metrics));
  int16_t w[3];
  EXPECT_EQ(0, imp->GetCharWidthRange(0, 2, w));  // no default width
}

// Only 65 and the default character 63 have widths. Codes 66 and 67 both fall back to 63 and get
// 4.
TEST(FontImp, CharWidthsFallBackToTheDefaultCharacter) {
  TestMetrics* metrics = nullptr;
  std::unique_ptr<TestFontImp> imp(MakeImp(&metrics, Description(32, 255, 63)));
  metrics->widths = {{65, 11}, {63, 4}};
  uint16_t codes[] = {65, 66, 67};
  GTextString text(std::make_unique<GValueArray>(codes, 3, 2), 3, 2, 4);
  int16_t borrowed[3] = {0, 0, 0};
  GValueArray widths(borrowed, 3, 2);
  EXPECT_EQ(1, imp->GetCharWidths(text, widths));
  EXPECT_EQ((std::vector<uint16_t>{11, 4, 4}),
            (std::vector<uint16_t>{widths.At(0), widths.At(1), widths.At(2)}));
  EXPECT_EQ(0, borrowed[1]);                                           // made its own first
  EXPECT_EQ((std::vector<uint32_t>{65, 66, 63, 67}), metrics->asked);  // the default asked once
  metrics->widths.clear();
  // With neither the character nor the default known, the whole call fails.
  EXPECT_EQ(0, imp->GetCharWidths(text, widths));
  EXPECT_EQ(120 * 1000 + 3, imp->GetMetricA(1, 2));  // cell height 100 + 20
}

TEST(FontImp, PendingGlyphsAndSecuring) {
  TestFont font(MakeImp(), nullptr);
  auto* imp = static_cast<TestFontImp*>(font.GetImp());
  EXPECT_EQ(0, font.SecurePendingGlyphs());  // nothing pending
  uint16_t codes[] = {300, 5, 130, 5};
  GTextString text(std::make_unique<GValueArray>(codes, 4, 2), 4, 2, 16);
  // Counts the four characters of the text, although 5 occurs twice; the prepared list below holds
  // each code once, in ascending order.
  EXPECT_EQ(4, font.MarkTextGlyphs(text));
  EXPECT_EQ(1, font.SecurePendingGlyphs());
  EXPECT_EQ((std::vector<uint32_t>{5, 130, 300}), imp->prepared);
  EXPECT_EQ(1, font.SecureTextGlyphs(text, 2));
  EXPECT_EQ(1u, imp->secured.size());
  // The handle now refuses before it reaches the implementation.
  imp->usable = 0;
  EXPECT_EQ(0, font.SecureTextGlyphs(text, 2));
  GFontRequest noLoading;
  noLoading.flags = GFontRequest::kNoLoading;
  TestFont resident(MakeImp(nullptr, Description(), noLoading), nullptr);
  EXPECT_EQ(1, resident.SecureTextGlyphs(text, 2));
  // The success above came from the flag alone; the implementation was not asked to secure
  // anything.
  EXPECT_TRUE(static_cast<TestFontImp*>(resident.GetImp())->secured.empty());
}

// Keeps a running balance of device memory. The counter is unsigned, so releasing more than was
// reserved would show as a huge value instead of 0.
class MemoryDevice : public GDownloadedFontDevice {
 public:
  void ReserveDeviceMemory(uint32_t n) override { reserved += n; }
  void ReleaseDeviceMemory(uint32_t n) override { reserved -= n; }
  void RemoveDownloadedFont(const RWWString& name) override { removed.push_back(name.str()); }
  uint32_t reserved = 0;
  std::vector<std::u16string> removed;
};

// A copy is a new reference on the same record, not a copy of the record.
class PlainRef : public GDownloadedFontRef {
 public:
  using GDownloadedFontRef::GDownloadedFontRef;
  PlainRef* Copy() const override { return new PlainRef(GetRecord()); }
};

TEST(DownloadedFont, NewRecordAndRelease) {
  MemoryDevice device;
  // Not deleted by the test: the references below share it through its use count.
  auto* record = new GDownloadedFont(&device);
  EXPECT_EQ(-1, record->GetDeviceFontId());
  EXPECT_EQ(1, record->IsFresh());
  EXPECT_EQ(0u, record->GetBytes());
  EXPECT_EQ(0, record->HasGlyph(0));
  PlainRef ref(record);
  std::unique_ptr<GDownloadedFontRef> second(ref.Copy());
  EXPECT_EQ(2u, record->GetUseCount());
  ref.SetName(u"F1");
  ref.Release();  // no bytes: nothing happens
  EXPECT_TRUE(device.removed.empty());
  ref.AddBytes(1000);
  ref.AddGlyph(65);
  EXPECT_EQ(3, ref.AddGlyphCount(3));
  EXPECT_EQ(1000u, device.reserved);
  // Both kinds give their memory back, but only the outline case removes the font from the device.
  // The removal list is not cleared between cases, so the resident case must come first to expect
  // 0.
  struct Case {
    int32_t permanent;
    size_t removedAfter;
  } cases[] = {{GDownloadedFont::kResident, 0}, {GDownloadedFont::kOutline, 1}};
  for (const Case& c : cases) {
    ref.SetPermanent(c.permanent);
    // The first round starts with the 1000 bytes added above. Its release sets them to 0, and a
    // release without bytes does nothing, so the second round needs new ones.
    if (ref.GetBytes() == 0) ref.AddBytes(1000);
    // Released through one reference and checked through the other, which shows that the state
    // lives in the shared record.
    second->Release();
    EXPECT_EQ(0u, device.reserved);
    EXPECT_EQ(c.removedAfter, device.removed.size());
    EXPECT_EQ(0u, ref.GetBytes());
    EXPECT_EQ(0, ref.GetGlyphCount());
    EXPECT_EQ(0, ref.HasGlyph(65));
  }
  EXPECT_EQ(u"F1", device.removed[0]);
  second.reset();
  EXPECT_EQ(1u, record->GetUseCount());
}

}  // namespace
