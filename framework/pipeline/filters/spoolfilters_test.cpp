// The spooling filters one by one: stored forms and registration, the sheet
// orders, the run rules of the manual-duplex filter, the letterhead's turn,
// the booklet's layout setting, and drawing that arrives with no page open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/registry.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/bookletfilters.h"
#include "framework/pipeline/filters/copypagefilter.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/filters/orderfilters.h"
#include "framework/pipeline/filters/spoolfiles.h"
#include "framework/pipeline/graphics/shapes.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"
#include "testing/layoutmedia.h"

using namespace kvkeys;

namespace {

// Checks one filter class against its stored form. The filter's bytes must be the GPeripheral part
// followed by `own`, the announced size must grow by `extra`, and a restored filter must equal the
// first. The name must also create an object with the same id through the factory.
template <class Filter>
void CheckStored(uint16_t id, const char* name, uint32_t extra, const std::string& own) {
  SCOPED_TRACE(name);
  Filter filter;
  RWbostream out, base;
  filter.SaveToStream(out);
  // The qualified call writes just the base class part, whose length tells where the filter's own
  // bytes begin in `out`.
  filter.GPeripheral::SaveToStream(base);
  EXPECT_EQ(out.Bytes().substr(base.Bytes().size()), own);
  EXPECT_EQ(filter.BinaryStoreSize(), filter.GPeripheral::BinaryStoreSize() + extra);
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  Filter back;
  back.RestoreFromStream(in);
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(back.IsEqualTo(&filter));
  // Besides its own id, each filter must answer to the three ids of the classes it is derived
  // from.
  for (uint16_t kind : {id, uint16_t(760), uint16_t(753), uint16_t(751)})
    EXPECT_TRUE(filter.IsKindOf(kind)) << kind;
  EXPECT_EQ(filter.IsA(), id);
  // The factory returns a raw pointer that the test owns; a name that is not registered would give
  // null and stop at the assertion below.
  std::unique_ptr<RWCollectable> made(RWFactory::Instance().Create(name));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->IsA(), id);
}

TEST(SpoolFilterStoreTest, EachFilterStoresItsVersionAndIsRegistered) {
  // The length is passed because the text holds zero bytes; without it the string would end after
  // the first byte.
  const std::string one("\x01\0\0\0", 4);
  CheckStored<GCopyPageFilter>(1113, "GCopyPageFilter", 4, one);
  CheckStored<GBackCoverFilter>(1111, "GBackCoverFilter", 4, one);
  CheckStored<GReverseFilter>(1109, "GReverseFilter", 4, one);
  CheckStored<GLetterheadFilter>(1114, "GLetterheadFilter", 4, one);
  CheckStored<GBookletFilter>(1105, "GBookletFilter", 4, one);
  // Six bytes instead of four: the version is followed by a 16-bit source, which is 0 in a
  // default-made filter.
  CheckStored<GManualDuplexFilter>(1110, "GManualDuplexFilter", 6, one + std::string("\0\0", 2));
}

// Stores source 7, reads it back, then changes the version in the same bytes and reads them again.
// The source may be taken over in the first case only.
TEST(SpoolFilterStoreTest, TheManualDuplexSourceIsReadOnlyAtVersionOne) {
  GManualDuplexFilter filter(7);
  RWbostream out;
  filter.SaveToStream(out);
  std::string bytes = out.Bytes();
  // The last six bytes are the version 1 in four bytes and the source 7 in two, low byte first.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x01\0\0\0\x07\0", 6));
  {
    RWbistream in(bytes.data(), bytes.size());
    GManualDuplexFilter back;
    back.RestoreFromStream(in);
    EXPECT_EQ(back.GetStoredSource(), 7);
    EXPECT_EQ(GManualDuplexFilter(back).GetStoredSource(), 7);  // the copy keeps it
  }
  // Six bytes from the end is the low byte of the version, so the stream now says version 2 while
  // the source bytes still say 7.
  bytes[bytes.size() - 6] = 2;
  RWbistream in(bytes.data(), bytes.size());
  GManualDuplexFilter back;
  back.RestoreFromStream(in);
  // The source bytes are the same as before, so 0 shows that the version decided.
  EXPECT_EQ(back.GetStoredSource(), 0);
}

