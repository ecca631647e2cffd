// The spooling filters ahead of the PCL XL device: whole jobs whose pages
// each draw a rectangle that encodes their number, read back as the
// disassembly's BeginPage ... EndPage blocks.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/bookletfilters.h"
#include "framework/pipeline/filters/copypagefilter.h"
#include "framework/pipeline/filters/orderfilters.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/text/ftdtabse.h"
#include "platform/rw/rwfile.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/duplexmark.h"
#include "testing/jobstream.h"
#include "testing/layoutmedia.h"
#include "testing/testosfactory.h"
#include "testing/xldisasm.h"

using namespace kvkeys;

namespace {

// A job through the given filters, the PJL wrapper and the PCL XL device.
class SpoolJob {
 public:
  // The filters go into the chain in the order given, ahead of the printer, so the output of the
  // first is the input of the second. The printer's own children are the PJL wrapper and then the
  // PCL XL device. The id matters to tests that look at spool files, because file names are
  // derived from it.
  explicit SpoolJob(std::vector<GPeripheral*> filters, uint32_t id = 0x2A0) : job(id) {
    uint32_t deviceKey = GPrinter::kDeviceKey, pjlKey = GPrinter::kPJLKey, sizes = 192, zero = 0;
    auto* printer = new GPrinter();
    printer->AddChild(new GPJL(&pjlKey));
    device = new GSaltor(&deviceKey);
    printer->AddChild(device);
    auto* list = new MAssociationList(&sizes);
    // Medium size ids 1 and 9 get the names LETTER and A4 in the device's configuration, matching
    // the two kinds of medium that Medium() can make.
    for (auto [pid, name] : {std::pair<int16_t, const char*>{1, "LETTER"}, {9, "A4"}})
      list->Insert(new MPersistentAssociation(new GValueAttribute(pid, &zero),
                                              new GStringAttribute(name, &zero), &zero));
    device->GetConfiguration()->AddChild(list);
    for (GPeripheral* f : filters) head.AddChild(f);
    head.AddChild(printer);
    job.SetMediaSizes(layoutmedia::NewPool());
    // The document node (362) and the page node (363) each get a Letter medium of their own; Doc()
    // and Page() write to these same two nodes.
    job.Node(362)->AddChild(layoutmedia::NewLetter(0));
    job.Node(363)->AddChild(layoutmedia::NewLetter(0));
    // What the job's media lookups need.
    Doc(kOrientation, 0), Doc(kResolutionX, 600), Doc(kResolutionY, 600);
    port.Open(u"job");
    job.SetHead(&head);
    job.SetPort(&port);
  }
  // The provider registry is reached through Instance() and not through the job, so it has to be
  // reset by hand when a job goes away.
  ~SpoolJob() { GProviderRegistry::Instance().Reset(); }

  // The tests make document values before Start(); page values may also change between pages, as
  // the back cover test does with the media source.
  void Doc(uint32_t key, int16_t value) { job.SetValue(362, key, value); }
  void Page(uint32_t key, int16_t value) { job.SetValue(363, key, value); }

  // Page n draws a rectangle at x = 100 n.
  uint16_t DrawPage(int n) {
    // The page start is marked before the first graphic. The first nonzero code from the graphic
    // or the page end is returned, and a test reads it as the result of the whole page.
    job.MarkPageStart();
    // Numbers() divides by 100 to get n back, so page 3 spans x = 300 to 350 and reads as 3. The
    // coordinate is 16 bits wide: page 327 ends at 32750 and still fits, page 328 would not.
    auto x = static_cast<int16_t>(100 * n);
    if (uint16_t r = job.Submit(new GRectangleGraphic(
            ShortRect{x, 200, static_cast<int16_t>(x + 50), 300}, nullptr, nullptr)))
      return r;
    return job.Submit(job.CreatePageEnd());
  }
  uint16_t Start() {
    job.Prepare(u"Spool");
    return job.SendDocumentStart();
  }
  uint16_t End() { return job.Submit(job.CreateDocumentEnd()); }
  // Stops at the first nonzero code, so after a failed page no document end is sent.
  uint16_t Run(int pages) {
    if (uint16_t r = Start()) return r;
    for (int p = 1; p <= pages; ++p)
      if (uint16_t r = DrawPage(p)) return r;
    return End();
  }

