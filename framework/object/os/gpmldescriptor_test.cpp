/*
 * Checks that equality and ordering follow the name, and that the stored size counts wide
 * characters twice.
 */
#include "framework/object/os/gpmldescriptor.h"

#include <gtest/gtest.h>

namespace {

TEST(PmlDescriptor, EqualityIgnoresNumberAndData) {
  GPMLDescriptor a(u"Tray", 1, "abc"), b(u"Tray", 2, "xyz"), c(u"Bin", 1, "abc");
  EXPECT_TRUE(a.IsEqualTo(&b));
  EXPECT_FALSE(a.IsEqualTo(&c));
  EXPECT_TRUE(c.IsLessThan(a));
  EXPECT_EQ(12u + 2 * 4 + 3 + 16, a.BinaryStoreSize());
}

}  // namespace
