// The installed-font file: its name and place, what the commit writes for
// fonts added and removed, what it keeps of entries written by others, and
// the font list's moves between the found and the installed fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/fonts/fontinstaller.h"
#include "oem/oemui/fonts/ufffile.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/uuid.h"
#include "platform/win32/window/messagebox.h"
#include "testing/fontprinter.h"
#include "testing/pfmbuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Drives the font list and the installed-font file through CFeatureRules without a dialog, and
// checks the file's bytes. A test writes metric files into a temporary folder, has Install set the
// folder, scan it and mark fonts, then calls CommitFonts and reads the file that the printer's
// "ExternalFontFile" value names. Fresh drops the context in between, so what ReadInstalledFonts
// lists afterwards has to come from that file. Numbers in the file are little-endian, and offsets
// count from its start.
uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

Bytes Pfm(const std::string& face, const std::string& selection) {
  kvtest::PfmSpec s;
  s.face = face;
  s.selection = selection;
  return kvtest::BuildPfm(s);
}

std::u16string Wide(const std::string& s) { return KvFromUtf8(s); }

// The printer's driver path lies under a temporary root of the test's own, so the unifont folder
// derived from it does too. fRules and fParam last the whole test, while Fresh replaces fContext.
class FontFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    fRoot = fs::temp_directory_path() /
            ("kvfonts-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(fRoot / "spool/drivers/w32x86/3");
    fs::create_directories(fRoot / "fonts");
    fs::create_directories(fRoot / "other");
    fPrinter = kvtest::AddDriverPathPrinter(
        fName, Wide(fRoot.string()) + u"\\spool\\drivers\\w32x86\\3\\unidrv.dll");
    ASSERT_NE(fPrinter, nullptr);
    fParam.cbSize = sizeof fParam;
    fParam.hPrinter = fPrinter;
    fParam.dwFlags = FG_CANCHANGE;
    fRules.pdlType = PDL_PCL5;
    Fresh();
    kvwin::ResetMessageBoxes();
  }
  void TearDown() override {
    fRules.FreeFontList(&fContext);
    ClosePrinter(fPrinter);
    KvDeletePrinter(fName);
    fs::remove_all(fRoot);
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  // A new dialog's context over the same printer.
  void Fresh() {
    // Freed first, as the assignment below overwrites the context's pointers to the list.
    fRules.FreeFontList(&fContext);
    fContext = FontInstallerContext{&fParam, &fRules, nullptr, nullptr, nullptr, 0, nullptr};
  }
  void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::u16string Folder(const char* name) { return Wide((fRoot / name).string()); }
  fs::path Unifont() { return fRoot / "spool/drivers/unifont"; }
  std::u16string FontFileValue() {
    WCHAR text[300] = {};
    DWORD type = 0, needed = 0;
    GetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"ExternalFontFile"), &type,
                    reinterpret_cast<LPBYTE>(text), sizeof text, &needed);
    return KvWide(text);
  }
  void SetFontFileValue(const std::u16string& path) {
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"ExternalFontFile"), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(path.c_str())),
                    static_cast<DWORD>((path.size() + 1) * 2));
  }
  // The names the dialog lists as installed.
  std::vector<std::u16string> Installed() {
    std::vector<std::u16string> names;
    for (FontNode* n = fContext.head; n; n = n->next)
      if (n->flags & kFontInInstalledList) names.push_back(KvWide(n->name));
    return names;
  }
  // Scans a folder and marks fonts to install.
  void Install(const char* folder, std::initializer_list<const char16_t*> names) {
    // The scan reads the folder set just before it, and the names to mark have to be listed by
    // then. A failed assertion leaves this function, not the calling test.
    const std::u16string path = Folder(folder);
    fRules.SetFontFolder(&fContext, path.c_str());
    fRules.ScanFontFolder(&fContext);
    for (const char16_t* n : names) ASSERT_TRUE(fRules.MarkFontToAdd(&fContext, n)) << KvToUtf8(n);
  }
  fs::path FontFile() { return fs::path(KvHostPath(FontFileValue())); }

  fs::path fRoot;
  std::u16string fName = u"Fonts";
  HANDLE fPrinter = nullptr;
  OEMFONTINSTPARAM fParam{};
  CFeatureRules fRules;
  FontInstallerContext fContext{};
};

