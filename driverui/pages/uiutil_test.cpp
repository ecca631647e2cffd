// The pages' utilities: the resource module, strings, right-to-left boxes,
// bitmaps read back as pixels, the fixed paper names and the id maps, and
// the character-coverage test.
#include "driverui/pages/uiutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/settings/resourcemapping.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/window/commctrl.h"

using namespace pagestest;

namespace {

// Checks the page utilities against a test resource module and a window layer that can be reset,
// reading the results back as load counts, message box records and pixels. The base fixture clears
// that shared state and builds a fresh module for each test, which the test then loads itself; the
// bitmap fixture builds on it with the module loaded and a green window to draw in. The
// paper-name, id-map and coverage tests use neither fixture and run through tables of inputs and
// expected answers.
constexpr const char16_t* kModulePath = TestResourceModule::kPath;

// Counts process-attach calls only, so any value above 0 after a load means that the module's
// entry point ran.
int gAttached = 0;
BOOL CountingMain(HMODULE, DWORD reason, void*) {
  gAttached += reason == DLL_PROCESS_ATTACH;
  return TRUE;
}

class UIUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
    gAttached = 0;
    // The old module must be gone before the new one is built: make_unique would otherwise
    // construct the second while the first still lives. The bitmap tests call SetUp again in
    // mid-test, so this does happen.
    fModule.reset();  // a test that starts again
    // The module carries a DllMain that counts, which gives the load-as-data check something to
    // catch.
    fModule = std::make_unique<TestResourceModule>(
        std::map<std::string, FARPROC>{{"DllMain", reinterpret_cast<FARPROC>(&CountingMain)}});
  }
  void TearDown() override {
    fModule.reset();
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
  }
  std::unique_ptr<TestResourceModule> fModule;
};

TEST_F(UIUtilTest, TheResourceModuleIsAPlainNameBesideTheLibraryLoadedAsData) {
  for (const char16_t* name :
       {u"..\\kvpagetest.dll", u"C:\\drivers\\kvpagetest.dll", u"sub/kvpagetest.dll", u"..", u""}) {
    EXPECT_EQ(nullptr, LoadResourceModule(name)) << KvToUtf8(name);
    EXPECT_EQ(u"", ResourceModulePath(name));
  }
  // This is the same path that the second refused name spells out, so names are refused for their
  // form and not for where they lead.
  EXPECT_EQ(u"C:\\drivers\\kvpagetest.dll", ResourceModulePath(u"kvpagetest.dll"));
  HMODULE module = LoadResourceModule(u"kvpagetest.dll");
  ASSERT_TRUE(module);
  EXPECT_EQ(0, gAttached);  // no entry point ran
  // The second load hands back the same handle and only raises the count to 2, so the first free
  // below must leave the module in place and the second must unload it.
  EXPECT_EQ(module, LoadResourceModule(u"kvpagetest.dll"));
  EXPECT_EQ(2, UIResourceModuleLoads());
  FreeResourceModule();
  EXPECT_EQ(module, UIResourceModule());
  FreeResourceModule();
  EXPECT_EQ(nullptr, UIResourceModule());
  EXPECT_EQ(0, KvModuleLoadCount(kModulePath));
  FreeResourceModule();  // one too many changes nothing
  // The count stays at 0 rather than dropping to -1, which would make the next load miscount.
  EXPECT_EQ(0, UIResourceModuleLoads());
}

TEST_F(UIUtilTest, StringsLoadByIdAndAnAbsentOneIsEmpty) {
  std::u16string text = u"x";
  EXPECT_EQ(0, LoadUIString(20002, &text));  // no module yet
  LoadResourceModule(u"kvpagetest.dll");
  EXPECT_EQ(6, LoadUIString(20002, &text));
  EXPECT_EQ(u"Normal", text);
  // The text still holds "Normal" from the load before, so the empty result shows that a failed
  // load clears the output.
  EXPECT_EQ(0, LoadUIString(29999, &text));
  EXPECT_EQ(u"", text);
}

