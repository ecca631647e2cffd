// The job start: which dialogs a reply of the job-storage query asks for,
// and the records the dialog library gets, read against their offsets.
#include "oem/oemui/jobstart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "oem/oemui/testitems.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

// The library is installed in and removed from this directory, and the paths expected in the
// records are built on it.
constexpr char16_t kDirectory[] = u"C:\\drivers\\3";

// The UTF-16 text at `offset` of a logged record, to its terminator or the
// field's end.
std::u16string TextAt(const std::vector<BYTE>& record, size_t offset, size_t chars) {
  // Each character is put together low byte first: 0x41, 0x00 gives 'A'. Reaching the field's end
  // without a zero adds a suffix, so a missing terminator shows up in the comparison.
  std::u16string text;
  for (size_t i = 0; i < chars && offset + 2 * i + 1 < record.size(); ++i) {
    const char16_t c =
        static_cast<char16_t>(record[offset + 2 * i] | record[offset + 2 * i + 1] << 8);
    if (!c) return text;
    text.push_back(c);
  }
  return text + u"<unterminated>";
}

// Copies the bytes because the offset need not be aligned. There is no bounds check, so a test
// asserts the record's size before it calls this.
DWORD WordAt(const std::vector<BYTE>& record, size_t offset) {
  DWORD v = 0;
  std::memcpy(&v, record.data() + offset, 4);
  return v;
}

// Writes no terminator and clears nothing, so it relies on a field that is already zero. A text of
// N characters or more fills the field to its end.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  std::memcpy(field, text.data(), std::min(text.size(), N) * 2);
}

// Each test starts with an open printer, the dialog library installed, and a reply whose two
// dialog words are 0, so a test sets just the words it is about. Records are checked through the
// calls the installed library logs.
class JobStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvDriverExtra extra;
    extra.fDependentFiles = {u"kvoemui.dll", u"kvcorvid.hlp"};
    fPrinter = OpenOfficePrinter(extra);
    ASSERT_NE(fPrinter, nullptr);
    KvInstallJobStore(kDirectory);
    // All six are nonzero because a single zero position keeps the manual duplex dialog from being
    // shown, as the "a zero position" case checks.
    const DWORD positions[6] = {120, 340, 130, 350, 140, 360};
    std::memcpy(fReply.positions, positions, sizeof positions);
    Put(fReply.userName, u"JDOE");
    Put(fReply.jobName, u"Quarterly");
  }
  void TearDown() override {
    // The loaded handle is let go before the library is removed from its directory, so the next
    // test does not start with this one's cached handle.
    ForgetJobStoreLibrary();
    KvRemoveJobStore(kDirectory);
    for (int& key : fJobKeys) kvspool::CancelSpoolJob(&key);
    ClosePrinter(fPrinter);
  }
  // A queued job of the document with the data type.
  DWORD Job(const std::u16string& document, const std::u16string& datatype) {
    // Ids count up from 20 and so are never 0, which the code under test reads as "no job".
    const DWORD id = static_cast<DWORD>(20 + fJobKeys.size());
    // The key goes into the deque before its address is handed over. TearDown cancels the job
    // through that same address.
    fJobKeys.push_back(static_cast<int>(fJobKeys.size()));
    EXPECT_TRUE(kvspool::StartSpoolJob(&fJobKeys.back(), id, u"Office", document));
    EXPECT_TRUE(kvspool::SetSpoolJobDatatype(id, datatype));
    return id;
  }
  // Keeps the order of the calls, so comparing the names also proves that job storage comes before
  // manual duplex.
  std::vector<std::string> Entries(const std::vector<KvJobStoreCall>& calls) {
    std::vector<std::string> out;
    for (const KvJobStoreCall& c : calls) out.push_back(c.fEntry);
    return out;
  }

  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  JobStorageRecord fReply{};
  std::deque<int> fJobKeys;  // the jobs' keys stay where they are
};

TEST_F(JobStartTest, TheReplysWordsChooseTheDialogs) {
  struct Case {
    const char* fName;
    DWORD fStorage, fDuplex;
    const char16_t* fDatatype;  // null: no job id
    int fZeroPosition;          // -1: none
    std::vector<std::string> fShown;
  };
  const Case cases[] = {
      {"nothing asked", 0, 0, u"NT EMF 1.008", -1, {}},
      {"word 72 only", 1, 0, u"NT EMF 1.008", -1, {"VJobStorageDialog"}},
      {"word 1128 only", 0, 1, u"NT EMF 1.008", -1, {"VDisplayDialog"}},
      {"both, job storage first",
       1,
       1,
       u"NT EMF 1.008",
       -1,
       {"VJobStorageDialog", "VDisplayDialog"}},
      {"a raw job", 0, 1, u"RAW", -1, {}},
      {"a text job", 1, 1, u"text", -1, {"VJobStorageDialog"}},
      {"no job id", 0, 1, nullptr, -1, {"VDisplayDialog"}},
      {"a zero position", 0, 1, u"NT EMF 1.008", 3, {}},
      {"words other than 1", 2, 7, u"NT EMF 1.008", -1, {}},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that a position zeroed in one case does not reach the next.
    JobStorageRecord reply = fReply;
    reply.showJobStorageDialog = c.fStorage;
    reply.showManualDuplex = c.fDuplex;
    if (c.fZeroPosition >= 0) reply.positions[c.fZeroPosition] = 0;
    // A null data type stands for a start without a job id, so no job is queued and 0 is passed.
    const DWORD job = c.fDatatype ? Job(u"Report", c.fDatatype) : 0;
    RunJobStart(fPrinter, job, reply);
    // Taking the calls also empties the log. Otherwise a case would see the dialogs of the cases
    // before it.
    EXPECT_EQ(Entries(KvTakeJobStoreCalls()), c.fShown) << c.fName;
  }
  // Without a printer handle, or without the library, nothing is shown.
  JobStorageRecord both = fReply;
  both.showJobStorageDialog = both.showManualDuplex = 1;
  // A null printer returns before the library is looked for, although both words are 1.
  RunJobStart(nullptr, 0, both);
  EXPECT_TRUE(KvTakeJobStoreCalls().empty());
  // Forgetting comes first because a cached handle would be returned even with the library gone
  // from the directory.
  ForgetJobStoreLibrary();
  KvRemoveJobStore(kDirectory);
  RunJobStart(fPrinter, 0, both);
  EXPECT_TRUE(KvTakeJobStoreCalls().empty());
  // A context that answers no escape asks for nothing.
  EXPECT_TRUE(JobStartHandler(fPrinter, nullptr, 13, 0, nullptr));
}

