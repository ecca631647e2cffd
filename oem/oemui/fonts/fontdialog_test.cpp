// The DIMM font installer dialog, played by a user: the folder typed or
// browsed to, fonts selected and moved, OK and Cancel, help, and the same
// dialog on a printer that is not local.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/fonts/fontinstaller.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/listboxsel.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellfolder.h"
#include "testing/fontprinter.h"
#include "testing/pfmbuilder.h"

// Plays whole dialogs from scripted steps: each test hands Run a list of them, and an idle hook
// performs one per round of the dialog's message loop. The steps press buttons and select fonts,
// then read back what the controls show. What lasts beyond a dialog is checked through the
// printer's "ExternalFontFile" data and the files under a temporary root. The fixture keeps one
// printer and one CFeatureRules for a test's dialogs, while Run gives each dialog a new context.
void RegisterOemUiResources();

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::u16string>;

std::vector<uint8_t> Pfm(const std::string& face, const std::string& selection) {
  kvtest::PfmSpec s;
  s.face = face;
  s.selection = selection;
  return kvtest::BuildPfm(s);
}

class FontDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOemUiResources();
    static int serial = 0;
    fRoot = fs::temp_directory_path() /
            ("kvfontdlg-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(fRoot / "spool/drivers/w32x86/3");
    fs::create_directories(fRoot / "fonts");
    // This selection string fixes the height at 12v, and the font is listed as "Courier 12pt"; the
    // next one has #HEIGHT in that place and is listed as plain "Univers".
    Write("fonts/cour.pfm", Pfm("Courier", "\x1B(s0p10h12v0s0b4099T"));
    Write("fonts/univ.pfm", Pfm("Univers", "\x1B(s1p#HEIGHTv4148T"));
    fPrinter = kvtest::AddDriverPathPrinter(
        u"DialogFonts", Wide(fRoot.string()) + u"\\spool\\drivers\\w32x86\\3\\unidrv.dll");
    ASSERT_NE(fPrinter, nullptr);
    fParam = OEMFONTINSTPARAM{sizeof fParam, fPrinter, nullptr, nullptr, FG_CANCHANGE, nullptr};
    fRules.pdlType = PDL_PCL5;
    // These records outlive a single test, so each test starts by clearing them.
    kvwin::ResetMessageBoxes();
    kvwin::ResetBrowseFolders();
    kvwin::ClearWinHelpCalls();
    fParent = CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  }
  void TearDown() override {
    // The hook Run installed refers to that call's local variables and must not be called after it
    // has returned.
    kvwin::SetDialogIdleHook(nullptr);
    ClosePrinter(fPrinter);
    KvDeletePrinter(u"DialogFonts");
    kvwin::ResetWindows();
    fs::remove_all(fRoot);
    // A count above zero means that something the test ran did not free its local heap memory.
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  static std::u16string Wide(const std::string& s) { return KvFromUtf8(s); }
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(fRoot / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Runs the dialog with the user's steps, one per idle round.
  INT_PTR Run(std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    kvwin::SetDialogIdleHook([&](HWND box) {
      // The index moves on before the step runs, so a step that lets the loop turn again does not
      // start itself twice. Rounds after the last step do nothing.
      if (next < steps.size()) steps[next++](box);
    });
    FontInstallerContext context{&fParam, &fRules, nullptr, nullptr, nullptr, 0, u"kvoemui.hlp"};
    const INT_PTR result =
        DialogBoxParamW(OemModuleInstance(), MAKEINTRESOURCEW(kIdFontDialog), fParent,
                        DimmFontInstallerProc, reinterpret_cast<LPARAM>(&context));
    // A dialog that closed early would leave steps, and their expectations, unrun.
    EXPECT_EQ(next, steps.size());
    fRules.FreeFontList(&context);
    return result;
  }
  static Names Items(HWND box, int id) { return kvwin::ListBoxItems(GetDlgItem(box, id)); }
  // Types a folder into the edit and presses Enter there.
  static void TypeFolder(HWND box, const std::u16string& folder) {
    // Focus decides what IDOK means to the dialog procedure: in this edit it confirms the folder,
    // and elsewhere it commits, which is why PressOk first moves to the found list.
    SetFocus(GetDlgItem(box, kIdFontFolder));
    SetDlgItemTextW(box, kIdFontFolder, folder.c_str());
    kvwin::ClickButton(box, IDOK);
  }
  static void PressOk(HWND box) {
    SetFocus(GetDlgItem(box, kIdFontFound));
    kvwin::ClickButton(box, IDOK);
  }
  std::u16string Folder() { return Wide((fRoot / "fonts").string()); }
  std::u16string FontFile() {
    // Zeroed, so that a printer without the value reads as an empty text; the result of the call
    // is not needed.
    WCHAR text[300] = {};
    DWORD type = 0, needed = 0;
    GetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"ExternalFontFile"), &type,
                    reinterpret_cast<LPBYTE>(text), sizeof text, &needed);
    return KvWide(text);
  }

  fs::path fRoot;
  HANDLE fPrinter = nullptr;
  HWND fParent = nullptr;
  OEMFONTINSTPARAM fParam{};
  CFeatureRules fRules;
};

