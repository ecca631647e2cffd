/*
 * Exercises the driver server through a fake factory and a small data file written for each test.
 * Acquired objects are bound from that file, parked as spares on release, and reused or destroyed
 * according to driver and shutdown state. The fixture installs the factory before creating the
 * server and destroys the server before the factory. A live count of fake printer objects, checked
 * at the end of each test, shows whether the server destroyed what it owned. Fatal reports are
 * tested as process deaths.
 */
#include "driverui/server/drvrsrvr.h"

#include <gtest/gtest.h>

#include <fstream>

#include "framework/object/os/newhndlr.h"
#include "framework/object/persist/composite.h"
#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "testing/chainjobstate.h"
#include "testing/testsupport.h"

namespace {

// A device of the printer "Corvid", to be bound to its data file.
class FakeDevice : public ChainJobState {
 public:
  // The name is set directly because CreateDevice ignores its key.
  FakeDevice() { fPrinterName = u"Corvid"; }
  // Returns a new key each time, as TakeSpare deletes the one it receives. The fixed driver name
  // lets a parked device match a later request for "Corvid 4400".
  GPrinterKey* GetPrinterKey() override {
    return new GPrinterKey(nullptr, fPrinterName, u"Corvid 4400", u"USB001", 0);
  }
};

// A factory whose per-printer objects and devices are fakes.
class FakeFactory : public GNTOSFactory {
 public:
  // Copies the printer and driver names out of the key, so the fake can answer driver comparisons
  // after Acquire has deleted it.
  GUISettingsStore* CreatePrinterUI(GPrinterKey* key) override {
    return new FakePrinterObject(key->GetPrinterName(), key->GetDriverName());
  }
  GSettingsStore* CreateDevice(GPrinterKey*) override { return new FakeDevice(); }
  static void Install() { SetInstance(new FakeFactory()); }
};

class DriverServer : public ::testing::Test {
 protected:
  // The factory comes first because the server's constructor asks it for the table locks. The data
  // file is needed only once something is acquired.
  void SetUp() override {
    FakeFactory::Install();
    WriteDataFile();
    fServer = GDriverServer::Create();
  }
  // Destroying the server also deletes its spares and any object still held, so a nonzero count
  // here means a leak. Destroy is harmless when a test has already called it.
  void TearDown() override {
    GDriverServer::Destroy();
    DestroyOSFactory();
    EXPECT_EQ(0, FakePrinterObject::sLive);
  }
  // The printer's stored configuration: a root holding nodes 353, 191 and 84.
  void WriteDataFile() {
    // There is no node 194, so binding also passes through the branch that makes an empty mapping
    // list.
    MPersistentComposite root;
    for (uint32_t key : {353u, 191u, 84u}) root.AddChild(new MPersistentComposite(&key));
    RWbostream out;
    RWWriteObject(out, &root);
    std::u16string path = fMachine.DataFile();
    std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << out.Bytes();
  }
  GPrinterKey* Key(const char16_t* printer, const char16_t* driver) {
    return new GPrinterKey(nullptr, printer, driver, u"USB001", 0);
  }
  PrinterMachine fMachine;
  GDriverServer* fServer = nullptr;
};

TEST_F(DriverServer, ReportTexts) {
  char text[256];
  // 0x10065 has low 16 bits 0x65, which is 101; the upper part is dropped from the text.
  FormatErrorReport(2, 0x10065, text, sizeof text);
  EXPECT_STREQ(
      "There has been a critical error and the printer driver cannot continue.  Save your work, "
      "and exit the "
      "current application.  (Error id = 101)",
      text);
  FormatErrorReport(0, 501, text, sizeof text);
  EXPECT_STREQ("Error id = 501  (No error string table, yet...)", text);
  ReportError(3, 7, "drvrsrvr", 1, "");  // returns
  // The death checks run in a child process, so the shutdown begun by severity 2 does not reach
  // this fixture's server.
  EXPECT_DEATH(ReportError(2, 301, "drvrsrvr", 1, ""), "");
  EXPECT_DEATH(ReportError(1, 501, "drvrsrvr", 1, ""), "");
}

// Follows one object through acquire, release and reuse. A match depends on the driver name alone:
// a different printer gets the spare, a different driver does not.
TEST_F(DriverServer, AcquireBindsAndSpareServesTheSameDriver) {
  uint32_t idA = 0;
  GUISettingsStore* a = fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &idA);
  ASSERT_NE(nullptr, a);
  EXPECT_NE(0u, idA);
  ASSERT_NE(nullptr, a->GetSettingsTree());
  EXPECT_EQ(353u, a->GetSettingsTree()->GetKey());
  EXPECT_EQ(191u, a->GetResourceMappings()->GetKey());
  EXPECT_EQ(84u, a->GetOSTrayMap()->GetKey());
  EXPECT_EQ(a, fServer->FindPrinterObject(idA));
  fServer->ReleasePrinterObject(idA);
  EXPECT_EQ(nullptr, fServer->FindPrinterObject(idA));
  EXPECT_EQ(a, fServer->SparePrinterObject());

