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

#include "driverui/ui/docevents.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/uitest.h"
#include "framework/pipeline/store/setstore.h"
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
  int32_t Show(uint32_t, uint32_t, const std::vector<std::u16string>&, bool*) override {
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
