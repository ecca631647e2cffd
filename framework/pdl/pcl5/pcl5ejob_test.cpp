// PCL 5 job and page control, read back through the disassembler: document
// start, paper source, duplex, media and page sizes, margins, the custom
// media offsets, and port failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/object/persist/registry.h"
#include "framework/pdl/pcl5/pcl5testhelp.h"

namespace {

using Lines = std::vector<std::string>;

// The first fixture has no capability record and still gets the raster reset ESC*l1R. The second
// has a record that leaves it out, and the other three commands stay in the same order.
TEST(Pcl5Job, DocumentWithoutSettingsResetsAndSetsResolution) {
  Pcl5Fixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.Lines(), (Lines{"ESC E", "ESC*l1R", "ESC&u600D", "ESC*t600R"}));

  Pcl5Fixture g;
  g.Capabilities({2});  // no raster reset
  ASSERT_EQ(g.StartDocument(), 0);
  EXPECT_EQ(g.Lines(), (Lines{"ESC E", "ESC&u600D", "ESC*t600R"}));
}

TEST(Pcl5Job, DocumentSettingsAndRawStrings) {
  Pcl5Fixture f;
  GState* doc = f.device->FindAttributeGroup(246);
  uint32_t resKey = 249, x = 323, y = 324, rawKey = 986, zero = 0;
  auto* res = new GAttributeComposite(&resKey);
  // The two axes differ on purpose. With 300 for x and 1200 for y both resolution commands carry
  // 1200, while the device state keeps 300 for x.
  res->AddChild(new GValueAttribute(300, &x));
  res->AddChild(new GValueAttribute(1200, &y));
  doc->AddChild(res);
  f.Doc(901, 3);
  f.Doc(900, 1);
  auto* raw = new GAttributeComposite(&rawKey);
  // The raw string already holds a real escape byte and is expected unchanged as the last command,
  // after the resolution and the two settings added before it.
  raw->AddChild(new GStringAttribute("\x1b&k2G", &zero));
  doc->AddChild(raw);
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.Lines(), (Lines{"ESC E", "ESC*l1R", "ESC&u1200D", "ESC*t1200R", "ESC*o3M", "ESC&b1F",
                              "ESC&k2G"}));
  EXPECT_EQ(f.device->State().xResolution, 300);
}

