// The document events: the device-mode copy around a context's creation,
// the escape records, the user-name rules and the watermark's geometry.
#include "driverui/ui/docevents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/extuimgr.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/jobhook.h"
#include "driverui/ui/uitest.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/verinfo.h"
#include "testing/settingstest.h"
#include "testing/testmachine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The top byte is widened to unsigned before its shift; as a plain int, a byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t U32(const uint8_t* at) { return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24; }

TEST(DocEventRecords, TwelveBytesLittleEndianWithDistinctTags) {
  const EscapeRecord12 on = WatermarkStateRecord(1, 0x00C0FFEE);
  // The tag 0x4B565753 is laid out from its low byte: 53 57 56 4B. The colour 0x00C0FFEE follows
  // the same order, so its zero byte comes last.
  const Bytes expected = {0x53, 0x57, 0x56, 0x4B, 1, 0, 0, 0, 0xEE, 0xFF, 0xC0, 0x00};
  EXPECT_EQ(expected, Bytes(on.bytes, on.bytes + 12));
  const EscapeRecord12 mark = ManualDuplexMarkRecord(1);
  EXPECT_EQ(kManualDuplexTag, U32(mark.bytes));
  EXPECT_EQ(1u, U32(mark.bytes + 4));
  EXPECT_EQ(0u, U32(mark.bytes + 8));
  EXPECT_NE(kWatermarkStateTag, kManualDuplexTag);
}

