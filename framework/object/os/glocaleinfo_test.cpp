/*
 * Checks the built-in defaults, a round trip through both stream formats and the computed record
 * size.
 */
#include "framework/object/os/glocaleinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "platform/rw/pstream.h"

namespace {

TEST(LocaleInfo, DefaultsAndRoundTrip) {
  // Reading back creates the object from the class named in the stream, so the classes have to be
  // registered first.
  RegisterPlatformInfoClasses();
  GLocaleInfo info;
  EXPECT_EQ(409, info.GetNumber(GLocaleInfo::kLocale));
  EXPECT_EQ(RWCString("United States"), info.GetText(GLocaleInfo::kSCountry));
  EXPECT_EQ(RWCString("dddd, MMMM dd, yyyy"), info.GetText(GLocaleInfo::kSLongDate));
  EXPECT_EQ(RWCString("M/d/yy"), info.GetText(GLocaleInfo::kSShortDate));

  info.SetSCountry("Deutschland");
  info.SetIMeasure(0);
  // Kind 0 goes through the RWpostream and RWpistream pair, kind 1 through RWbostream and
  // RWbistream; the writer and reader must match.
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<RWvostream> out(kind ? static_cast<RWvostream*>(new RWbostream())
                                         : static_cast<RWvostream*>(new RWpostream()));
    RWWriteObject(*out, &info);
    std::string bytes = kind ? static_cast<RWbostream*>(out.get())->Bytes()
                             : static_cast<RWpostream*>(out.get())->Bytes();
    std::unique_ptr<RWvistream> in(
        kind ? static_cast<RWvistream*>(new RWbistream(bytes.data(), bytes.size()))
             : static_cast<RWvistream*>(new RWpistream(bytes.data(), bytes.size())));
    // Starts as null so that the assertion shows the read made an object; the test then owns it
    // and deletes it.
    GLocaleInfo* back = nullptr;
    GLocaleInfo::ReadFromStream(*in, back);
    ASSERT_NE(nullptr, back) << kind;
    EXPECT_TRUE(back->IsEqualTo(&info));
    GLocaleInfo fresh;
    // The two changed settings, country and measure, make the restored object differ from one with
    // defaults.
    EXPECT_FALSE(back->IsEqualTo(&fresh));
    delete back;
  }
  // 12 root + 48 numbers and version + (length + 4) for each of the twelve defaults.
  EXPECT_EQ(159u, GLocaleInfo().BinaryStoreSize());
}

}  // namespace