TEST(Pcl5Job, PaperSourceWithoutAnEntryIsSevenAndSentOnce) {
  Pcl5Fixture f;
  f.Page(258, 4);
  ASSERT_EQ(f.StartDocument(), 0);
  // The mark is taken once, ahead of both pages, so the count of 1 proves that the second page
  // start does not repeat the paper source.
  size_t mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  ASSERT_EQ(f.EndPage(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.Count(mark, "ESC&l7H"), 1);
}

TEST(Pcl5Job, DuplexFollowsTheSheetSides) {
  Pcl5Fixture f;
  f.Capabilities({1, 2});
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.PageMedium(LetterMedium());
  ASSERT_EQ(f.StartDocument(), 0);
  // 1 is sent as 2 and 2 as 1; a change between two-sided settings waits for
  // the front of a sheet; a change to or from one-sided goes at once.
  const std::vector<std::pair<int16_t, std::string>> pages = {
      {1, "ESC&l2S"}, {2, ""}, {2, "ESC&l1S"}, {0, "ESC&l0S"}, {0, ""}, {1, "ESC&l2S"}};
  // Traced through the table: page 1 turns duplex on at once. Page 2 asks for 2 on the back of
  // that sheet, so nothing goes out, and page 3, a new front, sends it as 1. Page 4 drops to
  // one-sided at once although it is a back, page 5 repeats that setting silently, and page 6
  // turns duplex on again.
  for (const auto& [setting, expected] : pages) {
    f.Page(253, setting);
    size_t mark = f.Mark();
    ASSERT_EQ(f.StartPage(), 0);
    // Stays empty when the page start sends no duplex command, which is what the empty strings in
    // the table stand for. The filter needs both the ESC&l prefix and the final S, as other page
    // commands share the prefix.
    std::string sent;
    for (const std::string& l : f.LinesFrom(mark))
      if (l.rfind("ESC&l", 0) == 0 && l.back() == 'S') sent = l;
    EXPECT_EQ(sent, expected) << "setting " << setting;
    ASSERT_EQ(f.EndPage(), 0);
  }
}

TEST(Pcl5Job, DuplexNeedsTheCapabilityAndTheJob) {
  Pcl5Fixture without;  // no capability record: never sent
  without.Page(253, 1);
  ASSERT_EQ(without.StartDocument(), 0);
  size_t mark = without.Mark();
  ASSERT_EQ(without.StartPage(), 0);
  EXPECT_EQ(without.Count(mark, "ESC&l2S"), 0);

  Pcl5Fixture suppressed;
  // This fixture has the same capabilities as the duplex test above, so only the value 1 under key
  // 245 in the job configuration can be holding the command back.
  suppressed.Capabilities({1, 2});
  uint32_t key = 245;
  suppressed.job.GetConfiguration()->AddChild(new GValueAttribute(1, &key));
  suppressed.Page(253, 1);
  ASSERT_EQ(suppressed.StartDocument(), 0);
  mark = suppressed.Mark();
  ASSERT_EQ(suppressed.StartPage(), 0);
  EXPECT_EQ(suppressed.Count(mark, "ESC&l2S"), 0);
}

// The full list is compared, so the order is checked as well as the contents: orientation, page
// size, offsets, pattern anchor, picture frame, then the cursor. 4800 dots at 600 per inch are 8
// inches, or 5760 decipoints, and 6300 dots are 7560.
TEST(Pcl5Job, PageStartWithMediumAndMatrix) {
  Pcl5Fixture f;
  f.Capabilities({1, 2});
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.DitherMatrix(16);
  f.PageMedium(LetterMedium());
  f.Page(265, 0);
  ASSERT_EQ(f.StartDocument(), 0);
  size_t mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  // Picture frame in decipoints rounded up: 4800 and 6300 dots at 600.
  EXPECT_EQ(f.LinesFrom(mark), (Lines{"ESC&l0O", "ESC&a0P", "ESC&l2A", "ESC&l0U", "ESC&l0Z",
                                      "ESC&l0E", "ESC*p11X", "ESC*p14Y", "ESC*pR", "ESC*c5760X",
                                      "ESC*c7560Y", "ESC*p0X", "ESC*p150Y", "ESC*c0T"}));
  // A new mark separates the end of the page from its start. Only the copy count and the form feed
  // may follow, because nothing was drawn.
  mark = f.Mark();
  ASSERT_EQ(f.EndPage(), 0);
  EXPECT_EQ(f.LinesFrom(mark), (Lines{"ESC&l1X", "FF"}));
}

TEST(Pcl5Job, WithoutAMatrixThePatternAnchorIsLeftOut) {
  Pcl5Fixture f;
  f.PageSizes({{2, "#1B&l2A", 2}});
  f.PageMedium(LetterMedium());
  ASSERT_EQ(f.StartDocument(), 0);
  size_t mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.Count(mark, "ESC*pR"), 0);
  // A refresh of 0 asks for no pending state, yet the set-up still goes out because this is the
  // first entry into vector mode. It must select the pen once and contain no AC command, which
  // would carry the anchor.
  f.device->EnterVectorMode(0);
  EXPECT_EQ(f.Count(mark, "GL WU"), 1);
  EXPECT_EQ(f.Count(mark, "GL SP1"), 1);
  for (const std::string& l : f.LinesFrom(mark)) EXPECT_NE(l.rfind("GL AC", 0), 0u) << l;
}

TEST(Pcl5Job, CustomPaperIdsAreLookedUpAs16384) {
  Pcl5Fixture f;
  // The medium's id 16500 only chooses the entry, here the one stored under 16384. Whether the
  // page counts as custom depends on the entry's third field, and 5 is below 16384, so the
  // standard offset ESC&l0U is sent.
  f.PageSizes({{16384, "#1B&l99A", 5}});
  f.PageMedium(LetterMedium(16500));
  ASSERT_EQ(f.StartDocument(), 0);
  size_t mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.Count(mark, "ESC&l99A"), 1);
  EXPECT_EQ(f.Count(mark, "ESC&l0U"), 1);  // value below 16384: not custom
}

