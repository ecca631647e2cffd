/*
 * Checks the memory and file stream wrappers: kind 3 yields no stream, positions count encoded
 * bytes, and overrunning the buffer or opening a missing file clears the good state.
 */
#include "framework/object/os/gfileinstream.h"

#include <gtest/gtest.h>

#include "platform/rw/vstream.h"

namespace {

TEST(FileStreams, KindsPositionsAndBounds) {
  char buffer[8];
  GFileOutStream bad(buffer, sizeof buffer, 3);
  EXPECT_EQ(nullptr, bad.GetStream());
  GFileInStream badIn(buffer, sizeof buffer, 3);
  EXPECT_EQ(nullptr, badIn.GetStream());

  GFileOutStream out(buffer, sizeof buffer, 1);
  *out.GetStream() << int32_t{0x01020304};
  out.Flush();
  EXPECT_EQ(4u, out.GetPosition());
  *out.GetStream() << int32_t{5} << int32_t{6};  // past the capacity
  // Four of the eight bytes were used, so only one more integer fits.
  EXPECT_FALSE(out.IsGood());

  GFileInStream in(buffer, 4, 1);
  int32_t v = 0;
  *in.GetStream() >> v;
  EXPECT_EQ(0x01020304, v);
  EXPECT_EQ(4u, in.GetPosition());

  GFileInStream missing(u"/nonexistent/kv/file.bin", 1);
  EXPECT_FALSE(missing.IsGood());
}

}  // namespace