TEST_F(FontFileTest, TheFirstFontMakesAGuidNamedFileThatReadsBack) {
  Write(fRoot / "fonts/cour.pfm", Pfm("Courier", "\x1B(s0p10h12v0s0b4099T"));
  Write(fRoot / "fonts/cart.pcm",
        kvtest::BuildPcm("Cartridge A", {Pfm("Univers", "\x1B(s1p#HEIGHTv4148T"),
                                         Pfm("Garamond", "\x1B(s1p10v4197T")}));
  EXPECT_FALSE(fRules.ReadInstalledFonts(&fContext));  // no file yet
  // The file name comes from this UUID: the first part loses its leading zeros, 0x0012ABCD giving
  // 12abcd, and the last eight bytes go in as swapped pairs, 11 22 giving 2211 and 33 44 giving
  // 4433.
  KvQueueUuid(UUID{0x0012ABCD, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}});
  Install("fonts", {u"Courier 12pt", u"Univers"});
  EXPECT_TRUE(fRules.CommitFonts(&fContext));
  const std::u16string expected =
      Wide(fRoot.string()) + u"\\spool\\drivers\\unifont\\12abcd-9abc-def0-2211-443366558877.UFF";
  EXPECT_EQ(FontFileValue(), expected);
  const Bytes file = Read(Unifont() / "12abcd-9abc-def0-2211-443366558877.UFF");
  ASSERT_GE(file.size(), 48u + 72u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "UFF1");
  // The values at offsets 4 to 28. The third is the number of fonts, and the next two count glyph
  // and variable data blocks, of which there are none here; 48 is the header's size and so the
  // place of the first entry.
  const uint32_t header[] = {0x00010001, 48, 2, 0, 0, 48, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(U32(file, 4 + 4 * i), header[i]) << i;
  // Each entry: "FREC", 36, its index, glyph set 0, flags 1, "KVFI", the
  // name at a multiple of 8, the data header at the next one.
  for (uint32_t e = 0; e < 2; ++e) {
    const size_t at = 48 + 36 * e;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), "FREC");
    // The low half is the entry's size and the high half its index, so the second entry reads
    // 0x00010024.
    EXPECT_EQ(U32(file, at + 4), 36u | e << 16);
    EXPECT_EQ(U32(file, at + 8), 0x10000u);
    EXPECT_EQ(std::string(file.begin() + at + 12, file.begin() + at + 16), "KVFI");
    const uint32_t name = U32(file, at + 16), data = U32(file, at + 24);
    EXPECT_EQ(name % 8, 0u);
    EXPECT_EQ(data % 8, 0u);
    // Cartridge name, glyph data and variable data; zero means absent, and that holds for Univers
    // too, although it came out of a cartridge file.
    EXPECT_EQ(U32(file, at + 20) | U32(file, at + 28) | U32(file, at + 32), 0u);
    EXPECT_EQ(std::string(file.begin() + data, file.begin() + data + 4), "DUFM");
    // The data header has the same form: its size of 16 in the low half, the entry's index in the
    // high half.
    EXPECT_EQ(U32(file, data + 4), 16u | e << 16);
    EXPECT_EQ(U32(file, data + 16), U32(file, data + 8));  // the UFM's own size
  }
  // 48 + 2 * 36 = 120 is already a multiple of 8, so no padding comes before the first name.
  EXPECT_EQ(U32(file, 48 + 16), 120u);  // right after the two entries
  // A new dialog lists both from the file.
  Fresh();
  EXPECT_TRUE(fRules.ReadInstalledFonts(&fContext));
  EXPECT_EQ(Installed(), (std::vector<std::u16string>{u"Courier 12pt", u"Univers"}));
}