TEST(Pcl5Job, BadPageSizeTextCountsAsAbsent) {
  Pcl5Fixture f;
  f.Capabilities({1, 2, 10});
  f.PageSizes({{2, "#1B%%-12345X@PJL", 2}});
  f.PageMedium(LetterMedium());
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  // The raw bytes are searched as well as the decoded lines, so no part of the refused text can
  // slip through in a form the disassembler shows differently. The width 6120 is 5100 dots at 600
  // per inch in decipoints.
  std::string bytes = f.Bytes();
  EXPECT_EQ(bytes.find("12345X"), std::string::npos);
  Lines lines = f.Lines();
  // Absent means custom: the custom page size and the fallback size.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ESC&f6120I"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ESC&l101A"), lines.end());
}

TEST(Pcl5Job, QuarterAndFifthInchMarginsNeedNoLogicalPage) {
  struct Margins {
    int32_t orientation;
    int16_t paperWidth, left, width;
    bool sent;
  };
  // The widths leave equal margins on both sides, for example 5100 - 2 x 150 = 4800. The second
  // and third rows have the same 120-dot margin and differ in orientation and paper width: it
  // needs no logical page in landscape but does in portrait.
  const Margins cases[] = {
      {0, 5100, 150, 4800, false},   // a quarter inch each side, portrait
      {90, 6600, 120, 6360, false},  // a fifth of an inch, landscape
      {0, 5100, 120, 4860, true},    // a fifth of an inch in portrait
      {0, 5100, 200, 4700, true},
  };
  for (const Margins& m : cases) {
    Pcl5Fixture f;
    f.Capabilities({1, 2, 10});
    f.PageSizes({{2, "#1B&l2A", 16384}});
    auto* medium = new GMedia("Custom", {m.paperWidth, 6600}, {m.width, 6300}, {m.left, 150},
                              m.orientation, 2, 600, 600, nullptr, 0, "", "");
    f.PageMedium(medium);
    f.Page(265, static_cast<int16_t>(m.orientation));
    ASSERT_EQ(f.StartDocument(), 0);
    size_t mark = f.Mark();
    ASSERT_EQ(f.StartPage(), 0);
    bool found = false;
    // Only the prefix is matched, since the data bytes differ from case to case.
    // LogicalPageBytesWorkedByHand checks the bytes themselves.
    for (const std::string& l : f.LinesFrom(mark)) found |= l.rfind("ESC&a10W", 0) == 0;
    EXPECT_EQ(found, m.sent) << m.left;
  }
}

TEST(Pcl5Job, LogicalPageBytesWorkedByHand) {
  Pcl5Fixture f;
  f.Capabilities({1, 2, 10});
  f.PageSizes({{2, "#1B&l2A", 16384}});
  // The left edge and the width come from the imageable area: 200 dots are 240 decipoints, 00 f0,
  // and 4700 dots are 5640, 16 08. The length comes from the paper, 6600 dots or 7920 decipoints,
  // 1e f0, and top stays 0 although the imageable area starts at 150.
  f.PageMedium(new GMedia("Custom", {5100, 6600}, {4700, 6300}, {200, 150}, 0, 2, 600, 600, nullptr,
                          0, "", ""));
  ASSERT_EQ(f.StartDocument(), 0);
  size_t mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  // left 240, top 0, orientation 0, 0, width 5640, length 7920 decipoints.
  EXPECT_EQ(f.Count(mark, "ESC&a10W [00 f0 00 00 00 00 16 08 1e f0]"), 1);
  EXPECT_EQ(f.Count(mark, "ESC&f6120I"), 1);
  EXPECT_EQ(f.Count(mark, "ESC&f7920J"), 1);
}

