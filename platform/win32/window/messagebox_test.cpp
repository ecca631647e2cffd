/*
 * Shows four boxes on one fresh machine, two answered from the queue and two by default, and
 * checks their records in order. A reset and one more box then show that nothing is left over.
 */
#include "platform/win32/window/messagebox.h"

#include <gtest/gtest.h>

#include "testing/testmachine.h"

namespace {

TEST(MessageBoxTest, AnswersFromTheQueueThenTheDefaultAndRecordsEachBox) {
  KvFreshMachine machine;
  kvwin::QueueMessageBoxAnswer(IDNO);
  kvwin::QueueMessageBoxAnswer(IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, u"Remove?", u"Setup", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The byte 0xE9 must be recorded as U+00E9, which proves the conversion from the ANSI code page.
  EXPECT_EQ(MessageBoxA(nullptr, "Caf\xE9", "Title", MB_RETRYCANCEL), IDRETRY);
  // The queue is empty: OK boxes answer IDOK, the others IDCANCEL.
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", nullptr, MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, u"Ask", MB_YESNOCANCEL), IDCANCEL);

  // This reference is refilled by the later MessageBoxRecords call, so the checks on it come
  // first.
  const auto& records = kvwin::MessageBoxRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].text, u"Remove?");
  EXPECT_EQ(records[0].caption, u"Setup");
  EXPECT_EQ(records[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(records[0].answer, IDNO);
  EXPECT_EQ(records[1].text, u"Caf\u00E9");
  EXPECT_EQ(records[1].answer, IDRETRY);
  EXPECT_EQ(records[2].caption, u"");
  EXPECT_EQ(records[2].answer, IDOK);
  EXPECT_EQ(records[3].text, u"");
  EXPECT_EQ(records[3].answer, IDCANCEL);

  kvwin::ResetMessageBoxes();
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OKCANCEL), IDCANCEL);
}

}  // namespace
