// The job notice's thread against the contexts' lock: the events that wait
// for a notice (ABORTDOC, a second STARTDOCPOST, DELETEDC) wait without the
// lock, so a notice whose thread needs the lock (here: an event of another
// context) can end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "driverui/pages/resources/pageresources.h"
#include "driverui/ui/docevents.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/jobnotice.h"
#include "driverui/ui/uitest.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"
#include "testing/settingstest.h"

namespace {

using settingstest::Node;
using settingstest::Str;
using settingstest::Value;

// The first notice stays up until it is ended; then its thread takes the
// contexts' lock (another context's event) before it returns. When that
// cannot happen within the time-out the notice gives up and says so, so a
// waiter that holds the lock is a failure, not a hang.
struct LockTakingNotice : NoticeDouble {
  int32_t Show(uint32_t, uint32_t, const std::vector<std::u16string>&, const std::u16string&,
               bool*) override {
    std::unique_lock lock(mutex);
    if (shows++ > 0) return 1;  // later notices answer at once
    up = true;
    changed.notify_all();
    changed.wait(lock, [&] { return ended; });
    lock.unlock();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    inner = std::thread([this, done] {
      needsTheLock();
      done->set_value();
    });
    const bool ok = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    lock.lock();
    stalled = !ok;
    up = false;
    return 1;
  }
  ~LockTakingNotice() override {
    if (inner.joinable()) inner.join();
  }

  std::function<void()> needsTheLock;
  std::thread inner;
  int shows = 0;
  bool stalled = false;
};

const HDC kDc = reinterpret_cast<HDC>(uintptr_t{0xA1});
const HDC kOtherDc = reinterpret_cast<HDC>(uintptr_t{0xA2});

class NoticeLockTest : public UiLibraryTest {
 protected:
  int32_t Event(HDC dc, int event) {
    return fObject->DocumentEvent(fPrinter, dc, event, 0, nullptr, 0, nullptr);
  }
  // A document of kDc whose notice is up, asked for by the settings with
  // the job's name given; its thread takes the lock through kOtherDc.
  void StartWithTheNoticeUp() {
    fHeld = std::make_unique<Held>(fPrinter);
    fObject = fHeld->get();
    MPersistentObject* tree = fHeld->Tree();
    ASSERT_TRUE(fObject && tree);
    const uint32_t key = 362;
    StoreRelease(tree->RemoveDescendantByKey(&key));
    tree->AddChild(Node(362, {Value(287, 1), Value(1035, 1), Str(1031, "Quarterly"), Value(1034, 1),
                              Str(1036, "Accounts")}));
    fDialog = std::make_unique<LockTakingNotice>();
    fDialog->needsTheLock = [this] { Event(kOtherDc, kDocEventStartPage); };
    SetUiNoticeDialog(fDialog.get());
    Event(kDc, kDocEventStartDocPost);
    fDialog->WaitUp();
  }
  void EndAll() {
    Event(kDc, kDocEventEndDocPost);
    Event(kDc, kDocEventDeleteDC);
    Event(kOtherDc, kDocEventDeleteDC);
    SetUiNoticeDialog(nullptr);
    fDialog.reset();
    fHeld.reset();
  }

  std::unique_ptr<Held> fHeld;
  GDXVOSUI* fObject = nullptr;
  std::unique_ptr<LockTakingNotice> fDialog;
};

}  // namespace

TEST_F(NoticeLockTest, TheEventsThatEndANoticeWaitForItWithoutTheLock) {
  // Each row: the event that ends and waits for the notice that is up.
  struct Row {
    const char* what;
    int event;
  };
  const Row rows[] = {{"ABORTDOC", kDocEventAbortDoc},
                      {"a second STARTDOCPOST", kDocEventStartDocPost},
                      {"DELETEDC", kDocEventDeleteDC}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartWithTheNoticeUp();
    Event(kDc, row.event);
    {
      std::lock_guard lock(fDialog->mutex);
      EXPECT_TRUE(fDialog->ended);
      EXPECT_FALSE(fDialog->up) << "the waiting event returned before the notice's thread ended";
      EXPECT_FALSE(fDialog->stalled) << "the notice's thread could not take the lock";
    }
    EndAll();
  }
}

// A context deleted with its notice up, while another thread sends events
// of another context.
TEST_F(NoticeLockTest, AContextDeletedBesideTheEventsOfAnother) {
  StartWithTheNoticeUp();
  std::thread deleting([&] { Event(kDc, kDocEventDeleteDC); });
  std::thread other([&] {
    for (int i = 0; i < 50; ++i) Event(kOtherDc, kDocEventEndPage);
  });
  deleting.join();
  other.join();
  {
    std::lock_guard lock(fDialog->mutex);
    EXPECT_FALSE(fDialog->stalled);
    EXPECT_FALSE(fDialog->up);
  }
  EndAll();
}

