// The description's colour maps: the blocks parsed into nodes by object
// type and kind with the feature's current option, maps sent once for a
// run of one object type, and "ColorMap" digits sent as bytes.
#include "oem/render/colormaps.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/oemdevice.h"

namespace {

// The text block offers two options, so the test can tell the current option's command from the
// first one listed. The leading KVDither part stands outside the section and must be passed over.
constexpr char16_t kTintwise[] =
    u"[KVDither]1,2[/KVDither][F][KVTintwise]"
    u"[SF][KVCM_Text_ColorMap][Vivid]]=>[*v6W038888][Plain]]=>[*v6W000111][/SF]"
    u"[SF][KVCM_Graphics_Command][Vivid]]=>[&b4M][/SF]"
    u"[SF][KVCM_Photos_ColorMap][Vivid]]=>[*v6W038888][/SF][/F]";

// Stands in for the printer description: "Plain" for text, "Vivid" for the other two, empty for an
// unknown feature.
std::u16string Option(std::u16string_view feature) {
  static const std::map<std::u16string, std::u16string> chosen = {
      {u"KVCM_Text_ColorMap", u"Plain"},
      {u"KVCM_Graphics_Command", u"Vivid"},
      {u"KVCM_Photos_ColorMap", u"Vivid"}};
  auto it = chosen.find(std::u16string(feature));
  return it == chosen.end() ? u"" : it->second;
}

std::u16string Text(const WCHAR* field) { return field; }

TEST(ColorMaps, BlocksBecomeNodesWithTheCurrentOptionsCommand) {
  KvOemTestDevice d;
  ParseColorMaps(d.fPdev, kTintwise, &Option);
  EXPECT_EQ(d.fPdev.hasColorMaps, 1u);
  ASSERT_EQ(d.fPdev.colorMaps.size(), 3u);
  const ColorMapNode& text = d.fPdev.colorMaps[0];
  EXPECT_EQ(Text(text.objectType), u"Text");
  EXPECT_EQ(Text(text.mapKind), u"ColorMap");
  EXPECT_EQ(Text(text.optionKeyword), u"Plain");
  EXPECT_EQ(Text(text.command), u"*v6W000111");
  EXPECT_EQ(Text(d.fPdev.colorMaps[1].command), u"&b4M");
  EXPECT_EQ(Text(d.fPdev.colorMaps[2].objectType), u"Photos");

  // The first text lacks "[F]" and the second "[/F]"; either way parsing returns before it touches
  // the state.
  for (const char16_t* without : {u"[KVTintwise][SF][KVCM_Text_ColorMap][/SF][/F]",
                                  u"[F][KVTintwise][SF][KVCM_Text_ColorMap][/SF]"}) {
    KvOemTestDevice none;
    ParseColorMaps(none.fPdev, without, &Option);
    EXPECT_EQ(none.fPdev.hasColorMaps, 0u);
    EXPECT_TRUE(none.fPdev.colorMaps.empty());
  }
}

TEST(ColorMaps, MapsAreSentOnceForARunOfOneObjectType) {
  KvOemTestDevice d;
  ParseColorMaps(d.fPdev, kTintwise, &Option);
  EXPECT_TRUE(SelectTextColorMap(d.Device()));
  // The second call finds "Text" as the last type sent and adds no bytes, so one copy is expected
  // below.
  EXPECT_TRUE(SelectTextColorMap(d.Device()));
  // "*v6W000111" as ESC*v6W and the bytes 0, 0, 0, 1, 1, 1.
  EXPECT_EQ(d.fBytes, std::string("\x1b*v6W\0\0\0\1\1\1", 11));
  d.fBytes.clear();
  EXPECT_TRUE(SelectGraphicsColorMap(d.Device()));
  EXPECT_EQ(d.fBytes, "\x1b&b4M") << "another kind goes as written";
  d.fBytes.clear();
  EXPECT_TRUE(SelectPhotoColorMap(d.Device()));
  // The length is given because the expected bytes hold a zero: one escape, four characters and
  // six digits make 11.
  EXPECT_EQ(d.fBytes, std::string("\x1b*v6W\0\3\x08\x08\x08\x08", 11));
  d.fBytes.clear();
  // Photos replaced the remembered type, so the text map goes out again.
  EXPECT_TRUE(SelectTextColorMap(d.Device()));
  EXPECT_EQ(d.fBytes.size(), 11u) << "text again after photos";
}

TEST(ColorMaps, AMapWithoutACommandSendsNothing) {
  KvOemTestDevice d;
  // Option answers "Plain", which this block does not list, so the node is made but its command
  // stays empty.
  ParseColorMaps(d.fPdev, u"[F][KVTintwise][SF][KVCM_Text_ColorMap][Other]]=>[x][/SF][/F]",
                 &Option);
  ASSERT_EQ(d.fPdev.colorMaps.size(), 1u);
  EXPECT_TRUE(SelectTextColorMap(d.Device()));
  EXPECT_EQ(d.fBytes, "");
}

}  // namespace