// One call of SheetOrder: the page count, the two settings and the page numbers in the order they
// should come out.
struct SheetCase {
  uint32_t n;
  int16_t sheetOrder, binding;
  std::vector<uint32_t> order;
};

TEST(BookletSheetOrderTest, OuterAndInnerSheetsFirstForBothBindings) {
  // Four pages make one sheet. With 8 pages, order 0 and binding 1 the outer sheet 8, 1, 2, 7
  // comes before the inner 6, 3, 4, 5; order 1 swaps the two groups. Binding 2 swaps the pages
  // within each pair, so 8, 1 becomes 1, 8 and 2, 7 becomes 7, 2. With 4 pages there is a single
  // sheet, so orders 1 and 2 give the same result.
  const SheetCase cases[] = {
      {8, 0, 1, {8, 1, 2, 7, 6, 3, 4, 5}},
      {8, 0, 2, {1, 8, 7, 2, 3, 6, 5, 4}},
      {8, 1, 1, {6, 3, 4, 5, 8, 1, 2, 7}},
      {8, 1, 2, {3, 6, 5, 4, 1, 8, 7, 2}},
      {4, 2, 1, {4, 1, 2, 3}},
      {4, 1, 1, {4, 1, 2, 3}},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.sheetOrder) + " " +
                 std::to_string(c.binding));
    EXPECT_EQ(GBookletFilter::SheetOrder(c.n, c.sheetOrder, c.binding), c.order);
  }
}

// Builds the state of a document start from key and value pairs, with the medium as a further
// child when there is one. The tests hand the result to a GDocumentStart and keep the raw pointer
// to read the values that the filter changed.
GState* DocumentState(std::initializer_list<std::pair<uint32_t, int16_t>> values,
                      GMedia* medium = nullptr) {
  uint32_t key = 246;
  auto* state = new GState(&key);
  for (auto [k, v] : values) state->AddChild(new GValueAttribute(v, &k));
  if (medium) state->AddChild(medium);
  return state;
}

// A letter medium with its text and paper id replaced, the two properties that the run rules are
// tried with.
GMedia* Medium(const char* text, int16_t paperId = 1) {
  GMedia* m = layoutmedia::NewLetter(0);
  m->SetSecondText(text);
  m->SetPaperId(paperId);
  return m;
}

// The fields up to value905 are the input; runs and the two fields after it are what the filter
// must leave behind.
struct DuplexRunCase {
  const char* name;
  int16_t binRule, unit;
  const char* text;
  int16_t paper;
  bool value905;
  bool runs;
  int16_t duplexAfter;
  int16_t value1123After;
};

