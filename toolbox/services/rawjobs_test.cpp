// The raw jobs, byte for byte as the job list describes them, read back
// from the job store of the simulated machine.
#include "toolbox/services/rawjobs.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/wstr.h"
#include "testing/pml/pmljob.h"
#include "toolbox/services/servicestest.h"

namespace {

using namespace std::string_literals;
using kvservicestest::kPrinter;
using kvservicestest::ServicesTest;

// Compares each kind of job with golden bytes, reading back what the simulated spooler received.
// Tests that send several jobs clear the store between them, so the job at index 0 is the one just
// sent. The builders that fill a buffer or a file are also checked directly, before any sending.
// Expected strings are put together here by separate helpers, so a mistake in the library's own
// builders is not copied into them. The last test injects write faults to see how sending goes on
// or stops.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// ESC and E are separate literals because E is a hex digit and would be read as part of the escape
// \x1b. The s suffix makes a std::string of the literal's full length, which matters for goldens
// with zero bytes inside.
const std::string kOpen3 =
    "\x1b"
    "E"
    "\x1b%-12345X@PJL JOB NAME=\"unnamed\"\n@PJL ENTER LANGUAGE=PCL3\n"s;
const std::string kOpenGui =
    "\x1b"
    "E"
    "\x1b%-12345X@PJL JOB NAME=\"unnamed\"\n@PJL ENTER LANGUAGE=PCL3GUI\n"s;
const std::string kClose =
    "\x1b"
    "E"
    "\x1b%-12345X@PJL EOJ\n"s;

// The framing that jobs 129 and 130 share; they differ in the one PML command placed in the
// middle.
std::string Cleaning(const std::string& pml) {
  return kOpen3 + "\x1b*o5W\x0A\x0A\x00\x00\x01"s + "\x1b&l2A\x00\x00"s +
         "\x1b*o5W\x08\x02\x00\x00\x00"s + "\x1b&l1H\x1b&l0M"s + "\x1b*o5W\x08\x03\x00\x00\x00"s +
         pml + "\x1b*o5W\x07\x06\x00\x00\x01"s + "\x1b*o5W\x08\x03\x00\x00\x01"s + kClose;
}

class RawJobsTest : public ServicesTest {
 protected:
  // Empty when there is no such job, so a missing job shows up as a failed comparison and not as a
  // read past the end.
  std::vector<uint8_t> Sent(size_t index = 0) {
    const auto jobs = Jobs();
    return index < jobs.size() ? jobs[index].fBytes : std::vector<uint8_t>();
  }
};

TEST_F(RawJobsTest, ResourceJobsHaveTheirFramingCommandsAndSizes) {
  struct Case {
    int id;
    std::string golden;
  };
  // The number before W counts "PML " and the request. In job 129 the request is 3 bytes of head,
  // 6 of id, 2 of type and length and 2 of value, so 4 + 13 = 17; its value 01 2C is 300.
  const Case cases[] = {
      {129, Cleaning("\x1b&b17WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x02\x01\x2C"s)},
      {130, Cleaning("\x1b&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x01\x64"s)},
      {132, kOpenGui +
                "\x1b"
                "E"
                "\x1b&b15WPML \x04\x00\x04\x01\x01\x05\x02\x04\x02\x04\x4E"s +
                kClose},
      {145, kOpenGui +
                "\x1b"
                "E"
                "\x1b&b15WPML \x04\x00\x04\x01\x01\x05\x02\x04\x02\x00\x04"s +
                kClose},
      {146, kOpenGui +
                "\x1b"
                "E"
                "\x1b&b16WPML \x04\x00\x06\x02\x05\x01\x01\x0A\x01\x08\x01\x02"s +
                kClose},
  };
  for (const Case& c : cases) {
    // Clears the store, so that exactly one job is expected after the send.
    kvspool::ResetRawJobs();
    ASSERT_TRUE(SendResourceJob(kPrinter, c.id)) << c.id;
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].fDocument, "Printer Services");
    EXPECT_EQ(jobs[0].fDatatype, "RAW");
    EXPECT_EQ(jobs[0].fPages, 1);
    EXPECT_EQ(jobs[0].fBytes, Bytes(c.golden))
        << "job " << c.id << "\n"
        << kvtest::Describe(kvtest::DecodeJob(jobs[0].fBytes));
  }
  // Sizes also cover the jobs without a golden here, such as the test page in 143.
  const std::pair<int, size_t> sizes[] = {{129, 170}, {130, 169},   {131, 169},
                                          {132, 106}, {143, 55184}, {144, 106},
                                          {145, 106}, {146, 107},   {147, 34}};
  for (auto [id, size] : sizes) {
    kvspool::ResetRawJobs();
    ASSERT_TRUE(SendResourceJob(kPrinter, id)) << id;
    EXPECT_EQ(Sent().size(), size) << "job " << id;
  }
  // 131 and 144 by their requests.
  for (auto [id, pmlId, value] : {std::tuple{131, "1.4.1.5.1.1", 200}, {144, "1.1.5.2", 1100}}) {
    kvspool::ResetRawJobs();
    SendResourceJob(kPrinter, id);
    int requests = 0;
    for (const kvtest::JobItem& item : kvtest::DecodeJob(Sent()))
      if (item.fKind == kvtest::JobItem::kPml) {
        ++requests;
        EXPECT_EQ(item.fId, pmlId);
        EXPECT_EQ(item.fType, 0x04);
        // Accepts a value of one byte or of two, high byte first: 1100 is 04 4C, or 4 * 256 + 76.
        EXPECT_EQ(item.fValue.size() == 1 ? item.fValue[0] : (item.fValue[0] << 8 | item.fValue[1]),
                  value);
      }
    // Without this count a job with no PML request at all would pass, as the checks above would
    // not run.
    EXPECT_EQ(requests, 1) << id;
  }
  // Three different failures: an id that is held back, an id with no job, and a good job for an
  // unknown printer.
  EXPECT_FALSE(SendResourceJob(kPrinter, 142));  // a text, not a job
  EXPECT_FALSE(SendResourceJob(kPrinter, 116));
  EXPECT_FALSE(SendResourceJob("no such printer", 129));
}

