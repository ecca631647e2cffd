// The font download table: records and their use counts, the spool font
// file with the job's readers, and what a load refuses.
#include "framework/pipeline/text/ftdtabse.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttflpool.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"
#include "testing/fonttest.h"
#include "testing/sfntbuilder.h"
#include "testing/testjobstate.h"
#include "testing/ttfsource.h"

using namespace ttftest;

namespace {

class DownloadTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontTestFactory::Install();
    RegisterTestReader();
    fonttest::RegisterTestClasses();
    InstallTTFontFilePool(std::make_unique<GTTFontFilePool>());
    fFolder = ::testing::TempDir() + "ftdtabse_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(fFolder);
  }
  void TearDown() override {
    std::filesystem::remove_all(fFolder);
    DestroyTTFontFilePool();
    DestroyCodePageConverter();
    DestroyOSFactory();
  }
  RWWString Name(const char* leaf) const {
    RWWString name;
    ToWideString((fFolder + leaf).c_str(), name);
    return name;
  }
  static bool Exists(const RWWString& name) {
    RWCString narrow;
    ToNarrowString(name, narrow);
    return std::filesystem::exists(narrow.data());
  }
  // A record as a saved font handle leaves it: marked and added.
  fonttest::TestFontImp* Saved(GFontDownloadTable& table, uint32_t serial = 0) {
    fonttest::TestFontImp* imp = fonttest::MakeImp();
    imp->SetSerial(serial);
    imp->TakeUse();  // the handle's
    imp->MarkSaved();
    table.Add(imp);
    return imp;
  }
  static void Drop(GFontImp* imp) {
    if (imp->GiveUse()) delete imp;
  }
  std::string fFolder;
  TTFontBytes fFont{TinyFont().Build()};
};

TEST_F(DownloadTableTest, RecordsHoldOneUseEach) {
  TestJobState job(21);
  GFontDownloadTable& table = *job.GetFontDownloadTable();
  fonttest::TestFontImp* imp = Saved(table, 4);
  EXPECT_EQ(2u, imp->GetUseCount());
  table.Add(imp);  // a second save of the same handle
  EXPECT_EQ(2u, imp->GetUseCount());
  EXPECT_EQ(nullptr, table.Find(imp->GetFontId(), 5));
  EXPECT_EQ(imp, table.Find(imp->GetFontId(), 4));
  EXPECT_EQ(3u, imp->GetUseCount());
  Drop(imp);
  EXPECT_EQ(1, table.Discard(imp->GetFontId()));
  EXPECT_EQ(0, table.Contains(imp->GetFontId()));
  EXPECT_EQ(1u, imp->GetUseCount());  // the handle's, still alive
  Drop(imp);
  EXPECT_EQ(0, table.Discard(12345));
  EXPECT_EQ(&table, FindFontDownloadTable(&job));
}