// The rows cover each way a name can end: at its own end, at a double quote, at the sixteenth
// character, and at a first character outside the printable ASCII range, which leaves nothing and
// moves on to the untitled text.
TEST(DocEventUserName, DefaultRule) {
  struct Case {
    std::u16string name, untitled, sent;
  } cases[] = {
      {u"jsmith", u"Untitled", u"JSMITH"},
      {u"j\"smith", u"Untitled", u"J"},
      {u"abcdefghijklmnopqrst", u"Untitled", u"ABCDEFGHIJKLMNOP"},
      {u"Mixed 9_z", u"Untitled", u"MIXED 9_Z"},
      {u"\u00e9cole", u"Untitled", u"UNTITLED"},  // ends at once: the resource string
      {u"", u"Untitled", u"UNTITLED"},
      {u"", u"Unt\"itled", u"UNTITLED"},  // a disallowed resource string: the fallback
      {u"", u"An untitled document name", u"AN UNTITLED DOCU"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sent, CleanUserName(c.name, c.untitled, u"UNTITLED"))
        << std::string(c.name.begin(), c.name.end());
}

TEST(DocEventUserName, ConfiguredTable) {
  // Three ranges in ascending order. The underscore lies between 'Z' and 'a', so it falls into a
  // gap inside the table, not beyond its ends.
  const std::u16string table = u"09AZaz";  // digits and letters
  EXPECT_TRUE(IsCharacterAllowed(table, u'5'));
  EXPECT_TRUE(IsCharacterAllowed(table, u'z'));
  EXPECT_FALSE(IsCharacterAllowed(table, u'_'));
  EXPECT_FALSE(IsCharacterAllowed(u"", u'a'));
  EXPECT_FALSE(IsCharacterAllowed(u"a", u'a'));  // an odd last character is no range
  // Letters keep their case here, unlike under the default rule. In the last row the underscore
  // becomes "~" and still counts towards the sixteen characters, so the text ends at 'o'.
  struct Case {
    std::u16string name, sent;
  } cases[] = {
      {u"j.smith", u"j~smith"},
      {u"", u"Untitled"},
      {u"...", u"UNTITLED"},
      {u"abcdefghij_klmnopqrst", u"abcdefghij~klmno"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.sent, FilterUserName(c.name, table, u"Untitled", u"UNTITLED"));
}

TEST(DocEventWatermark, Colour) {
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; };
  // The components are 9 or 0 because only being non-zero matters: the result holds 255 or the
  // shade, never the 9. The rows with shade 255 expect 232 in its place, in colour as well as in
  // grey.
  struct Case {
    uint32_t shade, r, g, b;
    bool grey;
    uint32_t colour;
  } cases[] = {
      {100, 9, 0, 0, false, rgb(255, 100, 100)}, {100, 9, 9, 0, false, rgb(255, 255, 100)},
      {100, 0, 9, 0, false, rgb(100, 255, 100)}, {100, 0, 9, 9, false, rgb(100, 255, 255)},
      {100, 0, 0, 9, false, rgb(100, 100, 255)}, {100, 9, 0, 9, false, rgb(255, 100, 255)},
      {100, 0, 0, 0, false, rgb(100, 100, 100)}, {100, 9, 9, 9, false, rgb(100, 100, 100)},
      {255, 9, 0, 0, false, rgb(255, 232, 232)}, {255, 9, 0, 0, true, rgb(232, 232, 232)},
      {40, 0, 9, 9, true, rgb(40, 40, 40)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.colour, WatermarkColour(c.shade, c.r, c.g, c.b, c.grey))
        << c.shade << " " << c.r << c.g << c.b;
}

TEST(DocEventWatermark, AngleAndPositionPerMode) {
  // A 4800 x 6400 page: the diagonal is atan(4/3) = 53.13 degrees.
  struct Case {
    // The custom angle is 45 in every row, so it must show up for mode 4 alone. Mode 3 is 360 -
    // 53.1301 = 306.8699, and the unknown mode 5 falls back to level text.
    uint32_t mode;
    int32_t custom;
    double angle;
  } cases[] = {{0, 45, 0},        {1, 45, 53.1301}, {2, 45, 90},
               {3, 45, 306.8699}, {4, 45, 45},      {5, 45, 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(c.angle, WatermarkAngle(c.mode, c.custom, 4800, 6400), 1e-3);
  // Level text: centred; upright text turns about the centre.
  WatermarkPoint flat = WatermarkPosition(0, 1000, 200, 4800, 6400);
  // Half the page less half the text: 2400 - 500 = 1900 across and 3200 - 100 = 3100 down.
  EXPECT_EQ(1900, flat.x);
  EXPECT_EQ(3100, flat.y);
  WatermarkPoint up = WatermarkPosition(90, 1000, 200, 4800, 6400);
  // At 90 degrees the text's width runs up the page, so the start lies half a width below the
  // centre, 3200 + 500, and half a height to its left, 2400 - 100.
  EXPECT_EQ(2300, up.x);
  EXPECT_EQ(3700, up.y);
}

TEST(DocEventManualDuplex, PagesOverCopies) {
  // The edges of the rule: one page never prompts; 3 pages in 2 copies leave a remainder and do; 5
  // pages in 7 copies divide to 0 and do not; a copy count of 0 is taken as 1, so 2 pages prompt.
  struct Case {
    uint32_t pages, copies;
    bool prompt;
  } cases[] = {{1, 1, false}, {2, 1, true}, {4, 2, true},  {2, 2, false}, {3, 2, true},
               {1, 0, false}, {2, 0, true}, {0, 0, false}, {5, 7, false}};
  for (const Case& c : cases)
    EXPECT_EQ(c.prompt, ManualDuplexByCount(c.pages, c.copies)) << c.pages << "/" << c.copies;
}

// A device mode of exactly its stated size, so that a read past it shows.
Bytes SmallDevMode(uint16_t size, uint16_t extra) {
  // The filler is non-zero, so copied bytes can be told from the zeroed tail of the copy. Only the
  // two size fields hold real values.
  Bytes dm(size + extra, 0x5A);
  StoreU16(dm.data() + offsetof(DEVMODEW, dmSize), size);
  StoreU16(dm.data() + offsetof(DEVMODEW, dmDriverExtra), extra);
  return dm;
}

TEST(DocEventCopy, ReadsItsSizeAndStampsOnlyPrintingContexts) {
  // 220 bytes end before the stamped offsets, so the copy has to grow to 264 and the stamps land
  // in the part that was not read from the source.
  Bytes dm = SmallDevMode(220, 0);
  Bytes copy = CopyEventDevMode(*reinterpret_cast<DEVMODEW*>(dm.data()), true, 0x11223344, -60);
  ASSERT_EQ(264u, copy.size());
  EXPECT_EQ(0, std::memcmp(copy.data(), dm.data(), 220));
  EXPECT_EQ(0x11223344u, U32(copy.data() + 256));
  // The bias is read back as signed: -60 is stored as the 16-bit word 0xFFC4.
  EXPECT_EQ(-60, static_cast<int16_t>(LoadU16(copy.data() + 260)));

  DocumentContext context;
  // TRUE marks an information context. The flag word passed below is 7, so a zero at offset 256
  // shows that the stamp was left out.
  CreateDCEventInput input{nullptr, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), TRUE};
  DEVMODEW* handed = nullptr;
  ASSERT_EQ(1, DocumentEventPre(context, kDocEventCreateDCPre, sizeof input, &input, sizeof handed,
                                &handed, 7, 60));
  ASSERT_NE(nullptr, handed);
  EXPECT_EQ(0u, U32(reinterpret_cast<uint8_t*>(handed) + 256));  // an information context

  // Short inputs and outputs: -1 and nothing written.
  DEVMODEW* untouched = reinterpret_cast<DEVMODEW*>(uintptr_t{0x1234});
  // One byte short of the create-DC record is refused before any field of it is read.
  EXPECT_EQ(-1, DocumentEventPre(context, kDocEventCreateDCPre, sizeof input - 1, &input,
                                 sizeof untouched, &untouched, 7, 60));
  // Four bytes cannot hold a device-mode address where pointers take eight, so the output size is
  // refused although the input is complete.
  EXPECT_EQ(-1, DocumentEventPre(context, kDocEventCreateDCPre, sizeof input, &input, 4, &untouched,
                                 7, 60));
  ResetDCEventInput reset{reinterpret_cast<DEVMODEW*>(dm.data()), nullptr};
  EXPECT_EQ(-1, DocumentEventPre(context, kDocEventResetDCPre, sizeof reset - 1, &reset,
                                 sizeof untouched, &untouched, 7, 60));
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(uintptr_t{0x1234}), untouched);

  // The POST event takes only the copy it handed out, and frees it.
  size_t selected = 0;
  // Records 0 when it gets no copy, so that a refused address can be told from an accepted one by
  // the size alone.
  auto select = [&](const uint8_t* bytes, size_t size) {
    selected = bytes ? size : 0;
    return 1;
  };
  ASSERT_EQ(1, DocumentEventPre(context, kDocEventResetDCPre, sizeof reset, &reset, sizeof handed,
                                &handed, 7, 60));
  EXPECT_EQ(7u, U32(reinterpret_cast<uint8_t*>(handed) + 256));  // a reset is stamped
  // The application's own device mode, not the copy handed out for it. The POST event passes no
  // bytes to `select`, yet still empties the context, so a second PRE event is needed before the
  // accepted case.
  DEVMODEW* foreign = reinterpret_cast<DEVMODEW*>(dm.data());
  EXPECT_EQ(1, DocumentEventPost(context, sizeof foreign, &foreign, select));
  EXPECT_EQ(0u, selected);
  EXPECT_TRUE(context.devModeCopy.empty());
  ASSERT_EQ(1, DocumentEventPre(context, kDocEventResetDCPre, sizeof reset, &reset, sizeof handed,
                                &handed, 7, 60));
  EXPECT_EQ(1, DocumentEventPost(context, sizeof handed, &handed, select));
  EXPECT_EQ(264u, selected);

  // No device mode: the output gets none.
  CreateDCEventInput none{nullptr, nullptr, nullptr, FALSE};
  // `handed` still holds the address of the copy that was freed above, so a null here proves that
  // the event wrote the output.
  ASSERT_EQ(1, DocumentEventPre(context, kDocEventCreateDCPre, sizeof none, &none, sizeof handed,
                                &handed, 7, 60));
  EXPECT_EQ(nullptr, handed);
}

TEST_F(UiLibraryTest, CreateContextSelectsTheStampedCopy) {
  // Set before the PRE event, so that the copy's offset 260 can be compared with a known value.
  // The minus sign checks that the bias stays signed on its way.
  KvMachineSetTimeZoneBias(-120);
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  ASSERT_NE(nullptr, object);
  Bytes dm = DefaultDevMode();
  // The buffer is cut to the size that the device mode states, so the event has exactly the bytes
  // it may read.
  const size_t size = size_t{LoadU16(dm.data() + offsetof(DEVMODEW, dmSize))} +
                      LoadU16(dm.data() + offsetof(DEVMODEW, dmDriverExtra));
  dm.resize(size);
  // Made-up handle values stand for device contexts in these tests. Each one names its own
  // document, and DELETEDC at the end lets the object drop what it kept for it.
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x77});
  CreateDCEventInput input{nullptr, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), FALSE};
  DEVMODEW* handed = nullptr;
  ASSERT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventCreateDCPre, sizeof input, &input,
                                     sizeof handed, &handed));
  ASSERT_NE(nullptr, handed);
  const auto* copy = reinterpret_cast<const uint8_t*>(handed);
  EXPECT_EQ(UiApplicationFlags(), U32(copy + 256));
  EXPECT_EQ(-120, static_cast<int16_t>(LoadU16(copy + 260)));
  EXPECT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventCreateDCPost, sizeof handed, &handed, 0,
                                     nullptr));
  EXPECT_NE(nullptr, object->GetCurrentSettings());
  EXPECT_EQ(0, object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr));
}

}  // namespace

