#include <gtest/gtest.h>

#include "driverui/cfx/cfxtest.h"

namespace {

using namespace cfxtest;

// Adds a colour-matching attribute to node 364.
template <typename Attribute>
Attribute* AddTintwise(Tree& tree, Attribute* attribute) {
  tree.NodeAt(364)->AddChild(attribute);
  return attribute;
}

// The colour-matching attribute (295) of either generation, every choice 1.
GTintwiseEnhancedAttribute* AddFirstGeneration(Tree& tree) {
  uint32_t key = 295;
  return AddTintwise(tree, new GTintwiseEnhancedAttribute(&key, 1, 1, 1, 1, 1, 1, 1, 1));
}
GTintwiseEnhancedAttributeVer2* AddSecondGeneration(Tree& tree) {
  uint32_t key = 295;
  return AddTintwise(tree, new GTintwiseEnhancedAttributeVer2(&key, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1));
}

// "Manual" colour mode with every detail: the choices of the attribute's
// class go in and come back out; each class ignores the other's details.
TEST_F(CfxTest, TintwiseDetailsOnBothClasses) {
  const std::string details =
      "printing/KVTintwise = Manual\n"
      "printing/KVTintwise/KVTintwise_Text_Halftone = Smooth\n"
      "printing/KVTintwise/KVTintwise_Text_NeutralGrays = 4-Color\n"
      "printing/KVTintwise/KVTintwise_Graphics_Halftone = Detail\n"
      "printing/KVTintwise/KVTintwise_Graphics_NeutralGrays = BlackOnly\n"
      "printing/KVTintwise/KVTintwise_Photo_Halftone = Smooth\n"
      "printing/KVTintwise/KVTintwise_Photo_NeutralGrays = BlackOnly\n"
      "printing/KVTintwise/KVTintwise_ColorOptions_RGBColor = Device\n"
      "printing/KVTintwise/KVTintwise_Text_SRGBColor = Vivid\n"
      "printing/KVTintwise/KVTintwise_Graphics_SRGBColor = Device\n"
      "printing/KVTintwise/KVTintwise_Photo_SRGBColor = Default-sRGB\n"
      "printing/KVTintwise/KVTintwise_ColorOptions_EdgeControl = Light\n";
  {  // the first generation: C at 0-2 neutral grays, D halftones, E edge, F RGB
    Write(details);
    Tree tree;
    auto* attribute = AddFirstGeneration(tree);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"KVTintwise"));
    EXPECT_EQ(6, Get(&tree.root, 364, 304));
    const struct {
      int32_t position, kind;
      uint8_t value;
    } choices[] = {{0, 1, 42}, {0, 0, 71}, {1, 1, 51}, {1, 0, 80},
                   {2, 1, 62}, {2, 0, 90}, {3, 3, 99}, {3, 2, 94}};
    for (const auto& c : choices) {
      uint8_t out = 0;
      ASSERT_TRUE(attribute->GetExtendedChoice(c.position, c.kind, out));
      EXPECT_EQ(c.value, out) << c.position << "/" << c.kind;
    }
    ASSERT_EQ(2u, tree.quick.Children().Entries());
    EXPECT_TRUE(tree.quick.Children()[1]->IsEqualTo(attribute));
    EXPECT_EQ(1, ExportOne(lib, &tree.root, u"KVTintwise"));
    std::string expected;  // the details without the second generation's
    for (size_t at = 0, next; at < details.size(); at = next + 1) {
      next = details.find('\n', at);
      const std::string line = details.substr(at, next + 1 - at);
      if (line.find("SRGBColor") == std::string::npos) expected += line;
    }
    EXPECT_EQ(expected, Read());
  }
  {  // the second generation: G holds the sRGB choices; no RGB detail
    Write(details);
    Tree tree;
    auto* attribute = AddSecondGeneration(tree);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"KVTintwise"));
    const struct {
      int32_t position, kind;
      uint8_t value;
    } choices[] = {{0, 1, 42}, {0, 0, 71},  {1, 1, 51},  {1, 0, 80},  {2, 1, 62},
                   {2, 0, 90}, {0, 3, 101}, {1, 3, 105}, {2, 3, 106}, {3, 2, 94}};
    for (const auto& c : choices) {
      uint8_t out = 0;
      ASSERT_TRUE(attribute->GetExtendedChoice(c.position, c.kind, out));
      EXPECT_EQ(c.value, out) << c.position << "/" << c.kind;
    }
    ExportOne(lib, &tree.root, u"KVTintwise");
    const std::string out = Read();
    EXPECT_EQ(std::string::npos, out.find("ColorOptions_RGBColor")) << out;
    EXPECT_NE(std::string::npos, out.find("KVTintwise_Text_SRGBColor = Vivid\n")) << out;
    EXPECT_NE(std::string::npos, out.find("KVTintwise_Photo_SRGBColor = Default-sRGB\n")) << out;
    EXPECT_NE(std::string::npos, out.find("KVTintwise_ColorOptions_EdgeControl = Light\n")) << out;
  }
}

// A missing halftone, neutral-gray or edge detail keeps every choice (the
// mode is still manual); the RGB and sRGB details may be missing. Other
// texts take each detail's fallback; an automatic mode exports no details.
TEST_F(CfxTest, TintwiseDetailPathMissing) {
  const std::string all =
      "printing/KVTintwise = Manual\n"
      "printing/KVTintwise/KVTintwise_Text_Halftone = x\n"
      "printing/KVTintwise/KVTintwise_Text_NeutralGrays = x\n"
      "printing/KVTintwise/KVTintwise_Graphics_Halftone = x\n"
      "printing/KVTintwise/KVTintwise_Graphics_NeutralGrays = x\n"
      "printing/KVTintwise/KVTintwise_Photo_Halftone = x\n"
      "printing/KVTintwise/KVTintwise_Photo_NeutralGrays = x\n"
      "printing/KVTintwise/KVTintwise_ColorOptions_EdgeControl = x\n";
  for (const char* missing :
       {"", "Text_Halftone", "Graphics_NeutralGrays", "ColorOptions_EdgeControl"}) {
    SCOPED_TRACE(missing);
    std::string file = all;
    if (*missing) {
      size_t at = file.find(std::string("KVTintwise_") + missing + " ");
      size_t start = file.rfind('\n', at) + 1;
      file.erase(start, file.find('\n', at) + 1 - start);
    }
    Write(file);
    Tree tree;
    auto* attribute = AddFirstGeneration(tree);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"KVTintwise"));
    EXPECT_EQ(6, Get(&tree.root, 364, 304));
    uint8_t text = 0, edge = 0, rgb = 0;
    attribute->GetExtendedChoice(0, 1, text);
    attribute->GetExtendedChoice(3, 2, edge);
    attribute->GetExtendedChoice(3, 3, rgb);
    const bool kept = *missing != '\0';
    EXPECT_EQ(kept ? 1 : 41, text);
    EXPECT_EQ(kept ? 1 : 95, edge);
    EXPECT_EQ(1, rgb);  // its detail is missing: the choice stays
    EXPECT_EQ(kept ? 1u : 2u, tree.quick.Children().Entries());
  }
  // Without the colour-matching attribute only the mode is imported.
  Write(all);
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, ImportOne(lib, tree, u"KVTintwise"));
  EXPECT_EQ(1u, tree.quick.Children().Entries());
  tree.ValueAt(364, 304)->SetValue(2);
  AddFirstGeneration(tree);
  EXPECT_EQ(1, ExportOne(lib, &tree.root, u"KVTintwise"));
  EXPECT_EQ("printing/KVTintwise = Automatic\n", Read());
}

}  // namespace