  std::vector<std::string> Lines() {
    // The captured bytes are split first, and only the PCL XL part is disassembled. A stream that
    // cannot be split yields one marker line, which holds no BeginPage and so gives no blocks and
    // no numbers.
    KvJobStream stream = KvSplitJob(std::vector<uint8_t>(port.Bytes().begin(), port.Bytes().end()));
    if (!stream.ok) return {"NO STREAM"};
    XLDisassembly d = XLDisassemble(stream.xl);
    // A disassembly error is appended after the lines read so far. Blocks() drops it unless a page
    // is still open at that point.
    if (!d.ok) d.lines.push_back("ERROR " + d.error);
    return d.lines;
  }
  // The disassembly's pages, BeginPage to EndPage.
  std::vector<std::vector<std::string>> Blocks() {
    std::vector<std::vector<std::string>> blocks;
    bool in = false;
    for (const std::string& l : Lines()) {
      // The three tests run in this order so that both the BeginPage line and the EndPage line end
      // up inside the block; clearing the flag before the push would lose the EndPage line.
      if (l.rfind("BeginPage", 0) == 0) blocks.emplace_back(), in = true;
      if (in) blocks.back().push_back(l);
      if (l.rfind("EndPage", 0) == 0) in = false;
    }
    return blocks;
  }
  // The number each page's rectangles encode (0 for a blank page), in order;
  // pages with two numbers (two-up) give left * 100 + right.
  std::vector<int> Numbers() {
    std::vector<int> out;
    for (const auto& block : Blocks()) {
      int n = 0;
      for (const std::string& l : block) {
        int x0, y0, x1, y1;
        const size_t at = l.find("sint16_box(");
        // Each rectangle shifts the earlier number by two decimal digits. Rectangles at x = 400
        // and then 500 give 4, then 4 * 100 + 5 = 405. This works for page numbers below 100.
        if (l.rfind("RectanglePath", 0) == 0 && at != std::string::npos &&
            std::sscanf(l.c_str() + at, "sint16_box(%d,%d,%d,%d)", &x0, &y0, &x1, &y1) == 4)
          n = n * 100 + x0 / 100;
      }
      // A blank half of a two-up side draws no rectangle and leaves the number as it is, so a side
      // that carries only page 2 reads as 2 whichever half the page is on.
      out.push_back(n);
    }
    return out;
  }