  // Printer B of the same driver gets the spare, rebound.
  uint32_t idB = 0;
  GUISettingsStore* b = fServer->AcquirePrinterObject(Key(u"Other", u"Corvid 4400"), &idB);
  EXPECT_EQ(a, b);
  // The spare was handed over through InvalidateMediaCache with the new key, which the fake counts
  // and uses to change its printer name.
  EXPECT_EQ(1, static_cast<FakePrinterObject*>(b)->fRebinds);
  EXPECT_EQ(RWWString(u"Other"), b->GetPrinterName());
  fServer->ReleasePrinterObject(idB);

  // Another driver: a new object, the spare stays.
  uint32_t idC = 0;
  GUISettingsStore* c = fServer->AcquirePrinterObject(Key(u"Corvid", u"Other Driver"), &idC);
  ASSERT_NE(nullptr, c);
  EXPECT_NE(a, c);
  EXPECT_EQ(a, fServer->SparePrinterObject());
  fServer->ReleasePrinterObject(idC);
  EXPECT_EQ(c, fServer->SparePrinterObject());  // the previous spare was destroyed
  // Only c remains: parking it pushed a out of the single spare slot.
  EXPECT_EQ(1, FakePrinterObject::sLive);
}

// A page spooled by a filter names its job state by the device's ticket;
// the server's device table answers it while the device is held.
TEST_F(DriverServer, ADevicesTicketFindsItsJobStateWhileItIsHeld) {
  uint32_t id = 0;
  GJobState* device = fServer->AcquireDevice(Key(u"Corvid", u"Corvid 4400"), &id);
  ASSERT_NE(nullptr, device);
  // FindJobState reaches FindDevice through the lookup that Create registered.
  EXPECT_EQ(device, FindJobState(id));
  EXPECT_EQ(nullptr, FindJobState(0));
  fServer->ReleaseDevice(id);
  // The device still exists as the spare, but its ticket has left the table, so the lookup finds
  // nothing.
  EXPECT_EQ(nullptr, FindJobState(id));
  uint32_t again = 0;
  ASSERT_EQ(device, fServer->AcquireDevice(Key(u"Corvid", u"Corvid 4400"), &again));
  // Destroyed while the device is still held: the server deletes the device and withdraws the
  // lookup, so the ticket must find nothing afterwards.
  GDriverServer::Destroy();
  EXPECT_EQ(nullptr, FindJobState(again));
}

TEST_F(DriverServer, UnreadableDataFileGivesNone) {
  std::u16string path = fMachine.DataFile();
  std::remove(std::string(path.begin(), path.end()).c_str());
  // 77 is a marker value that shows a failed acquire leaves the id alone.
  uint32_t id = 77;
  EXPECT_EQ(nullptr, fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id));
  EXPECT_EQ(77u, id);
  EXPECT_EQ(0, FakePrinterObject::sLive);
}

// A data file whose object the class library refuses (a class it cannot
// make, a reference to nothing read) binds nothing and throws nothing.
TEST_F(DriverServer, DamagedDataFileGivesNone) {
  const std::u16string path = fMachine.DataFile();
  for (const char* damage : {"unknown class", "bad reference"}) {
    SCOPED_TRACE(damage);
    RWbostream out;
    // The first letter of the label picks the damage: ':' followed by class number 60000, or '@'
    // followed by reference number 5 with no object read before it.
    if (damage[0] == 'u') {
      out.put(':');
      out.put(uint16_t{60000});
      out.put('{');
    } else {
      out.put('@');
      out.put(int32_t{5});
    }
    std::ofstream(std::string(path.begin(), path.end()), std::ios::binary) << out.Bytes();
    uint32_t id = 77;
    EXPECT_EQ(nullptr, fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id));
    EXPECT_EQ(77u, id);
    // The fake is made before its data file is read, so a count of 0 proves that the failed bind
    // deleted it.
    EXPECT_EQ(0, FakePrinterObject::sLive);
  }
}