namespace {

struct Sent {
  uint32_t escape;
  Bytes in;
};
// One log for the whole file: the recording painter adds to it as well, so that drawing and
// escapes can be compared in one order. A test clears it before the part it checks.
std::vector<Sent> sSent;
int sAnswer = 0;
int Record(HDC, uint32_t escape, const void* in, size_t inSize, void*, size_t) {
  const auto* p = static_cast<const uint8_t*>(in);
  // The bytes are copied because the sender's buffer need not outlive the call.
  sSent.push_back({escape, Bytes(p, p + inSize)});
  return sAnswer;
}
std::string Text(const Sent& s) { return std::string(s.in.begin(), s.in.end()); }

}  // namespace

TEST_F(UiLibraryTest, StartDocSendsTheIdentityEscapesInOrder) {
  // The dot is kept and the double quote ends the name, so "J.SMITH" is sent with its terminating
  // zero: 8 bytes.
  KvMachineSetUserName(u"j.smith\"x");
  // Only the build's low word may appear in the text: 0x0893 is 2195, and the 0x1234 above it must
  // vanish.
  KvMachineSetVersion(2, 5, 0, 0x12340893);
  KvSetMachineText(u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                   u"ComputerName", u"PRINTHOST");
  // A name past its 32 bytes cannot be read: the default domain is sent.
  KvSetMachineText(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                   u"CachePrimaryDomain", u"AVERYLONGDOMAINNAMEPASTSIXTEEN");
  KvSetMachineText(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                   u"DefaultDomainName", u"OFFICE");
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  ASSERT_NE(nullptr, object);
  SetUiEscapeSender(&Record);
  sSent.clear();
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x99});
  EXPECT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventStartDoc, 0, nullptr, 0, nullptr));
  // The codes are compared as a list before any text is looked at, since the checks below pick the
  // escapes by position.
  std::vector<uint32_t> order;
  for (const Sent& s : sSent) order.push_back(s.escape);
  const std::vector<uint32_t> expected = {kEscUserName, kEscComputerName, kEscDomainName,
                                          kEscJobUuid,  kEscOsInfo,       kEscAppInfo,
                                          kEscFileName, kEscJobText};
  ASSERT_EQ(expected, order);
  EXPECT_EQ(std::string("J.SMITH\0", 8), Text(sSent[0]));
  EXPECT_EQ(std::string("PRINTHOST\0", 10), Text(sSent[1]));
  EXPECT_EQ(std::string("OFFICE\0", 7), Text(sSent[2]));
  // 36 characters and the terminating zero. The groups are 8-4-4-4-12 long, so index 8 is the
  // first hyphen and index 14 opens the third group, where the version digit stands.
  ASSERT_EQ(37u, sSent[3].in.size());
  EXPECT_EQ('4', sSent[3].in[14]);
  EXPECT_EQ('-', sSent[3].in[8]);
  EXPECT_EQ(std::string("OS Info: 5.0;2195;\0", 19), Text(sSent[4]));
  EXPECT_EQ(std::string("Application Context not Available\0", 34), Text(sSent[5]));
  EXPECT_EQ(std::string("FILE:\0", 6), Text(sSent[7]));
  // Each document has its own identifier.
  const Bytes first = sSent[3].in;
  sSent.clear();
  object->DocumentEvent(fPrinter, dc, kDocEventStartDoc, 0, nullptr, 0, nullptr);
  ASSERT_EQ(8u, sSent.size());
  EXPECT_NE(first, sSent[3].in);
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
  // Null puts the library's own sender back; left in place, the recorder would also catch the
  // escapes of later tests.
  SetUiEscapeSender(nullptr);
}

// A host with a version block: its description on its own, then with the
// product's name and version.
TEST_F(UiLibraryTest, StartDocSendsTheApplicationsVersionTexts) {
  WCHAR self[300] = {};
  // The running test program is the application here, so the version block is registered under the
  // path of its own module.
  const DWORD n = GetModuleFileNameW(nullptr, self, 300);
  ASSERT_GT(n, 0u);
  KvMachineSetFileVersionBlock(
      std::u16string(self, n),
      KvMakeVersionBlockWithStrings({2, 1, 0, 0}, {2, 1, 0, 0}, 0x0409, 1252,
                                    {{u"CompanyName", u"Example"},
                                     {u"FileDescription", u"Report Writer"},
                                     {u"ProductName", u"Reports"},
                                     {u"ProductVersion", u"2.1"}}));
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  ASSERT_NE(nullptr, object);
  SetUiEscapeSender(&Record);
  sSent.clear();
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x9A});
  EXPECT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventStartDoc, 0, nullptr, 0, nullptr));
  // Only the two application escapes are kept; a start of document sends others around them, which
  // the test before this one covers.
  std::vector<std::pair<uint32_t, std::string>> application;
  for (const Sent& s : sSent)
    if (s.escape == kEscAppDescription || s.escape == kEscAppInfo)
      application.emplace_back(s.escape, Text(s));
  // The second text joins description, product name and product version with semicolons: 44
  // characters and a zero. The company name is in the block but must not appear.
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {kEscAppDescription, std::string("Report Writer\0", 14)},
      {kEscAppInfo, std::string("Application Info: Report Writer;Reports;2.1;\0", 45)}};
  EXPECT_EQ(expected, application);
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
  SetUiEscapeSender(nullptr);
}