TEST_F(RawJobsTest, TheTestPageIsOneFramedRasterPage) {
  ASSERT_TRUE(SendResourceJob(kPrinter, 143));
  const std::vector<kvtest::JobItem> items = kvtest::DecodeJob(Sent());
  // Makes the fixed positions read below exist.
  ASSERT_GE(items.size(), 8u);
  EXPECT_EQ(items[1].fKind, kvtest::JobItem::kExit);
  EXPECT_EQ(items[3].fText, "@PJL ENTER LANGUAGE=PCL3GUI");
  size_t rows = 0, rasterBytes = 0;
  for (const kvtest::JobItem& item : items) {
    // The dump is cut to 400 characters because the page decodes into a great many items.
    ASSERT_NE(item.fKind, kvtest::JobItem::kError) << item.fText << "\n"
                                                   << kvtest::Describe(items).substr(0, 400);
    if (item.fKind == kvtest::JobItem::kCommand && item.fText.substr(0, 2) == "*b") {
      ++rows;
      rasterBytes += item.fData.size();
    }
  }
  // Lower bounds rather than exact counts: they show that the page carries real raster data. The
  // total size of the job is pinned in the test before.
  EXPECT_GT(rows, 100u);
  EXPECT_GT(rasterBytes, 50000u);
  EXPECT_EQ(items.back().fText, "@PJL EOJ");
}

// A dialog with the language list, as the language dialog has it.
HWND LanguageDialog(const char16_t* selected) {
  HWND dialog =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  // A static control is enough in place of a list, since SendPanelLanguageJob just reads the text
  // of control 1022.
  CreateWindowExW(0, u"Static", selected, WS_CHILD, 0, 0, 10, 10, dialog, 1022, nullptr, nullptr);
  return dialog;
}

