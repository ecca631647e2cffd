// The extension event filters with an extension manager that adds a
// pass-through command after each page start.
#include "framework/pipeline/filters/aafilter.h"

#include <gtest/gtest.h>

#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/store/extmgr.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"

namespace {
class AddingManager : public GExtensionManager {
 public:
  void OnDocumentStart(const GCountedPtr&) override { ++starts; }
  void OnDocumentEnd(const GCountedPtr&) override { ++ends; }
  GCountedPtr OnPageStart(const GCountedPtr& page, int which) override {
    lastWhich = which;
    auto* composite = new GCommandComposite();
    composite->AddChild(page.Get());
    composite->AddChild(
        new GPassThroughCommand(reinterpret_cast<const uint8_t*>("d"), 1, 767, nullptr));
    return GCountedPtr(composite);
  }
  int starts = 0, ends = 0, lastWhich = -1;
};

// The store owns its extension manager; this job's is the recording one.
class ManagedJob : public ChainJobState {
 public:
  ManagedJob() : manager(*new AddingManager()) { fExtensionManager.reset(&manager); }
  AddingManager& manager;
};

TEST(AAFilterTest, PageStartIsReplacedByTheManagersAnswer) {
  ManagedJob job;
  GAAFilter1 first;
  first.Process(GCountedPtr(new GDocumentStart(u"d", u"p", &job, nullptr)));
  EXPECT_EQ(job.manager.starts, 1);
  GCountedPtr out = first.Process(GCountedPtr(new GPageStart()));
  EXPECT_EQ(out->IsA(), kGCommandCompositeID);
  EXPECT_EQ(job.manager.lastWhich, 0);
  GCountedPtr end(new GPageEnd());
  EXPECT_EQ(first.Process(end).Get(), end.Get());  // no data for page ends
}

TEST(AAFilterTest, SecondFilterSeesDocumentEndAndPassesGraphicsUntouched) {
  ManagedJob job;
  GAAFilter2 second;
  second.Process(GCountedPtr(new GDocumentStart(u"d", u"p", &job, nullptr)));
  EXPECT_EQ(job.manager.starts, 0);
  GCountedPtr pass(new GPassThroughCommand(reinterpret_cast<const uint8_t*>("x"), 1, 767, nullptr));
  EXPECT_EQ(second.Process(pass).Get(), pass.Get());
  second.Process(GCountedPtr(new GPageStart()));
  EXPECT_EQ(job.manager.lastWhich, 1);
  second.Process(GCountedPtr(new GDocumentEnd()));
  EXPECT_EQ(job.manager.ends, 1);
}

TEST(AAFilterTest, WithoutManagerEverythingPasses) {
  GAAFilter1 first;
  first.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  GCountedPtr page(new GPageStart());
  EXPECT_EQ(first.Process(page).Get(), page.Get());
}

TEST(AAFilterTest, StoresNothing) {
  GAAFilter1 first;
  GAAFilter2 second;
  EXPECT_EQ(first.BinaryStoreSize(), 0u);
  RWbostream out;
  first.SaveToStream(out);
  second.SaveToStream(out);
  EXPECT_TRUE(out.Bytes().empty());
  EXPECT_TRUE(first.IsKindOf(1115) && first.IsKindOf(760) && !first.IsKindOf(1116));
}
}  // namespace
