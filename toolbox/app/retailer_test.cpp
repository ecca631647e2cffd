/*
 * Checks the retailer list helpers, the dialogs that choose and open a retailer, and the list
 * download, against simulated Windows services and a loopback web server. A test that runs a modal
 * dialog installs an idle hook before DoModal, and the hook works the controls and presses a
 * button from inside the modal loop. The results are then read back from the store, the message
 * queue or the recorded shell calls. The fixtures share fList, the list file that the choice
 * dialog is pointed at, and the stored word "Supplyway", which helps decide whether that dialog
 * appears and so has to be set before a run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/inet/wininet.h"
#include "platform/win32/registry/networkhosts.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"
#include "testing/http/loopserver.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/localetest.h"
#include "toolbox/app/retailerdialogs.h"
#include "toolbox/app/retailerdownload.h"
#include "toolbox/app/retailerlist.h"

namespace {

TEST(RetailerList, EscapeSpacesJoinsTheWordsWithEscapes) {
  // Leading and trailing spaces vanish and a run of inner spaces becomes one escape, so "  a   b
  // " gives "a%20b" and a text of spaces alone gives an empty one.
  const std::pair<const char*, const char*> rows[] = {
      {"find?name=My Shop", "find?name=My%20Shop"},
      {"  a   b  ", "a%20b"},
      {"   ", ""},
      {"", ""},
      {"one", "one"},
  };
  for (auto [in, out] : rows) {
    EXPECT_EQ(out, EscapeSpaces(in)) << in;
    // The in-place form needs room for growth, since each escaped space takes three characters; 32
    // bytes hold the longest row's result.
    char text[32] = {};
    std::strcpy(text, in);
    EscapeSpaces(text, sizeof text);
    EXPECT_STREQ(out, text) << in;
  }
  // In place, the escaped text is cut to its buffer.
  char small[8] = "a b c";
  // The full result "a%20b%20c" has nine characters. Eight bytes hold seven and the terminator, so
  // the cut may fall inside an escape.
  EscapeSpaces(small, sizeof small);
  EXPECT_STREQ("a%20b%2", small);
}

TEST(RetailerList, SplitHttpAddressTakesTheHostAfterTheSchemeAndThePathFromItsSeparator) {
  struct Row {
    const char* fAddress;
    int fResult;
    const char* fHost;
    const char* fPath;
  };
  // A host of 256 characters leaves no room for the terminator in the 256-byte host buffer, so the
  // split has to refuse it.
  const std::string longHost = "http://" + std::string(256, 'h') + "/x";
  // The path keeps its leading separator: "/" and 255 letters make 256 characters, again one too
  // many with the terminator.
  const std::string longPath = "http://h/" + std::string(255, 'p');
  const Row rows[] = {
      {"http://lists.example/supplyway/retailers.ini", 1, "lists.example",
       "/supplyway/retailers.ini"},
      {"http://lists.example\\a/b", 1, "lists.example", "\\a/b"},
      {"http://lists.example", 0, "", ""},  // no separator after the host
      {"ftp://lists.example/a", 0, "", ""},
      {"lists.example/a", 0, "", ""},
      {longHost.c_str(), 0, "", ""},
      {longPath.c_str(), 0, "", ""},
  };
  for (const Row& row : rows) {
    char host[256] = {};
    char path[256];
    // Filling the path with letters instead of zeros makes a missing terminator show up in the
    // comparison below.
    std::memset(path, 'Z', sizeof path);
    EXPECT_EQ(row.fResult, SplitHttpAddress(row.fAddress, host, path)) << row.fAddress;
    // The buffers are compared only after a successful split; what a refused address leaves in
    // them is not part of the contract tested here.
    if (row.fResult) {
      EXPECT_STREQ(row.fHost, host);
      EXPECT_STREQ(row.fPath, path);
    }
  }
  // The host starts after the address's first seven characters, wherever
  // "http://" stands.
  char host[256] = {};
  char path[256] = {};
  // Dropping the seven characters "go:http" leaves "://x/y". The host then runs to the first
  // separator, which gives ":", and the path is the rest, "//x/y".
  EXPECT_EQ(1, SplitHttpAddress("go:http://x/y", host, path));
  EXPECT_STREQ(":", host);
  EXPECT_STREQ("//x/y", path);
}

TEST(RetailerList, TheFileIsBesideTheProgram) {
  // The ending "box.exe" gives way to "Ink.ini", which has the same length. A program path without
  // that ending has no list file.
  EXPECT_EQ("C:\\KV\\kvtoolInk.ini", RetailerListFile("C:\\KV\\kvtoolbox.exe"));
  EXPECT_EQ("", RetailerListFile("C:\\KV\\kv.exe"));
  EXPECT_EQ("", RetailerListFile("C:\\KV\\kvtoolbox"));
  // Here the ending is right, but the path has 3 + 250 + 7 = 260 characters, and the expected
  // answer is again an empty name.
  EXPECT_EQ("", RetailerListFile("C:\\" + std::string(250, 'k') + "box.exe"));
}

// The dialogs over the shipped string library, with a retailer list and
// a store of the user's own.
class RetailerDialogs : public LocaleServicesTest {
 protected:
  RetailerDialogs() : LocaleServicesTest(u"C:\\KV\\Ink") {}
  // The base class goes first because fList is built from the folder that fMachine provides.
  void SetUp() override {
    LocaleServicesTest::SetUp();
    kvwin::ResetShell();
    KvSetProgramPath(u"C:\\KV\\Ink\\kvtoolbox.exe");
    // The list lives in the machine's folder; each dialog is pointed at it.
    fList = fMachine.Dir() + "/kvtoolInk.ini";
  }
  void TearDown() override {
    KvSetProgramPath(u"");
    LocaleServicesTest::TearDown();
  }
  void WriteList(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(fList).parent_path());
    std::ofstream(fList, std::ios::binary | std::ios::trunc) << text;
  }
  // Reads a stored text back; "(none)" keeps a text that cannot be read apart from one stored as
  // empty, which some tests expect.
  static std::string Stored(const char* name) {
    int error = 1;
    PerToolbox store(&error);
    char text[300] = {};
    return error == 0 && store.RetrieveStr(name, text, sizeof text) == 0 ? text : "(none)";
  }
  // The fallback 0xEEEE makes a word that was never stored differ from the small flag values the
  // tests compare with.
  static uint16_t Word(const char* name) {
    int error = 1;
    PerToolbox store(&error);
    return error == 0 ? store.RetrieveOrStoreWord(name, 0xEEEE) : 0;
  }
  static void Store(const char* name, const char* text) {
    int error = 1;
    PerToolbox store(&error);
    store.StoreStr(name, text);
  }
  static void StoreWord(const char* name, uint16_t value) {
    int error = 1;
    PerToolbox store(&error);
    store.StoreWord(name, value);
  }
  // Answers the file of the latest shell call, or an empty text if nothing was opened. The links
  // test expects that empty text for an address that is refused.
  static std::string LastOpened() {
    const auto calls = kvwin::ShellCalls();
    return calls.empty() ? std::string() : calls.back().fFile;
  }
  std::string fList;
};

// The fixture covers the list's edge cases: entry 3 is absent, so entry 4 lies behind a gap, "No
// Number" lacks two display keys, and the first JumpURL contains a space to be escaped.
// "Authorised Resellers" supplies the values expected after a cancel.
constexpr char kList[] =
    "[Retailers]\r\nsku=S1\r\nShowStoreDialog=1\r\nAddQuery=1\r\n1=Shop One\r\n2=No Number\r\n"
    "4=After A Gap\r\n\r\n"
    "[Shop One]\r\nDisplayName=Shop One Ltd\r\nDisplayNumber=555-1\r\nDisplayURL=http://one\r\n"
    "JumpURL=http://one/order page?id=7\r\n\r\n"
    "[No Number]\r\nDisplayURL=http://none\r\nJumpURL=http://none/buy\r\n\r\n"
    "[Others]\r\nJumpURL=http://find?name=\r\n\r\n"
    "[Authorised Resellers]\r\nDisplayName=Resellers\r\nJumpURL=http://resellers/\r\n";

TEST_F(RetailerDialogs, TheChoiceStoresTheSelectedRetailerOrTheUsersOwn) {
  WriteList(kList);
  struct Case {
    int fRadio;
    int fSelect;
    const char* fName;
    const char* fNumber;
    const char* fJump;
    uint16_t fWay;
  };
  // A retailer without "DisplayNumber" stores its name there; the gap at
  // 3 ends the list; "AddQuery" 1 sets 0x10.
  const Case cases[] = {
      {kChooseFromList, 0, "Shop One Ltd", "555-1", "http://one/order%20page?id=7", 0x10},
      {kChooseFromList, 1, "No Number", "No Number", "http://none/buy", 0x10},
      {kChooseOwn, 0, "My Shop", "555-9", "http://my%20shop", 0x12},
  };
  for (const Case& c : cases) {
    // Each case starts from 0, or the flags stored by the case before would carry over, as
    // SaveChoice changes single bits of the word it finds.
    StoreWord("Supplyway", 0);
    std::vector<std::string> listed;
    // Runs inside DoModal once the dialog is filled. It records the listed names before changing
    // anything, then sets the controls as a user would.
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      const LRESULT count = SendDlgItemMessageA(dialog, kRetailerList, LB_GETCOUNT, 0, 0);
      listed.clear();
      for (LRESULT i = 0; i < count; ++i) {
        char text[100] = {};
        SendDlgItemMessageA(dialog, kRetailerList, LB_GETTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(text));
        listed.push_back(text);
      }
      // CheckDlgButton sets one button and does not clear its partner, so both radio buttons are
      // set explicitly.
      CheckDlgButton(dialog, kChooseFromList, c.fRadio == kChooseFromList);
      CheckDlgButton(dialog, kChooseOwn, c.fRadio == kChooseOwn);
      SendDlgItemMessageA(dialog, kRetailerList, LB_SETCURSEL, static_cast<WPARAM>(c.fSelect), 0);
      SetDlgItemTextA(dialog, kOwnName, "My Shop");
      SetDlgItemTextA(dialog, kOwnNumber, "555-9");
      SetDlgItemTextA(dialog, kOwnAddress, " http://my  shop ");
      kvwin::ClickButton(dialog, IDOK);
    });
    CRetailerChoiceDialog choice(fMain);
    choice.SetListFile(fList);
    EXPECT_EQ(1, choice.DoModal());
    // "After A Gap" must not appear, because reading the numbered names stops at the missing 3.
    EXPECT_EQ(listed, (std::vector<std::string>{"Shop One", "No Number"}));
    EXPECT_EQ(c.fName, Stored("DisplayName"));
    EXPECT_EQ(c.fNumber, Stored("DisplayNumber"));
    EXPECT_EQ(c.fJump, Stored("JumpURL"));
    // 0x10 is the query flag alone; the user's own retailer adds 0x2, which makes 0x12.
    EXPECT_EQ(c.fWay, Word("Supplyway"));
    EXPECT_EQ("S1", Stored("sku"));
    EXPECT_EQ("ENU", Stored("lang"));
  }
  // Cancel stores the default retailer, 4, and the main window hears 1824.
  kvwin::SetDialogIdleHook([](HWND dialog) { kvwin::ClickButton(dialog, IDCANCEL); });
  CRetailerChoiceDialog choice(fMain);
  choice.SetListFile(fList);
  EXPECT_EQ(2, choice.DoModal());
  EXPECT_EQ(4, Word("Supplyway"));
  EXPECT_EQ("Resellers", Stored("DisplayName"));
  // The default's section has no number, and the "555-9" of the last case must not survive beside
  // the new name.
  EXPECT_EQ("", Stored("DisplayNumber"));
  MSG message{};
  bool asked = false;
  // PM_REMOVE empties the main window's queue, so the loop ends when no message is left.
  while (PeekMessageA(&message, fMain, 0, 0, PM_REMOVE))
    asked = asked || message.message == kMsgSuppliesHelpOnce;
  EXPECT_TRUE(asked);
}

// Run from another window (the cartridge dialog), the choice still asks
// the main window for the supplies help, and "-ie" closes the main window,
// not that one.
TEST_F(RetailerDialogs, TheEndOfTheChoiceGoesToTheMainWindow) {
  WriteList(kList);
  StoreWord("Supplyway", 0);
  CommandLineOptions options;
  options.Parse("\"-ie\"");
  ASSERT_TRUE(options.fCloseAfterOrder);
  // Start hands the parsed options to the application, where the dialog's OnDestroy looks up
  // fCloseAfterOrder.
  fApp.Start(nullptr, options, 0);
  HWND cartridge =
      CreateWindowExW(0, u"Cartridge", u"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  kvwin::SetDialogIdleHook([](HWND dialog) { kvwin::ClickButton(dialog, IDOK); });
  CRetailerChoiceDialog choice(cartridge);
  choice.SetListFile(fList);
  EXPECT_EQ(1, choice.DoModal());
  // Takes the messages of one window off the queue in the order they were posted, so that the
  // order can be compared as well.
  auto posted = [](HWND window) {
    std::vector<UINT> messages;
    MSG message{};
    while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) messages.push_back(message.message);
    return messages;
  };
  // OnDestroy posts the close before the help request, and the comparison fixes that order.
  EXPECT_EQ(posted(fMain), (std::vector<UINT>{WM_CLOSE, kMsgSuppliesHelpOnce}));
  EXPECT_TRUE(posted(cartridge).empty());
  EXPECT_TRUE(IsWindow(cartridge));
  DestroyWindow(cartridge);
}

TEST_F(RetailerDialogs, CanShowFollowsTheListAndTheStoredWay) {
  int shown = 0;
  // Counts the dialogs that really open; a dialog refused by CanShow never reaches the hook.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    ++shown;
    kvwin::ClickButton(dialog, IDOK);
  });
  struct Case {
    const char* fList;  // null: no file
    uint16_t fWay;
    int fShown;
    uint16_t fWayAfter;
  };
  // The rows walk through CanShow: no file, a zero word with the thank-you dialog switched off, a
  // zero word with it on by default, the stored default, and the user's own retailer.
  const Case cases[] = {
      {nullptr, 0, 0, 0},
      {"[Retailers]\r\nShowThankyouDialog=0\r\n", 0, 0, 4},  // the default, no dialog
      {"[Retailers]\r\n1=A\r\n", 0, 1, 0},
      {"[Retailers]\r\n1=A\r\n", 4, 0, 4},
      {"[Retailers]\r\n1=A\r\n", 2, 1, 2},  // the user's own retailer stays chosen
  };
  for (const Case& c : cases) {
    // Removing the file first gives the row without a list a missing file instead of the one from
    // an earlier row.
    std::filesystem::remove(fList);
    if (c.fList) WriteList(c.fList);
    StoreWord("Supplyway", c.fWay);
    shown = 0;
    CRetailerChoiceDialog choice(fMain);
    choice.SetListFile(fList);
    choice.DoModal();
    EXPECT_EQ(c.fShown, shown) << c.fWay << (c.fList ? c.fList : "none");
    // The mask 0x6 keeps the own-retailer and default-stored bits and ignores the query flag.
    EXPECT_EQ(c.fWayAfter, Word("Supplyway") & 0x6) << c.fWay;
  }
}

TEST_F(RetailerDialogs, TheLinksDialogOpensTheStoredOrderAddress) {
  struct Case {
    const char* fJump;
    uint16_t fWay;
    uint16_t fShowStore;
    const char* fName;
    const char* fOpened;
    int fDialogs;
  };
  // With flag 0x10 the sku and language are appended, unless the address already carries them as
  // in the second row; without the flag the address opens unchanged.
  const Case cases[] = {
      {"http://shop/order?id=7", 0x10, 1, "Shop", "http://shop/order?id=7&sku=S1&lang=ENU", 1},
      {"http://shop/x?sku=1&lang=2", 0x10, 1, "Shop", "http://shop/x?sku=1&lang=2", 1},
      {"http://shop/order?id=7", 0, 1, "Shop", "http://shop/order?id=7", 1},
      // "ShowStoreDialog" 0, or nothing to show: the page opens at once.
      {"http://shop/a", 0, 0, "Shop", "http://shop/a", 0},
      {"http://shop/b", 0, 1, "", "http://shop/b", 0},
      // Only web addresses open.
      {"file:///etc/passwd", 0, 0, "Shop", "", 0},
  };
  for (const Case& c : cases) {
    // Clearing the recorded shell calls keeps LastOpened from answering with the previous row's
    // page.
    kvwin::ResetShell();
    Store("JumpURL", c.fJump);
    Store("sku", "S1");
    Store("lang", "ENU");
    Store("DisplayName", c.fName);
    // Number and address stay empty, so DisplayName alone decides whether there is a label to
    // show.
    Store("DisplayNumber", "");
    Store("DisplayURL", "");
    StoreWord("Supplyway", c.fWay);
    StoreWord("ShowStoreDialog", c.fShowStore);
    int dialogs = 0;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      ++dialogs;
      kvwin::ClickButton(dialog, IDOK);
    });
    CRetailerLinksDialog links(fMain);
    // The result is 1 whether the user presses OK, the dialog ends itself during initialisation,
    // or the address is refused.
    EXPECT_EQ(1, links.DoModal());
    EXPECT_EQ(c.fDialogs, dialogs) << c.fJump;
    EXPECT_EQ(c.fOpened, LastOpened()) << c.fJump;
  }
}

TEST_F(RetailerDialogs, TheTitleShrinksUntilItFits) {
  HWND window = CreateWindowExW(0, u"Dialog", u"", 0, 0, 0, 400, 200, nullptr, 0, nullptr, nullptr);
  HDC dc = GetDC(window);
  // The title gets 320 by 40 pixels.
  const RECT area{60, 10, 380, 50};
  const int shortTitle = FittingTitlePoints(window, dc, "Where do you buy ink?", area, 20, true);
  const std::string longName =
      "Where do you buy ink for your kv corvid 4400 series colour inkjet printer with its "
      "photo tray and its duplex unit for both sides of the page?";
  const int longTitle = FittingTitlePoints(window, dc, longName, area, 20, true);
  // One line only: the links dialog's title from 25 points.
  const int oneLine = FittingTitlePoints(window, dc, longName, area, 25, false);
  EXPECT_EQ(20, shortTitle);
  EXPECT_LT(longTitle, 20);
  EXPECT_GT(longTitle, 1);
  // Both searches need the unbroken line to fit the width. At the same size, the one started at 25
  // points has taken five more steps of 30 and is 150 heavier, so it cannot settle on a larger
  // size.
  EXPECT_LE(oneLine, longTitle);
  EXPECT_EQ(25, FittingTitlePoints(window, dc, "Order ink", area, 25, false));
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

// The download over the Internet library stand-in, from a loopback server
// that the simulated network maps the list's host to.
class RetailerDownload : public RetailerDialogs {
 protected:
  // The base SetUp must run first, since WriteList needs fList. "Old Shop" then marks the list
  // that a failed download has to leave in use.
  void SetUp() override {
    RetailerDialogs::SetUp();
    // The thread's pauses pass only as the test moves the clock.
    KvClock::SetManual(true);
    KvInstallWininet();
    KvAddWebHost("lists.kelvane.example", fServer.Port());
    WriteList("[Retailers]\r\n1=Old Shop\r\n");
  }
  void TearDown() override {
    KvRemoveWininet();
    KvClock::SetManual(false);
    RetailerDialogs::TearDown();
  }
  // The server's answer: `body` announced as `length` bytes (-1: no
  // length).
  void Answer(const std::string& body, long length) {
    std::string head = "HTTP/1.0 200 OK\r\n";
    // A negative length leaves the header out, so the client learns the end of the body only from
    // the end of the connection.
    if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
    fServer.SetReply(head + "\r\n" + body);
  }
  // A list of exactly `size` bytes (at least 18).
  static std::string ListOf(size_t size) {
    // The padding follows a ";", so it lengthens the file as a comment line without adding a
    // retailer.
    std::string list = "[Retailers]\r\n1=New Shop\r\n;";
    list.resize(size - 2, 'x');
    return list + "\r\n";
  }
  // Runs the download from a choice dialog: whether it was fetched, the
  // reads, and the list the dialog then shows.
  struct Outcome {
    bool fFetched = false;
    std::vector<std::string> fShown;
    std::string fPercent;
  };
  // One hook serves two nested dialogs. The choice dialog's turn calls DownloadRetailerList, which
  // runs the progress dialog modally, and the hook is entered again for that one. The progress bar
  // control tells them apart.
  Outcome Run(const char* address, bool closeAtOnce = false) {
    Outcome out;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      if (GetDlgItem(dialog, kProgressBar)) {
        if (closeAtOnce) kvwin::ClickButton(dialog, IDCANCEL);
        // The transfer pauses on the manual clock, so time has to be moved for it to go on. The
        // limit of 2000 steps keeps a stuck transfer from hanging the test.
        for (int i = 0; IsRetailerDownloadRunning() && i < 2000; ++i) KvClock::Advance(50);
        if (closeAtOnce) return;
        char text[16] = {};
        GetDlgItemTextA(dialog, kProgressPercent, text, sizeof text);
        out.fPercent = text;
        return;
      }
      // The dialog keeps a pointer to its object in the window's user data, which gives the hook
      // access to the methods.
      auto* choice =
          reinterpret_cast<CRetailerChoiceDialog*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
      // The hook can run more than once for the same dialog; a filled list means that the download
      // has already been tried.
      if (out.fShown.empty()) {
        out.fFetched = choice->DownloadRetailerList(address);
        // DownloadRetailerList only switches the list file. Without this call the controls would
        // still show the old names.
        choice->FillLists();
        const LRESULT count = SendDlgItemMessageA(dialog, kRetailerList, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
          char text[100] = {};
          SendDlgItemMessageA(dialog, kRetailerList, LB_GETTEXT, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(text));
          out.fShown.push_back(text);
        }
      }
      kvwin::ClickButton(dialog, IDOK);
    });
    // Zero lets the choice dialog open with this list; a stored default would make CanShow refuse
    // it and nothing would be downloaded.
    StoreWord("Supplyway", 0);
    CRetailerChoiceDialog choice(fMain);
    choice.SetListFile(fList);
    choice.DoModal();
    return out;
  }
  KvLoopbackServer fServer;
};

TEST_F(RetailerDownload, TheListIsReadToItsEndAndUsedOnlyWhenWhole) {
  const char* address = "http://lists.kelvane.example/supplyway/retailers.ini";
  const std::vector<std::string> fresh{"New Shop"}, old{"Old Shop"};
  const std::vector<std::string> tiny{"A"};
  struct Case {
    std::string fBody;
    long fLength;
    bool fFetched;
    const char* fPercent;
    const std::vector<std::string>* fShown;
  };
  const std::string tinyList = "[Retailers]\r\n1=A";  // 16 bytes
  // The percentages equal five times the chunks read before the final read: 20 for 1005 bytes, 19
  // for 1000, and 15 for 16 single bytes.
  const Case cases[] = {
      {ListOf(1005), 1005, true, "100%", &fresh},  // 20 chunks of 50 and the rest
      {ListOf(1000), 1000, true, "95%", &fresh},
      {tinyList, 16, true, "75%", &tiny},           // a length below 20: byte by byte
      {ListOf(1005), -1, true, "0%", &fresh},       // no length: to the end all the same
      {ListOf(1005), 2000, false, "", &old},        // the answer ends early
      {ListOf(70000), 70000, false, "", &old},      // longer than a list may be
      {std::string(40, 'x'), 40, false, "", &old},  // no list at all
  };
  for (const Case& c : cases) {
    Answer(c.fBody, c.fLength);
    const size_t before = fServer.Requests().size();
    const Outcome out = Run(address);
    EXPECT_EQ(c.fFetched, out.fFetched) << c.fLength;
    EXPECT_EQ(*c.fShown, out.fShown) << c.fLength;
    if (c.fFetched) {
      EXPECT_EQ(c.fPercent, out.fPercent) << c.fLength;
    }
    // Each run makes exactly one request. The assertion stops the test here on failure, because
    // the code after the loop takes the last request and needs one to exist.
    ASSERT_EQ(before + 1, fServer.Requests().size());
    // The program's own list is never written.
    std::ifstream own(fList);
    std::string first;
    std::getline(own, first);
    EXPECT_EQ("[Retailers]\r", first);
  }
  const KvHttpRequest request = fServer.Requests().back();
  EXPECT_EQ("GET", request.fMethod);
  EXPECT_EQ("/supplyway/retailers.ini", request.fTarget);
  EXPECT_EQ("HTTP/1.0", request.fVersion);
  std::vector<std::string> headers;
  for (const auto& [name, value] : request.fHeaders) headers.push_back(name + ": " + value);
  EXPECT_EQ(headers, (std::vector<std::string>{"Host: lists.kelvane.example",
                                               "User-Agent: GETINKINI", "Accept: */*"}));
}

TEST_F(RetailerDownload, BadAddressesFetchNothingAndTheDialogStillCloses) {
  Answer(ListOf(100), 100);
  // The three addresses fail in turn for a missing scheme, a missing separator after the host, and
  // a host that the simulated network does not map to the server.
  for (const char* address : {"lists.kelvane.example/supplyway/retailers.ini",
                              "http://lists.kelvane.example", "http://elsewhere.example/a"}) {
    const Outcome out = Run(address);
    EXPECT_FALSE(out.fFetched) << address;
    EXPECT_EQ(std::vector<std::string>{"Old Shop"}, out.fShown) << address;
  }
  // This has to be checked before the cancelled run below, which uses a good address and may reach
  // the server.
  EXPECT_TRUE(fServer.Requests().empty());
  // A dialog the user closes stops the transfer and ends after it.
  const Outcome out = Run("http://lists.kelvane.example/supplyway/retailers.ini", true);
  EXPECT_FALSE(out.fFetched);
  // Once Run returns, no transfer may be left behind, since it would outlive the dialog that it
  // reports to.
  EXPECT_FALSE(IsRetailerDownloadRunning());
}

}  // namespace