TEST_F(FontDialogTest, FontsMovedBetweenTheListsAreInstalledOnOk) {
  const INT_PTR result = Run({
      [&](HWND box) {
        EXPECT_EQ(kvwin::WindowText(box), u"DIMM Font Installer");
        EXPECT_EQ(kvwin::WindowText(GetDlgItem(box, kIdFontAdd)), u"&Add >>");
        EXPECT_EQ(kvwin::WindowText(GetDlgItem(box, kIdFontRemove)), u"<< &Remove");
        EXPECT_TRUE(Items(box, kIdFontInstalled).empty());
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, kIdFontAdd)));
        TypeFolder(box, Folder());
      },
      [&](HWND box) {
        EXPECT_EQ(Items(box, kIdFontFound), (Names{u"Courier 12pt", u"Univers"}));
        ASSERT_TRUE(kvwin::SelectListBoxItems(box, kIdFontFound, {u"Courier 12pt", u"Univers"}));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(box, kIdFontAdd)));
        kvwin::ClickButton(box, kIdFontAdd);
        EXPECT_EQ(Items(box, kIdFontInstalled), (Names{u"Courier 12pt", u"Univers"}));
        EXPECT_TRUE(Items(box, kIdFontFound).empty());
        EXPECT_EQ(GetFocus(), GetDlgItem(box, kIdFontFound));
        // Refilling the lists drops the selection, and with it the reason for Add to be enabled.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, kIdFontAdd)));
        // One goes back.
        ASSERT_TRUE(kvwin::SelectListBoxItems(box, kIdFontInstalled, {u"Univers"}));
        kvwin::ClickButton(box, kIdFontRemove);
        EXPECT_EQ(Items(box, kIdFontFound), (Names{u"Univers"}));
        EXPECT_EQ(GetFocus(), GetDlgItem(box, kIdFontInstalled));
        // Univers ends where it began, so Courier is the only font left to commit.
        PressOk(box);
      },
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
  // The next dialog lists the installed font.
  EXPECT_EQ(Run({[&](HWND box) {
              EXPECT_EQ(Items(box, kIdFontInstalled), (Names{u"Courier 12pt"}));
              kvwin::ClickButton(box, IDCANCEL);
            }}),
            IDCANCEL);
}

TEST_F(FontDialogTest, CancelAndAnUnknownFolderChangeNothing) {
  const std::u16string missing = Wide((fRoot / "nowhere").string());
  EXPECT_EQ(Run({
                [&](HWND box) { TypeFolder(box, Folder()); },
                [&](HWND box) {
                  // The first step's folder is current by now, so the failed one must leave its
                  // text and its two fonts in place.
                  TypeFolder(box, missing);
                  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
                  const kvwin::MessageBoxRecord& m = kvwin::MessageBoxRecords()[0];
                  EXPECT_NE(m.text.find(missing), std::u16string::npos);
                  EXPECT_EQ(m.caption, u"DIMM Font Installer");
                  EXPECT_TRUE(m.type & MB_ICONERROR);
                  // The edit shows the folder that stays current.
                  EXPECT_EQ(kvwin::WindowText(GetDlgItem(box, kIdFontFolder)), Folder());
                  EXPECT_EQ(Items(box, kIdFontFound).size(), 2u);
                  ASSERT_TRUE(kvwin::SelectListBoxItems(box, kIdFontFound, {u"Univers"}));
                  // The added font is marked in memory only; Cancel frees the marks without a
                  // commit.
                  kvwin::ClickButton(box, kIdFontAdd);
                  kvwin::ClickButton(box, IDCANCEL);
                },
            }),
            IDCANCEL);
  // Neither the printer value nor the unifont folder comes into being before a commit.
  EXPECT_EQ(FontFile(), u"");
  EXPECT_FALSE(fs::exists(fRoot / "spool/drivers/unifont"));
}

