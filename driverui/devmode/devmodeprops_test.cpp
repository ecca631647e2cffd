// Round trips of generated settings through the device mode: the
// printer's own tree with its texts and values changed from a seed, packed,
// copied out and merged into a fresh object, in both stored forms.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"
#include "testing/settingsgen.h"

using namespace devmode;

namespace {

// The settings the public part also carries: a value there is adjusted to
// what the public fields can say, so the generator leaves them alone.
const std::set<uint32_t> kPublicKeys = {265, 260, 1260, 1261, 291, 258, 261, 323, 324, 902, 325,
                                        911, 294, 296,  298,  350, 351, 253, 713, 983, 292};

void Scramble(MPersistentObject* node, settingsgen::Random& r) {
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (it->Next()) {
    MPersistentObject* child = it->Current();
    if (!child || kPublicKeys.count(child->GetKey())) continue;
    if (auto* s = dynamic_cast<GStringAttribute*>(child)) {
      s->SetText(r.Text(8).c_str());
    } else if (auto* v = dynamic_cast<GValueAttribute*>(child)) {
      v->SetValue(static_cast<int16_t>(r.Below(3) ? r.Below(21) : 21 + r.Below(3000)));
    } else {
      Scramble(child, r);
    }
  }
}

// Every child of `wanted` stands in `got` with its key, class and contents;
// `got` may hold more (what the reader completes from the defaults).
void ExpectHeld(const MPersistentObject* wanted, MPersistentObject* got, const std::string& at) {
  std::unique_ptr<GIterator> it = const_cast<MPersistentObject*>(wanted)->CreateIterator();
  while (it->Next()) {
    const MPersistentObject* child = it->Current();
    const std::string here = at + "/" + std::to_string(child->GetKey());
    MPersistentObject* match = nullptr;
    std::unique_ptr<GIterator> in = got->CreateIterator();
    while (!match && in->Next())
      if (in->Current()->GetKey() == child->GetKey() && in->Current()->IsA() == child->IsA())
        match = in->Current();
    if (!match) {
      ADD_FAILURE() << here << " is missing";
    } else if (child->Count() == 0) {
      EXPECT_TRUE(child->IsEqualTo(match)) << here;
    } else {
      ExpectHeld(child, match, here);
    }
  }
}

TEST(DevModeProperties, GeneratedSettingsRoundTrip) {
  for (int16_t codec : {1, 0}) {
    SCOPED_TRACE(codec);
    TestStore store(codec);
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      SCOPED_TRACE(seed);
      GDevMode source(&store, nullptr);
      MPersistentObject* tree = source.GetTree()->DeepCopy();
      // The printer object's stored parts are never in a device mode's tree.
      for (uint32_t part : {283u, 365u, 366u, 368u})
        StoreRelease(tree->RemoveDescendantByKey(&part));
      settingsgen::Random r(seed);
      Scramble(tree, r);
      ASSERT_EQ(1, source.Pack(tree));
      const std::vector<uint8_t> bytes = codectest::Bytes(source);
      // Restored: every setting as it was packed.
      GDevMode reader(&store, nullptr);
      ASSERT_EQ(1, reader.Merge(bytes.data(), bytes.size()));
      ExpectHeld(tree, reader.GetTree(), "");
      // Saved and restored again: the same settings and the same bytes.
      const std::vector<uint8_t> saved = codectest::Bytes(reader);
      GDevMode again(&store, nullptr);
      ASSERT_EQ(1, again.Merge(saved.data(), saved.size()));
      EXPECT_TRUE(again.GetTree()->IsEqualTo(reader.GetTree()));
      EXPECT_EQ(saved, codectest::Bytes(again));
      StoreRelease(tree);
    }
  }
}

}  // namespace