TEST_F(FontFileTest, RemovingEveryFontLeavesTheEmptyFile) {
  Write(fRoot / "fonts/cour.pfm", Pfm("Courier", "\x1B(s0p10h12v0s0b4099T"));
  Install("fonts", {u"Courier 12pt"});
  ASSERT_TRUE(fRules.CommitFonts(&fContext));
  Fresh();
  ASSERT_TRUE(fRules.ReadInstalledFonts(&fContext));
  // Names match without regard to case, so this finds "Courier 12pt".
  ASSERT_TRUE(fRules.MarkFontToRemove(&fContext, u"courier 12PT"));
  EXPECT_TRUE(fRules.CommitFonts(&fContext));
  // The 48-byte header alone: 0x00010001 at offset 4, the size 48 at offset 8, and zero in the
  // other fields, including the one at 24 that holds 48 when there are entries.
  Bytes empty(48, 0);
  std::memcpy(empty.data(), "UFF1", 4);
  empty[4] = 1, empty[6] = 1, empty[8] = 48;
  EXPECT_EQ(Read(FontFile()), empty);
}

TEST_F(FontFileTest, MovesBeforeOkThatCancelOutWriteNothing) {
  Write(fRoot / "fonts/cour.pfm", Pfm("Courier", "\x1B(s0p10h12v0s0b4099T"));
  Write(fRoot / "fonts/univ.pfm", Pfm("Univers", "\x1B(s1p#HEIGHTv4148T"));
  Install("fonts", {u"Courier 12pt"});
  ASSERT_TRUE(fRules.CommitFonts(&fContext));
  const Bytes before = Read(FontFile());
  Fresh();
  ASSERT_TRUE(fRules.ReadInstalledFonts(&fContext));
  // Added, then removed; installed, removed and added back.
  Install("fonts", {u"Univers"});
  // Univers was only marked to be installed, so removing it takes back that mark. Courier is in
  // the file: it gets a removal mark, which adding it again clears.
  ASSERT_TRUE(fRules.MarkFontToRemove(&fContext, u"Univers"));
  ASSERT_TRUE(fRules.MarkFontToRemove(&fContext, u"Courier 12pt"));
  ASSERT_TRUE(fRules.MarkFontToAdd(&fContext, u"Courier 12pt"));
  for (FontNode* n = fContext.head; n; n = n->next)
    EXPECT_EQ(n->flags & (kFontToInstall | kFontToRemove), 0u) << KvToUtf8(KvWide(n->name));
  EXPECT_TRUE(fRules.CommitFonts(&fContext));
  EXPECT_EQ(Read(FontFile()), before);
  EXPECT_FALSE(fRules.MarkFontToAdd(&fContext, u"Nothing"));
}

TEST_F(FontFileTest, TheFontListAcrossFoldersAndLanguages) {
  Write(fRoot / "fonts/cour.pfm", Pfm("Courier", "\x1B(s0p10h12v0s0b4099T"));
  Write(fRoot / "fonts/univ.pfm", Pfm("Univers", "\x1B(s1p#HEIGHTv4148T"));
  Write(fRoot / "other/cour2.pfm", Pfm("COURIER", "\x1B(s0p10h12v0s0b4099T"));
  Write(fRoot / "other/gara.pfm", Pfm("Garamond", "\x1B(s1p#HEIGHTv4197T"));
  Install("fonts", {u"Courier 12pt"});
  // The other folder keeps the font moved from the first and drops the
  // rest of it; the same name in another file is listed once.
  const std::u16string other = Folder("other");
  fRules.SetFontFolder(&fContext, other.c_str());
  // Univers goes, as it belongs to the old folder and is unmarked. Courier stays through its mark,
  // COURIER counts as the same name, and so Garamond is the one addition.
  EXPECT_EQ(fRules.ScanFontFolder(&fContext), 1);
  std::vector<std::u16string> names;
  for (FontNode* n = fContext.head; n; n = n->next) names.push_back(KvWide(n->name));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Courier 12pt", u"Garamond"}));
  // Removing a font of another folder that is not installed drops it.
  ASSERT_TRUE(fRules.MarkFontToRemove(&fContext, u"Courier 12pt"));
  // The found list shows the current folder's fonts, so Courier has no place to go back to, and
  // Garamond remains alone.
  EXPECT_EQ(fContext.head->next, nullptr);
  // PostScript and PCL 3 accept no font; the folder shows string 1115.
  for (DWORD pdl : {DWORD{PDL_PS}, DWORD{PDL_PCL3}}) {
    // The list is freed before the language changes and the message records are cleared, so each
    // pass sees one message of its own.
    fRules.FreeFontList(&fContext);
    fRules.pdlType = pdl;
    kvwin::ResetMessageBoxes();
    const std::u16string fonts = Folder("fonts");
    fRules.SetFontFolder(&fContext, fonts.c_str());
    EXPECT_EQ(fRules.ScanFontFolder(&fContext), 0);
    ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
    EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"DIMM Font Installer");
  }
}

