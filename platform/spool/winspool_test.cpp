/*
 * Exercises the spooler calls against a simulated machine holding one driver and one printer,
 * which the fixture installs before a test body runs. The tests open that printer with different
 * access rights, write through one call and read back through another, and check the error code of
 * refused calls as well as the result. Variable-sized answers are fetched in two steps: a call
 * without a buffer gives the size, a second one fills it.
 */
#include "platform/spool/winspool.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

class Spool : public ::testing::Test {
 protected:
  // One test also calls this directly, to add the printer again after deleting it.
  void SetUp() override {
    KvAddPrinterDriver(
        {u"Corvid 4400", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg", u"C:\\drv\\kvdrvui.dll"});
    KvPrinterSetup p;
    p.fName = std::u16string(u"Corvid");
    p.fPort = u"USB001";
    p.fDriver = u"Corvid 4400";
    p.fDevMode.assign(sizeof(DEVMODEW), 0);
    // The name field before it takes 32 characters of 2 bytes, so dmSpecVersion starts at byte 64.
    // The mark 1 lets tests tell this device mode from those they store themselves.
    p.fDevMode[64] = 0x01;  // dmSpecVersion low byte
    KvAddPrinter(p);
  }
  HANDLE Open(DWORD access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    // Access 0 passes no defaults at all, which gives a handle with use access only. EXPECT is
    // needed here, as the ASSERT macros work only in functions returning void.
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Corvid"), &h, access ? &defaults : nullptr));
    return h;
  }
  KvFreshMachine fMachine;
};

TEST_F(Spool, OpenUnknownPrinterFails) {
  // Starts as a non-null value, so the last check proves that the failed open cleared it.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Nobody"), &h, nullptr));
  EXPECT_EQ(ERROR_INVALID_PRINTER_NAME, GetLastError());
  EXPECT_EQ(nullptr, h);
}

TEST_F(Spool, PrinterAndDriverInformation) {
  HANDLE h = Open(0);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(u"Corvid", KvWide(info->pPrinterName));
  EXPECT_EQ(u"USB001", KvWide(info->pPortName));
  EXPECT_EQ(u"Corvid 4400", KvWide(info->pDriverName));
  ASSERT_NE(nullptr, info->pDevMode);
  EXPECT_EQ(1, info->pDevMode->dmSpecVersion);
  // The buffer already sufficed for level 2, so the refusal is about the level and not the size.
  EXPECT_FALSE(GetPrinterW(h, 1, buf.data(), needed, &needed));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());

  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
  buf.assign(needed, 0);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf.data(), needed, &needed));
  EXPECT_EQ(u"C:\\drv\\c4400.cfg",
            KvWide(reinterpret_cast<DRIVER_INFO_2W*>(buf.data())->pDataFile));
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_EQ(0u, KvOpenPrinterCount());
}

// The device mode of level 8 or 9, or of level 2; -1 when there is none,
// else its dmSpecVersion's low byte (which the fixtures mark).
int DevModeMark(HANDLE h, DWORD level) {
  DWORD needed = 0;
  GetPrinterW(h, level, nullptr, 0, &needed);
  std::vector<uint8_t> buf(needed);
  if (!GetPrinterW(h, level, buf.data(), needed, &needed)) return -2;
  // The records of levels 8 and 9 both consist of one device mode pointer, so one cast serves for
  // both.
  const DEVMODEW* dm = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode
                                  : reinterpret_cast<PRINTER_INFO_8W*>(buf.data())->pDevMode;
  return dm ? dm->dmSpecVersion & 0xFF : -1;
}