// A page of the printer's own size whose printable area does not start at
// the logical page's default offset moves the logical page there, after
// the page size (which resets it); at the default offset nothing is sent.
// Before, every position of such a page counted from the default offset.
TEST(Pcl5Job, AStandardPageMovesItsLogicalPageToThePrintableArea) {
  struct Case {
    GMedia* medium;
    const char* logicalPage;  // none when null
  } cases[] = {
      // 1/6-inch margins: left 120, top 0, orientation 0, 0, width 5880 and
      // length 7920 decipoints.
      {new GMedia("Letter", {5100, 6600}, {4900, 6000}, {100, 100}, 0, 2, 600, 600, nullptr, 0, "",
                  ""),
       "ESC&a10W [00 78 00 00 00 00 16 f8 1e f0]"},
      {LetterMedium(), nullptr},  // a quarter inch each side
  };
  for (const Case& c : cases) {
    Pcl5Fixture f;
    f.Capabilities({1, 2});
    f.PageSizes({{2, "#1B&l2A", 2}});
    f.PageMedium(c.medium);
    ASSERT_EQ(f.StartDocument(), 0);
    size_t mark = f.Mark();
    ASSERT_EQ(f.StartPage(), 0);
    const std::vector<std::string> lines = f.LinesFrom(mark);
    const auto size = std::find(lines.begin(), lines.end(), "ESC&l2A");
    // Stops here if the page size is missing, because the order check at the end of the loop would
    // mean nothing without it.
    ASSERT_NE(size, lines.end());
    const auto logical = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("ESC&a10W", 0) == 0;
    });
    if (!c.logicalPage) {
      EXPECT_EQ(logical, lines.end());
      // With no logical page expected the iterator is the end of the list, so the checks below,
      // which dereference it, must be skipped.
      continue;
    }
    ASSERT_NE(logical, lines.end());
    EXPECT_EQ(*logical, c.logicalPage);
    // Both iterators point into the same vector, so the comparison is one of position: the logical
    // page has to come after the page size.
    EXPECT_GT(logical, size);
  }
}

TEST(Pcl5Job, MediaTypeNameIsDataAndRefusedWithControlBytes) {
  Pcl5Fixture f;
  f.PageSizes({{2, "#1B&l2A", 2}});
  // The #1B in a name stays four plain characters, unlike in page size text, where it becomes an
  // escape byte. The count 12 is the leading byte 64 plus the 11 characters of the name.
  f.PageMedium(LetterMedium(2, 0, "Glossy #1B%"));
  ASSERT_EQ(f.StartDocument(), 0);
  size_t mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.Count(mark, "ESC&n12W [64 47 6c 6f 73 73 79 20 23 31 42 25]"), 1);
  ASSERT_EQ(f.EndPage(), 0);
  // This name holds a real escape byte, so sending it raw would put a command into the stream. The
  // whole name is dropped: neither a media type command nor the embedded ESC&l0H may show up.
  f.PageMedium(LetterMedium(2, 0, "Bad\x1b&l0H"));
  mark = f.Mark();
  ASSERT_EQ(f.StartPage(), 0);
  for (const std::string& l : f.LinesFrom(mark)) {
    EXPECT_NE(l.rfind("ESC&n", 0), 0u) << l;
    EXPECT_NE(l, "ESC&l0H");
  }
}

// Custom media offsets: Letter (5100 x 6600, imageable 4800 x 6300) against
// a 9 x 12 inch reference, at 600 dots per inch. In decipoints: Pw 6120,
// Pl 7920, Pk 6240, Iw 5760, Il 7560, Rw 6480, Rl 8640.
struct OffsetCase {
  // Degrees, given to the reference medium, to the page medium and to the page's orientation
  // setting alike.
  int32_t rotation;
  // back measures the second page of a duplex job instead of the first. both sets key 245 in the
  // job configuration as well, and each such row expects the same numbers as the front page of its
  // rotation. cap4 and swap add capability bits 4 and 3.
  bool back, both, cap4, swap;
  Lines lines;
};