TEST_F(FontFileTest, AFontWhoseMetricsAreGoneLeavesItsSlotToTheNext) {
  Write(fRoot / "fonts/a.pfm", Pfm("Alpha", "\x1B(s#HEIGHTv"));
  Write(fRoot / "fonts/b.pfm", Pfm("Beta", "\x1B(s#HEIGHTv"));
  Install("fonts", {u"Alpha", u"Beta"});
  // Alpha's metrics lose their driver information before OK.
  kvtest::PfmSpec broken;
  broken.face = "Alpha";
  broken.driverInfo = false;
  Write(fRoot / "fonts/a.pfm", kvtest::BuildPfm(broken));
  // One unusable font does not fail the commit; the other is still written.
  EXPECT_TRUE(fRules.CommitFonts(&fContext));
  const Bytes file = Read(FontFile());
  EXPECT_EQ(U32(file, 12), 1u);
  // Alpha came first in the list, but a slot is used up only by a font that is written, so Beta
  // gets index 0.
  EXPECT_EQ(U32(file, 48 + 4), 36u);  // slot 0, index 0
  Fresh();
  ASSERT_TRUE(fRules.ReadInstalledFonts(&fContext));
  EXPECT_EQ(Installed(), (std::vector<std::u16string>{u"Beta"}));
  // Nothing follows the record's closing zero.
  const uint32_t data = U32(file, 48 + 24);
  // A header of 16 bytes, data of the length given at its offset 8, and one zero byte.
  EXPECT_EQ(file.size(), data + 16 + U32(file, data + 8) + 1);
}