// A user who may only use the printer keeps a default device mode of their
// own, which the printer's record (level 2) then gives them; the
// printer-wide one (level 8) needs the right to administer.
TEST_F(Spool, AUserKeepsTheirOwnDefaultDevModeBesideThePrinters) {
  KvMachineSetStandardUser(true);
  HANDLE user = Open(PRINTER_ACCESS_USE);
  EXPECT_EQ(-1, DevModeMark(user, 9));
  EXPECT_EQ(1, DevModeMark(user, 8));
  std::vector<uint8_t> own(sizeof(DEVMODEW), 0);
  own[64] = 0x07;
  own[68] = static_cast<uint8_t>(sizeof(DEVMODEW));  // dmSize
  own[69] = static_cast<uint8_t>(sizeof(DEVMODEW) >> 8);
  // Both records point at the bytes of `own`, so a later change to its mark shows in whichever
  // record is set next.
  PRINTER_INFO_9W mine{reinterpret_cast<DEVMODEW*>(own.data())};
  PRINTER_INFO_8W shared{reinterpret_cast<DEVMODEW*>(own.data())};
  // The same device mode is accepted at level 9 just below, so it is the access that fails here,
  // not the data.
  EXPECT_FALSE(SetPrinterW(user, 8, reinterpret_cast<LPBYTE>(&shared), 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  ASSERT_TRUE(SetPrinterW(user, 9, reinterpret_cast<LPBYTE>(&mine), 0));
  EXPECT_EQ(7, DevModeMark(user, 9));
  EXPECT_EQ(1, DevModeMark(user, 8));
  EXPECT_EQ(7, DevModeMark(user, 2));
  // A device mode whose sizes are not one is refused.
  std::vector<uint8_t> bad(sizeof(DEVMODEW), 0);
  PRINTER_INFO_9W broken{reinterpret_cast<DEVMODEW*>(bad.data())};
  // A dmSize of 10 would end the structure before the dmSize field itself, which lies at byte 68.
  bad[68] = 10;  // dmSize
  EXPECT_FALSE(SetPrinterW(user, 9, reinterpret_cast<LPBYTE>(&broken), 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // The refused call must leave the earlier default in place.
  EXPECT_EQ(7, DevModeMark(user, 9));
  // Must come before the next open, since a standard user asking for full access is denied. The
  // `user` handle stays open with its use access.
  KvMachineSetStandardUser(false);
  // The administrator's printer-wide default leaves the user's own.
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  own[64] = 0x05;
  ASSERT_TRUE(SetPrinterW(admin, 8, reinterpret_cast<LPBYTE>(&shared), 0));
  EXPECT_EQ(5, DevModeMark(admin, 8));
  // Even through the administrator's handle level 2 prefers the user's own default, 7, over the
  // new printer-wide 5.
  EXPECT_EQ(7, DevModeMark(admin, 2));
  // No device mode removes the user's own; the printer's shows again.
  PRINTER_INFO_9W none{nullptr};
  ASSERT_TRUE(SetPrinterW(user, 9, reinterpret_cast<LPBYTE>(&none), 0));
  EXPECT_EQ(-1, DevModeMark(user, 9));
  // Shows 5, the default the administrator set, not the fixture's 1.
  EXPECT_EQ(5, DevModeMark(user, 2));
  // A printer added again under its name does not inherit a user's default.
  ASSERT_TRUE(SetPrinterW(user, 9, reinterpret_cast<LPBYTE>(&mine), 0));
  ClosePrinter(user);
  ClosePrinter(admin);
  ASSERT_TRUE(KvDeletePrinter(u"Corvid"));
  SetUp();
  HANDLE again = Open(0);
  EXPECT_EQ(-1, DevModeMark(again, 9));
  ClosePrinter(again);
}

TEST_F(Spool, PrinterDataIsTheRegistryKey) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  DWORD v = 7;
  ASSERT_EQ(ERROR_SUCCESS, SetPrinterDataW(h, const_cast<LPWSTR>(u"Stale"), REG_DWORD,
                                           reinterpret_cast<BYTE*>(&v), 4));

  // Read back with the registry calls under the printer's key.
  HKEY key = nullptr;
  // The helper's path starts below HKEY_LOCAL_MACHINE, which is why the hive is passed separately
  // to the open call.
  std::u16string path = KvPrinterKeyPath(u"Corvid") + u"\\PrinterDriverData";
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key));
  DWORD out = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(key, u"Stale", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size));
  EXPECT_EQ(7u, out);
  // "hi" with its terminator in UTF-16LE, 6 bytes: more than the 4-byte buffer used below, so the
  // read reports the size needed and still gives the type.
  const BYTE text[] = {'h', 0, 'i', 0, 0, 0};
  RegSetValueExW(key, u"Text", 0, REG_SZ, text, sizeof text);
  RegCloseKey(key);

  DWORD needed = 0;
  BYTE buf[4];
  EXPECT_EQ(ERROR_MORE_DATA,
            GetPrinterDataW(h, const_cast<LPWSTR>(u"Text"), &type, buf, sizeof buf, &needed));
  EXPECT_EQ(6u, needed);
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            GetPrinterDataW(h, const_cast<LPWSTR>(u"None"), &type, buf, 4, &needed));
  EXPECT_EQ(ERROR_SUCCESS, DeletePrinterDataW(h, const_cast<LPWSTR>(u"Stale")));
  // The second deletion finds nothing, which proves that the first one removed the value.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeletePrinterDataW(h, const_cast<LPWSTR>(u"Stale")));
  ClosePrinter(h);

  // A handle with use access only, to show that writing printer data needs more.
  HANDLE user = Open(0);
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetPrinterDataW(user, const_cast<LPWSTR>(u"Stale"), REG_DWORD,
                                                 reinterpret_cast<BYTE*>(&v), 4));
  ClosePrinter(user);
}