TEST(DocEventOsInfo, VersionTexts) {
  EXPECT_EQ("OS Info: 5.0;2195;", OsInfoText(2, 5, 0, 2195));
  EXPECT_EQ("OS Info: WinNT Kernel;4.0;1381;", OsInfoText(2, 4, 0, 1381));
  // Platform 1 gets no kernel text although its major version is 4: the test asks for platform 2
  // as well.
  EXPECT_EQ("OS Info: 4.10;2222;", OsInfoText(1, 4, 10, 0x040A08AE));
  EXPECT_EQ(36u, NewUuidText().size());
}

TEST_F(UiLibraryTest, EndDocMarksManualDuplexOnlyWhenAsked) {
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  MPersistentObject* tree = held.Tree();
  ASSERT_TRUE(object && tree);
  SetUiEscapeSender(&Record);
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x9A});
  // Takes out what the tree holds under the key before adding the new attribute, so that a row is
  // not answered from an older value.
  auto set = [&](uint32_t key, int16_t value) {
    StoreRelease(tree->RemoveDescendantByKey(&key));
    tree->AddChild(new GValueAttribute(value, &key));
  };
  // Settings 253 and 245 must both be 1 before the mark is sent; the two middle rows show that
  // neither is enough alone. The event itself answers 0 in all four rows.
  struct Case {
    int16_t a253, a245;
    bool sent;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
  for (const Case& c : cases) {
    set(253, c.a253);
    set(245, c.a245);
    sSent.clear();
    EXPECT_EQ(0, object->DocumentEvent(fPrinter, dc, kDocEventEndDoc, 0, nullptr, 0, nullptr));
    ASSERT_EQ(c.sent ? 1u : 0u, sSent.size()) << c.a253 << c.a245;
    if (c.sent) {
      EXPECT_EQ(kEscManualDuplexMark, sSent[0].escape);
      const EscapeRecord12 mark = ManualDuplexMarkRecord(1);
      EXPECT_EQ(Bytes(mark.bytes, mark.bytes + 12), sSent[0].in);
    }
  }
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
  SetUiEscapeSender(nullptr);
  // The printer events this library needs nothing for.
  std::u16string name = kUiPrinter;
  for (int event : {2, 4, 6}) EXPECT_EQ(1, DrvPrinterEvent(name.data(), event, 0, 0)) << event;
  // An event number outside the known ones answers 0, in contrast to the three above, which answer
  // 1 without any work.
  EXPECT_EQ(0, DrvPrinterEvent(name.data(), 99, 0, 0));
}

namespace {

// Gives a fixed page, resolution and text extent, so that height, angle and start point can be
// worked out by hand, and keeps what the drawing code passes in.
struct RecordingPainter : UiWatermarkPainter {
  bool PageSize(HDC, int32_t* h, int32_t* v, int32_t* dpi) override {
    *h = 4800, *v = 6400, *dpi = 600;
    return true;
  }
  bool Prepare(HDC, const WatermarkDraw&, int32_t h, int32_t t, int32_t* w, int32_t* th) override {
    height = h, tenths = t;
    *w = 1000, *th = 200;
    return true;
  }
  bool Draw(HDC, const WatermarkDraw& draw, int32_t x, int32_t y) override {
    // Escape 0 marks a drawing call in the shared log. With it the test sees that the text falls
    // between the two state escapes, not merely that all three happened.
    sSent.push_back({0, Bytes(draw.text.begin(), draw.text.end())});
    at = {x, y};
    return true;
  }
  int32_t height = 0, tenths = 0;
  WatermarkPoint at{};
};

using settingstest::Node;
using settingstest::Str;
using settingstest::Value;

}  // namespace

TEST_F(UiLibraryTest, WatermarkOnTheFirstPageOrEveryPageBetweenItsEscapes) {
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  MPersistentObject* tree = held.Tree();
  ASSERT_TRUE(object && tree);
  RecordingPainter painter;
  SetUiWatermarkPainter(&painter);
  SetUiEscapeSender(&Record);
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x9B});
  // The first round asks for the first page only, the second for every page. Both trees are
  // rebuilt in each round, so nothing of the first is left for the second.
  for (int16_t firstOnly : {1, 0}) {
    for (uint32_t key : {364u, 366u}) StoreRelease(tree->RemoveDescendantByKey(&key));
    // The chosen watermark is known by name: "DRAFT" has to be looked up among the entries below,
    // where it is the second one, so taking the first would draw "NO".
    tree->AddChild(Node(364, {Value(585, 0), Node(379, {Value(382, firstOnly), Value(381, 0),
                                                        Str(383, "DRAFT")})}));
    tree->AddChild(
        Node(366, {Node(378, {Node(0, {Str(384, "OTHER"), Str(385, "NO")}),
                              Node(0, {Str(384, "DRAFT"), Str(385, "DRAFT"), Value(390, 72),
                                       Value(393, 2), Value(398, 9), Value(403, 100)})})}));
    sSent.clear();
    EXPECT_EQ(0,
              object->DocumentEvent(fPrinter, dc, kDocEventStartDocPost, 0, nullptr, 0, nullptr));
    // Two pages are enough to tell the modes apart: three log entries for the first page only, six
    // for both.
    for (int page = 0; page < 2; ++page) {
      object->DocumentEvent(fPrinter, dc, kDocEventStartPage, 0, nullptr, 0, nullptr);
      EXPECT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventEndPage, 0, nullptr, 0, nullptr));
    }
    // Red is the one component set, with a shade of 100, so the colour is 255 in the low byte and
    // 100 in the other two.
    const uint32_t red = 255 | 100 << 8 | 100 << 16;
    const EscapeRecord12 on = WatermarkStateRecord(1, red), off = WatermarkStateRecord(0, red);
    std::vector<Sent> expected;
    for (int page = 0; page < (firstOnly ? 1 : 2); ++page) {
      expected.push_back({kEscWatermarkState, Bytes(on.bytes, on.bytes + 12)});
      expected.push_back({0, Bytes{'D', 'R', 'A', 'F', 'T'}});
      expected.push_back({kEscWatermarkState, Bytes(off.bytes, off.bytes + 12)});
    }
    ASSERT_EQ(expected.size(), sSent.size()) << firstOnly;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].escape, sSent[i].escape) << i;
      EXPECT_EQ(expected[i].in, sSent[i].in) << i;
    }
    // 72 points at the painter's 600 dpi are 600 pixels, passed as a negative character height.
    // The angle of 90 degrees arrives as 900 tenths.
    EXPECT_EQ(-600, painter.height);
    EXPECT_EQ(900, painter.tenths);
    // The same numbers as the geometry test for upright text: 2400 - 100 and 3200 + 500.
    EXPECT_EQ(2300, painter.at.x);
    EXPECT_EQ(3700, painter.at.y);
  }
  // A watermark switched off, or naming none of the list, is not drawn.
  for (const char* name : {"DRAFT", "MISSING"}) {
    const uint32_t key = 379;
    StoreRelease(tree->RemoveDescendantByKey(&key));
    MPersistentObject* printing = StoreFind(tree, 364);
    ASSERT_NE(nullptr, printing);
    // The two rounds fail for different reasons: "DRAFT" is in the list but 381 is 1, while
    // "MISSING" has 381 at 0 and no entry of that name.
    printing->AddChild(
        Node(379, {Value(382, 0), Value(381, name[0] == 'D' ? 1 : 0), Str(383, name)}));
    sSent.clear();
    object->DocumentEvent(fPrinter, dc, kDocEventStartDocPost, 0, nullptr, 0, nullptr);
    object->DocumentEvent(fPrinter, dc, kDocEventStartPage, 0, nullptr, 0, nullptr);
    EXPECT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventEndPage, 0, nullptr, 0, nullptr));
    // Neither the text nor its escapes may appear: a lone state escape would already be wrong.
    // ENDPAGE still answers 1.
    EXPECT_TRUE(sSent.empty()) << name;
  }
  // The painter is a local object, so the library must let go of it before the test returns.
  SetUiWatermarkPainter(nullptr);
  SetUiEscapeSender(nullptr);
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
}