// Each row lists four commands: two sizes, then the U and Z offsets. At 0 and 180 the sizes are Il
// and Pw, at 90 and 270 Iw and Pl. The offsets are made of differences such as Pk - Pw = 120, Rw -
// Pw = 360 and Rl - Pl = 720. Bit 4 changes only U, not Z.
const OffsetCase kOffsetCases[] = {
    {0, false, false, false, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l120U", "ESC&l0Z"}},
    {0, false, false, true, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l0U", "ESC&l0Z"}},
    {0, true, false, false, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l-120U", "ESC&l720Z"}},
    {0, true, true, false, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l120U", "ESC&l0Z"}},
    {0, true, false, true, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l-240U", "ESC&l720Z"}},
    {90, false, false, false, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l-360U", "ESC&l0Z"}},
    {90, false, false, true, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l-720U", "ESC&l0Z"}},
    {90, true, false, false, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l360U", "ESC&l360Z"}},
    {90, true, true, false, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l-360U", "ESC&l0Z"}},
    {90, true, false, true, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l0U", "ESC&l360Z"}},
    {180, false, false, false, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l-120U", "ESC&l-720Z"}},
    {180, false, false, true, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l240U", "ESC&l-720Z"}},
    {180, true, false, false, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l120U", "ESC&l0Z"}},
    {180, true, true, false, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l-120U", "ESC&l-720Z"}},
    {180, true, false, true, false, {"ESC&f7560F", "ESC&f6120G", "ESC&l0U", "ESC&l0Z"}},
    {270, false, false, false, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l360U", "ESC&l-360Z"}},
    {270, false, false, true, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l0U", "ESC&l-360Z"}},
    {270, true, false, false, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l-360U", "ESC&l0Z"}},
    {270, true, true, false, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l360U", "ESC&l-360Z"}},
    {270, true, false, true, false, {"ESC&f5760F", "ESC&f7920G", "ESC&l-720U", "ESC&l0Z"}},
    // Bit 3 turns 90 into 270.
    {90, false, false, false, true, {"ESC&f5760F", "ESC&f7920G", "ESC&l360U", "ESC&l-360Z"}},
};

Lines OffsetLines(const OffsetCase& c) {
  Pcl5Fixture f;
  // The capability record is built by hand because its bits depend on the case. It must be in the
  // configuration before ReadCapabilities runs.
  std::vector<uint32_t> bits = {1, 2};
  if (c.cap4) bits.push_back(4);
  if (c.swap) bits.push_back(3);
  uint32_t nodeKey = 112, setKey = 136;
  auto* node = new MPersistentComposite(&nodeKey);
  node->AddChild(new GCapabilities(&setKey, 16, bits.data(), static_cast<uint16_t>(bits.size())));
  f.configuration->AddChild(node);
  f.device->ReadCapabilities();
  // The value 16384 makes the page custom, which the offset commands depend on. A smaller value
  // would give the standard offsets.
  f.PageSizes({{2, "#1B&l2A", 16384}});
  uint32_t poolKey = 189;
  auto* pool = new GMediaPool(&poolKey);
  // The 9 x 12 inch reference: 5400 x 7200 dots at 600 per inch, stored in the pool under the
  // largest medium id.
  pool->AddChild(new GMedia("Reference", {5400, 7200}, {5000, 6800}, {200, 200}, c.rotation,
                            kLargestMediumId, 600, 600, nullptr, 0, "", ""));
  f.configuration->AddChild(pool);
  f.PageMedium(LetterMedium(2, c.rotation));
  f.Page(265, static_cast<int16_t>(c.rotation));
  if (c.both) {
    uint32_t key = 245;
    f.job.GetConfiguration()->AddChild(new GValueAttribute(1, &key));
  }
  f.Doc(253, c.back || c.both ? 1 : 0);
  // A function that returns a value cannot use ASSERT, so the failure comes back as a line that
  // matches no expected list and shows up in the test output.
  if (f.StartDocument() != 0) return {"document start failed"};
  // A complete page goes first so that the measured one falls on the back of the sheet. The mark
  // is taken after it, which keeps its own offsets out of the result.
  if (c.back) {
    f.StartPage();
    f.EndPage();
  }
  size_t mark = f.Mark();
  f.StartPage();
  Lines lines = f.LinesFrom(mark);
  // Looks for the first size command that ends in F and returns it with the three lines after it.
  // If there is no such group, all lines are returned, so a failed comparison prints what was
  // really sent.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("ESC&f", 0) == 0 && lines[i].back() == 'F' && i + 4 <= lines.size())
      return Lines(lines.begin() + static_cast<std::ptrdiff_t>(i),
                   lines.begin() + static_cast<std::ptrdiff_t>(i + 4));
  return lines;
}

TEST(Pcl5Job, CustomMediaOffsetsWorkedByHand) {
  for (const OffsetCase& c : kOffsetCases)
    EXPECT_EQ(OffsetLines(c), c.lines)
        << c.rotation << (c.back ? " back" : " front") << (c.both ? " both" : "")
        << (c.cap4 ? " bit 4" : "") << (c.swap ? " bit 3" : "");
}

TEST(Pcl5Job, FailingPortAnswersOnceAndTheNextDocumentIsWhole) {
  Pcl5Fixture f;
  // The first write to the port fails with code 5. Starting the document and the page still
  // answers 0 because their commands are only buffered, and the error appears when the end of the
  // page flushes them.
  f.port.FailOnWrite(1, 5);
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.EndPage(), 5);  // the flush fails; the code comes once
  // The rest of the failed document is accepted without further errors but reaches the port in no
  // part, as the empty byte string below shows.
  EXPECT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.EndPage(), 0);
  EXPECT_EQ(f.EndDocument(), 0);
  EXPECT_EQ(f.port.Bytes(), "");
  // The next document is written whole.
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  ASSERT_EQ(f.EndPage(), 0);
  ASSERT_EQ(f.EndDocument(), 0);
  Lines lines = f.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "ESC E");
  EXPECT_EQ(lines.back(), "FF");
}

// A port that takes only part of a write is answered with the device's own kStreamFailed, unlike
// the failing port above, whose code 5 is passed on.
TEST(Pcl5Job, ShortPortWriteIsAFailure) {
  Pcl5Fixture f;
  f.port.ShortOnWrite(1, 3);
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.EndPage(), GPdlDevice::kStreamFailed);
}

TEST(Pcl5Job, PassThroughOnlyForThisDevice) {
  Pcl5Fixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  const uint8_t data[] = {'@', 'X'};
  // Data marked 767 is skipped with a result of 0, and even the buffered document start stays
  // where it is. Data marked 788 is taken. The expected text is split after the escape byte
  // because E is a hex digit and would be read as part of it.
  GPassThroughCommand forXL(data, 2, 767, nullptr);
  EXPECT_EQ(f.device->PassThrough(&forXL), 0);
  EXPECT_EQ(f.port.Bytes(), "");
  GPassThroughCommand mine(data, 2, 788, nullptr);
  EXPECT_EQ(f.device->PassThrough(&mine), 0);
  // The buffered commands go first, then the bytes as they stand.
  EXPECT_EQ(f.port.Bytes(),
            "\x1b"
            "E\x1b*l1R\x1b&u600D\x1b*t600R@X");
}

TEST(Pcl5Job, ManualDuplexBreakIsTwoHundredZeros) {
  Pcl5Fixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  // The length before the call is cut off, so the rest must be exactly 200 zero bytes with nothing
  // after them. The expected string is built from a count, as a literal would end at its first
  // zero.
  size_t before = f.Bytes().size();
  EXPECT_EQ(f.device->ManualDuplexFirstHalf(nullptr), 0);
  EXPECT_EQ(f.port.Bytes().substr(before), std::string(200, '\0'));
}

TEST(Pcl5Job, NegatedMatrixIsTheDevicesOwn) {
  Pcl5Fixture f;
  f.DitherMatrix(4);
  f.Doc(296, 3);
  ASSERT_EQ(f.StartDocument(), 0);
  GDitherMatrix* used = f.device->GetDitherMatrix();
  ASSERT_NE(used, nullptr);
  // The shared threshold 10 becomes 256 - 10 = 246 in the device's matrix, while the shared one,
  // read from the configuration below, must still say 10.
  EXPECT_EQ(used->GetThreshold(0, 0), 246);
  uint32_t key = 330;
  auto* list = dynamic_cast<MPersistentComposite*>(f.configuration->FindByKey(&key));
  auto* shared = dynamic_cast<GDitherMatrix*>(list->Children().Data()[0].Get());
  EXPECT_EQ(shared->GetThreshold(0, 0), 10);
  // A second document negates its own copy again, from the shared matrix.
  ASSERT_EQ(f.EndDocument(), 0);
  // If the first document had changed the shared matrix in place, negating it again would give 256
  // - 246 = 10 here.
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->GetDitherMatrix()->GetThreshold(0, 0), 246);
  EXPECT_EQ(shared->GetThreshold(0, 0), 10);
}

}  // namespace
