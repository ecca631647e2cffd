#include <gtest/gtest.h>

#include "driverui/cfx/cfxtest.h"

namespace {

using namespace cfxtest;

// A tree with the current watermark (364/379) and a pool of two (366/378).
struct WatermarkTree : Tree {
  GAttributeComposite* current = nullptr;
  GAttributeComposite* entries[2] = {};
  WatermarkTree() {
    current = Node(NodeAt(364), 379);
    uint32_t index = 1112, text = 383;
    Value(current, index, 0);
    current->AddChild(new GStringAttribute("", &text));
    GAttributeComposite* pool = Node(NodeAt(366), 378);
    const char* const names[] = {"CONFIDENTIAL", "DRAFT"};
    for (int i = 0; i < 2; ++i) {
      entries[i] = Node(pool, 0);
      Value(entries[i], 1112, static_cast<int16_t>(i + 1));
      uint32_t name = 384, font = 386;
      entries[i]->AddChild(new GStringAttribute(names[i], &name));
      entries[i]->AddChild(new GStringAttribute("Arial", &font));
      for (uint32_t id : {390u, 403u, 388u, 382u, 393u, 394u, 398u, 399u, 400u, 387u})
        Value(entries[i], id, 0);
    }
    Value(current, 390, 5);
  }
};

// "Draft" takes the pool entry of index 2: its text, the six options (added
// with their defaults first) and the options written back into the entry;
// the export reads the options from the entry of the current text.
TEST_F(CfxTest, WatermarkDraftWithItsOptions) {
  const std::string options =
      "printing/Watermarks/WMFont = Courier New\n"
      "printing/Watermarks/WMShadeLevel = Lightest Color\n"
      "printing/Watermarks/WMColor = Gray\n"
      "printing/Watermarks/WMFirstPageOnly = FirstPageOnly\n"
      "printing/Watermarks/WMFontStyle = Bold\n"
      "printing/Watermarks/WMFontEscapement = Custom\n"
      "printing/Watermarks/WMFontEscapement/WMCustomAngle = 45\n";
  Write("printing/Watermarks = Draft\n" + options);
  WatermarkTree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, ImportOne(lib, tree, u"Watermarks"));
  EXPECT_EQ(RWCString("DRAFT"), TextAt(tree.current, 383));
  const struct {
    uint32_t id;
    int16_t value;
  } values[] = {{1112, 2}, {403, 232}, {398, 255}, {399, 255}, {400, 255}, {382, 1},
                {388, 1},  {393, 4},   {394, 45},  {387, 0},   {390, 5}};
  for (const auto& v : values) {
    EXPECT_EQ(v.value, At(tree.current, v.id)) << v.id;
    EXPECT_EQ(v.value, At(tree.entries[1], v.id)) << v.id;
  }
  EXPECT_EQ(RWCString("Courier New"), TextAt(tree.current, 386));
  EXPECT_EQ(RWCString("Courier New"), TextAt(tree.entries[1], 386));
  EXPECT_EQ(0, At(tree.entries[0], 403));  // the other entry is left alone
  // 383, 1112, shade, style, page rule, angle choice and angle, font, and
  // the three colours.
  EXPECT_EQ(11u, tree.quick.Children().Entries());

  EXPECT_EQ(1, ExportOne(lib, &tree.root, u"Watermarks"));
  EXPECT_EQ("printing/Watermarks = Draft\n" + options, Read());
}