// Reads the record at fixed byte offsets instead of through its type, so a shifted or resized
// field fails here.
TEST_F(JobStartTest, TheJobStorageRecordByOffsets) {
  struct Case {
    DWORD fCustom;
    const char16_t* fDocument;
    const char16_t* fJobName;
  };
  // The document title is the same in both cases. The first loses the application's prefix, and
  // the second ignores the title and takes the reply's own name.
  const Case cases[] = {
      {0, u"Microsoft Word - Budget", u"Budget"},
      {1, u"Microsoft Word - Budget", u"Quarterly"},
  };
  const std::u16string guid = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  // The size is in bytes and counts the terminator: 38 characters give 2 * 38 + 2 = 78.
  SetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", REG_SZ,
                    reinterpret_cast<const BYTE*>(guid.c_str()), 2 * guid.size() + 2);
  for (const Case& c : cases) {
    JobStorageRecord reply = fReply;
    reply.showJobStorageDialog = 1;
    reply.customJobName = c.fCustom;
    reply.encoding = 1;
    RunJobStart(fPrinter, Job(c.fDocument, u"NT EMF 1.008"), reply);
    const std::vector<KvJobStoreCall> calls = KvTakeJobStoreCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<BYTE>& r = calls[0].fRecord;
    // The last field starts at 2192 and holds 256 characters of 2 bytes, so the record ends at
    // 2192 + 512 = 2704.
    ASSERT_EQ(r.size(), 2704u);
    EXPECT_EQ(TextAt(r, 0, 17), u"JDOE");
    EXPECT_EQ(TextAt(r, 34, 17), c.fJobName);
    EXPECT_EQ(TextAt(r, 68, 256), u"Office");
    EXPECT_EQ(TextAt(r, 580, 256), u"LPT1:");
    // A printer without a location leaves the field as it was zeroed.
    EXPECT_EQ(TextAt(r, 1092, 256), u"");
    EXPECT_EQ(TextAt(r, 1604, 38), guid + u"<unterminated>");  // 76 bytes, the whole field
    EXPECT_EQ(TextAt(r, 1680, 256), u"C:\\drivers\\3\\kvsvctab.DLL");
    EXPECT_EQ(TextAt(r, 2192, 256), u"KVCORVID.HLP");
  }
}

TEST_F(JobStartTest, TheInstructionsRecordKeepsTheRenderersPart) {
  JobStorageRecord reply = fReply;
  reply.showManualDuplex = 1;
  reply.jobState[0] = 0x11;
  reply.jobState[1] = 0x22;
  // Must not survive: the dialog step overwrites the string library path, while the positions and
  // words from the renderer pass through unchanged.
  Put(reply.stringLibrary, u"stale");
  RunJobStart(fPrinter, 0, reply);
  const std::vector<KvJobStoreCall> calls = KvTakeJobStoreCalls();
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<BYTE>& r = calls[0].fRecord;
  // Two paths of 512 bytes, six positions of 4 and three words of 4: 1024 + 24 + 12 = 1060.
  ASSERT_EQ(r.size(), 1060u);
  EXPECT_EQ(TextAt(r, 0, 256), u"C:\\drivers\\3\\kvsvctab.DLL");
  EXPECT_EQ(TextAt(r, 512, 256), u"KVCORVID.HLP");
  const DWORD positions[6] = {120, 340, 130, 350, 140, 360};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(WordAt(r, 1024 + 4 * i), positions[i]) << i;
  EXPECT_EQ(WordAt(r, 1048), 1u);
  EXPECT_EQ(WordAt(r, 1052), 0x11u);
  EXPECT_EQ(WordAt(r, 1056), 0x22u);
}

// A reply whose names fill their fields is read within them; the names
// given on are cut and terminated.
TEST_F(JobStartTest, NamesThatFillTheirFieldsAreCut) {
  JobStorageRecord reply{};
  // Fills every field to its last byte, so no name has a terminator. The words that steer the run
  // are set afterwards, or they would hold the fill as well.
  std::memset(&reply, 'A', sizeof reply);
  reply.showJobStorageDialog = 1;
  reply.customJobName = 1;
  reply.showManualDuplex = 0;
  RunJobStart(fPrinter, 0, reply);
  const std::vector<KvJobStoreCall> calls = KvTakeJobStoreCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Two 'A' bytes make one character of 0x4141. Sixteen are expected from a field of 17, the last
  // place being the terminator's.
  const std::u16string sixteen(16, static_cast<char16_t>(0x4141));
  EXPECT_EQ(TextAt(calls[0].fRecord, 0, 17), sixteen);
  EXPECT_EQ(TextAt(calls[0].fRecord, 34, 17), sixteen);
}

}  // namespace