TEST(ManualDuplexTest, TheRunRules) {
  // Each case starts with kDuplex 2 and kCopiesSuppressed 0, so the last two columns show what the
  // filter changed. Labels are refused with unit 1 unless 905 is set, yet kDuplex drops to 0 both
  // times. With unit 0 and plain paper the filter runs and keeps kDuplex at 2. Without the bin
  // rule it does not run, and only unit 2 clears kDuplex.
  const DuplexRunCase cases[] = {
      {"labels, not listed", 2, 1, "Labels", 1, false, false, 0, 1},
      {"labels, 905 set", 2, 1, "Labels", 1, true, true, 0, 1},
      {"unit 0, labels", 2, 0, "Labels", 1, false, false, 2, 0},
      {"unit 0, plain", 2, 0, "", 1, false, true, 2, 1},
      {"no bin rule, unit 1", 0, 1, "", 1, true, false, 2, 0},
      {"no bin rule, unit 2", 0, 2, "", 1, false, false, 0, 0},
  };
  // A job's configuration holds the printer's configuration inside it, the
  // duplex unit in its device node: the rules read the values there too.
  for (bool nested : {false, true})
    for (const DuplexRunCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (nested ? ", nested" : ""));
      ChainJobState job;
      // In the flat form both pointers are the job's configuration itself, so the two values below
      // land side by side in it.
      MPersistentObject* printer = job.GetConfiguration();
      MPersistentObject* deviceNode = printer;
      // Here the bin rule lies one level below the job's configuration and the duplex unit two
      // levels below.
      if (nested) {
        uint32_t printerKey = 198, deviceKey = 228;
        printer = new GAttributeComposite(&printerKey);
        deviceNode = new GAttributeComposite(&deviceKey);
        printer->AddChild(deviceNode);
        job.GetConfiguration()->AddChild(printer);
      }
      kvsettings::SetValue(printer, kManualDuplex, c.binRule);
      kvsettings::SetValue(deviceNode, kDuplexUnitInstalled, c.unit);
      GManualDuplexFilter filter;
      GState* state =
          DocumentState({{kDuplex, 2}, {kCopiesSuppressed, 0}}, Medium(c.text, c.paper));
      // The key is added only when wanted, so the other cases test a missing value and not a
      // stored 0.
      if (c.value905) kvsettings::SetValue(state, 905, 1);
      GCountedPtr start(new GDocumentStart(u"d", "j", u"p", &job, state, nullptr));
      filter.Process(start);
      EXPECT_EQ(filter.IsEnabled(), c.runs);
      EXPECT_EQ(kvspool::ValueOr(state, kDuplex, -1), c.duplexAfter);
      EXPECT_EQ(kvspool::ValueOr(state, kCopiesSuppressed, -1), c.value1123After);
      filter.Process(GCountedPtr(new GJobAbort()));
    }
}

// A first-half page fed by hand (source 18) takes tray 6 when one is
// installed, else 19, and turns by 180 degrees; a page of the other half
// takes the current source.
TEST(ManualDuplexTest, TheSourcesOfTheTwoHalves) {
  // Both rounds send the same two pages; only the presence of tray 6 in the configuration differs.
  for (bool tray6 : {true, false}) {
    SCOPED_TRACE(tray6);
    ChainJobState job;
    GConfiguration* config = job.GetConfiguration();
    kvsettings::SetValue(config, kManualDuplex, 2);
    if (tray6) {
      // The tray sits four levels down: configuration, device list, input device, variant, tray.
      // The filter has to find it through that whole path.
      uint32_t devicesKey = kOutputDevices, zero = 0;
      auto* devices = new GAttributeComposite(&devicesKey);
      auto* device =
          new GPaperHandlingDevice("trays", GPaperHandlingDevice::kInput, 1, 1, 0, 0, &zero);
      auto* variant = new GAttributeComposite();
      variant->AddChild(new GTray("t", 6, nullptr));
      device->AddChild(1, GCountedPtr(variant));
      devices->AddChild(device);
      config->AddChild(devices);
    }
    GManualDuplexFilter filter;
    GCountedPtr start(new GDocumentStart(u"d", "j", u"p", &job,
                                         DocumentState({{kDuplex, 2}, {905, 1}}), nullptr));
    filter.Process(start);
    ASSERT_TRUE(filter.IsEnabled());
    uint32_t pageKey = 256, sourceKey = kMediaSource, orientationKey = kOrientation;
    // Keeps the page starts alive after Process, so that the changed states can be read at the
    // end.
    std::vector<GCountedPtr> pages;
    // The first page asks for source 18 and is the hand-fed one. The second asks for 3 but belongs
    // to the other half.
    for (int16_t source : {int16_t(18), int16_t(3)}) {
      auto* page = new GState(&pageKey);
      page->AddChild(new GValueAttribute(source, &sourceKey));
      page->AddChild(new GValueAttribute(90, &orientationKey));
      pages.emplace_back(new GPageStart(page, nullptr));
      filter.Process(pages.back());
      filter.Process(GCountedPtr(new GPageEnd()));
    }
    EXPECT_EQ(filter.GetSecondHalfOrder(), 3u);
    GState* first = kvfilters::StateOf(pages[0]);
    GState* second = kvfilters::StateOf(pages[1]);
    EXPECT_EQ(kvspool::ValueOr(first, kMediaSource, -1), tray6 ? 6 : 19);
    // A half turn takes 90 to 270, as TurnHalf does; the second page below keeps its 90.
    EXPECT_EQ(kvspool::ValueOr(first, kOrientation, -1), 270);
    // The page's own request for 3 is replaced by the current source 18.
    EXPECT_EQ(kvspool::ValueOr(second, kMediaSource, -1), 18);
    EXPECT_EQ(kvspool::ValueOr(second, kOrientation, -1), 90);
    filter.Process(GCountedPtr(new GJobAbort()));
    job.ReleaseJobResources();
  }
}