TEST_F(UIUtilTest, TheModulesCursorLoadsByNumber) {
  HMODULE module = LoadResourceModule(u"kvpagetest.dll");
  HCURSOR hand = LoadCursorW(module, MAKEINTRESOURCEW(11270));
  ASSERT_TRUE(hand);
  // Type 1 is RT_CURSOR. Its data opens with the hot spot as two 16-bit words, x and then y, so
  // the DIB header starts at byte 4 and its first field is the header size, 40.
  const auto* image = static_cast<const uint8_t*>(LockResource(LoadResource(
      module, FindResourceExW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(11270), 0))));
  ASSERT_TRUE(image);
  EXPECT_EQ(1, image[0]);   // the hot spot's x
  EXPECT_EQ(40, image[4]);  // then the DIB's header
  EXPECT_EQ(nullptr, LoadCursorW(module, MAKEINTRESOURCEW(11271)));
  EXPECT_EQ(IDC_ARROW, LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(UIUtilTest, MessageBoxesReadRightToLeftForHebrewAndArabicModules) {
  LoadResourceModule(u"kvpagetest.dll");
  // The 1251 row is neither Western nor right to left, so a test for "anything but 1252" would
  // fail here.
  const struct {
    WORD language, codePage;
    bool rtl;
  } cases[] = {
      {0x040D, 1255, true}, {0x0401, 1256, true}, {0x0409, 1252, false}, {0x0419, 1251, false}};
  for (const auto& c : cases) {
    // The version block is replaced while the module stays loaded, so the direction has to follow
    // the block of the moment and not an answer kept from the first box.
    KvMachineSetFileVersionBlock(
        kModulePath,
        KvMakeVersionBlockWithStrings({1, 0, 0, 0}, {1, 0, 0, 0}, c.language, c.codePage, {}));
    UIMessageBox(nullptr, u"Text", u"Caption", MB_OK);
    const UINT style = kvwin::MessageBoxRecords().back().type;
    // Both flags are compared at once: a box with only one of them fails, and so does a
    // left-to-right box with either.
    EXPECT_EQ(c.rtl ? (MB_RIGHT | MB_RTLREADING) : 0u, style & (MB_RIGHT | MB_RTLREADING))
        << c.codePage;
  }
  // A cut version block gives no translation: left to right.
  std::vector<uint8_t> cut =
      KvMakeVersionBlockWithStrings({1, 0, 0, 0}, {1, 0, 0, 0}, 0x040D, 1255, {});
  // The language and code page are the Hebrew ones that gave a right-to-left box above, so only
  // the missing bytes can account for the change.
  cut.resize(cut.size() - 8);
  KvMachineSetFileVersionBlock(kModulePath, cut);
  UIMessageBox(nullptr, u"Text", u"Caption", MB_OK);
  EXPECT_EQ(0u, kvwin::MessageBoxRecords().back().type & MB_RTLREADING);
}

// --- Bitmaps ----------------------------------------------------------------

class BitmapTest : public UIUtilTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because it resets the windows and builds the module that the
    // next line loads.
    UIUtilTest::SetUp();
    LoadResourceModule(u"kvpagetest.dll");
    // A face colour found in neither the bitmap nor the window, so that mode 1 can be told from a
    // plain copy and from transparency.
    kvwin::SetSysColor(COLOR_BTNFACE, RGB(200, 190, 180));
    fWindow = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr, 0,
                              nullptr, nullptr);
    SetWindowPos(fWindow, nullptr, 10, 10, 20, 10, SWP_NOZORDER);
    // The window's ground: green.
    HDC dc = GetDC(fWindow);
    const RECT all{0, 0, 20, 10};
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(fWindow, dc);
  }
  COLORREF At(int x, int y) { return kvwin::WindowPixel(fWindow, x, y); }
  HWND fWindow = nullptr;
};

