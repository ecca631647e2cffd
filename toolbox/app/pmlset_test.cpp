/*
 * Compares set requests byte for byte with literals, then sends one through a simulated spooler
 * that accepts only part of each write. The spooler's faults and recorded jobs are shared state,
 * so the sending test clears both when it is done with them.
 */
#include "toolbox/app/pmlset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/testmachine.h"
#include "toolbox/app/rawjobtest.h"

namespace {

using namespace std::string_literals;

PmlObjectId Id(std::vector<uint8_t> levels) {
  PmlObjectId id{};
  id.fLength = static_cast<uint8_t>(levels.size());
  for (size_t i = 0; i < levels.size() && i < sizeof id.fLevels; ++i) id.fLevels[i] = levels[i];
  return id;
}

// Takes a std::string because the s-suffixed literals contain zero bytes, at which a plain C
// string would end.
std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(PmlSetRequest, TheRequestBehindItsHeader) {
  // 1.4.1.3.1.6 set to 2, four bytes of type 8.
  EXPECT_EQ(BuildPmlSetRequest(Id({1, 4, 1, 3, 1, 6}), 2, 4, kPmlTypeSignedInteger),
            Bytes("\x1b&b19WPML \x04"
                  "\x00\x06\x01\x04\x01\x03\x01\x06\x20\x04\x00\x00\x00\x02"s));
  // An enumeration of one byte on a shorter identifier.
  EXPECT_EQ(BuildPmlSetRequest(Id({1, 1, 2}), 0x1234, 1, kPmlTypeEnumeration),
            Bytes("\x1b&b13WPML \x04"
                  "\x00\x03\x01\x01\x02\x04\x01\x34"s));
  // What the request cannot carry gives no job.
  EXPECT_TRUE(BuildPmlSetRequest(Id({1}), 1, 5, 8).empty());
  // 63 is the largest type that fits the word beside the length.
  EXPECT_TRUE(BuildPmlSetRequest(Id({1}), 1, 4, 64).empty());
  PmlObjectId tooLong = Id({1});
  // The length is set by hand to one more than fLevels holds; it must be refused before the levels
  // are copied.
  tooLong.fLength = 33;
  EXPECT_TRUE(BuildPmlSetRequest(tooLong, 1, 4, 8).empty());
}

TEST(PmlSetRequest, SentAsOneRawJobEvenInPieces) {
  KvFreshMachine machine;
  kvrawjobtest::AddRawJobPrinter();
  kvspool::WriteFaults faults;
  faults.shortFrom = 1;
  faults.shortBy = 5;  // the printer takes five bytes a write
  kvspool::SetWriteFaults(faults);
  ASSERT_EQ(SendPmlSetRequest("Corvid", Id({1, 4, 1, 3, 1, 6}), 2, 4, kPmlTypeSignedInteger), 1);
  kvspool::SetWriteFaults({});
  const auto jobs = kvspool::RawJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].fBytes,
            BuildPmlSetRequest(Id({1, 4, 1, 3, 1, 6}), 2, 4, kPmlTypeSignedInteger));
  EXPECT_EQ(jobs[0].fDocument, "Printer Services");
  // The job is 11 header bytes and 14 request bytes, 25 in all, so five bytes a write take five
  // writes.
  EXPECT_EQ(jobs[0].fWrites, (std::vector<DWORD>{25, 20, 15, 10, 5}));  // each time the rest
  // The request itself is valid here, so the 0 comes from the sending.
  EXPECT_EQ(SendPmlSetRequest("No Such Printer", Id({1}), 1, 4, 8), 0);
  kvspool::ResetRawJobs();
}

}  // namespace