TEST(LetterheadTest, TurnsPagesOnlyWhenItAsksForReverseOrder) {
  // With 710 at 0 the filter becomes active, sets it to 1 and turns the pages. With 710 already at
  // 1 it stays inactive and the page keeps its orientation.
  for (int16_t order : {0, 1}) {
    SCOPED_TRACE(order);
    ChainJobState job;
    kvsettings::SetValue(job.GetConfiguration(), kDuplexUnit, 1);
    GLetterheadFilter filter;
    GState* state = DocumentState({{kDuplex, 1}, {710, order}}, Medium("Letterhead"));
    GCountedPtr start(new GDocumentStart(u"d", "j", u"p", &job, state, nullptr));
    filter.Process(start);
    EXPECT_EQ(filter.IsActive(), order == 0);
    // Holds in both rounds: once because the filter wrote the 1, once because it was there from
    // the start.
    EXPECT_EQ(kvspool::ValueOr(state, 710, -1), 1);
    uint32_t pageKey = 256, orientationKey = kOrientation;
    auto* page = new GState(&pageKey);
    page->AddChild(new GValueAttribute(90, &orientationKey));
    GCountedPtr pageStart(new GPageStart(page, nullptr));
    filter.Process(pageStart);
    EXPECT_EQ(kvspool::ValueOr(page, kOrientation, -1), order == 0 ? 270 : 90);
  }
}

// Drawing that reaches a running filter with no page open is dropped.
TEST(SpoolingFilterTest, DrawingWithNoPageOpenBecomesANoOp) {
  ChainJobState job;
  GReverseFilter filter;
  filter.Process(
      GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, DocumentState({{710, 1}}), nullptr)));
  ASSERT_TRUE(filter.IsEnabled());
  // No page start came before this, so GPageSpool::Spool finds no current list, drops the
  // rectangle and still reports success. The filter then answers with an empty command instead of
  // an error.
  GCountedPtr out =
      filter.Process(GCountedPtr(new GRectangleGraphic(ShortRect{0, 0, 10, 10}, nullptr, nullptr)));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->IsA(), kGNoCommandID);
  // A dropped rectangle must not open or hold a page of its own.
  EXPECT_EQ(filter.GetSpool().Held().size(), 0u);
  filter.Process(GCountedPtr(new GJobAbort()));
  job.ReleaseJobResources();
}

// The booklet's document start leaves without the layout setting that the
// inner n-up filter used.
TEST(BookletTest, TheOutputsDocumentStartCarriesNoLayout) {
  ChainJobState job;
  job.SetMediaSizes(layoutmedia::NewPool());
  GBookletFilter filter;
  GState* state = DocumentState({{kBooklet, 1}, {kOrientation, 0}}, layoutmedia::NewLetter(0));
  filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, state, nullptr)));
  ASSERT_TRUE(filter.IsEnabled());
  // While pages are still coming in, the layout setting has to be in the state, because the inner
  // filter works from it.
  EXPECT_TRUE(kvsettings::Child(state, kLayout));
  EXPECT_EQ(kvspool::ValueOr(state, kDuplex, -1), 2);
  EXPECT_EQ(filter.GetProcessingFlags(), 62u);
  uint32_t pageKey = 256;
  // Two pages are enough to have something to lay out; the booklet's output appears with the
  // document end below.
  for (int p = 0; p < 2; ++p) {
    auto* page = new GState(&pageKey);
    page->AddChild(layoutmedia::NewLetter(0));
    filter.Process(GCountedPtr(new GPageStart(page, nullptr)));
    filter.Process(GCountedPtr(new GPageEnd()));
  }
  GCountedPtr out = filter.Process(GCountedPtr(new GDocumentEnd()));
  auto* output = dynamic_cast<GCommandComposite*>(out.Get());
  ASSERT_TRUE(output);
  RWClassID startId = kGDocumentStartID;
  auto* start = dynamic_cast<GCommand*>(output->FindByClass(&startId));
  ASSERT_TRUE(start);
  // The check is on the start command found inside the output, not on the state that was passed in
  // at the beginning.
  EXPECT_FALSE(kvsettings::Child(start->PeekState(), kLayout));
  job.ReleaseJobResources();
}

