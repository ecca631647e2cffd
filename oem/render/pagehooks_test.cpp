/*
 * Drives the page hooks against a fake device and a fake environment and checks the exact byte
 * stream they produce. Stub driver functions write bracketed marks into the same buffer that
 * receives the form feeds, so one string comparison proves which calls were handed over, which
 * were swallowed and where each sheet ended. Job wires the stubs and settings together, and its
 * Print runs a whole document in the order the hooks need: start of document, then start and send
 * for each page, then end. Later tests cover banding, blits, stored names, absent device modes and
 * the command callback.
 */
#include <gtest/gtest.h>

#include "oem/render/hooks.h"
#include "oem/render/pjlheader.h"
#include "platform/ddi/gdi/testbitmap.h"
#include "testing/oemdevice.h"
#include "testing/oemenvironment.h"

namespace {

// The universal driver's own page functions: they note each call in the
// job's bytes, so that the order of hand-overs and form feeds shows.
struct Unidrv {
  static PDEVOBJ Device(SURFOBJ* s) { return static_cast<PDEVOBJ>(s->dhpdev); }
  static void Note(SURFOBJ* s, const char* what) { KvOemTestDevice::Of(Device(s)).fBytes += what; }
  static BOOL StartDoc(SURFOBJ* s, LPWSTR, DWORD) { return Note(s, "[doc]"), TRUE; }
  static BOOL StartPage(SURFOBJ* s) { return Note(s, "[start]"), TRUE; }
  static BOOL SendPage(SURFOBJ* s) { return Note(s, "[send]"), TRUE; }
  // Reports the last band on every call, so a page in these tests consists of a single band. The
  // point is written without a check and must not be null.
  static BOOL NextBand(SURFOBJ* s, POINTL* p) {
    Note(s, "[band]");
    p->x = p->y = -1;
    return TRUE;
  }
  static BOOL EndDoc(SURFOBJ* s, FLONG) { return Note(s, "[end]"), TRUE; }
};

struct Job {
  // Defaults to own playback at four pages a sheet: nUp is a choice number, and choice 3 stands
  // for four pages while choice 2 stands for two.
  explicit Job(uint32_t level = 3, uint32_t nUp = 3) {
    auto env = std::make_unique<KvFakeJobEnvironment>();
    // Taken before ownership moves to the device state, so tests can still change settings through
    // it; it stays valid as long as that state keeps the environment.
    environment = env.get();
    device.fPdev.environment = std::move(env);
    // Only has to be non-null, since OemStartDoc skips the job record and the names without a
    // printer handle.
    device.fDevice.hPrinter = reinterpret_cast<HANDLE>(0x44);
    surface.dhpdev = device.Device();
    environment->settings.printPathLevel = level;
    environment->settings.nUpChoice = nUp;
    environment->settings.colorMode = 1;
    environment->settings.userName = u"alice";
    // Any type other than RAW makes OemStartDoc store 1, which allows merging.
    environment->job.dataType = u"NT EMF 1.008";
    PFN* hooks = device.fPdev.savedHooks;
    hooks[kHookStartDoc] = reinterpret_cast<PFN>(&Unidrv::StartDoc);
    hooks[kHookStartPage] = reinterpret_cast<PFN>(&Unidrv::StartPage);
    hooks[kHookSendPage] = reinterpret_cast<PFN>(&Unidrv::SendPage);
    hooks[kHookNextBand] = reinterpret_cast<PFN>(&Unidrv::NextBand);
    hooks[kHookEndDoc] = reinterpret_cast<PFN>(&Unidrv::EndDoc);
  }
  std::string Print(int pages) {
    std::u16string name = u"Report";
    // The id must not be zero, or neither the document name nor the user name would be stored.
    OemStartDoc(&surface, name.data(), 12);
    for (int i = 0; i < pages; ++i) {
      EXPECT_TRUE(OemStartPage(&surface));
      EXPECT_TRUE(OemSendPage(&surface));
    }
    OemEndDoc(&surface, 0);
    return device.fBytes;
  }
  KvOemTestDevice device;
  KvFakeJobEnvironment* environment;
  SURFOBJ surface{};
};

TEST(PageHooks, OwnPlaybackMergesFourPagesASheet) {
  Job job(3, 3);
  // Pages 1 and 5 reach the driver's start, pages 4 and 8 its send and the form feed. The six
  // pages' worth of swallowed starts and sends still return TRUE, which Print expects.
  EXPECT_EQ(job.Print(8),
            "[doc][start][send]\f[start][send]\f[end]");  // pages 1 and 5, 4 and 8
  EXPECT_EQ(job.device.fPdev.pageCount, 8);
  EXPECT_EQ(job.device.fPdev.jobDataType, 1u);
}

TEST(PageHooks, WinprintFeedsEveryPage) {
  // Same n-up choice as above, but level 2 is not own playback, so the choice has no effect and
  // each page gets its own form feed.
  Job job(2, 3);
  EXPECT_EQ(job.Print(3), "[doc][start][send]\f[start][send]\f[start][send]\f[end]");
}

TEST(PageHooks, RawJobNeverMerges) {
  Job job(3, 3);
  // Lower case on purpose, as the type is compared without regard to case. Level and n-up alone
  // would have merged both pages onto one sheet.
  job.environment->job.dataType = u"raw";
  EXPECT_EQ(job.Print(2), "[doc][start][send]\f[start][send]\f[end]");
  EXPECT_EQ(job.device.fPdev.jobDataType, 2u);
}

// Booklet of a simplex job is one page a sheet, whatever the n-up choice.
TEST(PageHooks, BookletSimplexIsOnePageASheet) {
  Job job(3, 2);
  // Choice 2 would put both pages on one sheet; the booklet flag overrides it because the fake's
  // duplex setting is left at simplex.
  job.environment->settings.booklet = 1;
  EXPECT_EQ(job.Print(2), "[doc][start][send]\f[start][send]\f[end]");
}

// In colour raster the engine bands every page (it sends no page of its
// own), and the sheet ends at the last band of its last page.
TEST(PageHooks, ColourRasterEndsTheSheetAtTheLastBand) {
  Job job(3, 2);
  job.environment->settings.colorMode = 2;
  std::u16string name = u"Report";
  OemStartDoc(&job.surface, name.data(), 12);
  std::string expected = "[doc]";
  for (int page = 1; page <= 4; ++page) {
    OemStartPage(&job.surface);
    // Starts as a valid band position, so the form feed can only come from the (-1, -1) that the
    // stub writes.
    POINTL point{0, 0};
    OemNextBand(&job.surface, &point);
    // Two pages a sheet: pages 1 and 3 start a sheet, pages 2 and 4 end one.
    if (page % 2 == 1) expected += "[start]";
    expected += page % 2 == 0 ? "[band]\f" : "[band]";
  }
  EXPECT_EQ(job.device.fBytes, expected);
  EXPECT_EQ(job.device.fPdev.modeFlags, 15);
  // Called after the byte comparison because it adds marks of its own; only the reset of the
  // colour caches is of interest here.
  OemSendPage(&job.surface);
  EXPECT_EQ(job.device.fPdev.paletteKind, 255u);
  EXPECT_EQ(job.device.fPdev.currentPalette, -1);
}

TEST(PageHooks, LastBandFeedsWithoutOwnPlayback) {
  Job job(1, 0);
  POINTL more{0, 0};
  // Moves the point to x = 100, which means another band follows, so no form feed may appear yet.
  job.device.fPdev.savedHooks[kHookNextBand] =
      reinterpret_cast<PFN>(+[](SURFOBJ*, POINTL* p) -> BOOL { return p->x = 100, TRUE; });
  OemNextBand(&job.surface, &more);
  EXPECT_EQ(job.device.fBytes, "");
  POINTL none{-1, -1};
  // Leaves the point at (-1, -1), and that alone must bring the form feed. OemStartDoc has not
  // run, so the rule does not depend on the page count.
  job.device.fPdev.savedHooks[kHookNextBand] =
      reinterpret_cast<PFN>(+[](SURFOBJ*, POINTL*) -> BOOL { return TRUE; });
  OemNextBand(&job.surface, &none);
  EXPECT_EQ(job.device.fBytes, "\f");
}

// In colour vector mode the engine draws the two blits itself (there is no
// raster of the driver's to hand them to); otherwise the driver does.
TEST(PageHooks, BlitsGoToTheEngineInColourVectorModeOnly) {
  struct Mode {
    uint32_t colorMode;
    int32_t vectorOutput;
    bool engine;
  };
  // Colour with vector output is the only pair that goes to the engine; each of the other two rows
  // lacks one half of the condition.
  for (const Mode& m : {Mode{2, 1, true}, Mode{2, 0, false}, Mode{1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << m.colorMode << "/" << m.vectorOutput);
    Job job;
    job.environment->settings.colorMode = m.colorMode;
    job.device.fPdev.vectorOutput = m.vectorOutput;
    job.device.fPdev.savedHooks[kHookPlgBlt] = reinterpret_cast<PFN>(
        +[](SURFOBJ* s, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
            POINTFIX*, RECTL*, POINTL*, ULONG) -> BOOL { return Unidrv::Note(s, "[plg]"), TRUE; });
    job.device.fPdev.savedHooks[kHookTransparentBlt] = reinterpret_cast<PFN>(
        +[](SURFOBJ* s, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) -> BOOL {
          return Unidrv::Note(s, "[transparent]"), TRUE;
        });
    kvgdi::TestBitmap page(4, 4, BMF_24BPP), source(2, 2, BMF_24BPP);
    page.so->dhpdev = job.device.Device();
    page.Fill(0xFFFFFF);
    source.Fill(0x102030);
    source.Set(1, 1, 0x00FF00);
    // Corners are in 28.4 fixed point, so 2 * 16 is two pixels. The three points span an unrotated
    // 2 by 2 square at the origin, and the copy keeps its size.
    POINTFIX corners[3] = {{0, 0}, {2 * 16, 0}, {0, 2 * 16}};
    RECTL to{2, 2, 4, 4}, from{0, 0, 2, 2};
    EXPECT_TRUE(OemPlgBlt(page.so, source.so, nullptr, nullptr, nullptr, nullptr, nullptr, corners,
                          &from, nullptr, COLORONCOLOR));
    EXPECT_TRUE(OemTransparentBlt(page.so, source.so, nullptr, nullptr, &to, &from, 0x00FF00, 0));
    EXPECT_EQ(job.device.fBytes, m.engine ? "" : "[plg][transparent]");
    // The first blit puts the green source pixel (1, 1) on page pixel (1, 1). The second moves the
    // source by (2, 2), so its pixel (0, 0) lands on (2, 2), while the green one, due at (3, 3),
    // is the transparent colour and is left out. The stubs draw nothing, so the page stays white
    // in the other modes.
    EXPECT_EQ(page.At(1, 1), m.engine ? 0x00FF00u : 0xFFFFFFu);
    EXPECT_EQ(page.At(2, 2), m.engine ? 0x102030u : 0xFFFFFFu);
    EXPECT_EQ(page.At(3, 3), 0xFFFFFFu) << "the transparent colour keeps the page";
  }
}

TEST(PageHooks, StartDocKeepsTheJobsIdentity) {
  Job job;
  // Any mode but off makes OemStartDoc fill in the job name as well.
  job.environment->settings.retentionMode = 2;
  std::u16string longName(300, u'n');
  OemStartDoc(&job.surface, longName.data(), 77);
  EXPECT_EQ(job.device.fPdev.jobId, 77u);
  // 300 characters are cut to 255, which leaves room for the terminator.
  EXPECT_EQ(std::u16string(job.device.fPdev.documentName), longName.substr(0, 255));
  EXPECT_EQ(std::u16string(job.device.fPdev.userName), u"alice");
  EXPECT_EQ(std::u16string(job.device.fPdev.jobName), longName.substr(0, 16));

  Job unnamed;
  unnamed.environment->settings.userName.clear();
  std::u16string name = u"x";
  OemStartDoc(&unnamed.surface, name.data(), 5);
  EXPECT_EQ(std::u16string(unnamed.device.fPdev.userName), u"UNTITLED");
  EXPECT_EQ(std::u16string(unnamed.device.fPdev.jobName), u"");  // retention off
}

TEST(PageHooks, WithoutDeviceModesHandOverOnly) {
  Job job;
  job.environment->haveSettings = false;
  // Without settings nothing is counted, merged or fed: both pages pass straight to the driver.
  EXPECT_EQ(job.Print(2), "[doc][start][send][start][send][end]");
  EXPECT_EQ(job.device.fPdev.pageCount, 0);
  job.device.fPdev.savedHooks[kHookSendPage] = nullptr;
  EXPECT_FALSE(OemSendPage(&job.surface));
  // Has no device handle, so no state and no saved function can be found and the hook returns
  // FALSE.
  SURFOBJ orphan{};
  EXPECT_FALSE(OemStartPage(&orphan));
}

TEST(PageHooks, CommandCallbackReadsTheDeviceModes) {
  Job job;
  job.environment->settings.jobStorageAvailable = 1;
  job.environment->settings.retentionMode = 3;
  job.environment->settings.retentionConstraintSwitch = 1;
  job.environment->gpd["JobRetention"] = "INSTALLED";
  OemCommandCallback(job.device.Device(), kCmdJobRetention);
  EXPECT_EQ(job.device.fBytes, "@PJL SET HOLD=OFF\n");  // no allowance given: quick copy is off
  // The refused mode is also written back to the stored settings, not just left out of the job's
  // bytes.
  EXPECT_EQ(job.environment->stored.retentionMode, 0u);
  EXPECT_EQ(job.environment->stored.retentionInstalled, 1u);
  job.environment->haveSettings = false;
  // Cleared first, so that the error checked below must come from this call.
  SetLastError(0);
  OemCommandCallback(job.device.Device(), kCmdManualDuplex);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

}  // namespace