// A file written by another installer: one foreign entry with a cartridge
// name, glyph and variable data, and one whose name lies past the file.
Bytes ForeignFile() {
  // Room for the header and both entries, 120 bytes; texts and blocks are appended behind it, and
  // each helper returns the offset at which its part starts.
  Bytes f(48 + 2 * 36, 0);
  std::memcpy(f.data(), "UFF1", 4);
  kvtest::Put32(&f, 4, 0x00010001), kvtest::Put32(&f, 8, 48), kvtest::Put32(&f, 12, 2);
  kvtest::Put32(&f, 16, 1), kvtest::Put32(&f, 20, 1), kvtest::Put32(&f, 24, 48);
  kvtest::Put32(&f, 28, 1);
  auto wide = [&](const char* text) {
    const uint32_t at = static_cast<uint32_t>(f.size());
    for (const char* p = text; *p; ++p) f.push_back(static_cast<uint8_t>(*p)), f.push_back(0);
    f.push_back(0), f.push_back(0);
    return at;
  };
  // A 16-byte header and then the data: signature, header size 16, an index of 7 and the data's
  // length, with the remainder zero.
  auto block = [&](const char* sig, std::initializer_list<uint8_t> data) {
    const uint32_t at = static_cast<uint32_t>(f.size());
    f.insert(f.end(), sig, sig + 4);
    f.resize(at + 16, 0);
    kvtest::Put16(&f, at + 4, 16), kvtest::Put16(&f, at + 6, 7);
    kvtest::Put32(&f, at + 8, static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data);
    return at;
  };
  // The order of these calls fixes the layout: the name at 120, the cartridge name at 136, the
  // font data at 158, the glyph data at 179 and the variable data at 198.
  const uint32_t name = wide("Foreign"), cart = wide("Their Cart");
  const uint32_t font = block("DUFM", {1, 2, 3, 4, 5}), glyph = block("GTTF", {9, 8, 7});
  const uint32_t variable = block("VARF", {6});
  // Filled in last, when the offsets are known and the vector no longer grows. Index 5, glyph set
  // 0xFFFF, flags 3 and "ABCD" differ from what the installer writes for its own fonts, so a
  // rewritten field would show.
  std::memcpy(&f[48], "FREC", 4);
  kvtest::Put16(&f, 52, 36), kvtest::Put16(&f, 54, 5), kvtest::Put16(&f, 56, 0xFFFF);
  kvtest::Put16(&f, 58, 3);
  std::memcpy(&f[60], "ABCD", 4);
  kvtest::Put32(&f, 64, name), kvtest::Put32(&f, 68, cart), kvtest::Put32(&f, 72, font);
  kvtest::Put32(&f, 76, glyph), kvtest::Put32(&f, 80, variable);
  std::memcpy(&f[84], "FREC", 4);
  kvtest::Put32(&f, 84 + 16, 0x00FFFFF0);  // its name lies past the file
  return f;
}

TEST_F(FontFileTest, AForeignEntryIsKeptAsItWasAndOneOutsideTheFileIsDropped) {
  fs::create_directories(Unifont());
  const Bytes foreign = ForeignFile();
  Write(Unifont() / "theirs.uff", foreign);
  // The printer already names a file, so the commit has to write back to this one and not to a new
  // one of its own naming.
  SetFontFileValue(Wide(Unifont().string()) + u"\\theirs.uff");
  ASSERT_TRUE(fRules.ReadInstalledFonts(&fContext));
  // The second entry is dropped while reading, so it is neither listed nor written back.
  EXPECT_EQ(Installed(), (std::vector<std::u16string>{u"Foreign"}));
  Write(fRoot / "fonts/a.pfm", Pfm("Alpha", "\x1B(s#HEIGHTv"));
  Install("fonts", {u"Alpha"});
  ASSERT_TRUE(fRules.CommitFonts(&fContext));
  const Bytes file = Read(Unifont() / "theirs.uff");
  // Two fonts: the kept one (with its glyph and variable data) and Alpha.
  EXPECT_EQ(U32(file, 12), 2u);
  EXPECT_EQ(U32(file, 16), 1u);
  EXPECT_EQ(U32(file, 20), 1u);
  // The kept entry: its own fields, index 0, and its texts and blocks
  // copied after the directory without padding.
  EXPECT_EQ(Bytes(file.begin() + 48, file.begin() + 54),
            Bytes(foreign.begin() + 48, foreign.begin() + 54));
  EXPECT_EQ(U32(file, 54) & 0xFFFF, 0u);
  EXPECT_EQ(Bytes(file.begin() + 56, file.begin() + 64),
            Bytes(foreign.begin() + 56, foreign.begin() + 64));
  // Each start is the one before plus that part's length: 120, 136, 158, 179, 198. The old file
  // had two entries as well, so its offsets are the same.
  const uint32_t starts[] = {48 + 72, 48 + 72 + 16, 48 + 72 + 16 + 22, 48 + 72 + 16 + 22 + 21,
                             48 + 72 + 16 + 22 + 21 + 19};
  const uint32_t old[] = {U32(foreign, 64), U32(foreign, 68), U32(foreign, 72), U32(foreign, 76),
                          U32(foreign, 80)};
  const uint32_t lengths[] = {16, 22, 21, 19, 17};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(U32(file, 64 + 4 * i), starts[i]) << i;
    EXPECT_EQ(Bytes(file.begin() + starts[i], file.begin() + starts[i] + lengths[i]),
              Bytes(foreign.begin() + old[i], foreign.begin() + old[i] + lengths[i]))
        << i;
  }
  EXPECT_EQ(file[starts[4] + 17], 0);  // the closing zero
  Fresh();
  ASSERT_TRUE(fRules.ReadInstalledFonts(&fContext));
  EXPECT_EQ(Installed(), (std::vector<std::u16string>{u"Foreign", u"Alpha"}));
}