// The library's own notice: dialog 11540 of the pages' resource module over
// the notice's texts, on the notice's own thread. The user's box comes back
// as "do not show again", its Help button opens the printer's help file,
// and the document's end closes it; a notice ended before it opened ends at
// once, and one without its module or with short texts shows nothing.
TEST_F(UiLibraryTest, TheLibrarysNoticeIsTheTimedDialogOverTheNoticesTexts) {
  const std::vector<std::u16string> texts = {u"Accounts", PageResourceModulePath(fModulePath),
                                             u"Room 4",   u"Quarterly",
                                             u"USB001",   u"Corvid"};
  GJobNoticeDialog& notice = UiJobNotice();
  std::mutex mutex;
  std::condition_variable changed;
  bool up = false;
  std::vector<std::pair<int, std::u16string>> shown;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    std::unique_lock lock(mutex);
    if (up) return;
    for (int id : {11541, 11544, 11542, 11543, 11546})
      shown.emplace_back(id, kvwin::WindowText(GetDlgItem(dialog, id)));
    kvwin::ClickButton(dialog, 9);
    CheckDlgButton(dialog, 11530, BST_CHECKED);
    up = true;
    changed.notify_all();
    // Up until the document ends it from its own thread.
    changed.wait(lock, [&] { return !up; });
  });
  kvwin::ClearWinHelpCalls();
  int32_t answer = 0;
  bool dontShow = false;
  std::thread thread(
      [&] { answer = notice.Show(11540, 10, texts, u"C:\\drivers\\kvdrvui.hlp", &dontShow); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return up; });
    notice.End(std::vector<std::u16string>(texts));  // equal texts of another notice: not it
    notice.End(texts);
    up = false;
    changed.notify_all();
  }
  thread.join();
  EXPECT_EQ(IDCANCEL, answer);
  EXPECT_TRUE(dontShow);
  EXPECT_EQ((std::vector<std::pair<int, std::u16string>>{{11541, u"Accounts"},
                                                         {11544, u"Room 4"},
                                                         {11542, u"Quarterly"},
                                                         {11543, u"USB001"},
                                                         {11546, u"Corvid"}}),
            shown);
  ASSERT_EQ(1u, kvwin::WinHelpCalls().size());
  EXPECT_EQ("C:\\drivers\\kvdrvui.hlp", kvwin::WinHelpCalls()[0].fFile);

  // Ended before it opened: it closes as it opens, and nobody sees it.
  shown.clear();
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    shown.emplace_back(0, u"seen");
    kvwin::ClickButton(dialog, IDOK);
  });
  notice.End(texts);
  dontShow = true;
  EXPECT_EQ(IDCANCEL, notice.Show(11540, 10, texts, u"", &dontShow));
  EXPECT_FALSE(dontShow);
  EXPECT_TRUE(shown.empty());
  kvwin::SetDialogIdleHook(nullptr);

  std::vector<std::u16string> missing = texts;
  missing[1] = u"C:\\drivers\\missing.dll";
  EXPECT_EQ(-1, notice.Show(11540, 10, missing, u"", &dontShow));
  EXPECT_EQ(0, notice.Show(11540, 10, {u"Accounts"}, u"", &dontShow));
  EXPECT_EQ(&notice, UiNotice());  // the library's own until another is set
}

// A document asking for its notice shows the library's own dialog from its
// notice thread: the job and owner the settings give, the help file beside
// the library; the user's box turns the notice off for the printer once the
// document has ended.
TEST_F(UiLibraryTest, ADocumentShowsTheLibrarysNoticeAndTheBoxTurnsItOff) {
  Held held(fPrinter);
  GDXVOSUI* object = held.get();
  MPersistentObject* tree = held.Tree();
  ASSERT_TRUE(object && tree);
  const uint32_t key = 362;
  StoreRelease(tree->RemoveDescendantByKey(&key));
  tree->AddChild(Node(362, {Value(287, 1), Value(1035, 1), Str(1031, "Quarterly"), Value(1034, 1),
                            Str(1036, "Accounts")}));
  std::mutex mutex;
  std::vector<std::u16string> shown;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    std::lock_guard lock(mutex);
    shown = {kvwin::WindowText(GetDlgItem(dialog, 11541)),
             kvwin::WindowText(GetDlgItem(dialog, 11542))};
    kvwin::ClickButton(dialog, 9);
    CheckDlgButton(dialog, 11530, BST_CHECKED);
    kvwin::ClickButton(dialog, IDOK);
  });
  kvwin::ClearWinHelpCalls();
  const HDC dc = reinterpret_cast<HDC>(uintptr_t{0xA3});
  object->DocumentEvent(fPrinter, dc, kDocEventStartDocPost, 0, nullptr, 0, nullptr);
  object->DocumentEvent(fPrinter, dc, kDocEventEndDocPost, 0, nullptr, 0, nullptr);
  object->DocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
  kvwin::SetDialogIdleHook(nullptr);
  std::lock_guard lock(mutex);
  EXPECT_EQ((std::vector<std::u16string>{u"Accounts", u"Quarterly"}), shown);
  ASSERT_EQ(1u, kvwin::WinHelpCalls().size());
  EXPECT_EQ("C:\\drivers\\kvdrvui.hlp", kvwin::WinHelpCalls()[0].fFile);
  EXPECT_EQ(1u, UiFactory()->ReadPrinterDword(object, u"DontShowJobName", 0));
}
