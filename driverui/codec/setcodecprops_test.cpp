// Round trips of generated settings trees through the settings-tree
// stream: every leaf kind, nested composites of the three generic kinds,
// both forms, and the largest tree the root's length word holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverui/codec/setcodec.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/settingsgen.h"

namespace {

using codectest::Read;
using codectest::TreePtr;
using codectest::Write;

// A codec whose default tree knows the tree's shape: R { copy of tree }.
void KnowShapeOf(GSettingsCodec& codec, const MPersistentObject* tree) {
  auto* root = new GAttributeComposite();
  root->AddChild(tree->DeepCopy());
  codec.SetDefaultTree(root);
}

TEST(SettingsCodecProperties, GeneratedTreesRoundTripInBothForms) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    TreePtr tree(settingsgen::Tree(seed));
    for (int mode : {0, 1}) {
      GSettingsCodec codec;
      KnowShapeOf(codec, tree.get());
      int result = 0;
      const std::vector<uint8_t> bytes = Write(codec, tree.get(), mode, &result, 1 << 16);
      ASSERT_EQ(1, result) << mode;
      TreePtr back = Read(codec, bytes, mode);
      ASSERT_TRUE(back) << mode;
      EXPECT_TRUE(back->IsEqualTo(tree.get())) << mode;
      // Written again, the tree read gives the same bytes.
      EXPECT_EQ(bytes, Write(codec, back.get(), mode, nullptr, 1 << 16)) << mode;
    }
  }
}

// The root of a generated tree filled by a string to the length word's
// last value, 65,535, in both forms: written, read back equal; one byte
// more is refused.
TEST(SettingsCodecProperties, TheLargestTreeTheLengthWordHolds) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TreePtr tree(settingsgen::Tree(77));
    GSettingsCodec sizing;
    const std::vector<uint8_t> plain = Write(sizing, tree.get(), mode, nullptr, 1 << 17);
    const size_t lengthAt = mode == 0 ? 25 : 29;
    const size_t length = LoadU16(plain.data() + lengthAt);
    // A string leaf: kind, id (2 or 4), count word, the text and its 0.
    const size_t frame = mode == 0 ? 6 : 8;
    const size_t text = 65535 - length - frame;
    ASSERT_LT(text + 1, 65535u);  // the string's own count word holds it
    uint32_t key = 1999;
    auto* filler = new GStringAttribute(std::string(text, 'f').c_str(), &key);
    tree->AddChild(filler);
    GSettingsCodec codec;
    KnowShapeOf(codec, tree.get());
    int result = 0;
    std::vector<uint8_t> bytes = Write(codec, tree.get(), mode, &result, 1 << 17);
    ASSERT_EQ(1, result);
    EXPECT_EQ(65535u, LoadU16(bytes.data() + lengthAt));
    TreePtr back = Read(codec, bytes, mode);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqualTo(tree.get()));

    filler->SetText(std::string(text + 1, 'f').c_str());
    bytes = Write(codec, tree.get(), mode, &result, 1 << 17);
    EXPECT_EQ(0, result);
  }
}

}  // namespace