constexpr COLORREF kYellow = RGB(255, 255, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 128, 0);
// Must equal the colour SetUp gives COLOR_BTNFACE, or the button-face case cannot match.
constexpr COLORREF kFace = RGB(200, 190, 180);

TEST_F(BitmapTest, EachModeLeavesItsPixels) {
  EXPECT_EQ(6, GetBitmapSize(700).cx);
  EXPECT_EQ(4, GetBitmapSize(700).cy);
  // A missing bitmap reports a zero size.
  EXPECT_EQ(0, GetBitmapSize(799).cx);
  const struct {
    const char* name;
    uint16_t mask;
    int mode;
    COLORREF ground;  // where the bitmap's yellow ground was
  } cases[] = {{"copy", 0, 0, kYellow},
               {"button face", 0, 1, kFace},
               {"masked", 701, 2, kGreen},
               {"keyed", 0, 2, kGreen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again with a fresh green window; otherwise the pixels of the mode before would still
    // be there.
    SetUp();
    // Centred: (20 - 6) / 2 = 7 across, (10 - 4) / 2 = 3 down.
    DrawBitmap(fWindow, 700, c.mask, 0, c.mode);
    // The bitmap covers x 7 to 12 and y 3 to 6. So (6, 3) and (13, 3) lie just outside and stay
    // green, (7, 3) and (12, 6) are opposite corners of its ground, and (8, 4) and (11, 5) are
    // opposite corners of its blue middle.
    EXPECT_EQ(kGreen, At(6, 3));
    EXPECT_EQ(c.ground, At(7, 3));
    EXPECT_EQ(c.ground, At(12, 6));
    EXPECT_EQ(kBlue, At(8, 4));
    EXPECT_EQ(kBlue, At(11, 5));
    EXPECT_EQ(kGreen, At(13, 3));
    TearDown();
  }
}

TEST_F(BitmapTest, PlacementCentresOnOneAxisOrBoth) {
  DrawBitmap(fWindow, 700, 0, 1, 0);  // vertically only: x 0
  // With x 0 and y (10 - 4) / 2 = 3, the bitmap's blue pixel (1, 1) lands at (1, 4), and row 2
  // lies above the bitmap.
  EXPECT_EQ(kBlue, At(1, 4));
  EXPECT_EQ(kGreen, At(1, 2));
  SetUp();
  DrawBitmap(fWindow, 700, 0, 2, 0);  // horizontally only: y 0
  // With x 7 and y 0 the same pixel lands at (8, 1); the bitmap ends at row 3, so row 5 keeps the
  // window's green.
  EXPECT_EQ(kBlue, At(8, 1));
  EXPECT_EQ(kGreen, At(8, 5));
}

// --- Fixed paper names --------------------------------------------------------

TEST(FixedPaperNames, NamesMapToTheirIdsInTheTablesOrder) {
  // Spaces and case count: "A6 " gives 57 but "A6" gives nothing, and "b5 iso" fails on its case
  // alone. Several spellings may share one id.
  const struct {
    const char16_t* name;
    int id;  // -1: not in the table
  } cases[] = {{u"B5 ISO", 56},
               {u"B5 (ISO)", 56},
               {u"8.5x13", 58},
               {u"8.5x13 (Custom)", 58},
               {u"Envelope Japan #3 ", 59},
               {u"Japanese Envelope Chou #3", 59},
               {u"Envelope Japan #4 ", -1},
               {u"A6 ", 57},
               {u"A6", -1},
               {u"b5 iso", -1},
               {u"KV Greeting Card Envelope", 73},
               {u"Double Post Card", 41}};
  for (const auto& c : cases) {
    const std::optional<int16_t> id = FixedPaperIdOfName(c.name);
    EXPECT_EQ(c.id, id ? *id : -1) << KvToUtf8(c.name);
  }
}

TEST(FixedPaperNames, IdsGoBackOnlyForTheMarkedNames) {
  // The two directions are not inverses. Ids 59 and 73 are reached from a name but give none back,
  // 56 has two spellings and returns only "B5 (ISO)", and 51 returns "A6", a name that leads to no
  // id.
  const struct {
    int16_t id;
    const char16_t* name;  // null: none
  } cases[] = {{56, u"B5 (ISO)"}, {58, u"8.5x13"},
               {51, u"A6"},       {41, u"Double Post Card"},
               {47, nullptr},     {59, nullptr},
               {73, nullptr},     {65, u"A3+"},
               {1, nullptr},      {71, u"Double Postcard (JIS)"}};
  for (const auto& c : cases) {
    const std::optional<std::u16string> name = FixedPaperName(c.id);
    if (c.name)
      EXPECT_EQ(std::u16string(c.name), name.value_or(u"-")) << c.id;
    else
      EXPECT_FALSE(name) << c.id;
  }
}

TEST(FixedPaperNames, CustomFormsTurnIntoFixedIdsAndBack) {
  Sheet sheet;
  const uint32_t list = kvkeys::kCustomMediaSizes, size = 0;
  auto* sizes = Add(sheet.fTree, Composite(list));
  sizes->AddChild(new GCustomMediaSize(0x4001, "B5 ISO", 0, 1000, 1400, &size));
  sizes->AddChild(new GCustomMediaSize(0x4002, "B5 (ISO)", 0, 1000, 1400, &size));
  sizes->AddChild(new GCustomMediaSize(0x4003, "Envelope Japan #4 ", 0, 1000, 1400, &size));
  GUIContext* context = sheet.fContext.get();
  // One id runs through both calls, so `back` starts from `to`. 0x4001 is named "B5 ISO" and
  // becomes 56; 56 is named "B5 (ISO)", which is stored as 0x4002, so the trip does not end where
  // it began. An id with no fixed name, such as 47 or 0x4003, ends as 0.
  const struct {
    int16_t in, to, back;
  } cases[] = {{0x4001, 56, 0x4002},
               {0x4003, 0x4003, 0},
               {0x4009, 0x4009, 0},
               {56, 56, 0x4002},
               {47, 47, 0}};
  for (const auto& c : cases) {
    int16_t id = c.in;
    ToFixedPaperId(context, &id);
    EXPECT_EQ(c.to, id) << c.in;
    FromFixedPaperId(context, &id);
    EXPECT_EQ(c.back, id) << c.in;
  }
}

TEST(PaperSet, HoldsTheEnvelopeIds) {
  std::vector<int16_t> in;
  for (int16_t id = 0; id < 100; ++id)
    if (IsInPaperSet(id)) in.push_back(id);
  // The whole range is compared, so an id too many fails as surely as a missing one.
  EXPECT_EQ((std::vector<int16_t>{8, 9, 10, 11, 12, 13, 14, 15, 16, 50, 52, 59, 60, 73}), in);
  // 0x4008 differs from member 8 only by the 0x4000 bit, which must not be masked off.
  EXPECT_FALSE(IsInPaperSet(0x4000 + 8));
}

TEST(StringIdMaps, MapSmallValuesAndNothingElse) {
  // The rows -1 and 15 lie just outside the booklet range. From 0 to 8 the booklet ids run on from
  // 11032, but 11 and 12 give 13625 and 13626 while 13 and 14 give 13623 and 13624, so no single
  // offset can replace the map. Page orders stop at 3.
  const struct {
    int16_t value;
    uint16_t booklet, order;
  } cases[] = {
      {-1, kNoStringId, kNoStringId}, {0, 11032, 11047},        {3, 11035, 11050},
      {4, 11036, kNoStringId},        {8, 11040, kNoStringId},  {9, 13524, kNoStringId},
      {10, 13525, kNoStringId},       {11, 13625, kNoStringId}, {12, 13626, kNoStringId},
      {13, 13623, kNoStringId},       {14, 13624, kNoStringId}, {15, kNoStringId, kNoStringId}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.booklet, BookletItemStringId(c.value)) << c.value;
    EXPECT_EQ(c.order, PageOrderStringId(c.value)) << c.value;
  }
  EXPECT_EQ(kNoStringId, MappedPaperNameStringId(nullptr, 1));
}