TEST_F(UiLibraryTest, ManualDuplexPromptBySettingsAndPages) {
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  ASSERT_NE(nullptr, object);
  MPersistentObject* tree = object->GetCurrentSettings();
  MPersistentObject* configuration = object->GetConfiguration();
  ASSERT_TRUE(tree && configuration);
  const uint32_t listKey = 188;
  // The configuration's own list is replaced by one with the single paper 9, so that the rows
  // below know which papers are listed.
  StoreRelease(configuration->RemoveDescendantByKey(&listKey));
  configuration->AddChild(Node(188, {Value(0, 9)}));  // paper 9 is not fed again
  // Each row names only the settings it needs. The page and copy counts go straight to the
  // question, so no document events have to be played for them.
  struct Case {
    std::vector<std::pair<uint32_t, int16_t>> set;
    uint32_t pages, copies;
    bool prompt;
  } cases[] = {
      {{}, 4, 1, false},                                         // no manual back sides
      {{{1010, 1}}, 1, 1, false},                                // one page
      {{{1010, 1}}, 2, 0, true},                                 // no copies value: one copy
      {{{1010, 1}, {279, 1}}, 1, 1, true},                       // asked for
      {{{1010, 1}}, 4, 4, false},                                // one page per copy
      {{{1010, 1}, {905, 0}, {308, 1}, {260, 9}}, 4, 1, false},  // a listed paper
      {{{1010, 1}, {905, 0}, {308, 1}, {260, 10}}, 4, 1, true},  // another paper
      {{{1010, 1}, {905, 1}, {308, 1}, {260, 9}}, 4, 1, true},   // the list not in force
      {{{1010, 1}, {905, 0}, {308, 1}, {260, 21}, {272, 9}}, 4, 1, false},  // by 272
  };
  int row = 0;
  for (const Case& c : cases) {
    // Clears every key that some row may set, and 270 besides, so that a row sees its own settings
    // only and the order of the rows does not matter.
    for (uint32_t key : {1010u, 279u, 905u, 308u, 260u, 270u, 272u})
      StoreRelease(tree->RemoveDescendantByKey(&key));
    for (const auto& [key, value] : c.set) tree->AddChild(Value(key, value));
    // For the row with 1010 set, 4 pages and 4 copies there is one page per copy and no remainder,
    // so no prompt; the row with 279 set prompts even for a single page.
    EXPECT_EQ(c.prompt, object->WantsManualDuplexPrompt(c.pages, c.copies)) << "row " << row;
    ++row;
  }
}

namespace {

struct HookCalls {
  std::vector<std::string> calls;
  Bytes begin, page;
  // The begin hooks return this number as the job, and the later hooks must be called with it; 0
  // makes the begin call count as failed.
  uint32_t answer = 77;
  std::u16string output;
} sHook;

uint32_t HookBeginEx(const char16_t* app, const char16_t*, const char16_t*, const char16_t* out,
                     const char16_t* out2, JobHookBeginRecord* record) {
  // The name is compared by its characters, but "same" compares the two output pointers: the
  // library has to pass one and the same buffer twice.
  sHook.calls.push_back(std::string("BeginJobEx ") +
                        (app == std::u16string(u"Application") ? "app" : "?") +
                        (out == out2 ? " same" : " differ"));
  sHook.output = out;
  // The record's bytes are copied out during the call, so the test can look at them after the
  // document is over.
  sHook.begin.assign(reinterpret_cast<uint8_t*>(record), reinterpret_cast<uint8_t*>(record) + 28);
  return sHook.answer;
}
uint32_t HookBegin(const char16_t*, const char16_t* out, const char16_t*, JobHookBeginRecord* r) {
  sHook.calls.push_back("BeginJob");
  sHook.output = out;
  sHook.begin.assign(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(r) + 28);
  return sHook.answer;
}
uint32_t HookEndPage(uint32_t job, JobHookPageRecord* record) {
  sHook.calls.push_back("EndPage " + std::to_string(job));
  sHook.page.assign(reinterpret_cast<uint8_t*>(record), reinterpret_cast<uint8_t*>(record) + 16);
  return 0;
}
uint32_t HookEndJob(uint32_t job, uint32_t aborted) {
  sHook.calls.push_back("EndJob " + std::to_string(job) + " " + std::to_string(aborted));
  return 0;
}

}  // namespace