TEST_F(RawJobsTest, LanguageJobCarriesTheSelectedLanguagesCode) {
  // The language job takes no printer argument, so the name has to be kept before the first send.
  SetPanelLanguagePrinter(kPrinter);
  for (auto [name, code] :
       {std::pair{u"Norsk", 9}, {u"English", 1}, {u"Cesky", 15}, {u"norsk", 2}, {u"Klingon", 2}}) {
    kvspool::ResetRawJobs();
    ASSERT_TRUE(SendPanelLanguageJob(LanguageDialog(name)));
    const std::vector<uint8_t> job = Sent();
    ASSERT_EQ(job.size(), 107u);
    // Offset 86 is 63 bytes of opening, 2 of reset, 6 of the command's head, 4 of "PML " and 11 of
    // the request before its value. The unknown names "norsk" and "Klingon" leave the 2 that the
    // resource holds.
    EXPECT_EQ(job[86], code) << KvToUtf8(name);
  }
  struct Name {
    const char* name;
    int code;
  };
  // The last two rows show that a different case and an empty name are both answered with 0.
  for (Name n : {Name{"English", 1},
                 {"Francais", 2},
                 {"Deutsch", 3},
                 {"Italiano", 4},
                 {"Espanol", 5},
                 {"Portugus", 6},
                 {"Svenska", 7},
                 {"Dansk", 8},
                 {"Norsk", 9},
                 {"Nederlands", 10},
                 {"Suomi", 11},
                 {"Polski", 12},
                 {"Japanese", 13},
                 {"Russian", 14},
                 {"Cesky", 15},
                 {"ENGLISH", 0},
                 {"", 0}})
    EXPECT_EQ(LanguageCodeFromName(n.name), n.code) << n.name;
}

TEST_F(RawJobsTest, CalibrationDefaultsSendMinusOneInFourBytes) {
  ASSERT_TRUE(SendCalibrationDefaultsJob(kPrinter));
  // The value starts at offset 21: 6 bytes of the command's head, 4 of "PML ", 3 of the request's
  // head, 6 of id and 2 of type and length. With 4 bytes of value and 9 of exit the job has 34.
  const std::string golden =
      "\x1b&b19WPML \x04\x00\x06\x01\x04\x01\x05\x01\x09\x08\x04\xFF\xFF\xFF\xFF\x1b%-12345X"s;
  EXPECT_EQ(Sent(), Bytes(golden));
}

TEST_F(RawJobsTest, SelfTestMemoryJobIs612Bytes) {
  ASSERT_TRUE(SendSelfTestMemoryJob(kPrinter));
  const std::string golden = std::string(600, '\0') + "\x1b&i5W\x04\x9C\x00\x00\x00\x00\x00"s;
  ASSERT_EQ(golden.size(), 612u);
  EXPECT_EQ(Sent(), Bytes(golden));
  kvspool::ResetRawJobs();
  ASSERT_TRUE(SendResourceJobBehindZeros(kPrinter, 130, 600));
  const std::vector<uint8_t> behind = Sent();
  // 600 zeros and the 169 bytes of job 130.
  ASSERT_EQ(behind.size(), 769u);
  EXPECT_EQ(std::vector<uint8_t>(behind.begin(), behind.begin() + 600),
            std::vector<uint8_t>(600, 0));
}

TEST_F(RawJobsTest, FiveGroupJobForAMinusTwoAndCOne) {
  // The fields not set below stay 0, and each still sends its own request with no value bytes.
  AlignmentValues v{};
  v.fA = -2;
  v.fC = 1;
  v.fAC = 0;
  // Filled with a byte other than 0, so the comparison also proves that the builder clears the
  // space behind the job.
  std::vector<uint8_t> buffer(kAlignmentJobSize, 0xEE);
  ASSERT_EQ(BuildAlignmentPmlJob(buffer.data(), buffer.size(), v), 1);
  // The count is 16: 4 for "PML " and 12 for a request with 7 bytes of id and an empty value.
  auto zero = [](const std::string& id) {  // a request with the value 0
    return "\x1b&b16WPML \x04\x00\x07"s + id + "\x08\x00"s;
  };
  std::string golden =
      "\x1b&b18WPML \x04\x00\x07\x01\x04\x01\x05\x03\x02\x05\x08\x02\xFF\xFE"s +
      "\x1b&b17WPML \x04\x00\x07\x01\x04\x01\x05\x03\x03\x05\x08\x01\x01"s +
      zero("\x01\x04\x01\x05\x03\x04\x05"s) + zero("\x01\x04\x01\x05\x03\x02\x06"s) +
      zero("\x01\x04\x01\x05\x03\x03\x06"s) + zero("\x01\x04\x01\x05\x03\x04\x06"s) +
      zero("\x01\x04\x01\x05\x03\x01\x07"s) + zero("\x01\x04\x01\x05\x03\x02\x07"s) +
      zero("\x01\x04\x01\x05\x03\x03\x07"s) + zero("\x01\x04\x01\x05\x03\x04\x07"s) +
      "\x1b&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x08\x20\x01\x0F"s;
  golden.resize(kAlignmentJobSize, '\0');
  EXPECT_EQ(buffer, Bytes(golden));
  // Four commands fit, 24 + 23 + 22 + 22 = 91 bytes, and the fifth does not. The buffer must then
  // be all zero again.
  std::vector<uint8_t> small(100, 0);
  EXPECT_EQ(BuildAlignmentPmlJob(small.data(), small.size(), v), 0);
  EXPECT_EQ(small, std::vector<uint8_t>(100, 0));
}

