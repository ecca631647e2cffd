// The user-mode lock and the fatal report of lock failures.
#include "framework/object/persist/glock.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/object/persist/fatal.h"

namespace {

// Exercises the lock from one thread and from two, and checks that a failed release reaches the
// fatal hook; Record leaves the last code and line in the two globals for the test to read.
unsigned gLastCode = 0;
int gLastLine = 0;
void Record(int, unsigned code, const char*, int line) {
  gLastCode = code;
  gLastLine = line;
}

TEST(GLock, AcquireReleaseAcquire) {
  std::unique_ptr<GLock> lock = CreateUserModeLock();
  EXPECT_EQ(lock->Acquire(), 0);
  EXPECT_EQ(lock->Release(), 0);
  EXPECT_EQ(lock->Acquire(), 0);
  EXPECT_EQ(lock->Release(), 0);
  lock->Reserved(7);
}

TEST(GLock, ReleaseWithoutAcquireFails) {
  std::unique_ptr<GLock> lock = CreateUserModeLock();
  EXPECT_NE(lock->Release(), 0);
  GFatalHook old = SetFatalHook(&Record);
  EXPECT_NE(ReleaseOrReport(*lock, "unit", 153), 0);
  EXPECT_EQ(gLastCode, kFatalLockRelease);
  EXPECT_EQ(gLastLine, 153);
  // Puts the earlier hook back, so that later tests do not report into Record.
  SetFatalHook(old);
}

TEST(GLock, SerialisesThreads) {
  std::unique_ptr<GLock> lock = CreateUserModeLock();
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(AcquireOrReport(*lock, "unit", 1), 0);
      // A plain int: the lock alone keeps the two threads' increments apart.
      ++counter;
      ASSERT_EQ(ReleaseOrReport(*lock, "unit", 2), 0);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 2000);
}

}  // namespace