TEST_F(FontFileTest, AFontFileOutsideTheUnifontFolderIsNeverOpened) {
  fs::create_directories(Unifont());
  Write(fRoot / "fonts/a.pfm", Pfm("Alpha", "\x1B(s#HEIGHTv"));
  const std::u16string unifont = Wide(Unifont().string());
  // A folder next to unifont, a path that climbs out of it, one in a folder below it, and unifont
  // itself: the file has to lie directly in unifont.
  const std::u16string outside[] = {
      Wide((fRoot / "other").string()) + u"\\evil.uff",
      unifont + u"\\..\\evil.uff",
      unifont + u"\\sub\\evil.uff",
      unifont,
  };
  for (const std::u16string& path : outside) {
    Fresh();
    SetFontFileValue(path);
    EXPECT_FALSE(fRules.ReadInstalledFonts(&fContext)) << KvToUtf8(path);
    // The refused path is not kept in the context, so the commit has no old name to write to.
    EXPECT_EQ(fContext.fontFile, nullptr);
  }
  EXPECT_FALSE(fs::exists(fRoot / "other/evil.uff"));
  EXPECT_FALSE(fs::exists(fRoot / "spool/drivers/evil.uff"));
  // The commit makes a new file in the unifont folder instead.
  Install("fonts", {u"Alpha"});
  ASSERT_TRUE(fRules.CommitFonts(&fContext));
  EXPECT_EQ(FontFile().parent_path(), Unifont());
  // "." and ".." that stay in the folder are the folder.
  const std::u16string name = FontFileValue().substr(unifont.size() + 1);
  for (const std::u16string& path :
       {unifont + u"\\.\\" + name, unifont + u"\\..\\unifont\\" + name}) {
    Fresh();
    SetFontFileValue(path);
    EXPECT_TRUE(fRules.ReadInstalledFonts(&fContext)) << KvToUtf8(path);
  }
  // Printer data of the wrong type reads as absent.
  Fresh();
  const DWORD number = 7;
  SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"ExternalFontFile"), REG_DWORD,
                  reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&number)), 4);
  EXPECT_FALSE(fRules.ReadInstalledFonts(&fContext));
}

TEST_F(FontFileTest, ADriverOutsideADriversFolderGetsNoFontFile) {
  // There is no drivers folder above this driver, so no unifont folder can be derived from its
  // path.
  HANDLE other =
      kvtest::AddDriverPathPrinter(u"Elsewhere", Wide(fRoot.string()) + u"\\lib\\unidrv.dll");
  ASSERT_NE(other, nullptr);
  fParam.hPrinter = other;
  Write(fRoot / "fonts/a.pfm", Pfm("Alpha", "\x1B(s#HEIGHTv"));
  Install("fonts", {u"Alpha"});
  EXPECT_FALSE(fRules.CreateFontFileName(&fContext));
  EXPECT_FALSE(fRules.CommitFonts(&fContext));
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"DIMM Font Installer");
  EXPECT_TRUE(kvwin::MessageBoxRecords()[0].type & MB_ICONERROR);
  // TearDown knows only the fixture's own printer, so this one is closed and deleted here.
  ClosePrinter(other);
  KvDeletePrinter(u"Elsewhere");
}

}  // namespace