TEST_F(Spool, BuiltInAndUserForms) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  // Stops the test here if the list is too short, because forms[8] is read below.
  ASSERT_GE(count, 9u);
  EXPECT_EQ(u"Letter", KvWide(forms[0].pName));
  EXPECT_EQ(u"A4", KvWide(forms[8].pName));
  // Sizes are in micrometres: A4 is 210 mm wide.
  EXPECT_EQ(210000, forms[8].Size.cx);
  EXPECT_EQ(FORM_BUILTIN, forms[8].Flags);
  // User forms follow the built-in ones, so this count is also the index of the first user form.
  DWORD builtIns = count;

  FORM_INFO_1W mine{
      FORM_USER, const_cast<LPWSTR>(u"Mine"), {100000, 150000}, {0, 0, 100000, 150000}};
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<BYTE*>(&mine)));
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<BYTE*>(&mine)));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  // The new width lets GetFormW below tell the changed form from the one first added.
  mine.Size.cx = 120000;
  // The lower-case name must find "Mine", so form names match without regard to case.
  EXPECT_TRUE(SetFormW(h, const_cast<LPWSTR>(u"mine"), 1, reinterpret_cast<BYTE*>(&mine)));
  // Built-in forms can be neither changed nor deleted, even with full access.
  EXPECT_FALSE(SetFormW(h, const_cast<LPWSTR>(u"A4"), 1, reinterpret_cast<BYTE*>(&mine)));
  EXPECT_FALSE(DeleteFormW(h, const_cast<LPWSTR>(u"Letter")));

  buf.assign(256, 0);
  ASSERT_TRUE(GetFormW(h, const_cast<LPWSTR>(u"Mine"), 1, buf.data(), 256, &needed));
  EXPECT_EQ(120000, reinterpret_cast<FORM_INFO_1W*>(buf.data())->Size.cx);
  EXPECT_EQ(FORM_USER, reinterpret_cast<FORM_INFO_1W*>(buf.data())->Flags);

  // Asks for the size again, as the list has grown by one form since the first enumeration.
  EnumFormsW(h, 1, nullptr, 0, &needed, &count);
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  EXPECT_EQ(builtIns + 1, count);
  EXPECT_EQ(u"Mine", KvWide(reinterpret_cast<FORM_INFO_1W*>(buf.data())[builtIns].pName));

  EXPECT_TRUE(DeleteFormW(h, const_cast<LPWSTR>(u"Mine")));
  EXPECT_FALSE(GetFormW(h, const_cast<LPWSTR>(u"Mine"), 1, buf.data(), 256, &needed));
  EXPECT_EQ(ERROR_INVALID_FORM_NAME, GetLastError());
  ClosePrinter(h);
}

}  // namespace