TEST_F(UiLibraryTest, JobHooksByTheLibrarysEntries) {
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  ASSERT_NE(nullptr, object);
  // The entry table holds untyped procedure addresses, so the hooks are cast here, and the library
  // has to cast them back to the right signature.
  auto f = [](auto fn) { return reinterpret_cast<FARPROC>(fn); };
  const std::map<std::string, FARPROC> all = {{"ksBeginJobEx", f(HookBeginEx)},
                                              {"ksBeginJob", f(HookBegin)},
                                              {"ksEndPage", f(HookEndPage)},
                                              {"ksEndJob", f(HookEndJob)}};
  // Two incomplete libraries: without "ksBeginJobEx" the plain begin entry is used instead, while
  // without "ksEndPage" the library is not called at all.
  std::map<std::string, FARPROC> plain = all, noPage = all;
  plain.erase("ksBeginJobEx");
  noPage.erase("ksEndPage");
  // Each row plays the same two pages. After a begin call that answers 0 no other hook follows,
  // and after an abort the second page and the normal end are not reported.
  struct Case {
    const char16_t* path;
    std::map<std::string, FARPROC> entries;
    uint32_t answer;
    bool abort;
    std::vector<std::string> calls;
  } cases[] = {
      {u"C:\\drivers\\kvjobhook.dll",
       all,
       77,
       false,
       {"BeginJobEx app same", "EndPage 77", "EndPage 77", "EndJob 77 0"}},
      {u"C:\\drivers\\kvjobhook.dll",
       plain,
       5,
       false,
       {"BeginJob", "EndPage 5", "EndPage 5", "EndJob 5 0"}},
      {u"C:\\drivers\\kvjobhook.dll", noPage, 77, false, {}},
      {u"C:\\drivers\\kvjobhook.dll", all, 0, false, {"BeginJobEx app same"}},
      {u"C:\\drivers\\kvjobhook.dll",
       all,
       9,
       true,
       {"BeginJobEx app same", "EndPage 9", "EndJob 9 1"}},
      {u"C:\\elsewhere\\kvjobhook.dll", all, 77, false, {}},  // not the driver's folder
  };
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x9C});
  // The document names no output file, so the hooks are expected to receive the port, "FILE:".
  DocInfoW info{sizeof(DocInfoW), u"Report", nullptr, nullptr, 0};
  int row = 0;
  for (const Case& c : cases) {
    KvRegisterModule(c.path, c.entries);
    // Everything recorded in the row before is dropped; the answer has to be set again because the
    // reset puts it back to 77.
    sHook = {};
    sHook.answer = c.answer;
    object->DocumentEvent(fPrinter, dc, kDocEventStartDoc, sizeof info, &info, 0, nullptr);
    object->DocumentEvent(fPrinter, dc, kDocEventStartPage, 0, nullptr, 0, nullptr);
    object->DocumentEvent(fPrinter, dc, kDocEventEndPage, 0, nullptr, 0, nullptr);
    // The abort comes between the two pages, so the page that follows can show that the hook is no
    // longer called.
    if (c.abort) object->DocumentEvent(fPrinter, dc, kDocEventAbortDoc, 0, nullptr, 0, nullptr);
    object->DocumentEvent(fPrinter, dc, kDocEventStartPage, 0, nullptr, 0, nullptr);
    object->DocumentEvent(fPrinter, dc, kDocEventEndPage, 0, nullptr, 0, nullptr);
    object->DocumentEvent(fPrinter, dc, kDocEventEndDocPost, 0, nullptr, 0, nullptr);
    EXPECT_EQ(c.calls, sHook.calls) << "row " << row;
    EXPECT_EQ(0, KvModuleLoadCount(c.path)) << "row " << row;  // loaded for the document only
    // Rows where no begin hook ran have no record to look at.
    if (!sHook.begin.empty()) {
      EXPECT_EQ(4u, U32(sHook.begin.data() + 4));
      EXPECT_EQ(4, LoadU16(sHook.begin.data() + 8));
      EXPECT_EQ(1, LoadU16(sHook.begin.data() + 10));  // no copies setting
      // Everything from offset 14 to the end of the 28 bytes must be zero, so no stray memory
      // reaches the hook.
      EXPECT_EQ(Bytes(14, 0), Bytes(sHook.begin.begin() + 14, sHook.begin.end()));
      EXPECT_EQ(u"FILE:", sHook.output);  // no output file: the port
    }
    if (!sHook.page.empty()) {
      EXPECT_EQ(16, LoadU16(sHook.page.data()));
    }
    // Taken away again before the next row registers its own entries, partly under the same path.
    KvUnregisterModule(c.path);
    ++row;
  }
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
}