  // Members are destroyed from the last to the first: port, job, then head. The job was given
  // pointers to both others, so its chain is still there when it is destroyed but its port is
  // already gone.
  GPeripheralComposite head;
  GSaltor* device;
  ChainJobState job;
  CapturePort port;
};

GMedia* Medium(const char* secondText, bool a4 = false) {
  GMedia* m = a4 ? layoutmedia::NewA4(0) : layoutmedia::NewLetter(0);
  m->SetSecondText(secondText);
  return m;
}

void ConfigValue(SpoolJob& j, uint32_t key, int16_t value) {
  kvsettings::SetValue(j.job.GetConfiguration(), key, value);
}

// An installed output device whose selected variant holds the bin.
void AddBin(SpoolJob& j, int16_t binId, int32_t stacking) {
  // The bin sits four levels deep: the list of output devices in the configuration, one device,
  // its variant 1, then the bin. The tests pass the same bin number here as in the document's
  // kOutputBin.
  uint32_t devicesKey = kOutputDevices, zero = 0;
  auto* devices = new GAttributeComposite(&devicesKey);
  auto* device = new GPaperHandlingDevice("bins", GPaperHandlingDevice::kOutput, 1, 1, 0, 0, &zero);
  auto* variant = new GAttributeComposite();
  variant->AddChild(new GBin("bin", binId, 0, 0, 100, 0, stacking, 0, nullptr));
  device->AddChild(1, GCountedPtr(variant));
  devices->AddChild(device);
  j.job.GetConfiguration()->AddChild(devices);
}

// The copy-page filter's condition: fuser temperature 1 is named "LOW".
void LowMemory(SpoolJob& j) {
  // Two settings work together here: the configuration maps the number 1 to "LOW", and the
  // document then selects the number 1.
  uint32_t namesKey = kTemperatureNames, zero = 0;
  auto* names = new MAssociationList(&namesKey);
  names->Insert(new MPersistentAssociation(new GValueAttribute(1, &zero),
                                           new GSelectionString("LOW", 1, &zero), &zero));
  j.job.GetConfiguration()->AddChild(names);
  j.Doc(kTemperature, 1);
}

// The job's copies; the device repeats them when asked.
void Copies(SpoolJob& j, int16_t copies, bool deviceRepeats) {
  // With deviceRepeats false, a copies filter has to produce the repeats itself: two copies of 1,
  // 2, 3 become 1, 1, 2, 2, 3, 3. With true it leaves them to the device, and each page appears
  // once in the stream.
  j.job.SetValue(364, kCopies, copies);
  if (deviceRepeats) j.job.SetValue(365, kCollationUnit, 1), j.job.SetValue(364, kCollate, 1);
}

// Commas inside bare braces would split the arguments of a macro such as EXPECT_EQ; wrapped in
// this call's parentheses, a list can be written in place.
std::vector<int> Seq(std::initializer_list<int> v) { return std::vector<int>(v); }

bool FolderExists(const RWCString& folder) {
  struct stat st;
  // A null name counts as no folder, so a check after an abort also holds for a job that never got
  // as far as making one.
  return !folder.isNull() && stat(folder.data(), &st) == 0;
}

std::vector<std::string> FolderFiles(const RWCString& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.data())) {
    // Names that start with a dot are skipped, which leaves out the entries for the directory
    // itself and its parent.
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order, so the names are sorted and can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// One row of the order table. The filters come from a function, not as ready objects, because each
// SpoolJob puts the pointers it gets into its own chain and needs fresh ones.
struct OrderCase {
  const char* name;
  std::vector<int> expected;
  int pages;
  std::function<std::vector<GPeripheral*>()> filters;
  std::function<void(SpoolJob&)> setup;
  bool mark = false;       // a manual-duplex mark after the last page
  int16_t pageCopies = 0;  // page value 257 once the document started
  // Called with the page number just before that page is drawn, for pages ahead of the mark only.
  std::function<void(SpoolJob&, int)> beforePage = {};
  int pagesAfterMark = 0;
};

// Each row runs a whole job and compares the page numbers in the output. In the one-medium back
// cover rows, three pages printed two-sided end in two blanks, one to fill the sheet of page 3 and
// one for the cover; one-sided, only the cover follows.
TEST(SpoolJobTest, PagesLeaveInThePartsOrders) {
  const OrderCase cases[] = {
      {"reverse", Seq({4, 3, 2, 1}), 4,
       [] { return std::vector<GPeripheral*>{new GReverseFilter()}; },
       [](SpoolJob& j) { j.Doc(710, 1); }},
      {"reverse for duplex, 710 = 0", Seq({4, 3, 2, 1}), 4,
       [] { return std::vector<GPeripheral*>{new GReverseFilter()}; },
       [](SpoolJob& j) { j.Doc(710, 0), j.Doc(1116, 1), j.Doc(kDuplex, 1); }},
      {"reverse for duplex, 710 = 1", Seq({1, 2, 3, 4}), 4,
       [] { return std::vector<GPeripheral*>{new GReverseFilter()}; },
       [](SpoolJob& j) { j.Doc(710, 1), j.Doc(1116, 1), j.Doc(kDuplex, 1); }},
      {"reverse, letterhead", Seq({0, 3, 2, 1}), 3,
       [] { return std::vector<GPeripheral*>{new GReverseFilter()}; },
       [](SpoolJob& j) {
         // Three pages on two-sided sheets leave one side over. The blank leaves first, so the
         // sheets are (0, 3) and (2, 1), and pages 1 and 2 still share one.
         j.Doc(710, 1), j.Doc(kDuplex, 1), ConfigValue(j, kDuplexUnit, 1);
         j.job.Node(362)->AddChild(Medium("Letterhead"));
         j.job.Node(363)->AddChild(Medium("Letterhead"));
       }},
      {"letterhead asks for reverse order", Seq({0, 3, 2, 1}), 3,
       [] {
         // The letterhead filter has to stand before the reverse filter, since the request for
         // reverse order comes from it.
         return std::vector<GPeripheral*>{new GLetterheadFilter(), new GReverseFilter()};
       },
       [](SpoolJob& j) {
         // Setting 710 is 0 here, unlike in the row above, yet the expected order is the same.
         j.Doc(710, 0), j.Doc(kDuplex, 1), ConfigValue(j, kDuplexUnit, 1);
         j.job.Node(362)->AddChild(Medium("Letterhead"));
         j.job.Node(363)->AddChild(Medium("Letterhead"));
       }},
      {"manual duplex, codes 1 and 2", Seq({5, 3, 1, 2, 4, 0}), 5,
       [] { return std::vector<GPeripheral*>{new GManualDuplexFilter()}; },
       [](SpoolJob& j) {
         // The first pass prints the odd pages backwards, 5, 3, 1. The second pass prints 2, 4 and
         // a blank, which fall on the backs of 1, 3 and 5, the side printed last being served
         // first.
         j.Doc(kDuplex, 2), j.Doc(905, 1), j.Doc(kOutputBin, 3);
         ConfigValue(j, kManualDuplex, 2);
         AddBin(j, 3, 1);
       },
       true},
      {"manual duplex, copies 2", Seq({5, 3, 1, 5, 3, 1, 2, 4, 0, 2, 4, 0}), 5,
       [] { return std::vector<GPeripheral*>{new GManualDuplexFilter()}; },
       [](SpoolJob& j) {
         // Each pass is repeated as a whole, 5, 3, 1 twice and then 2, 4, 0 twice, so both piles
         // hold the same number of sheets in the same sequence.
         j.Doc(kDuplex, 2), j.Doc(905, 1), j.Doc(kOutputBin, 3), Copies(j, 2, true);
         ConfigValue(j, kManualDuplex, 2);
         AddBin(j, 3, 1);
       },
       true},
      {"copies 2", Seq({1, 1, 2, 2, 3, 3}), 3,
       [] { return std::vector<GPeripheral*>{new GCopyPageFilter()}; },
       [](SpoolJob& j) { LowMemory(j), Copies(j, 2, false); }},
      // Four entries leave at the mark; the end emits from entry total / 2 on.
      {"copies, split by the mark",
       Seq({1, 1, 2, 2, 2, 3, 3}),
       2,
       [] { return std::vector<GPeripheral*>{new GCopyPageFilter()}; },
       [](SpoolJob& j) { LowMemory(j), Copies(j, 2, false); },
       true,
       0,
       {},
       1},
      {"copies agree with the device's", Seq({1, 2, 3}), 3,
       [] { return std::vector<GPeripheral*>{new GCopyPageFilter()}; },
       [](SpoolJob& j) { LowMemory(j), Copies(j, 2, true); }},
      {"page end copies 3", Seq({1, 1, 1, 2, 2, 2}), 2,
       [] { return std::vector<GPeripheral*>{new GCopyPageFilter()}; },
       [](SpoolJob& j) { LowMemory(j), Copies(j, 2, false); }, false, 3},
      {"back cover, mode 1, duplex", Seq({1, 2, 3, 0, 0}), 3,
       [] { return std::vector<GPeripheral*>{new GBackCoverFilter()}; },
       [](SpoolJob& j) { j.Doc(920, 1), j.Doc(kDuplex, 1), j.Page(kMediaSource, 1); }},
      {"back cover, a medium change on page 2", Seq({1, 2, 3, 0}), 3,
       [] { return std::vector<GPeripheral*>{new GBackCoverFilter()}; },
       [](SpoolJob& j) { j.Doc(920, 1), j.Doc(kDuplex, 1), j.Page(kMediaSource, 1); }, false, 0,
       [](SpoolJob& j, int p) { j.job.Node(363)->AddChild(Medium("", p >= 2)); }},
      {"back cover, one-sided", Seq({1, 2, 3, 0}), 3,
       [] { return std::vector<GPeripheral*>{new GBackCoverFilter()}; },
       [](SpoolJob& j) { j.Doc(920, 1), j.Page(kMediaSource, 1); }},
      {"back cover, mode 2 without 921", Seq({1, 2, 3}), 3,
       [] { return std::vector<GPeripheral*>{new GBackCoverFilter()}; },
       [](SpoolJob& j) {
         // The cover's medium is named, but 921 is not set, and no cover page is expected.
         j.Doc(920, 2), j.job.SetText(362, 973, "Cover"), j.Page(kMediaSource, 1);
       }},
      {"copies, then reverse (a whole document walked)", Seq({3, 3, 2, 2, 1, 1}), 3,
       [] {
         // The copies filter turns 1, 2, 3 into 1, 1, 2, 2, 3, 3, and the reverse filter then
         // walks those six pages backwards.
         return std::vector<GPeripheral*>{new GCopyPageFilter(), new GReverseFilter()};
       },
       [](SpoolJob& j) { LowMemory(j), Copies(j, 2, false), j.Doc(710, 1); }},
      {"reverse, then copies", Seq({3, 3, 2, 2, 1, 1}), 3,
       [] {
         // Here 3, 2, 1 is made first and each page is then doubled, so the result equals that of
         // the row above though the filters work on different input.
         return std::vector<GPeripheral*>{new GReverseFilter(), new GCopyPageFilter()};
       },
       [](SpoolJob& j) { LowMemory(j), Copies(j, 2, false), j.Doc(710, 1); }},
      {"reverse, then manual duplex", Seq({1, 3, 2, 0}), 3,
       [] {
         // The second filter counts pages as they reach it: 3, 2, 1 are its first, second and
         // third. Its odd positions backwards are 1, 3, and its even ones are 2 and a blank.
         return std::vector<GPeripheral*>{new GReverseFilter(), new GManualDuplexFilter()};
       },
       [](SpoolJob& j) {
         j.Doc(710, 1), j.Doc(kDuplex, 2), j.Doc(905, 1), j.Doc(kOutputBin, 3);
         ConfigValue(j, kManualDuplex, 2);
         AddBin(j, 3, 1);
       }},
      {"booklet, 5 pages", Seq({1, 2, 3, 405}), 5,
       [] { return std::vector<GPeripheral*>{new GBookletFilter()}; },
       [](SpoolJob& j) { j.Doc(kBooklet, 1), j.Doc(kBookletPaperSize, 1); }},
      {"booklet, binding 2", Seq({1, 2, 3, 504}), 5,
       [] { return std::vector<GPeripheral*>{new GBookletFilter()}; },
       [](SpoolJob& j) { j.Doc(kBooklet, 2), j.Doc(kBookletPaperSize, 1); }},
      {"booklet, inner sheet first", Seq({3, 405, 1, 2}), 5,
       [] { return std::vector<GPeripheral*>{new GBookletFilter()}; },
       [](SpoolJob& j) { j.Doc(kBooklet, 1), j.Doc(kBookletPaperSize, 1), j.Doc(288, 1); }},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row gets a job of its own, and its settings are complete before the document starts.
    SpoolJob j(c.filters());
    c.setup(j);
    ASSERT_EQ(j.Start(), 0);
    // The page's own count wins over the document's: with copies 2 and this value 3, the row
    // expects 1, 1, 1, 2, 2, 2.
    if (c.pageCopies) j.Page(kPageCopies, c.pageCopies);
    for (int p = 1; p <= c.pages; ++p) {
      if (c.beforePage) c.beforePage(j, p);
      ASSERT_EQ(j.DrawPage(p), 0);
    }
    if (c.mark) {
      ASSERT_EQ(j.job.Send(new KvTestDuplexMark()), 0);
      EXPECT_FALSE(j.job.GetSpoolFolder().isNull());
      // Numbering goes on after the mark. In the split row page 3 makes six entries in all; 6 / 2
      // = 3, counted from zero, is the second copy of page 2, so 2, 3, 3 follow the 1, 1, 2, 2
      // already sent.
      for (int p = c.pages + 1; p <= c.pages + c.pagesAfterMark; ++p) ASSERT_EQ(j.DrawPage(p), 0);
    }
    // The name is taken before the document end, because the check below needs it once the folder
    // should be gone.
    const RWCString folder = j.job.GetSpoolFolder();
    ASSERT_EQ(j.End(), 0);
    EXPECT_EQ(j.Numbers(), c.expected);
    EXPECT_FALSE(FolderExists(folder)) << folder.data();
  }
}

// The back cover is the first page's medium in mode 1 and the medium named
// by 973 in mode 2; the pages before it keep theirs.
TEST(SpoolJobTest, TheBackCoverComesFromTheCoverTray) {
  for (int16_t mode : {1, 2}) {
    SCOPED_TRACE(mode);
    SpoolJob plain({});
    SpoolJob cover({new GBackCoverFilter()});
    for (SpoolJob* j : {&plain, &cover}) j->Page(kMediaSource, 1);
    cover.Doc(920, mode);
    // Mode 2 needs 921 as well as the name in 973; the table's row without 921 expects no cover.
    if (mode == 2) cover.Doc(921, 4), cover.job.SetText(362, 973, "Cover");
    ASSERT_EQ(plain.Run(2), 0);
    ASSERT_EQ(cover.Start(), 0);
    ASSERT_EQ(cover.DrawPage(1), 0);
    // The source changes after page 1, so a cover made from the latest page's medium would differ
    // from page 1's BeginPage line and fail the mode 1 check.
    cover.Page(kMediaSource, 2);
    ASSERT_EQ(cover.DrawPage(2), 0);
    ASSERT_EQ(cover.End(), 0);
    auto blocks = cover.Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], plain.Blocks()[0]);
    // Only the BeginPage line is compared, since the cover has no rectangle and its remaining
    // lines cannot match page 1's. In mode 2 the medium's name must appear there with its length,
    // five bytes for "Cover".
    if (mode == 1)
      EXPECT_EQ(blocks[2][0], plain.Blocks()[0][0]);
    else
      EXPECT_NE(blocks[2][0].find("MediaType=ubyte[5]\"Cover\""), std::string::npos)
          << blocks[2][0];
  }
}