// --- Character coverage ---------------------------------------------------------

// A format 4 table from its segment count on, big-endian words.
std::vector<uint8_t> Cmap(const std::vector<std::pair<uint16_t, uint16_t>>& segments) {
  const size_t n = segments.size();
  // Finds the largest power of two not above the segment count, for the search fields. Three
  // segments give range 2 and selector 1, so the header words are 6, 4, 1 and 2.
  size_t range = 1, selector = 0;
  while (range * 2 <= n) range *= 2, ++selector;
  std::vector<uint16_t> words = {static_cast<uint16_t>(2 * n), static_cast<uint16_t>(2 * range),
                                 static_cast<uint16_t>(selector),
                                 static_cast<uint16_t>(2 * n - 2 * range)};
  for (const auto& s : segments) words.push_back(s.second);
  // The padding word that format 4 places between the end codes and the start codes.
  words.push_back(0);
  // The table ends with the start codes; the deltas and range offsets that follow in a full
  // subtable are left out, so the coverage test must manage without them.
  for (const auto& s : segments) words.push_back(s.first);
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) bytes.push_back(static_cast<uint8_t>(w >> 8)), bytes.push_back(w & 0xFF);
  return bytes;
}

TEST(CharCoverage, SegmentsAnswerAndCutTablesGiveFalse) {
  const std::vector<uint8_t> small = Cmap({{0x20, 0x7E}, {0xA0, 0xFF}, {0xFFFF, 0xFFFF}});
  std::vector<std::pair<uint16_t, uint16_t>> many;
  // Segment i runs from 0x100 * i + 0x10 to 0x100 * i + 0x40, which leaves gaps to probe: 0x1340
  // is the last character of segment 19 and 0x1341 the first one past it, while 0x0D0F lies just
  // before segment 13.
  for (uint16_t i = 0; i < 20; ++i)
    many.push_back(
        {static_cast<uint16_t>(0x100 * i + 0x10), static_cast<uint16_t>(0x100 * i + 0x40)});
  many.push_back({0xFFFF, 0xFFFF});
  const std::vector<uint8_t> large = Cmap(many);  // more than 15 bytes of end codes
  const struct {
    const std::vector<uint8_t>* table;
    uint16_t c;
    bool covered;
  } cases[] = {{&small, 0x41, true},    {&small, 0x7F, false},   {&small, 0x1F, false},
               {&small, 0xA0, true},    {&small, 0xFF, true},    {&small, 0x100, false},
               {&large, 0x0010, true},  {&large, 0x0041, false}, {&large, 0x1340, true},
               {&large, 0x1341, false}, {&large, 0x1320, true},  {&large, 0x0D0F, false},
               {&large, 0xFFFF, true}};
  for (const auto& c : cases)
    EXPECT_EQ(c.covered, IsCharCovered(c.c, c.table->data(), c.table->size())) << c.c;
  // Cut anywhere, the table answers false rather than read past its end.
  for (size_t cut = 0; cut < small.size(); ++cut)
    EXPECT_FALSE(IsCharCovered(0x41, small.data(), cut)) << cut;
  // A null table gives false whatever size is claimed for it.
  EXPECT_FALSE(IsCharCovered(0x41, nullptr, 64));
  // A segment count beyond the bytes.
  std::vector<uint8_t> lying = small;
  // Byte 1 is the low byte of twice the segment count, so the table now claims 32 segments. Their
  // end codes alone would take 64 bytes, and the table has 22.
  lying[1] = 0x40;
  EXPECT_FALSE(IsCharCovered(0x41, lying.data(), lying.size()));
}

}  // namespace