TEST_F(FontDialogTest, BrowsingChoosesTheFolderAndHelpNamesTheControls) {
  // One folder is queued for two clicks: the first takes it and the second gets a cancelled
  // dialog.
  kvwin::QueueBrowseFolder(Folder());
  Run({[&](HWND box) {
    kvwin::ClickButton(box, kIdFontBrowse);
    ASSERT_EQ(kvwin::BrowseRecords().size(), 1u);
    EXPECT_EQ(kvwin::BrowseRecords()[0].owner, box);
    EXPECT_EQ(kvwin::BrowseRecords()[0].title, u"Choose a Folder:");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(box, kIdFontFolder)), Folder());
    EXPECT_EQ(Items(box, kIdFontFound).size(), 2u);
    // A cancelled folder dialog changes nothing.
    kvwin::ClickButton(box, kIdFontBrowse);
    EXPECT_EQ(Items(box, kIdFontFound).size(), 2u);
    // hItemHandle names the control the help is for, and the procedure passes it to WinHelp in
    // place of the dialog.
    HELPINFO help{sizeof help, HELPINFO_WINDOW, kIdFontFound, GetDlgItem(box, kIdFontFound), 0, {}};
    SendMessageW(box, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    SendMessageW(box, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), 0);
    kvwin::ClickButton(box, IDCANCEL);
  }});
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].fCommand, HELP_WM_HELP);
  EXPECT_EQ(calls[1].fCommand, HELP_CONTEXTMENU);
  EXPECT_EQ(calls[0].fFile, "kvoemui.hlp");
  // Control ids with their topics as kHelpMap holds them: six pairs, without the closing zero
  // pair.
  const std::vector<std::pair<DWORD, DWORD>> map = {{324, 15109}, {323, 15110}, {328, 15111},
                                                    {329, 15112}, {319, 15113}, {325, 15114}};
  EXPECT_EQ(calls[0].fPairs, map);
}

TEST_F(FontDialogTest, APrinterThatIsNotLocalShowsTheListsButMovesNothing) {
  // A printer whose records cannot be read counts as one on a server.
  fParam.hPrinter = nullptr;
  Run({
      [&](HWND box) { TypeFolder(box, Folder()); },
      [&](HWND box) {
        ASSERT_TRUE(kvwin::SelectListBoxItems(box, kIdFontFound, {u"Univers"}));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, kIdFontAdd)));
        // The procedure checks readOnly as well as disabling the button, so this click must change
        // neither list.
        kvwin::ClickButton(box, kIdFontAdd);
        EXPECT_EQ(Items(box, kIdFontFound).size(), 2u);
        EXPECT_TRUE(Items(box, kIdFontInstalled).empty());
        // OK still runs the commit, but with nothing marked it creates no folder.
        PressOk(box);
      },
  });
  EXPECT_FALSE(fs::exists(fRoot / "spool/drivers/unifont"));
}

// The driver's call: the dialog runs only when the printer description's
// "KVFontInstaller" reads "TRUE" and the driver lets the user change fonts;
// it takes the description's language, and two fonts added on OK are read
// back from the file "ExternalFontFile" names.
TEST_F(FontDialogTest, TheDriversCallRunsTheDialogOnlyWhereTheDescriptionAsks) {
  struct Case {
    const char* installer;
    DWORD flags;
    HRESULT answer;
    bool runs;
  };
  // The order counts because the cases share a printer: the one that installs comes last, so the
  // first two can expect an empty font file value. The extra bit 1 in the flags gets S_OK but no
  // dialog.
  for (const Case& c :
       {Case{"FALSE", FG_CANCHANGE, E_NOTIMPL, false}, Case{"TRUE", FG_CANCHANGE | 1, S_OK, false},
        Case{"TRUE", FG_CANCHANGE, S_OK, true}}) {
    SCOPED_TRACE(std::string(c.installer) + " " + std::to_string(c.flags));
    KvUniItems items({}, {}, {{"KVFontInstaller", c.installer}, {"KVPDLType", "PDL_PCL5"}});
    COemUI ui;
    ui.FeatureRules().sheetParam = items.Param();
    bool ran = false;
    int round = 0;
    kvwin::SetDialogIdleHook([&](HWND box) {
      ran = true;
      // The first round types the folder; the second selects, adds and closes the dialog.
      if (round++ == 0) return TypeFolder(box, Folder());
      ASSERT_TRUE(kvwin::SelectListBoxItems(box, kIdFontFound, {u"Courier 12pt", u"Univers"}));
      kvwin::ClickButton(box, kIdFontAdd);
      PressOk(box);
    });
    OEMFONTINSTPARAM param = fParam;
    param.dwFlags = c.flags;
    EXPECT_EQ(ui.FontInstallerDlgProc(fParent, 0, 0, reinterpret_cast<LPARAM>(&param)), c.answer);
    kvwin::SetDialogIdleHook(nullptr);
    EXPECT_EQ(ran, c.runs);
    // The update call follows the same conditions and gives the same answer.
    EXPECT_EQ(ui.UpdateExternalFonts(fPrinter, nullptr, nullptr), c.answer);
    EXPECT_EQ(FontFile().empty(), !c.runs);
  }
  // The file names both fonts.
  CFeatureRules reader;
  FontInstallerContext context{&fParam, &reader, nullptr, nullptr, nullptr, 0, nullptr};
  ASSERT_TRUE(reader.ReadInstalledFonts(&context));
  Names installed;
  for (const FontNode* n = context.head; n; n = n->next) installed.push_back(KvWide(n->name));
  // Freed before the comparison, which works since installed holds copies of the names; TearDown
  // counts the blocks.
  reader.FreeFontList(&context);
  EXPECT_EQ(installed, (Names{u"Courier 12pt", u"Univers"}));
}

}  // namespace