// Option rows each way, and the watermark's own edges: angle 0 leaves the
// angle, "Lightest" is 255, index 0 exports "None" only, an index with no
// pool entry still imports the options, and no node 379 creates nothing.
TEST_F(CfxTest, WatermarkOptionEdges) {
  GCfxLibrary lib{RWWString(kFolder)};
  {
    Write(
        "printing/Watermarks/WMFontEscapement = Custom\n"
        "printing/Watermarks/WMFontEscapement/WMCustomAngle = 0\n");
    WatermarkTree tree;
    EXPECT_EQ(0, Importing(lib, [&] {
                return GWMFontEscapementTranslator(&lib).SettingsToConfig(&tree.root, &tree.quick);
              }));
    EXPECT_EQ(4, At(tree.current, 393));
    EXPECT_EQ(0, At(tree.current, 394));
    EXPECT_EQ(1u, tree.quick.Children().Entries());
  }
  {  // an angle of the library's whole length is narrowed whole
    Write(std::string("printing/Watermarks/WMFontEscapement = Custom\n"
                      "printing/Watermarks/WMFontEscapement/WMCustomAngle = ")
              .append(252, '0')
              .append("45\n"));
    WatermarkTree tree;
    EXPECT_EQ(1, Importing(lib, [&] {
                return GWMFontEscapementTranslator(&lib).SettingsToConfig(&tree.root, &tree.quick);
              }));
    EXPECT_EQ(45, At(tree.current, 394));
  }
  {
    Write(
        "printing/Watermarks = Sample\n"
        "printing/Watermarks/WMShadeLevel = Lightest\n"
        "printing/Watermarks/WMColor = Cyan\n");
    WatermarkTree tree;
    EXPECT_EQ(1, ImportOne(lib, tree, u"Watermarks"));
    EXPECT_EQ(0, At(tree.current, 1112));  // no entry of index 3
    EXPECT_EQ(RWCString(""), TextAt(tree.current, 383));
    EXPECT_EQ(255, At(tree.current, 403));
    EXPECT_EQ(0, At(tree.current, 398));
    EXPECT_EQ(255, At(tree.current, 399));
    EXPECT_EQ(255, At(tree.current, 400));
    EXPECT_EQ(2, At(tree.current, 382));  // added with its default
    EXPECT_EQ(1, At(tree.current, 393));
    EXPECT_EQ(RWCString("Arial"), TextAt(tree.current, 386));
    EXPECT_EQ(0, At(tree.entries[0], 403));
    EXPECT_EQ(1, Exporting(lib, [&] {
                EXPECT_EQ(1, GWMShadeLevelTranslator(&lib).ConfigToSettings(tree.current));
                EXPECT_EQ(1, GWMColorTranslator(&lib).ConfigToSettings(tree.current));
                EXPECT_EQ(0,
                          GWMColorTranslator(&lib).ConfigToSettings(tree.entries[0]));  // 0, 0, 0
                return CreateTranslator(RWWString(u"Watermarks"), &lib, nullptr)
                    ->ConfigToSettings(&tree.root);
              }));
    EXPECT_EQ(
        "printing/Watermarks/WMShadeLevel = Lightest\n"
        "printing/Watermarks/WMColor = Cyan\n"
        "printing/Watermarks = None\n",
        Read());
  }
  {
    Write("printing/Watermarks = Draft\nprinting/Watermarks/WMShadeLevel = Dark\n");
    Tree tree;  // no current watermark
    EXPECT_EQ(0, ImportOne(lib, tree, u"Watermarks"));
    EXPECT_EQ(0, Importing(lib, [&] {
                return GWMShadeLevelTranslator(&lib).SettingsToConfig(&tree.root, &tree.quick);
              }));
    uint32_t current = 379, shade = 403;
    EXPECT_EQ(nullptr, tree.root.FindByKey(&current));
    EXPECT_EQ(nullptr, tree.root.FindByKey(&shade));
    EXPECT_EQ(0u, tree.quick.Children().Entries());
  }
  {  // an unknown watermark text changes nothing
    Write("printing/Watermarks = draft\nprinting/Watermarks/WMShadeLevel = Dark\n");
    WatermarkTree tree;
    EXPECT_EQ(0, ImportOne(lib, tree, u"Watermarks"));
    EXPECT_EQ(nullptr, tree.current->FindByKey(std::array<uint32_t, 1>{403}.data()));
  }
}

}  // namespace