TEST_F(UiLibraryTest, JobNoticeShownOnceAskedAndEndedByAnAbort) {
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  MPersistentObject* tree = held.Tree();
  ASSERT_TRUE(object && tree);
  NoticeDouble dialog;
  SetUiNoticeDialog(&dialog);
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x9D});
  // Replaces the whole node 362, so the attributes of the call before cannot linger. Without the
  // texts only 287 is left in it.
  auto strings = [&](int16_t a287, bool with1035) {
    const uint32_t key = 362;
    StoreRelease(tree->RemoveDescendantByKey(&key));
    tree->AddChild(with1035 ? Node(362, {Value(287, a287), Value(1035, 1), Str(1031, "Quarterly"),
                                         Value(1034, 1), Str(1036, "Accounts")})
                            : Node(362, {Value(287, a287)}));
  };
  auto document = [&](bool abort) {
    object->DocumentEvent(fPrinter, dc, kDocEventStartDocPost, 0, nullptr, 0, nullptr);
    if (abort) {
      // The dialog runs on a thread of its own. Without this wait the abort could arrive before it
      // is up, and there would be nothing to end.
      dialog.WaitUp();
      object->DocumentEvent(fPrinter, dc, kDocEventAbortDoc, 0, nullptr, 0, nullptr);
    }
    object->DocumentEvent(fPrinter, dc, kDocEventEndDocPost, 0, nullptr, 0, nullptr);
  };
  // Not asked for: no notice.
  strings(0, true);
  document(false);
  // 287 alone is not enough: with neither a job nor an owner text asked for, no notice comes up
  // either.
  strings(1, false);
  document(false);
  EXPECT_TRUE(dialog.shown.empty());
  // Asked for: the owner, the printer's location, job, port and printer.
  std::u16string room = u"Room 4.12";
  EditPrinter([&](PRINTER_INFO_2W* info) { info->pLocation = room.data(); });
  strings(1, true);
  document(false);
  ASSERT_EQ(1u, dialog.shown.size());
  // Six texts in the order of JobNotice: the owner at 0, the location at 2, the job at 3 and the
  // port at 4. The resource module and the printer are counted but not compared.
  ASSERT_EQ(6u, dialog.shown[0].size());
  EXPECT_EQ(u"Accounts", dialog.shown[0][0]);
  EXPECT_EQ(room, dialog.shown[0][2]);
  EXPECT_EQ(u"Quarterly", dialog.shown[0][3]);
  EXPECT_EQ(u"FILE:", dialog.shown[0][4]);
  // An abort ends the dialog that is up.
  dialog.stayUp = true;
  document(true);
  EXPECT_EQ(2u, dialog.shown.size());
  EXPECT_TRUE(dialog.ended);
  // The context deleted with the dialog still up, no abort or end first:
  // the dialog is ended and its thread joined before the context goes.
  dialog.ended = false;
  object->DocumentEvent(fPrinter, dc, kDocEventStartDocPost, 0, nullptr, 0, nullptr);
  dialog.WaitUp();
  // The event must not return until the notice thread is done; the checks below would otherwise
  // race with it.
  EXPECT_EQ(0, object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr));
  {
    // The dialog's fields are shared with the notice thread, so they are read under its mutex.
    std::lock_guard lock(dialog.mutex);
    EXPECT_EQ(3u, dialog.shown.size());
    EXPECT_TRUE(dialog.ended);
    EXPECT_FALSE(dialog.up) << "the notice thread outlived its context";
  }
  // "Do not show again" turns it off for the next documents.
  dialog.stayUp = false;
  dialog.answerDontShow = true;
  document(false);
  EXPECT_EQ(4u, dialog.shown.size());
  // The user's answer is kept with the printer, not with the document, which is why the next
  // document on the same context shows nothing and the count stays at 4.
  EXPECT_EQ(1u, UiFactory()->ReadPrinterDword(object, u"DontShowJobName", 0));
  document(false);
  EXPECT_EQ(4u, dialog.shown.size());
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
  SetUiNoticeDialog(nullptr);
}