// Candidate 10 is used twice and gives 10, then 11. Candidate 0xFFFFFFFF used twice gives itself,
// then 1, because the wrap to 0 is skipped.
TEST_F(DriverServer, CollidingIdsAreConsecutiveAndNeverZero) {
  // The server owns what it stores; Clear destroys them at the end.
  EXPECT_EQ(10u, fServer->InsertPrinterObjectAt(new FakePrinterObject(u"A", u"D"), 10));
  EXPECT_EQ(11u, fServer->InsertPrinterObjectAt(new FakePrinterObject(u"B", u"D"), 10));
  EXPECT_EQ(0xFFFFFFFFu,
            fServer->InsertPrinterObjectAt(new FakePrinterObject(u"C", u"D"), 0xFFFFFFFFu));
  EXPECT_EQ(1u, fServer->InsertPrinterObjectAt(new FakePrinterObject(u"D", u"D"), 0xFFFFFFFFu));
  EXPECT_EQ(4u, fServer->PrinterCount());
  // A null address hashes to 0, which is replaced by 1.
  EXPECT_NE(0u, GDriverServer::HandleIdFromAddress(nullptr));
  fServer->Clear();
  EXPECT_EQ(0u, fServer->PrinterCount());
}

TEST_F(DriverServer, ReleasingTwiceIsFatalUnlessShuttingDown) {
  uint32_t id = 0;
  ASSERT_NE(nullptr, fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id));
  fServer->ReleasePrinterObject(id);
  // The first release removed the ticket, so the second finds no entry and reports severity 1. The
  // child process dies; the parent's table is unchanged.
  EXPECT_DEATH(fServer->ReleasePrinterObject(id), "");
  fServer->BeginShutdown();
  fServer->ReleasePrinterObject(id);  // silent while shutting down
}

// Shutdown begins while the object is still held, so it survives until its release, which then
// destroys it instead of parking it.
TEST_F(DriverServer, ShutdownDestroysReleasedObjects) {
  uint32_t id = 0;
  ASSERT_NE(nullptr, fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id));
  fServer->BeginShutdown();
  fServer->ReleasePrinterObject(id);
  EXPECT_EQ(nullptr, fServer->SparePrinterObject());
  EXPECT_EQ(0, FakePrinterObject::sLive);
}

TEST_F(DriverServer, ReleaseMemoryFreesSparesFirst) {
  uint32_t id1 = 0, id2 = 0;
  auto* live = static_cast<FakePrinterObject*>(
      fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id1));
  // The first object is in use and no spare exists, so the same key yields a second object.
  // Releasing that one creates the spare.
  fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id2);
  fServer->ReleasePrinterObject(id2);
  live->fCanFree = 1;
  // The live count falls from 2 to 1: the spare goes first, although the live object could also
  // free something.
  EXPECT_EQ(1, fServer->ReleaseMemory());  // the spare
  EXPECT_EQ(1, FakePrinterObject::sLive);
  // With no spare left, the request reaches the live object, which agrees because fCanFree is set.
  EXPECT_EQ(1, fServer->ReleaseMemory());  // asks the live object
  live->fCanFree = 0;
  // No spare and an unwilling live object leave nothing to free, so the answer is 0.
  EXPECT_EQ(0, fServer->ReleaseMemory());
  fServer->ReleasePrinterObject(id1);
}

TEST_F(DriverServer, NewHandlerReserve) {
  InstallReserveNewHandler(1024);
  const void* first = GetReserveBlock();
  ASSERT_NE(nullptr, first);
  // A size of 0 keeps the 1024 bytes already configured, and a reserve block is still held
  // afterwards.
  InstallReserveNewHandler(0);
  EXPECT_EQ(1024u, GetReserveSize());
  ASSERT_NE(nullptr, GetReserveBlock());

  // A failed allocation with a server that can free something.
  uint32_t id = 0;
  fServer->AcquirePrinterObject(Key(u"Corvid", u"Corvid 4400"), &id);
  // Parks the object as the spare, giving the handler something to free.
  fServer->ReleasePrinterObject(id);
  // The handler succeeds by having the server drop its spare, and the reserve block is present
  // again afterwards.
  EXPECT_EQ(1, ReserveNewHandler());
  EXPECT_NE(nullptr, GetReserveBlock());
  EXPECT_EQ(nullptr, fServer->SparePrinterObject());

  // Nothing left to free: fatal 101 and the end of the process.
  EXPECT_DEATH(ReserveNewHandler(), "");

  // Removal must give up both the reserve block and its lock, so later tests start without them.
  RemoveReserveNewHandler();
  EXPECT_EQ(nullptr, GetReserveBlock());
  EXPECT_FALSE(HasReserveLock());
}

}  // namespace
