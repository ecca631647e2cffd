// The device-mode core: the default block against the layout's own table,
// and the sizes, conversions and merges.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/unidrv/printoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/system/localeinfo.h"
#include "testing/testmachine.h"

namespace {

// Runs OemDevMode on heap blocks prefilled with a marker byte, so that a byte the code should not
// write can be told from one it should. Call packs the arguments into a parameter record,
// PublicMode supplies the public settings, and FullBlock makes an input by running the defaults
// and then overwriting them. Expected values are given by literal byte offset, not by field name,
// so a shift in the struct's layout fails the tests. Most checks compare the output with the
// DefaultGolden table, with the input block, or with the untouched marker.
constexpr BYTE kFill = 0xA5;

// A block as a heap buffer of exactly its size, filled with a marker byte.
struct Block {
  // The vector has no spare bytes counted in its size, so a block made one byte short really is
  // one byte short.
  explicit Block(size_t size = kOemDevmodeSize) : fBytes(size, kFill) {}
  OemPrivateDevmode* dm() { return reinterpret_cast<OemPrivateDevmode*>(fBytes.data()); }
  BYTE* at(size_t offset) { return fBytes.data() + offset; }
  // Goes through memcpy, so any offset works, aligned or not.
  DWORD u32(size_t offset) const {
    DWORD v;
    std::memcpy(&v, fBytes.data() + offset, 4);
    return v;
  }
  void put32(size_t offset, DWORD v) { std::memcpy(fBytes.data() + offset, &v, 4); }
  // Writes low byte first and runs one step past the text to add the terminator. Bytes after that
  // keep their old content; "Draft" touches 12 bytes of its field.
  void putText(size_t offset, std::u16string_view text) {
    for (size_t i = 0; i <= text.size(); ++i) {
      const char16_t c = i < text.size() ? text[i] : 0;
      fBytes[offset + 2 * i] = static_cast<BYTE>(c);
      fBytes[offset + 2 * i + 1] = static_cast<BYTE>(c >> 8);
    }
  }
  std::vector<BYTE> fBytes;
};

// The values differ from the block's defaults and mostly from each other, so a snapshot field
// filled from the wrong source shows up.
DEVMODEW PublicMode() {
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmOrientation = 2;
  dm.dmDuplex = 3;
  dm.dmPaperSize = 9;
  dm.dmDefaultSource = 7;
  dm.dmMediaType = 261;
  dm.dmColor = 2;
  dm.dmCopies = 4;
  dm.dmCollate = 1;
  dm.dmTTOption = 3;
  dm.dmICMMethod = 11;
  dm.dmICMIntent = 13;
  // 31 characters and the terminator fill dmFormName's 32 exactly, and the name is longer than the
  // 16 characters the snapshot keeps.
  const std::u16string form = u"A Form Name Longer Than Sixteen";
  std::memcpy(dm.dmFormName, form.c_str(), (form.size() + 1) * 2);
  return dm;
}

// Holds the parameter record for one OemDevMode call. fParam stays reachable, so a test can spoil
// one member before Run or read cbBufSize after it.
struct Call {
  Call(DWORD mode, void* in, void* out, DEVMODEW* publicIn, DEVMODEW* publicOut, DWORD size) {
    fParam.cbSize = sizeof fParam;
    // Placeholder handles: the argument check wants them non-null, and the device-mode code does
    // not use them otherwise.
    fParam.hPrinter = reinterpret_cast<HANDLE>(1);
    fParam.hModule = reinterpret_cast<HANDLE>(2);
    fParam.pPublicDMIn = publicIn;
    fParam.pPublicDMOut = publicOut;
    fParam.pOEMDMIn = in;
    fParam.pOEMDMOut = out;
    fParam.cbBufSize = size;
    fMode = mode;
  }
  BOOL Run() { return OemHelper().OemDevMode(fMode, &fParam); }
  OEMDMPARAM fParam{};
  DWORD fMode;
};

class OemDevModeTest : public ::testing::Test {
 protected:
  // Sets the two machine facts the defaults depend on: the user name, stored in upper case, and
  // the country, which decides metricUnits. fMachine is a member, so it exists before SetUp runs.
  void SetUp() override {
    KvMachineSetUserName(u"jdoe");
    KvMachineSetUserCountry(49);
  }
  KvFreshMachine fMachine;
};

// Little-endian bytes with the two-byte terminator at the end. Callers then resize the result to
// the field's full size, which demands zeros up to its last byte.
std::vector<BYTE> Utf16(std::u16string_view text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The bytes of a 32-bit value in memory order, low byte first: 52 gives 34 00 00 00.
std::vector<BYTE> Word(DWORD v) {
  return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
          static_cast<BYTE>(v >> 24)};
}

// Every field with a default, as the layout's table gives it; the public
// mode's values where the table names one.
std::map<size_t, std::vector<BYTE>> DefaultGolden() {
  std::map<size_t, std::vector<BYTE>> g;
  // Size, signature and version. The first four bytes read 0x127C, which is 4732: the tiles start
  // at 4632 and take 25 times 4 bytes.
  g[0] = {0x7C, 0x12, 0x00, 0x00, 0x49, 0x55, 0x56, 0x4B, 0x02, 0x00, 0x11, 0x00};
  g[24] = Word(1);
  g[28] = Word(0);
  g[32] = Word(0);
  g[44] = Word(0);
  g[48] = {0x02, 0x00, 0x03, 0x00, 0x64, 0x00};  // orientation, duplex, 100
  g[104] = Word(0);
  g[108] = Word(1);
  g[112] = Word(6);
  for (size_t at : {116, 120, 132, 136, 148, 152, 168}) g[at] = Word(0);
  g[164] = Word(0);  // colour public mode: not greyscale
  std::vector<BYTE> none = Utf16(u" [none]");
  // The name and its terminator take 16 bytes, and the other 496 must be zero, which fails if the
  // field is not cleared before the text is set.
  none.resize(512, 0);
  g[172] = none;
  g[684] = none;
  g[1708] = {0x34, 0x00, 0x00, 0x00};
  g[1712] = Word(80);
  g[1716] = Word(0);
  g[1720] = Word(1);
  g[1724] = Word(0);
  g[1728] = {0xC0, 0xC0, 0xC0, 0x00};
  g[1732] = Word(0);
  g[1736] = {0xC0, 0xC0, 0xC0, 0x00};
  for (size_t at : {1744, 1748, 1752, 1768}) g[at] = Word(0);
  g[1756] = Word(9);
  g[1760] = Word(1);
  g[1764] = Word(100);
  // The bytes of 1.0f, 0x3F800000.
  g[1772] = {0x00, 0x00, 0x80, 0x3F};
  // The finishing group, zero apart from nupChoice at 1792 and manualFeedFaceUp at 1816.
  for (size_t at = 1776; at <= 1824; at += 4) g[at] = Word(at == 1792 || at == 1816 ? 1 : 0);
  for (size_t at : {1832, 1836, 1840, 2872, 2944, 2948}) g[at] = Word(0);
  std::vector<BYTE> user = Utf16(u"JDOE");
  user.resize(514, 0);
  g[1844] = user;
  g[2358] = std::vector<BYTE>(514, 0);
  g[2952] = Word(1);
  // The public mode's source 7 and, below, its media type 261, each repeated in four fields.
  for (size_t at : {2956, 2968, 2992, 3000}) g[at] = Word(7);
  for (size_t at : {2960, 2972, 2996, 3004}) g[at] = Word(261);
  for (size_t at : {2964, 2976, 3012, 3016}) g[at] = Word(0);
  g[2980] = {0xFF, 0xFF, 0xFF, 0xFF};
  g[3020] = std::vector<BYTE>(512 + 300, 0);  // resolution name and the three names
  g[3832] = Word(1);                          // Germany: millimetres
  g[4348] = std::vector<BYTE>(164, 0);
  g[4512] = std::vector<BYTE>(96, 0);
  g[4608] = Word(2);
  g[4612] = {0xFF, 0xFF, 0xFF, 0xFF};
  g[4616] = std::vector<BYTE>(16, 0);
  for (size_t i = 0; i < 25; ++i) g[4632 + 4 * i] = Word(1);
  return g;
}

// An offset missing from the table is a claim too: the second loop requires every such byte to
// hold the marker still. A new default therefore needs a table entry, or this test fails.
TEST_F(OemDevModeTest, DefaultWritesTheTableAndLeavesEveryOtherByte) {
  Block out;
  DEVMODEW pub = PublicMode();
  Call call(OEMDM_DEFAULT, nullptr, out.dm(), &pub, nullptr, kOemDevmodeSize);
  ASSERT_TRUE(call.Run());
  std::vector<bool> covered(kOemDevmodeSize, false);
  for (const auto& [offset, bytes] : DefaultGolden()) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      covered[offset + i] = true;
      EXPECT_EQ(out.fBytes[offset + i], bytes[i]) << "byte " << offset + i;
    }
  }
  for (size_t i = 0; i < kOemDevmodeSize; ++i) {
    if (covered[i]) continue;
    EXPECT_EQ(out.fBytes[i], kFill) << "byte " << i << " has no default";
  }
}