// The blocks of a reversed job are the plain job's blocks, last first.
TEST(SpoolJobTest, ReversedPagesAreThePlainPagesByteForByte) {
  SpoolJob plain({});
  ASSERT_EQ(plain.Run(4), 0);
  SpoolJob reversed({new GReverseFilter()});
  reversed.Doc(710, 1);
  ASSERT_EQ(reversed.Run(4), 0);
  auto a = plain.Blocks(), b = reversed.Blocks();
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  // Block 0 of the reversed job is compared with block 3 of the plain one, and so on down to block
  // 0.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b[i], a[3 - i]) << i;
}

// While held, a page's two files stand in the job's private folder under
// (job id XOR page number) in hexadecimal.
TEST(SpoolJobTest, HeldPagesAreNamedByTheJobIdAndPageNumber) {
  struct NameCase {
    const char* name;
    uint32_t jobId;
    int pages;
    std::vector<std::string> files;
  };
  // Job 0x2a0 XOR page 1 gives 2a1. Job 1 gives 0 for page 1 and 3 for page 2, which shows that
  // the number is not a sum. The suffixes differ from filter to filter.
  const NameCase cases[] = {
      {"copies, job 0x2a0", 0x2A0, 2, {"2a1.cft", "2a1.cpg", "2a2.cft", "2a2.cpg"}},
      {"copies, job 1", 1, 2, {"0.cft", "0.cpg", "3.cft", "3.cpg"}},
      {"manual duplex, job 0", 0, 1, {"0.dft", "0.dpg"}},
      {"reverse, job 0x10", 0x10, 1, {"11.rft", "11.rpg"}},
      {"booklet, job 0x10", 0x10, 1, {"11.fnt", "11.pg"}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    // Both branches of a conditional expression need a common type, and two different filter
    // pointers have none; the casts give each nested conditional one GPeripheral pointer to
    // convert to.
    GPeripheral* filter =
        name.rfind("copies", 0) == 0    ? static_cast<GPeripheral*>(new GCopyPageFilter())
        : name.rfind("manual", 0) == 0  ? new GManualDuplexFilter()
        : name.rfind("reverse", 0) == 0 ? static_cast<GPeripheral*>(new GReverseFilter())
                                        : new GBookletFilter();
    SpoolJob j({filter}, c.jobId);
    // The settings of all four filters are made whichever one is in the chain, so that one setup
    // serves every row.
    LowMemory(j), Copies(j, 2, false);
    j.Doc(kBookletPaperSize, 1), j.Doc(kDuplex, 2), j.Doc(905, 1), ConfigValue(j, kManualDuplex, 2);
    j.Doc(710, 1), j.Doc(kBooklet, 1);
    ASSERT_EQ(j.Start(), 0);
    for (int p = 1; p <= c.pages; ++p) ASSERT_EQ(j.DrawPage(p), 0);
    const RWCString folder = j.job.GetSpoolFolder();
    ASSERT_FALSE(folder.isNull());
    struct stat st;
    ASSERT_EQ(stat(folder.data(), &st), 0);
    // Only the owner may enter the folder; the mask strips the file type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(FolderFiles(folder), c.files);
    ASSERT_EQ(j.End(), 0);
    EXPECT_FALSE(FolderExists(folder));
  }
}

// The caller owns the result. The job holds the addresses of the object's own head and port, so a
// SpoolJob must stay where it was built and is handed out by pointer.
SpoolJob* NewCopiesJob(uint32_t id = 0x2A0) {
  auto* j = new SpoolJob({new GCopyPageFilter()}, id);
  LowMemory(*j), Copies(*j, 2, false);
  return j;
}

// A failed write anywhere in a spooled job, page file or font file, aborts
// the job with 2 and leaves no file; otherwise the job is whole.
TEST(SpoolJobTest, AWriteFaultAnywhereAbortsTheJobAndLeavesNothing) {
  // A first run without faults counts the writes, and the loop below then fails each of them in
  // turn.
  uint64_t writes = 0;
  {
    std::unique_ptr<SpoolJob> j(NewCopiesJob());
    ASSERT_EQ(j->Start(), 0);
    // Writes made during Start() are left out of the count, just as the loop arms the fault only
    // after Start().
    const uint64_t before = RWFile::DiskWrites();
    for (int p = 1; p <= 3; ++p) ASSERT_EQ(j->DrawPage(p), 0);
    ASSERT_EQ(j->End(), 0);
    writes = RWFile::DiskWrites() - before;
  }
  ASSERT_GT(writes, 3u);
  for (uint64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(n);
    std::unique_ptr<SpoolJob> j(NewCopiesJob());
    ASSERT_EQ(j->Start(), 0);
    RWFile::FailNthWrite(n);
    uint16_t result = 0;
    RWCString folder;
    for (int p = 1; p <= 3 && result == 0; ++p) {
      result = j->DrawPage(p);
      // An abort removes the folder, so its name is picked up as soon as the job has one and kept
      // for the check afterwards.
      if (folder.isNull()) folder = j->job.GetSpoolFolder();
    }
    if (result == 0) result = j->End();
    // The fault is switched off before anything is checked, so that it cannot carry over into the
    // next round.
    RWFile::FailNthWrite(0);
    EXPECT_FALSE(FolderExists(folder));
    // A run that reports success despite the armed fault must still have produced every page; a
    // silent loss fails here.
    if (result == 0) {
      EXPECT_EQ(j->Numbers(), Seq({1, 1, 2, 2, 3, 3}));
    } else {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(j->job.GetErrorState(), GJobState::kErrorState);
    }
  }
}

// The font file of page 2 cannot be made: that page end aborts the job.
// A font file that exists but does not load: the replay aborts the job
// rather than print text without its fonts.
TEST(SpoolJobTest, AFontFileThatDoesNotLoadAbortsTheReplay) {
  std::unique_ptr<SpoolJob> j(NewCopiesJob());
  ASSERT_EQ(j->Start(), 0);
  for (int p = 1; p <= 2; ++p) ASSERT_EQ(j->DrawPage(p), 0);
  const RWCString folder = j->job.GetSpoolFolder();
  // Page 1 of job 0x2a0 has the number 2a1. Opening the file for writing empties it, so the name
  // still exists but its content is no font file.
  const std::string font = std::string(folder.data()) + "/2a1.cft";
  std::FILE* f = std::fopen(font.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a font file", f);
  std::fclose(f);
  // The page ends succeeded earlier because held pages are replayed, and their font files loaded,
  // only at the document end.
  EXPECT_EQ(j->End(), 2);
  EXPECT_EQ(j->job.GetErrorState(), GJobState::kErrorState);
  EXPECT_FALSE(FolderExists(folder));
}

TEST(SpoolJobTest, AFontFileThatCannotBeSavedAbortsTheJob) {
  std::unique_ptr<SpoolJob> j(NewCopiesJob());
  ASSERT_EQ(j->Start(), 0);
  ASSERT_EQ(j->DrawPage(1), 0);
  // Page 2 is written out step by step instead of through DrawPage(), to get in between its
  // graphic and its page end.
  j->job.MarkPageStart();
  ASSERT_EQ(j->job.Submit(new GRectangleGraphic(ShortRect{200, 200, 250, 300}, nullptr, nullptr)),
            0);
  const RWCString folder = j->job.GetSpoolFolder();
  const std::string font = std::string(folder.data()) + "/2a2.cft";
  // The font file is made at the page end, so its name, 0x2a0 XOR 2 = 2a2, can still be taken at
  // this point.
  std::fclose(std::fopen(font.c_str(), "w"));  // the name is taken
  EXPECT_EQ(j->job.Submit(j->job.CreatePageEnd()), 2);
  EXPECT_EQ(j->job.GetErrorState(), GJobState::kErrorState);
  EXPECT_FALSE(FolderExists(folder));
}

// An abort in the middle of a page that a filter holds the spool lock for:
// nothing stays on disk and a job on another thread gets the lock.
TEST(SpoolJobTest, AnAbortMidPageFreesTheLockAndTheFiles) {
  for (int booklet : {0, 1}) {
    SCOPED_TRACE(booklet);
    std::unique_ptr<SpoolJob> j;
    if (booklet) {
      j = std::make_unique<SpoolJob>(std::vector<GPeripheral*>{new GBookletFilter()});
      j->Doc(kBooklet, 1), j->Doc(kBookletPaperSize, 1);
    } else {
      j = std::make_unique<SpoolJob>(std::vector<GPeripheral*>{new GReverseFilter()});
      j->Doc(710, 1);
    }
    ASSERT_EQ(j->Start(), 0);
    ASSERT_EQ(j->DrawPage(1), 0);
    j->job.MarkPageStart();
    ASSERT_EQ(j->job.Submit(new GRectangleGraphic(ShortRect{200, 200, 250, 300}, nullptr, nullptr)),
              0);
    const RWCString folder = j->job.GetSpoolFolder();
    // Page 1 has both of its files, while page 2 so far has only its page file.
    ASSERT_EQ(FolderFiles(folder).size(), 3u);  // page 2's font file comes at its end
    j->job.Send(new GJobAbort());
    j->job.ReleaseJobResources();
    EXPECT_FALSE(FolderExists(folder));
    // The second job runs on its own thread, since a lock may let the thread that already holds it
    // in again and so hide that it was never freed.
    auto other = std::async(std::launch::async, [] {
      SpoolJob k({new GReverseFilter()}, 0x99);
      k.Doc(710, 1);
      return k.Run(2) == 0 && k.Numbers() == Seq({2, 1});
    });
    // The bounded wait turns a lock that is still held into a recorded failure after twenty
    // seconds.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(other.get());
  }
}

// Counts this process's descriptors through /proc. The one opened to read the directory is counted
// too, so the result is only good for comparing two calls.
size_t OpenFiles() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Each page list is unloaded at its page end: held pages keep no file open.
TEST(SpoolJobTest, HeldPagesKeepNoFileOpen) {
  SpoolJob j({new GReverseFilter()});
  j.Doc(710, 1);
  ASSERT_EQ(j.Start(), 0);
  ASSERT_EQ(j.DrawPage(1), 0);
  // The baseline is taken after page 1, so files opened once per job are already in it. If each
  // held page kept a file open, the count would grow by 59 by page 60.
  const size_t one = OpenFiles();
  for (int p = 2; p <= 60; ++p) ASSERT_EQ(j.DrawPage(p), 0);
  EXPECT_EQ(OpenFiles(), one);
  ASSERT_EQ(j.End(), 0);
  std::vector<int> expected;
  for (int p = 60; p >= 1; --p) expected.push_back(p);
  EXPECT_EQ(j.Numbers(), expected);
}

// Jobs of two threads spool side by side, each into its own folder.
TEST(SpoolJobTest, TwoJobsOnTwoThreads) {
  // The lambda returns its verdict, and the expectations are made on the test's own thread.
  auto run = [](uint32_t id, bool copies) {
    bool ok = true;
    for (int round = 0; round < 5 && ok; ++round) {
      std::unique_ptr<SpoolJob> j;
      if (copies) {
        j.reset(NewCopiesJob(id));
      } else {
        j = std::make_unique<SpoolJob>(std::vector<GPeripheral*>{new GReverseFilter()}, id);
        j->Doc(710, 1);
      }
      ok = j->Run(6) == 0 && j->Numbers() == (copies ? Seq({1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6})
                                                     : Seq({6, 5, 4, 3, 2, 1}));
    }
    return ok;
  };
  // The async policy forces a real thread for each; without it the runs could be deferred and
  // happen one after the other.
  auto a = std::async(std::launch::async, run, 0x100, true);
  auto b = std::async(std::launch::async, run, 0x200, false);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

// Sees, at each page start that reaches it, which font file the job's font
// table was last loaded from.
class FontWitness : public GPeripheral {
 public:
  FontWitness() = default;
  GCountedPtr Handle(const GCountedPtr& command) override {
    if (command && command->IsA() == kGPageStartID) {
      GFontDownloadTable* table = FindFontDownloadTable(fJob);
      RWCString name;
      if (table) ToNarrowString(table->GetCurrentFile(), name);
      const std::string path = name.data();
      // Keeps the part after the last slash, as the folder's name differs from run to run. Without
      // a slash, rfind gives npos, npos + 1 wraps to 0, and the whole string is kept.
      seen.push_back(path.substr(path.rfind('/') + 1));
    }
    // The command is handed back unchanged, so the witness does not alter the job it watches.
    return command;
  }
  uint32_t GetProcessingFlags() override { return 0; }
  std::vector<std::string> seen;
  // Has to be set before the first page start arrives. It cannot be passed to the constructor,
  // because the job is only built once its filters exist.
  GJobState* fJob = nullptr;
};

// Each held page is replayed with the font table reloaded from its own font
// file, in the order the pages leave.
TEST(SpoolJobTest, EachReplayedPageReloadsItsOwnFontFile) {
  struct FontCase {
    const char* name;
    bool copies;
    int pages;
    std::vector<std::string> seen;
  };
  // Both copies of a page reload the font file, so the copies row expects each name twice.
  const FontCase cases[] = {
      {"reverse", false, 3, {"2a3.rft", "2a2.rft", "2a1.rft"}},
      {"copies", true, 2, {"2a1.cft", "2a1.cft", "2a2.cft", "2a2.cft"}},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* witness = new FontWitness();
    GPeripheral* filter =
        c.copies ? static_cast<GPeripheral*>(new GCopyPageFilter()) : new GReverseFilter();
    // The witness stands behind the filter and therefore sees the pages as they are replayed, not
    // as they are drawn.
    SpoolJob j0({filter, witness});
    SpoolJob* j = &j0;
    witness->fJob = &j->job;
    if (c.copies)
      LowMemory(*j), Copies(*j, 2, false);
    else
      j->Doc(710, 1);
    ASSERT_EQ(j->Run(c.pages), 0);
    EXPECT_EQ(witness->seen, c.seen);
  }
}

// The spool directory of the job's printer holds the job's folder; one that
// cannot hold it fails the first page start with 2.
TEST(SpoolJobTest, TheJobsFolderIsMadeInTheSpoolDirectory) {
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char base[] = "/tmp/kvspooldir-XXXXXX";
  ASSERT_TRUE(mkdtemp(base));
  TestOSFactory* factory = TestOSFactory::Install();
  for (bool usable : {true, false}) {
    SCOPED_TRACE(usable);
    const std::string dir = usable ? base : std::string(base) + "/missing";
    // The directory is set before the job is built. In the second round it names a subdirectory
    // that nobody has created.
    ToWideString(dir.c_str(), factory->tempDirectory);
    std::unique_ptr<SpoolJob> j(NewCopiesJob());
    // The start succeeds in both rounds, as the folder is not made until the first page start.
    ASSERT_EQ(j->Start(), 0);
    if (usable) {
      ASSERT_EQ(j->DrawPage(1), 0);
      const std::string folder = j->job.GetSpoolFolder().data();
      // Searching backwards from position 0 can match only at the start, so this tests a prefix;
      // the slash rules out a sibling whose name merely begins the same way.
      EXPECT_EQ(folder.rfind(dir + "/", 0), 0u) << folder;
      ASSERT_EQ(j->End(), 0);
      EXPECT_EQ(j->Numbers(), Seq({1, 1}));
    } else {
      EXPECT_EQ(j->DrawPage(1), 2);
      EXPECT_EQ(j->job.GetErrorState(), GJobState::kErrorState);
    }
  }
  DestroyOSFactory();
  // rmdir removes only an empty directory, so its success also shows that neither job left a file
  // or folder behind.
  EXPECT_EQ(rmdir(base), 0);  // nothing left inside
}

}  // namespace
