// The extension event filters with an extension manager that adds a
// pass-through command after each page start.
#include "framework/pipeline/filters/aafilter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/cmdondisk.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/store/extmgr.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"

namespace {
// Checks which events reach an extension manager through the two filters and what comes out in
// place of a page start. The manager counts document events, notes the filter number and answers a
// page start with a composite of that page and one pass-through command. ManagedJob carries it, so
// a test must send a document start before the filter can find it. The last test runs the same
// exchange on a page list held on disk.
class AddingManager : public GExtensionManager {
 public:
  void OnDocumentStart(const GCountedPtr&) override { ++starts; }
  void OnDocumentEnd(const GCountedPtr&) override { ++ends; }
  GCountedPtr OnPageStart(const GCountedPtr& page, int which) override {
    lastWhich = which;
    auto* composite = new GCommandComposite();
    composite->AddChild(page.Get());
    // The command borrows its byte, which is fine for a string literal because it lasts as long as
    // the program.
    composite->AddChild(
        new GPassThroughCommand(reinterpret_cast<const uint8_t*>("d"), 1, 767, nullptr));
    return GCountedPtr(composite);
  }
  // The start value -1 differs from both filter numbers, so a page start that never arrived cannot
  // pass for filter 0.
  int starts = 0, ends = 0, lastWhich = -1;
};

// The store owns its extension manager; this job's is the recording one.
class ManagedJob : public ChainJobState {
 public:
  // The reference is bound before the body hands the same object to the owning pointer, so tests
  // can read the counters for as long as the job lives.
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
  // The second filter has taken the manager from this start without reporting it, which the page
  // start below confirms.
  EXPECT_EQ(job.manager.starts, 0);
  GCountedPtr pass(new GPassThroughCommand(reinterpret_cast<const uint8_t*>("x"), 1, 767, nullptr));
  EXPECT_EQ(second.Process(pass).Get(), pass.Get());
  second.Process(GCountedPtr(new GPageStart()));
  EXPECT_EQ(job.manager.lastWhich, 1);
  second.Process(GCountedPtr(new GDocumentEnd()));
  EXPECT_EQ(job.manager.ends, 1);
}

// A null job state leaves the filter without a manager, so the very same page object must come
// back.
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

namespace {
// A held page on disk keeps its frame: the page start is replaced by the
// manager's answer in place, never taken out.
TEST(AAFilterTest, AnOnDiskPageKeepsItsFrame) {
  char folder[] = "/tmp/kvaa-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string path = std::string(folder) + "/1.rpg";
  {
    // This block ends the life of the job, filter and list before rmdir, which can remove nothing
    // but an empty folder.
    ManagedJob job;
    GAAFilter2 second;
    second.Process(GCountedPtr(new GDocumentStart(u"d", u"p", &job, nullptr)));
    RWWString name;
    ToWideString(path.c_str(), name);
    uint32_t zero = 0;
    GCountedPtr list(new GCommandCompositeOnDisk(name, 1, &zero));
    auto* l = static_cast<GCommandCompositeOnDisk*>(list.Get());
    l->AddCounted(GCountedPtr(new GPageStart()));
    l->AddCounted(GCountedPtr(
        new GPassThroughCommand(reinterpret_cast<const uint8_t*>("x"), 1, 767, nullptr)));
    l->AddCounted(GCountedPtr(new GPageEnd()));
    second.Process(list);
    std::vector<RWClassID> parts;
    {
      std::unique_ptr<GIterator> it = l->CreateIterator();
      while (it->Next()) parts.push_back(it->CurrentCounted()->IsA());
    }
    // The composite stands where the page start was. The page end keeps its class because
    // AddingManager has no answer of its own for it.
    EXPECT_EQ(parts,
              (std::vector<RWClassID>{kGCommandCompositeID, kGPassThroughCommandID, kGPageEndID}));
    EXPECT_FALSE(l->HasError());
  }
  rmdir(folder);
}
}  // namespace