TEST_F(RawJobsTest, PmlValuesTakeTheBytesTheirSizeNeeds) {
  struct Case {
    int32_t value;
    std::vector<uint8_t> bytes;
  };
  // Values on both sides of each change in length: 127 and 128, 32767 and 32768, -32768 and
  // -32769. Negatives start at two bytes, so -1 is FF FF.
  const Case cases[] = {
      {0, {}},
      {1, {0x01}},
      {127, {0x7F}},
      {128, {0x00, 0x80}},
      {300, {0x01, 0x2C}},
      {32767, {0x7F, 0xFF}},
      {-1, {0xFF, 0xFF}},
      {-2, {0xFF, 0xFE}},
      {-24, {0xFF, 0xE8}},
      {-32768, {0x80, 0x00}},
      {32768, {0x00, 0x00, 0x80, 0x00}},
      {-32769, {0xFF, 0xFF, 0x7F, 0xFF}},
  };
  for (const Case& c : cases) {
    uint8_t out[32];
    const size_t n = BuildPmlSetValue(out, sizeof out, {1, 2, 3}, c.value);
    ASSERT_EQ(n, 1 + 2 + 3 + 2 + c.bytes.size()) << c.value;
    const std::vector<uint8_t> head = {0x04, 0x00, 0x03, 1,
                                       2,    3,    0x08, static_cast<uint8_t>(c.bytes.size())};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), head) << c.value;
    EXPECT_EQ(std::vector<uint8_t>(out + 8, out + n), c.bytes) << c.value;
  }
  uint8_t tiny[8];
  // The request for 300 needs 1 + 2 + 3 + 2 + 2 = 10 bytes, and the buffer has 8.
  EXPECT_EQ(BuildPmlSetValue(tiny, sizeof tiny, {1, 2, 3}, 300), 0u);
  // The head alone takes 9 bytes, so the call is refused before the unset buffer is read.
  EXPECT_EQ(WritePmlSetCommand(tiny, sizeof tiny, 5), 0u);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  // A file that cannot be opened reads as empty, which then differs from the expected job.
  std::ifstream in(KvHostPath(KvFromUtf8(path)), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Takes the value as sent, already doubled: a choice of -6 appears in the cases as -12.
std::string Align(int k, int value) {
  const int m = value < 0 ? -value : value;
  return "\x1b*o5W\x1a"s + static_cast<char>(k) + static_cast<char>(value < 0 ? 1 : 0) +
         static_cast<char>(m >> 8) + static_cast<char>(m & 0xFF);
}

TEST_F(RawJobsTest, AlignmentFileForTheNineWayExample) {
  const std::string open =
      "\x1b"
      "E"
      "\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\r\n"s;
  const std::string close =
      "\x1b"
      "E"
      "\x1b%-12345X"s;
  struct Case {
    int mode, p1, p2, p3, p4;
    std::string commands;
    int modeAfter;
  };
  // Mode 157 sends P1 to parameters 1 and 2 with the second 6 higher, 48 and 54 for 24; otherwise
  // both 5 and 6 get 48. Mode 0 shows that an unknown mode is written back as 158. In the last row
  // 5 and 30 send nothing, while the choices around them still do.
  const Case cases[] = {
      {157, 24, -6, 0, 12,
       Align(1, 48) + Align(2, 54) + Align(3, -12) + Align(4, -12) + Align(8, 0) + Align(7, 24),
       157},
      {158, 24, -6, 0, 12,
       Align(5, 48) + Align(6, 48) + Align(3, -12) + Align(4, -12) + Align(10, 0) + Align(9, 24),
       158},
      {0, 24, -6, 0, 12,
       Align(5, 48) + Align(6, 48) + Align(3, -12) + Align(4, -12) + Align(10, 0) + Align(9, 24),
       158},
      {157, 0, 5, 30, -24, Align(1, 0) + Align(2, 6) + Align(7, -48), 157},  // off the scale: none
  };
  char folder[260];
  GetTempPathA(sizeof folder, folder);
  for (const Case& c : cases) {
    AlignmentValues v{};
    v.fMode = c.mode;
    v.fE = c.p1;
    v.fZ1 = c.p2;
    v.fA = c.p3;
    v.fB = c.p4;
    char path[260] = {};
    ASSERT_EQ(WriteAlignmentFile(path, &v), 1);
    // rfind with position 0 tests the beginning alone: the path has to start with the temporary
    // folder and "svc".
    EXPECT_EQ(std::string(path).rfind(std::string(folder) + "svc", 0), 0u) << path;
    EXPECT_EQ(ReadAll(path), Bytes(open + c.commands + close)) << "mode " << c.mode;
    EXPECT_EQ(v.fMode, c.modeAfter);
    char second[260] = {};
    // Written while the first file still exists, so the two names must differ.
    ASSERT_EQ(WriteAlignmentFile(second, &v), 1);
    EXPECT_STRNE(path, second) << "a fresh name each time";
    kvspool::ResetRawJobs();
    ASSERT_TRUE(SendFileJob(kPrinter, path));
    EXPECT_EQ(Sent(), Bytes(open + c.commands + close));
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << "sent and deleted";
    // SendFileJob removed the first file; the second is never sent, so the test deletes it.
    DeleteFileA(second);
  }
  EXPECT_FALSE(SendFileJob(kPrinter, "C:\\no\\such\\file.prn"));
}

TEST_F(RawJobsTest, SendingThroughShortAndFailingWrites) {
  // With 250 bytes no value repeats, so a piece sent twice, skipped or out of order would show.
  std::vector<uint8_t> bytes(250);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* what;
    kvspool::WriteFaults faults;
    BOOL result;
    size_t received;
    std::vector<DWORD> writes;
  };
  // `writes` lists the bytes offered to each write and `received` what arrived. In the second row
  // each write takes up to 100, so 250, then 150, then 50 are offered and all arrive. In the third
  // the write after the first 100 fails, and the job ends there.
  const Case cases[] = {
      {"whole", {}, TRUE, 250, {250}},
      {"short writes go on with the rest", {0, 1, 100}, TRUE, 250, {250, 150, 50}},
      {"a failed write stops the job", {2, 1, 100}, FALSE, 100, {250, 150}},
      {"a write that takes nothing", {0, 1, 0}, FALSE, 0, {250}},
      {"first write fails", {1, 0, 0}, FALSE, 0, {250}},
  };
  for (const Case& c : cases) {
    kvspool::ResetRawJobs();
    kvspool::SetWriteFaults(c.faults);
    EXPECT_EQ(SendRawJob(kPrinter, bytes.data(), 250), c.result) << c.what;
    const auto jobs = Jobs();
    // A job exists even when its first write fails, because the document has been started by then.
    ASSERT_EQ(jobs.size(), 1u) << c.what;
    EXPECT_EQ(jobs[0].fBytes.size(), c.received) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.received), jobs[0].fBytes)
        << c.what;
    EXPECT_EQ(jobs[0].fWrites, c.writes) << c.what;
    // The printer handle has to be closed on the failing paths as well.
    EXPECT_EQ(KvOpenPrinterCount(), 0u) << c.what;
  }
  kvspool::ResetRawJobs();
  kvspool::SetWriteFaults({0, 0, 0, true});
  EXPECT_FALSE(SendRawJob(kPrinter, bytes.data(), 250));
  // Unlike the write faults above, this one leaves no job behind at all.
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(KvOpenPrinterCount(), 0u);
  kvspool::ResetRawJobs();
  EXPECT_FALSE(SendRawJob("no such printer", bytes.data(), 250));
  EXPECT_TRUE(Jobs().empty());

  // On Windows 9x the document has no data type.
  KvMachineSetVersion(1, 4, 10, 2222);
  EXPECT_TRUE(SendRawJob(kPrinter, bytes.data(), 250));
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_EQ(Jobs()[0].fDatatype, "");
}

}  // namespace