TEST_F(OemDevModeTest, SizeAndArgumentChecks) {
  Block out;
  DEVMODEW pub = PublicMode();
  // The size query passes neither a buffer nor a size, and the needed size comes back in
  // cbBufSize.
  Call size(OEMDM_SIZE, nullptr, nullptr, &pub, nullptr, 0);
  EXPECT_TRUE(size.Run());
  EXPECT_EQ(size.fParam.cbBufSize, kOemDevmodeSize);

  // A buffer one byte short is refused and left as it is.
  Block shortBlock(kOemDevmodeSize - 1);
  Call small(OEMDM_DEFAULT, nullptr, shortBlock.dm(), &pub, nullptr, kOemDevmodeSize - 1);
  EXPECT_FALSE(small.Run());
  EXPECT_EQ(shortBlock.fBytes, std::vector<BYTE>(kOemDevmodeSize - 1, kFill));

  struct Case {
    const char* fWhat;
    void (*fBreak)(OEMDMPARAM*);
    DWORD fMode;
  };
  // Every case starts from a call with valid arguments and spoils one thing, so the refusal has a
  // single cause. The lambdas capture nothing, which lets them convert to the plain function
  // pointer in Case.
  const Case cases[] = {
      {"record size 35", [](OEMDMPARAM* p) { p->cbSize = 35; }, OEMDM_DEFAULT},
      {"no printer", [](OEMDMPARAM* p) { p->hPrinter = nullptr; }, OEMDM_DEFAULT},
      {"no module", [](OEMDMPARAM* p) { p->hModule = nullptr; }, OEMDM_SIZE},
      {"no output with a size", [](OEMDMPARAM* p) { p->pOEMDMOut = nullptr; }, OEMDM_CONVERT},
      {"merge without input", [](OEMDMPARAM* p) { p->pOEMDMIn = nullptr; }, OEMDM_MERGE},
      {"unknown mode", [](OEMDMPARAM*) {}, 5},
  };
  Block in;
  for (const Case& c : cases) {
    Call call(c.fMode, in.dm(), out.dm(), &pub, nullptr, kOemDevmodeSize);
    c.fBreak(&call.fParam);
    EXPECT_FALSE(call.Run()) << c.fWhat;
  }
  // One output serves all the cases, so this single comparison shows that none of the refused
  // calls wrote to it.
  EXPECT_EQ(out.fBytes, std::vector<BYTE>(kOemDevmodeSize, kFill));
  // Reset first, so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_FALSE(OemHelper().OemDevMode(OEMDM_DEFAULT, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// A block of this version with distinct values in every group.
Block FullBlock() {
  Block b;
  DEVMODEW pub = PublicMode();
  // Starting from the defaults gives the block a valid header, which later decides whether its
  // groups are copied.
  Call call(OEMDM_DEFAULT, nullptr, b.dm(), &pub, nullptr, kOemDevmodeSize);
  call.Run();
  // Values derived from the offset make a misplaced copy visible: the word at 12 holds 1012, the
  // one at 16 holds 1016. The word at 20 is the page language and is replaced right after.
  for (size_t at = 12; at <= 44; at += 4) b.put32(at, static_cast<DWORD>(at + 1000));
  b.put32(20, PDL_PS);
  b.put32(48, 0x00020001);
  b.put32(104, 1);
  for (size_t at = 108; at <= 168; at += 4) b.put32(at, static_cast<DWORD>(at));
  b.putText(172, u"Draft");
  b.putText(684, u"DRAFT COPY");
  b.putText(1196, u"Courier New");
  // Includes 1740, which gets 5220, so a merge that copied this word would disturb the marker in
  // the output.
  for (size_t at = 1708; at <= 1768; at += 4) b.put32(at, static_cast<DWORD>(at * 3));
  for (size_t at = 1776; at <= 1824; at += 4) b.put32(at, static_cast<DWORD>(at - 1700));
  for (size_t at = 1828; at <= 1840; at += 4) b.put32(at, static_cast<DWORD>(at - 1800));
  b.putText(1844, u"ALICE");
  b.putText(2358, u"Quarterly");
  for (size_t at = 2872; at <= 2952; at += 4) b.put32(at, static_cast<DWORD>(at - 2800));
  for (size_t at = 2956; at <= 3016; at += 4) b.put32(at, static_cast<DWORD>(at - 2900));
  b.putText(3020, u"600dpi");
  b.putText(3532, u"one");
  b.putText(3632, u"two");
  b.putText(3732, u"three");
  b.put32(3832, 0);
  // The help file text is there to be left behind; the merge test expects the marker in this
  // field.
  b.putText(3836, u"help.hlp");
  b.putText(4348, u"My Quick Set");
  for (size_t at = 4512; at < 4608; at += 4) b.put32(at, static_cast<DWORD>(at));
  b.put32(4608, 1);
  b.put32(4612, 832);
  std::memcpy(b.at(4616), "winword.exe", 12);
  // Alternates 0 and 1, since tiles that are all 1 could not be told from the defaults.
  for (size_t i = 0; i < 25; ++i) b.put32(4632 + 4 * i, i % 2);
  // Puts the override flag, numbered by the loop above, back to 0, so that the resolution stays
  // out of the tests that do not ask for it.
  b.put32(3016, 0);
  return b;
}

// The copied text fields (offset, bytes), and the host-application bytes.
const std::pair<size_t, size_t> kTextFields[] = {{172, 512},  {684, 512},  {1196, 512}, {1844, 514},
                                                 {2358, 514}, {3020, 512}, {3532, 100}, {3632, 100},
                                                 {3732, 100}, {4348, 164}, {4616, 16}};

// The ranges are half open: 172 with 512 bytes covers 172 to 683, and 684 belongs to the next
// field.
bool InText(size_t i) {
  for (const auto& [offset, bytes] : kTextFields)
    if (i >= offset && i < offset + bytes) return true;
  return false;
}

// Sorts the bytes from 12 on into those that must keep the marker, those compared with the input
// one by one, and the snapshot and texts, which have checks of their own.
TEST_F(OemDevModeTest, MergeOfTheSameVersionCopiesEveryGroupButTheHelpFileAnd1740) {
  Block in = FullBlock();
  Block out;
  DEVMODEW pub = PublicMode();
  Call call(OEMDM_MERGE, in.dm(), out.dm(), &pub, nullptr, kOemDevmodeSize);
  ASSERT_TRUE(call.Run());
  for (size_t i = 12; i < kOemDevmodeSize; ++i) {
    const bool header = i < 12;
    // Bytes 62 and 63 lie inside the snapshot area but belong to no copied field.
    const bool unused = (i >= 62 && i < 64) || (i >= 1740 && i < 1744) || (i >= 3836 && i < 4348);
    if (header || unused) {
      EXPECT_EQ(out.fBytes[i], kFill) << "byte " << i;
      continue;
    }
    if (i >= 54 && i < 104) continue;  // the snapshot, below
    if (InText(i)) continue;           // the texts, below
    EXPECT_EQ(out.fBytes[i], in.fBytes[i]) << "byte " << i;
  }
  // Texts are compared up to the terminator, as the bytes behind it are not part of the value. The
  // host-application bytes are read in pairs as well, which still compares them correctly because
  // both sides are treated alike.
  for (const auto& [offset, bytes] : kTextFields) {
    std::u16string a, b;
    for (size_t k = 0; k + 1 < bytes; k += 2) {
      const char16_t x =
          static_cast<char16_t>(in.fBytes[offset + k] | in.fBytes[offset + k + 1] << 8);
      if (x == 0) break;
      a.push_back(x);
    }
    for (size_t k = 0; k + 1 < bytes; k += 2) {
      const char16_t x =
          static_cast<char16_t>(out.fBytes[offset + k] | out.fBytes[offset + k + 1] << 8);
      if (x == 0) break;
      b.push_back(x);
    }
    EXPECT_EQ(a, b) << "text at " << offset;
  }
  // Five characters and the terminator, 12 bytes.
  EXPECT_EQ(std::memcmp(out.at(172), u"Draft", 12), 0);
  EXPECT_EQ(out.u32(1708), 1708u * 3);
  EXPECT_EQ(out.u32(2956), 56u);
  EXPECT_EQ(std::memcmp(out.at(4616), "winword.exe", 12), 0);
  // The snapshot comes from the public mode.
  EXPECT_EQ(out.dm()->snapCopies, 4);
  EXPECT_EQ(out.dm()->snapCollate, 1);
  EXPECT_EQ(out.dm()->snapTTOption, 3);
  EXPECT_EQ(out.dm()->snapColor, 2);
  EXPECT_EQ(out.dm()->snapICMMethod, 11u);
  EXPECT_EQ(out.dm()->snapICMIntent, 13u);
  // 32 bytes are 16 characters of the form name, so the snapshot has no terminator here.
  EXPECT_EQ(std::memcmp(out.dm()->snapFormName, pub.dmFormName, 32), 0);
  // A merge writes no header.
  EXPECT_EQ(out.u32(0), 0xA5A5A5A5u);
}

TEST_F(OemDevModeTest, ConvertFromAnOlderVersionDefaultsTheGroupsAndKeepsTheGeneralWords) {
  Block in = FullBlock();
  // One below the current 0x110002, which is enough to make the groups fall back to defaults.
  in.put32(8, 0x110001);
  Block out;
  DEVMODEW pub = PublicMode();
  Call call(OEMDM_CONVERT, in.dm(), out.dm(), &pub, nullptr, kOemDevmodeSize);
  ASSERT_TRUE(call.Run());
  EXPECT_EQ(out.u32(0), kOemDevmodeSize);
  EXPECT_EQ(out.u32(4), kOemSignature);
  EXPECT_EQ(out.u32(8), kOemVersion);
  // The general words are neither copied from the other version nor defaulted, so the marker must
  // survive.
  for (size_t at = 12; at <= 44; at += 4) EXPECT_EQ(out.u32(at), 0xA5A5A5A5u) << at;
  EXPECT_EQ(out.u32(4348), 0xA5A5A5A5u);  // the Quick Set name is not the output's default
  EXPECT_EQ(out.dm()->layoutPercent, 100);
  // The default angle; a copy would have brought 5124 from the input.
  EXPECT_EQ(out.u32(1708), 52u);
  EXPECT_EQ(OemFieldText(out.dm()->wmName), u" [none]");
  EXPECT_EQ(out.u32(1792), 1u);
  EXPECT_EQ(out.u32(2980), 0xFFFFFFFFu);
  // The snapshot is taken from the public mode even though the group was defaulted.
  EXPECT_EQ(out.dm()->snapCopies, 4);
}

// The output's public TrueType option starts at 1 and must become 2 only for a PCL input combined
// with an output block in download mode.
TEST_F(OemDevModeTest, ConvertTrueTypeRuleFollowsTheInputLanguage) {
  struct Case {
    DWORD fLanguage;
    DWORD fOutputTrueType;
    SHORT fExpected;
  };
  const Case cases[] = {{PDL_PCL5, 2, 2}, {PDL_PCL6, 2, 2}, {PDL_PS, 2, 1}, {PDL_PCL6, 1, 1}};
  for (const Case& c : cases) {
    Block in = FullBlock();
    in.put32(20, c.fLanguage);
    Block out;
    // The mode is set in the output because the rule reads it there. FullBlock's own value is 1,
    // so reading the input instead, or copying it over first, would fail the first two cases.
    out.put32(4608, c.fOutputTrueType);
    DEVMODEW pub = PublicMode(), pubOut = PublicMode();
    pubOut.dmTTOption = 1;
    Call call(OEMDM_CONVERT, in.dm(), out.dm(), &pub, &pubOut, kOemDevmodeSize);
    ASSERT_TRUE(call.Run());
    EXPECT_EQ(pubOut.dmTTOption, c.fExpected) << c.fLanguage << " " << c.fOutputTrueType;
  }
}

// A failed allocation makes the version read return FALSE. Merge then refuses and writes nothing,
// while convert succeeds with the header alone: the angle at 1708 keeps the marker and is not
// defaulted.
TEST_F(OemDevModeTest, UnreadableVersionFailsMergeButNotConvert) {
  Block in = FullBlock();
  Block out;
  DEVMODEW pub = PublicMode();
  KvLocalAllocFail(0, 1);
  Call merge(OEMDM_MERGE, in.dm(), out.dm(), &pub, nullptr, kOemDevmodeSize);
  EXPECT_FALSE(merge.Run());
  EXPECT_EQ(out.fBytes, std::vector<BYTE>(kOemDevmodeSize, kFill));
  KvLocalAllocFail(0, 1);
  Call convert(OEMDM_CONVERT, in.dm(), out.dm(), &pub, nullptr, kOemDevmodeSize);
  EXPECT_TRUE(convert.Run());
  KvLocalAllocFail(0, 0);
  EXPECT_EQ(out.u32(8), kOemVersion);
  EXPECT_EQ(out.u32(1708), 0xA5A5A5A5u);
}

// Each copied text must give up its last character for the terminator: 512 bytes hold 256
// characters, so 255 remain, and 164 bytes leave 81.
TEST_F(OemDevModeTest, CopiedNamesStayInsideTheirFields) {
  // An input whose names fill their fields without a terminator.
  Block in = FullBlock();
  std::memset(in.at(172), 'A', 512);
  std::memset(in.at(1844), 'B', 514);
  std::memset(in.at(4348), 'C', 164);
  std::memset(in.at(4616), 'D', 16);
  Block out;
  DEVMODEW pub = PublicMode();
  Call call(OEMDM_MERGE, in.dm(), out.dm(), &pub, nullptr, kOemDevmodeSize);
  ASSERT_TRUE(call.Run());
  EXPECT_EQ(OemFieldText(out.dm()->wmName).size(), 255u);
  // The last character of the field, at offset 682, must be the terminator.
  EXPECT_EQ(out.u32(172 + 510) & 0xFFFF, 0u);
  EXPECT_EQ(OemFieldText(out.dm()->jobUserName).size(), 256u);
  EXPECT_EQ(OemFieldText(out.dm()->quickSetName).size(), 81u);
  // Byte 14 is the fifteenth and last one copied; byte 15 is forced to zero.
  EXPECT_EQ(out.fBytes[4616 + 14], 'D');
  EXPECT_EQ(out.fBytes[4616 + 15], 0);
  EXPECT_EQ(out.u32(684), in.u32(684));  // the neighbour field is the input's text
}

TEST_F(OemDevModeTest, ApplicationResolutionOverride) {
  struct Case {
    const char16_t* fProgram;
    const char16_t* fName;
    SHORT fInput;
    SHORT fExpected;
  };
  // A plain match, a match in another case, the excluded program, and a name missing from the
  // table. The last two must leave the input resolution of 300 alone.
  const Case cases[] = {
      {u"C:\\Apps\\winword.exe", u"600dpi", 300, 600},
      {u"C:\\Apps\\WINWORD.EXE", u"1200DPI", 300, 1200},
      {u"C:\\Apps\\qpw.exe", u"600dpi", 300, 300},
      {u"C:\\Apps\\winword.exe", u"720dpi", 300, 300},
  };
  for (const Case& c : cases) {
    KvSetProgramPath(c.fProgram);
    Block in = FullBlock();
    // The flag travels in the input block and reaches the output with the paper group, before the
    // override looks at it.
    in.put32(3016, 1);
    in.putText(3020, c.fName);
    Block out;
    DEVMODEW pub = PublicMode(), pubOut = PublicMode();
    pub.dmPrintQuality = pub.dmYResolution = c.fInput;
    pubOut.dmPrintQuality = pubOut.dmYResolution = c.fInput;
    Call call(OEMDM_MERGE, in.dm(), out.dm(), &pub, &pubOut, kOemDevmodeSize);
    ASSERT_TRUE(call.Run());
    // Both public modes are checked, as the override writes to the input as well as the output.
    for (const DEVMODEW* dm : {&pub, &pubOut}) {
      EXPECT_EQ(dm->dmPrintQuality, c.fExpected) << static_cast<int>(c.fExpected);
      EXPECT_EQ(dm->dmYResolution, c.fExpected);
    }
  }
  KvSetProgramPath(u"");
}

// The field could hold 256 characters, so the cut to 255 comes from the limit passed for the
// default and not from the field's size.
TEST_F(OemDevModeTest, DefaultUserNameIsCutAt255Characters) {
  KvMachineSetUserName(std::u16string(256, u'x'));  // the longest a system name can be
  Block out;
  DEVMODEW pub = PublicMode();
  Call call(OEMDM_DEFAULT, nullptr, out.dm(), &pub, nullptr, kOemDevmodeSize);
  ASSERT_TRUE(call.Run());
  EXPECT_EQ(OemFieldText(out.dm()->jobUserName), std::u16string(255, u'X'));
}

// Calls the group merges directly, because OemDevMode does not pass their result on. The input
// block is readable, which leaves the null public mode as the sole reason to fail.
TEST_F(OemDevModeTest, GroupMergesNeedThePublicModeWhereTheyReadIt) {
  Block in = FullBlock();
  Block out;
  OemHelper h;
  SetLastError(0);
  EXPECT_FALSE(h.OemDevModeMergeFinishing(out.dm(), nullptr, in.dm()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(h.OemDevModeMergeJobStorage(out.dm(), nullptr, in.dm()));
  // Neither refused merge may have written a byte.
  EXPECT_EQ(out.fBytes, std::vector<BYTE>(kOemDevmodeSize, kFill));
  DWORD version = 0;
  EXPECT_TRUE(h.GetOemDevmodeVersion(in.dm(), &version));
  EXPECT_EQ(version, kOemVersion);
  // The scratch block used to read the version has to be freed by the time the call returns.
  EXPECT_EQ(KvLocalBlockCount(), 0u);
}

}  // namespace