// A name that a live page list of the job still uses is never taken over:
// the second page start under it fails and the first list keeps its file.
TEST(PageSpoolTest, ANameInUseIsAnErrorNotAFileToRemove) {
  ChainJobState job(0x2A0);
  GCountedPtr start(new GDocumentStart(u"d", "j", u"p", &job, nullptr, nullptr));
  // Same extensions and, after Prepare, the same job: page 1 is "2a1" in the same folder for both
  // spools, so their paths collide.
  GPageSpool first(u".rpg", u".rft"), second(u".rpg", u".rft");
  first.Prepare(static_cast<GDocumentStart*>(start.Get()));
  second.Prepare(static_cast<GDocumentStart*>(start.Get()));
  first.Enter();
  ASSERT_EQ(first.Open(GCountedPtr(new GPageStart()), 1), 0);
  first.Leave();
  RWCString path;
  ToNarrowString(first.GetPagePath(), path);
  struct stat st;
  ASSERT_EQ(stat(path.data(), &st), 0);
  // Open looks for both names before it makes a list, so the failure leaves the first spool's file
  // untouched.
  EXPECT_EQ(second.Open(GCountedPtr(new GPageStart()), 1), kvspool::kSpoolError);
  EXPECT_EQ(stat(path.data(), &st), 0);
  EXPECT_FALSE(first.CurrentList()->HasError());
  // The first page must still be usable after the clash: Close ends it, holds it once by default
  // and writes its font file.
  EXPECT_EQ(first.Close(GCountedPtr(new GPageEnd())), 0);
  EXPECT_EQ(first.Held().size(), 1u);
  // The page lists are let go before the job's resources, and with them the folder, are released.
  first.DropAll();
  second.DropAll();
  // Copied before the release so that the last check still has a path to look for.
  const RWCString folder = job.GetSpoolFolder();
  job.ReleaseJobResources();
  EXPECT_NE(stat(folder.data(), &st), 0);
}

// The lock is the holder's own: leaving another holder's entry does nothing,
// and a thread that holds it may enter it again.
TEST(PageSpoolTest, EachHolderLeavesOnlyItsOwnEntry) {
  kvspool::LockHold a, b;
  a.Enter();
  b.Leave();  // b never entered
  EXPECT_TRUE(a.IsHeld());
  // The shared depth is now 2 with one count for each holder, so the next b.Leave takes it to 1
  // and the lock stays taken.
  b.Enter();  // the same thread enters again
  EXPECT_TRUE(b.IsHeld());
  b.Leave();
  // launch::async forces a separate thread. A deferred task would run on this one and enter at
  // once as the owner.
  auto other = std::async(std::launch::async, [] {
    kvspool::LockHold c;
    c.Enter();
    c.Leave();
    return true;
  });
  // A timeout means that the other thread is still waiting. This must not be an ASSERT: returning
  // here would destroy the future first, whose destructor waits for a thread that cannot go on
  // until `a` leaves.
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  a.Leave();
  EXPECT_TRUE(other.get());
}

TEST(SpoolNameTest, LowerCaseHexadecimalWithoutLeadingZeros) {
  EXPECT_EQ(kvspool::HexName(0), RWCString("0"));
  // The XOR changes the last digit only, 0x2A0 to 0x2A1, and the letter comes out in lower case.
  EXPECT_EQ(kvspool::HexName(0x2A0 ^ 1), RWCString("2a1"));
  EXPECT_EQ(kvspool::HexName(0xFFFFFFFF), RWCString("ffffffff"));
}

}  // namespace