TEST_F(DownloadTableTest, SaveAndLoadBringBackTheJobsFontsAndReaders) {
  TestJobState job(22);
  GFontDownloadTable& table = *job.GetFontDownloadTable();
  auto handle = GetTTFontFilePool()->MakeHandle(new TestTTFontReader(60));
  uint16_t count = 0;
  handle->GetGlyphCount(&fFont, &count);
  handle->MarkUsed(22);
  fonttest::TestFontImp* imp = Saved(table, 2);
  const uint32_t id = imp->GetFontId();
  Drop(imp);  // the handle goes: the table alone holds it
  const RWWString page1 = Name("1.cft");
  ASSERT_EQ(1, table.SaveToFile(page1));
  EXPECT_EQ(0u, table.Count());  // released after the save
  ASSERT_EQ(1, table.LoadFromFile(page1));
  EXPECT_EQ(page1, table.GetCurrentFile());
  GFontImp* back = table.Find(id, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(2u, back->GetUseCount());
  Drop(back);
  // A second save of an unchanged job writes two counts of 0.
  const RWWString page2 = Name("2.cft");
  ASSERT_EQ(1, table.SaveToFile(page2));
  RWCString narrow;
  ToNarrowString(page2, narrow);
  EXPECT_EQ(8u, std::filesystem::file_size(narrow.data()));
  // The readers come back into a second pool, equal to the first's (kept
  // as a copy: the first pool goes with its handles).
  RWFile copyFile;
  RWWriteObject(copyFile, handle->GetReader());
  copyFile.SeekToBegin();
  std::unique_ptr<RWCollectable> expected(RWReadObject(copyFile));
  ASSERT_TRUE(expected);
  handle.reset();
  InstallTTFontFilePool(std::make_unique<GTTFontFilePool>());
  GFontDownloadTable other(&job);
  // Only files this table wrote are read.
  EXPECT_EQ(0, other.LoadFromFile(page1));
  ASSERT_EQ(1, table.LoadFromFile(page1));
  GTTFontReader* reader = GetTTFontFilePool()->Find(60, 0);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->IsEqualTo(static_cast<MPersistentObject*>(expected.get())));
  GetTTFontFilePool()->Release(reader);
}

TEST_F(DownloadTableTest, TheCurrentFileIsNotReadAgainWhileItsContentsAreHeld) {
  TestJobState job(23);
  GFontDownloadTable& table = *job.GetFontDownloadTable();
  fonttest::TestFontImp* imp = Saved(table, 1);
  const uint32_t id = imp->GetFontId();
  Drop(imp);  // the table alone holds it
  const RWWString name = Name("a.rft");
  ASSERT_EQ(1, table.SaveToFile(name));
  EXPECT_FALSE(table.Contains(id));
  ASSERT_EQ(1, table.LoadFromFile(name));
  RWCString narrow;
  ToNarrowString(name, narrow);
  std::filesystem::resize_file(narrow.data(), 3);  // unreadable from now on
  EXPECT_EQ(1, table.LoadFromFile(name));          // not read again
  ASSERT_TRUE(table.Contains(id));
  // After a save released the contents the same name is read again (and
  // here fails: the table and its current file are then empty).
  GFontImp* back = table.Find(id, 0);
  back->MarkSaved();
  Drop(back);
  ASSERT_EQ(1, table.SaveToFile(Name("b.rft")));
  EXPECT_EQ(0, table.LoadFromFile(name));
  EXPECT_EQ(RWWString(), table.GetCurrentFile());
  EXPECT_EQ(0u, table.Count());
}

TEST_F(DownloadTableTest, RestoredRecordsMergeIntoRecordsInUseOrAreDiscarded) {
  // The release before a restore destroys the records that only the table
  // held; a record a handle still uses meets its restored copy.
  struct Case {
    const char* name;
    uint32_t storedSerial;  // when the restore runs; the saved copy has 5
    bool storedHasHandle;
    uint32_t serialAfter;
    bool sameRecord;
  };
  const Case cases[] = {
      {"higher generation, stored in use: merged", 1, true, 5, true},
      {"equal generation: discarded", 5, true, 5, true},
      {"lower generation: discarded", 9, true, 9, true},
      {"stored held by the table alone: released, the copy inserted", 1, false, 5, false},
  };
  for (const Case& c : cases) {
    TestJobState job(24);
    GFontDownloadTable& table = *job.GetFontDownloadTable();
    fonttest::TestFontImp* stored = Saved(table, 5);
    const uint32_t id = stored->GetFontId();
    RWbostream out;
    ASSERT_EQ(1, table.Save(out)) << c.name;
    stored->SetSerial(c.storedSerial);
    if (!c.storedHasHandle) Drop(stored);
    RWbistream in(out.Bytes().data(), out.Bytes().size());
    ASSERT_EQ(1, table.Restore(in)) << c.name;
    GFontImp* now = table.Find(id, 0);
    ASSERT_TRUE(now) << c.name;
    if (c.sameRecord) {
      EXPECT_EQ(stored, now) << c.name;
    }
    EXPECT_EQ(c.serialAfter, now->GetSerial()) << c.name;
    EXPECT_EQ(c.storedHasHandle ? 3u : 2u, now->GetUseCount()) << c.name;
    Drop(now);
    if (c.storedHasHandle) Drop(stored);
  }
}

