/*
 * Registers the uninstaller's resources, then reads them back through ScrubText and through the
 * plain resource calls. The registration has to come first, as the lookups after it depend on it.
 */
#include "tools/scrub/scrubtexts.h"

#include <gtest/gtest.h>

#include "platform/win32/resource/resource.h"

namespace {

TEST(ScrubResources, StringTableAndIcon) {
  kvscrub::RegisterScrubResources();
  struct Case {
    WORD language;
    int id;
    const char16_t* start;
  };
  // The starts are enough to tell the languages apart. 3079 has no row and must reach 1031 by its
  // primary language; 1081 has none in either form and must end in English.
  const Case cases[] = {
      {1033, 7, u"File cannot be found."},    {1037, 3, u"\u05dc\u05d0 "},
      {1025, 7, u"\u062a\u0639\u0630\u0631"}, {2052, 7, u"\u627e\u4e0d\u5230"},
      {1028, 7, u"\u627e\u4e0d\u5230"},       {3079, 3, u"Am System"},  // Austrian German
      {1049, 4, u"\u0423\u0441\u0442\u0440"}, {1081, 6, u"The devices could not"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(0u, kvscrub::ScrubText(c.id, c.language).find(c.start)) << c.language;
  // One past kMsgNoScript, the last valid id.
  EXPECT_EQ(u"", kvscrub::ScrubText(8, 1033));
  // Every language has all six texts, and the confirmation its one %s.
  for (WORD language : {1025, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038,
                        1040, 1041, 1042, 1043, 1044, 1045, 1046, 1049, 1051, 1053, 1055, 2052}) {
    // Asks for the exact language, because ScrubText alone would hide a missing row behind its
    // English fallback.
    ASSERT_NE(nullptr, FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(1), language));
    const std::u16string confirm = kvscrub::ScrubText(2, language);
    EXPECT_NE(std::u16string::npos, confirm.find(u"%s")) << language;
    EXPECT_EQ(confirm.find(u"%s"), confirm.rfind(u"%s")) << language;
  }
  HRSRC group =
      FindResourceExW(nullptr, MAKEINTRESOURCEW(14), u"SCRUB_ICON", 1033);  // RT_GROUP_ICON
  ASSERT_NE(nullptr, group);
  // Six bytes of header and one 14-byte entry.
  ASSERT_EQ(20u, SizeofResource(nullptr, group));
  const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, group)));
  EXPECT_EQ(1, dir[2] | dir[3] << 8);  // an icon directory
  EXPECT_EQ(1, dir[4] | dir[5] << 8);  // of one image
  HRSRC image = FindResourceExW(nullptr, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(dir[18]), 1033);
  ASSERT_NE(nullptr, image);
  // The entry's length field, 4264.
  const uint32_t bytes = dir[14] | dir[15] << 8 | dir[16] << 16 | dir[17] << 24;
  EXPECT_EQ(40u + 32 * 32 * 4 + 32 * 4, bytes);
  EXPECT_EQ(bytes, SizeofResource(nullptr, image));
}

}  // namespace