namespace {

// Each notice by its job name: up until the user answers it or the library
// ends it.
struct NoticesByJob : UiNoticeDialog {
  struct Notice {
    // The address of the caller's texts identifies a notice. Two documents with equal texts would
    // still have different addresses.
    const std::vector<std::u16string>* texts = nullptr;
    bool up = false, answered = false, ended = false;
  };
  int32_t Show(uint32_t, uint32_t, const std::vector<std::u16string>& t, const std::u16string&,
               bool*) override {
    std::unique_lock lock(mutex);
    // The reference stays good while the wait below gives up the mutex: a std::map does not move
    // its elements when another job adds one.
    Notice& notice = notices[t.size() > 3 ? t[3] : u""];
    notice = {&t, true, false, false};
    changed.notify_all();
    // Holds the notice thread here until Answer or End is called for this very notice, as an open
    // dialog would. The predicate also covers wake-ups meant for another job.
    changed.wait(lock, [&] { return notice.answered || notice.ended; });
    notice.up = false;
    changed.notify_all();
    return 1;
  }
  void End(const std::vector<std::u16string>& texts) override {
    std::lock_guard lock(mutex);
    // Compares addresses, not contents, and passes over a notice that is already down, so `ended`
    // tells an ended dialog from an answered one.
    for (auto& [job, notice] : notices)
      if (notice.texts == &texts && notice.up) notice.ended = true;
    changed.notify_all();
  }
  void WaitUp(const std::u16string& job) {
    std::unique_lock lock(mutex);
    // Asking for a job that is not known yet adds an entry that is not up, and Show fills it in
    // later, so the wait may begin before the dialog exists.
    changed.wait(lock, [&] { return notices[job].up; });
  }
  void Answer(const std::u16string& job) {
    std::lock_guard lock(mutex);
    notices[job].answered = true;
    changed.notify_all();
  }
  Notice State(const std::u16string& job) {
    std::lock_guard lock(mutex);
    // Returns a copy taken under the mutex, so the caller can check its fields without holding the
    // lock.
    return notices[job];
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::u16string, Notice> notices;
};

// Each context's escapes, and the job name the renderer answers for it.
std::map<HDC, std::vector<uint32_t>> sByContext;
int RecordByContext(HDC dc, uint32_t escape, const void*, size_t, void* out, size_t outSize) {
  sByContext[dc].push_back(escape);
  // Only a description escape with an output buffer is a question for the job name; the other
  // escapes are logged and answered with 0.
  if (escape != kEscAppDescription || !out) return 0;
  const std::string job = dc == reinterpret_cast<HDC>(uintptr_t{0xA1}) ? "Report A" : "Report B";
  // The terminating zero is copied too if it fits, but the answer counts the characters without
  // it.
  std::memcpy(out, job.c_str(), std::min(job.size() + 1, outSize));
  return static_cast<int>(job.size());
}

// A page library that counts the stand-alone sheets it is asked for.
int sStandAloneSheets = 0;
uint16_t PagesInitialize(PageExtensionRecord*, uint32_t mode) {
  // Other modes are accepted without being counted, so the number stands for manual-duplex prompts
  // alone.
  if (mode == PropertySheetBuilder::kStandAloneMode) ++sStandAloneSheets;
  return 1;
}

}  // namespace

// Two documents on the same object, their pages interleaved: each keeps its
// own page count, copies and job notice.
TEST_F(UiLibraryTest, TwoDocumentsKeepTheirCountsAndNoticesApart) {
  // The page library beside the driver; the hooks put back however the
  // test ends.
  PageLibrary pages(u"mdpages.dll", &PagesInitialize);
  // Declared before the restoring object and the held printer object. Destruction runs backwards,
  // so the dialog is still there while those two are taken down.
  NoticesByJob dialog;
  struct Restore {
    // Runs on an early return from a failed ASSERT as well, where plain calls at the end of the
    // test would be skipped.
    ~Restore() {
      SetUiEscapeSender(nullptr);
      SetUiNoticeDialog(nullptr);
    }
  } restore;
  sStandAloneSheets = 0;
  sByContext.clear();
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  ASSERT_NE(nullptr, object);
  SetUiNoticeDialog(&dialog);
  SetUiEscapeSender(&RecordByContext);
  HDC a = reinterpret_cast<HDC>(uintptr_t{0xA1}), b = reinterpret_cast<HDC>(uintptr_t{0xB2});
  auto event = [&](HDC dc, int which) {
    return object->DocumentEvent(fPrinter, dc, which, 0, nullptr, 0, nullptr);
  };
  Bytes dm = DefaultDevMode();
  // Both contexts get their settings before either document starts, so that everything after this
  // runs with two documents open on one object.
  for (HDC dc : {a, b}) {
    CreateDCEventInput input{nullptr, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), FALSE};
    DEVMODEW* handed = nullptr;
    ASSERT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventCreateDCPre, sizeof input, &input,
                                       sizeof handed, &handed));
    ASSERT_EQ(1, object->DocumentEvent(fPrinter, dc, kDocEventCreateDCPost, sizeof handed, &handed,
                                       0, nullptr));
  }
  // Manual back sides by the pages per copy, the mark asked for, the notice
  // with the renderer's job name; the page library shows the prompt.
  MPersistentObject* tree = object->GetCurrentSettings();
  ASSERT_NE(nullptr, tree);
  // Removes the old node first and adds nothing for null, so the same helper serves for replacing
  // and for deleting.
  auto put = [](MPersistentObject* into, uint32_t key, MPersistentObject* with) {
    StoreRelease(into->RemoveDescendantByKey(&key));
    if (with) into->AddChild(with);
  };
  auto replace = [&](uint32_t key, MPersistentObject* with) { put(tree, key, with); };
  // With 279 and 905 gone, neither a direct request nor the paper list decides about the prompt,
  // and only the pages per copy are left.
  for (uint32_t key : {279u, 905u}) replace(key, nullptr);
  replace(1010, Value(1010, 1));
  replace(253, Value(253, 1));
  replace(245, Value(245, 1));
  // 1035 is 0 and no job text is given, so the notice has to take its name from the renderer's
  // answer, which differs between the two contexts.
  replace(362, Node(362, {Value(287, 1), Value(1035, 0), Value(1034, 1), Str(1036, "Accounts")}));
  uint32_t listKey = 63, none = 0;
  auto* list = new GAttributeComposite(&listKey);
  list->AddChild(new GStringAttribute("mdpages.dll", &none));
  // The prompt's sheet is made from the configuration's default settings
  // (the printer has no stored trees).
  MPersistentObject* defaults = StoreFind(object->GetConfiguration(), 359);
  ASSERT_NE(nullptr, defaults);
  put(defaults, 63, list);

  EXPECT_EQ(1, event(a, kDocEventStartDoc));
  EXPECT_EQ(1, event(b, kDocEventStartDoc));
  // A prints 3 copies of 3 pages (no prompt), B one copy of 2 (a prompt).
  replace(329, Node(329, {Value(266, 3)}));
  // The copies setting belongs to the shared tree and is read at STARTDOCPOST. It is therefore
  // changed between the two events: A must keep its 3 after B has read 1.
  event(a, kDocEventStartDocPost);
  dialog.WaitUp(u"Report A");
  replace(329, Node(329, {Value(266, 1)}));
  event(b, kDocEventStartDocPost);
  dialog.WaitUp(u"Report B");
  // A gets three pages and B two. Kept apart, A has 3 / 3 = 1 without a remainder and no prompt, B
  // has 2 / 1 = 2 and a prompt. A shared count of 5 would make A prompt as well.
  for (HDC dc : {a, b, a, b, a}) {
    EXPECT_EQ(1, event(dc, kDocEventStartPage));
    EXPECT_EQ(1, event(dc, kDocEventEndPage));
  }
  // A ends by an abort: its notice is ended, B's stays up.
  sByContext.clear();
  EXPECT_EQ(0, event(a, kDocEventEndDoc));
  // The mark follows the settings 253 and 245, not the page count, so A sends it although it will
  // not prompt.
  EXPECT_EQ(std::vector<uint32_t>{kEscManualDuplexMark}, sByContext[a]);
  EXPECT_TRUE(sByContext[b].empty());
  EXPECT_EQ(0, event(a, kDocEventAbortDoc));
  EXPECT_TRUE(dialog.State(u"Report A").ended);
  EXPECT_FALSE(dialog.State(u"Report A").up);
  EXPECT_EQ(0, event(a, kDocEventEndDocPost));
  // Checked before B ends, so that a prompt raised for A cannot be mistaken for B's.
  EXPECT_EQ(0, sStandAloneSheets);
  EXPECT_EQ(0, event(a, kDocEventDeleteDC));
  // Read after A's context is deleted: neither its abort nor its deletion may touch the notice of
  // the other document.
  const NoticesByJob::Notice stays = dialog.State(u"Report B");
  EXPECT_TRUE(stays.up);
  EXPECT_FALSE(stays.ended);
  // B ends once its user answers: its own prompt.
  EXPECT_EQ(0, event(b, kDocEventEndDoc));
  EXPECT_EQ(std::vector<uint32_t>{kEscManualDuplexMark}, sByContext[b]);
  // Answered before ENDDOCPOST, so the notice closes by its user's hand; `ended` must still be
  // false afterwards.
  dialog.Answer(u"Report B");
  // The instructions are the pages' own dialog: no property sheet opens.
  int sheets = 0;
  // Counts the property sheets that open and answers each with OK, so an unwanted one shows up as
  // a number and does not block the test.
  KvSetSheetUser([&sheets](PROPSHEETUI_INFO&) {
    ++sheets;
    return CPSUI_OK;
  });
  EXPECT_EQ(0, event(b, kDocEventEndDocPost));
  KvSetSheetUser(nullptr);
  EXPECT_EQ(0, sheets);
  EXPECT_FALSE(dialog.State(u"Report B").up);
  EXPECT_FALSE(dialog.State(u"Report B").ended);
  // Exactly one prompt for the two documents, and it came with B's ENDDOCPOST, since the count was
  // still 0 after A's.
  EXPECT_EQ(1, sStandAloneSheets);
  EXPECT_EQ(0, event(b, kDocEventDeleteDC));
}