TEST_F(DownloadTableTest, LoadsRefuseForeignObjectsHugeCountsAndTruncation) {
  TestJobState job(25);
  GFontDownloadTable& table = *job.GetFontDownloadTable();
  fonttest::TestFontImp* imp = Saved(table, 1);
  Drop(imp);
  const RWWString name = Name("x.dft");
  ASSERT_EQ(1, table.SaveToFile(name));
  RWCString narrow;
  ToNarrowString(name, narrow);
  std::string good;
  {
    RWFile f(narrow.data(), "rb");
    good.resize(static_cast<size_t>(f.Size()));
    f.Read(good.data(), good.size());
  }
  // A reader's place holding another persistent class.
  RWFile foreign;
  foreign.Write(uint32_t{1});
  foreign.Write(uint32_t{9});
  GTTTableCache cache;
  RWWriteObject(foreign, &cache);
  foreign.Write(uint32_t{0});
  std::string hugeCount = good;
  hugeCount[4] = 0x7F;  // the table part's count
  const std::string inputs[] = {foreign.MemoryContents(), hugeCount,
                                good.substr(0, good.size() - 5)};
  for (const std::string& bytes : inputs) {
    ASSERT_EQ(1, table.LoadFromFile(name)) << "the good file";  // something held
    // Written through a second table name so that the load reads it.
    table.SaveToFile(Name("y.dft"));
    RWCString y;
    ToNarrowString(Name("y.dft"), y);
    RWFile out(y.data(), "wb");
    out.Write(bytes.data(), bytes.size());
    out.Flush();
    EXPECT_EQ(0, table.LoadFromFile(Name("y.dft")));
    EXPECT_EQ(0u, table.Count());
    EXPECT_EQ(RWWString(), table.GetCurrentFile());
  }
}

TEST_F(DownloadTableTest, DisposeDeletesEveryFileItWroteAndForgetsTheJob) {
  auto* reader = new TestTTFontReader(70);
  {
    TestJobState job(26);
    GFontDownloadTable& table = *job.GetFontDownloadTable();
    GetTTFontFilePool()->MakeHandle(reader)->MarkUsed(26);
    ASSERT_EQ(1, table.SaveToFile(Name("p1.fnt")));
    ASSERT_EQ(1, table.LoadFromFile(Name("p1.fnt")));
    ASSERT_EQ(1, table.SaveToFile(Name("p2.fnt")));
    EXPECT_EQ(0, table.SaveToFile(Name("missing/p3.fnt")));  // not made: not listed
    ASSERT_EQ(2u, table.GetWrittenFiles().size());
    EXPECT_TRUE(Exists(Name("p1.fnt")));
    table.Dispose();
    EXPECT_FALSE(Exists(Name("p1.fnt")));
    EXPECT_FALSE(Exists(Name("p2.fnt")));
    EXPECT_TRUE(table.GetWrittenFiles().empty());
    EXPECT_EQ(RWWString(), table.GetCurrentFile());
  }
  EXPECT_EQ(0u, GetTTFontFilePool()->ReaderCount());
}

TEST_F(DownloadTableTest, DownloadIdsRiseUnderTheDownloadLock) {
  CreateFontDownloadLock();
  const uint32_t first = GFontDownloadTable::NextDownloadId();
  EXPECT_EQ(first + 1, GFontDownloadTable::NextDownloadId());
  DestroyFontDownloadLock();
  EXPECT_EQ(first + 2, GFontDownloadTable::NextDownloadId());
}

}  // namespace
