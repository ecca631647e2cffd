#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/ntnative.h"
#include "platform/ddi/winddi.h"
#include "platform/spool/winspool.h"
#include "testing/testmachine.h"

namespace {

constexpr ULONG kTag = 0x74736554;  // "Test"

// The machine is a member, so it is built before SetUp and destroyed after TearDown; both resets
// run while it exists.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override { kvddi::ResetEngine(); }
  // Resetting again afterwards keeps an armed failure or a fixed setting from reaching whatever
  // test runs next in the process.
  void TearDown() override { kvddi::ResetEngine(); }
  // Widens the path byte by byte, which is right for ASCII only. The result has no kernel prefix;
  // HostPath leaves such a path as it is.
  std::u16string Kernel(const std::string& name) {
    std::string path = fMachine.Dir() + "/" + name;
    return std::u16string(path.begin(), path.end());
  }
  KvFreshMachine fMachine;
};

TEST_F(Engine, PoolCountsLiveBytesPerTagAndFailsTheNthCall) {
  void* a = EngAllocMem(FL_ZERO_MEMORY, 100, kTag);
  void* b = EngAllocMem(0, 28, kTag);
  ASSERT_TRUE(a && b);
  // The last of the 100 bytes shows that zeroing covers the whole block.
  EXPECT_EQ(0, static_cast<uint8_t*>(a)[99]);
  // 100 + 28 bytes: the count is of the bytes asked for, without the pool's own header.
  EXPECT_EQ(128u, kvddi::LiveBytes(kTag));
  EXPECT_EQ(2u, kvddi::LiveBlocks(kTag));
  // Two calls are already counted, so the failure falls on call 4: c is call 3 and succeeds, the
  // next is refused, and d is call 5.
  kvddi::FailAllocation(2);
  void* c = EngAllocMem(0, 8, kTag);
  EXPECT_NE(nullptr, c);
  EXPECT_EQ(nullptr, EngAllocMem(0, 8, kTag));
  void* d = EngAllocMem(0, 8, kTag);  // only the second call failed
  EXPECT_NE(nullptr, d);
  kvddi::FailAllocation(1, true);
  EXPECT_EQ(nullptr, EngAllocMem(0, 8, kTag));
  EXPECT_EQ(nullptr, EngAllocMem(0, 8, kTag));
  // Disarmed here so that the refusal at the end of the test can come only from the size.
  kvddi::FailAllocation(0);
  for (void* p : {a, b, c, d}) EngFreeMem(p);
  EXPECT_EQ(0u, kvddi::LiveBytes(kTag));
  // One byte more than the largest request the pool accepts, 0x7FFFFFFF.
  EXPECT_EQ(nullptr, EngAllocMem(0, 0x80000000u, kTag));
}

// The cases cover halves rounded away from zero (7 / 2 gives 4, -7 / 2 gives -4), a product of
// 6000000000 that needs 64 bits, and the -1 answered both for a zero divisor and for a result too
// large for an INT. The last is exact: 215900 * 600 / 25400 = 5100.
TEST_F(Engine, MulDivRoundsToNearestOverA64BitProduct) {
  struct Case {
    INT a, b, c, result;
  } cases[] = {{10, 3, 4, 8},
               {-10, 3, 4, -8},
               {7, 1, 2, 4},
               {-7, 1, 2, -4},
               {2000000000, 3, 4, 1500000000},
               {5, 5, 0, -1},
               {0x7FFFFFFF, 2, 1, -1},
               {215900, 600, 25400, 5100}};
  for (const Case& c : cases) EXPECT_EQ(c.result, EngMulDiv(c.a, c.b, c.c)) << c.a << " " << c.b;
}

TEST_F(Engine, BitmapsKeepStrideOrientationAndUserMemory) {
  // Without BMF_TOPDOWN the rows run bottom-up: pvScan0 is the top row, stored last at 2 * 16 = 32
  // bytes, and lDelta is negative to step back from it. A stride of 0 leaves the engine to work it
  // out.
  HBITMAP bottomUp = EngCreateBitmap({5, 3}, 0, BMF_24BPP, 0, nullptr);
  SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bottomUp));
  ASSERT_NE(nullptr, so);
  EXPECT_EQ(-16, so->lDelta);  // 15 bytes padded to 16
  EXPECT_EQ(48u, so->cjBits);
  EXPECT_EQ(static_cast<uint8_t*>(so->pvBits) + 32, so->pvScan0);
  EXPECT_EQ(STYPE_BITMAP, so->iType);
  RECTL all{0, 0, 5, 3};
  // The colour is stored low byte first, so byte 0 is 0x33 and byte 14, the last of the fifth
  // pixel, is 0x11.
  ASSERT_TRUE(EngEraseSurface(so, &all, 0x112233));
  EXPECT_EQ(0x33, static_cast<uint8_t*>(so->pvBits)[0]);
  EXPECT_EQ(0x11, static_cast<uint8_t*>(so->pvBits)[14]);
  EXPECT_EQ(0, static_cast<uint8_t*>(so->pvBits)[15]);  // padding untouched
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bottomUp)));

  // Nine 1-bit pixels need only two bytes a row, but the stride passed is 8, so two rows take 16
  // bytes. The vector owns them throughout.
  std::vector<uint8_t> mine(2 * 8, 0);
  HBITMAP topDown = EngCreateBitmap({9, 2}, 8, BMF_1BPP, BMF_TOPDOWN, mine.data());
  so = EngLockSurface(reinterpret_cast<HSURF>(topDown));
  ASSERT_NE(nullptr, so);
  EXPECT_EQ(mine.data(), so->pvScan0);
  EXPECT_EQ(8, so->lDelta);
  // Covers the single pixel at x = 8, y = 1. Its byte is 1 * 8 + 8 / 8 = 9, and the leftmost pixel
  // of a byte is its high bit, 0x80.
  RECTL bit{8, 1, 9, 2};
  EngEraseSurface(so, &bit, 1);
  EXPECT_EQ(0x80, mine[9]);
  EngDeleteSurface(reinterpret_cast<HSURF>(topDown));

  EXPECT_EQ(nullptr, EngCreateBitmap({9, 2}, 1, BMF_8BPP, 0, nullptr));  // stride too small
  // 65536 rows of 65536 * 4 bytes make 2^34 bytes, more than a 32-bit size can hold.
  EXPECT_EQ(nullptr, EngCreateBitmap({0x10000, 0x10000}, 0, BMF_32BPP, 0, nullptr));
  // The handle was deleted above, so a second delete must report failure.
  EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(topDown)));
}

// The driver's own pointer comes back unchanged as dhsurf, and the association fills in hdev. That
// link is what lets an abort mark set on the device show up through the surface.
TEST_F(Engine, DeviceSurfacesAssociateAndMarkBanding) {
  HDEV device = kvddi::CreateDevice(reinterpret_cast<HANDLE>(1));
  int driverSurface = 0;
  HSURF surface = EngCreateDeviceSurface(&driverSurface, {4961, 7016}, BMF_24BPP);
  ASSERT_NE(nullptr, surface);
  EXPECT_TRUE(EngAssociateSurface(surface, device, HOOK_BITBLT | HOOK_TEXTOUT));
  EXPECT_TRUE(EngMarkBandingSurface(surface));
  EXPECT_TRUE(kvddi::IsBandingSurface(surface));
  SURFOBJ* so = EngLockSurface(surface);
  EXPECT_EQ(&driverSurface, so->dhsurf);
  EXPECT_EQ(device, so->hdev);
  EXPECT_EQ(STYPE_DEVICE, so->iType);
  EXPECT_FALSE(EngCheckAbort(so));
  kvddi::SetAbort(device, true);
  EXPECT_TRUE(EngCheckAbort(so));
  EngDeleteSurface(surface);
  kvddi::DeleteDevice(device);
}

TEST_F(Engine, WritePrinterCapturesAndFailsOrWritesShort) {
  // An arbitrary handle with no spooled document open on it, so the bytes go to the engine's
  // capture and not to a spool job.
  HANDLE printer = reinterpret_cast<HANDLE>(0x42);
  char text[] = "ABCDEF";
  DWORD written = 99;
  ASSERT_TRUE(EngWritePrinter(printer, text, 3, &written));
  EXPECT_EQ(3u, written);
  kvddi::FailWrite(1);
  EXPECT_FALSE(EngWritePrinter(printer, text, 6, &written));
  // written still held 3 from the call before; a failed write has to set it to 0.
  EXPECT_EQ(0u, written);
  // The next write goes through whole and the one after it falls short by 2: 6 - 2 = 4 bytes,
  // still answered TRUE. A caller can notice this only by looking at written.
  kvddi::FailWrite(2, 2);
  ASSERT_TRUE(EngWritePrinter(printer, text + 3, 3, &written));
  ASSERT_TRUE(EngWritePrinter(printer, text, 6, &written));
  EXPECT_EQ(4u, written);
  std::vector<uint8_t> all = kvddi::WrittenBytes(printer);
  // ABC, then DEF, then the short ABCD; the failed write added nothing.
  EXPECT_EQ("ABCDEFABCD", std::string(all.begin(), all.end()));
}

TEST_F(Engine, ModulesMapGrowAndRefuseHugeSizes) {
  std::u16string path = Kernel("module.bin");
  // Loading for read does not create a file, whereas loading for write creates it at the size
  // asked for.
  EXPECT_EQ(nullptr, EngLoadModule(path.data()));
  HANDLE w = EngLoadModuleForWrite(path.data(), 10);
  ASSERT_NE(nullptr, w);
  ULONG size = 0;
  auto* view = static_cast<uint8_t*>(EngMapModule(w, &size));
  ASSERT_EQ(10u, size);
  std::memcpy(view, "0123456789", 10);
  // Freeing the module ends the write; the file is then loaded afresh to show that the bytes
  // stored through the view reached it.
  EngFreeModule(w);
  HANDLE r = EngLoadModule(path.data());
  view = static_cast<uint8_t*>(EngMapModule(r, &size));
  EXPECT_EQ("0123456789", std::string(reinterpret_cast<char*>(view), size));
  WCHAR name[MAX_PATH + 1];
  ASSERT_TRUE(EngGetFilePath(r, &name));
  EXPECT_EQ(path, std::u16string(name));
  EngFreeModule(r);
  EXPECT_EQ(nullptr, EngLoadModuleForWrite(path.data(), 0x40000000));
  // The refused request for 0x40000000 bytes must leave the existing file at its 10 bytes.
  EXPECT_EQ(10u, std::filesystem::file_size(fMachine.Dir() + "/module.bin"));
  EXPECT_EQ(0u, kvddi::LiveModules());
}

// SystemRoot matches in any case but only as a whole component, so SystemRootX is left as an
// ordinary folder. The other two prefixes are dropped, and a path without a prefix passes through.
TEST_F(Engine, KernelPathsMapOntoTheMachineFolder) {
  std::string root = kvddi::SystemRootFolder();
  EXPECT_EQ(fMachine.Dir() + "/SystemRoot", root);
  EXPECT_TRUE(std::filesystem::is_directory(root + "/System32/Spool/Printers"));
  struct Case {
    std::u16string kernel;
    std::string host;
  } cases[] = {{u"\\SystemRoot\\System32\\x.dat", root + "/System32/x.dat"},
               {u"\\systemroot", root},
               {u"\\SystemRootX\\a", "/SystemRootX/a"},
               {u"\\??\\/tmp/a\\b", "/tmp/a/b"},
               {u"\\DosDevices\\/tmp/c", "/tmp/c"},
               {u"/tmp/d", "/tmp/d"}};
  for (const Case& c : cases) EXPECT_EQ(c.host, kvddi::HostPath(c.kernel));
}

TEST_F(Engine, NtdllOffersTheThirteenCallsByName) {
  // Upper case here and lower case in the next test: the image name is matched ignoring case.
  char16_t ntdll[] = u"NTDLL.DLL";
  HANDLE image = EngLoadImage(ntdll);
  ASSERT_NE(nullptr, image);
  const char* names[] = {"ZwCreateFile",
                         "ZwClose",
                         "ZwReadFile",
                         "ZwWriteFile",
                         "ZwQueryInformationFile",
                         "ZwSetInformationFile",
                         "RtlAnsiStringToUnicodeString",
                         "RtlFreeUnicodeString",
                         "RtlInitAnsiString",
                         "RtlInitUnicodeString",
                         "RtlConvertLongToLargeInteger",
                         "RtlLargeIntegerAdd",
                         "RtlLargeIntegerSubtract"};
  for (const char* name : names)
    EXPECT_NE(nullptr, EngFindImageProcAddress(image, const_cast<char*>(name))) << name;
  char missing[] = "ZwDeleteFile";
  EXPECT_EQ(nullptr, EngFindImageProcAddress(image, missing));
  // Hiding takes effect on an image that is already loaded, because the name is looked up at each
  // request.
  kvddi::HideNativeCall("ZwClose");
  char close[] = "ZwClose";
  EXPECT_EQ(nullptr, EngFindImageProcAddress(image, close));
  EngUnloadImage(image);
  char16_t other[] = u"hal.dll";
  EXPECT_EQ(nullptr, EngLoadImage(other));
}

TEST_F(Engine, NativeCreateNewRefusesAnExistingFile) {
  char16_t ntdll[] = u"ntdll.dll";
  HANDLE image = EngLoadImage(ntdll);
  char createName[] = "ZwCreateFile";
  char closeName[] = "ZwClose";
  auto create = reinterpret_cast<PfnZwCreateFile>(EngFindImageProcAddress(image, createName));
  auto close = reinterpret_cast<PfnZwClose>(EngFindImageProcAddress(image, closeName));
  std::u16string path = Kernel("new.bin");
  // Both lengths count bytes, not characters, hence the doubling; the terminator is not included.
  UNICODE_STRING name{static_cast<USHORT>(path.size() * 2), static_cast<USHORT>(path.size() * 2),
                      path.data()};
  OBJECT_ATTRIBUTES object{sizeof object, nullptr, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
  IO_STATUS_BLOCK status{};
  HANDLE file = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, create(&file, 0x40100000, &object, &status, nullptr, 0x80, 0,
                                   FILE_CREATE, 0x60, nullptr, 0));
  EXPECT_EQ(STATUS_SUCCESS, close(file));
  // The same call again: FILE_CREATE only makes new files, so the file left by the first call
  // causes a collision.
  EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION, create(&file, 0x40100000, &object, &status, nullptr, 0x80,
                                                 0, FILE_CREATE, 0x60, nullptr, 0));
  EXPECT_EQ(STATUS_INVALID_HANDLE, close(reinterpret_cast<HANDLE>(0x1234)));
  // Neither the refused create nor the close of a made-up handle may leave a file counted as open.
  EXPECT_EQ(0u, kvddi::OpenNativeFiles());
  EngUnloadImage(image);
}

TEST_F(Engine, CodePagesConvertOverIconv) {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  EXPECT_EQ(437, oem);
  EXPECT_EQ(1252, ansi);
  char sjis[] = "\x82\xa0";  // HIRAGANA LETTER A in code page 932
  WCHAR wide[4] = {};
  EXPECT_EQ(2, EngMultiByteToWideChar(932, wide, sizeof wide, sjis, 2));
  EXPECT_EQ(u'\u3042', wide[0]);
  char back[4] = {};
  EXPECT_EQ(2, EngWideCharToMultiByte(932, wide, 2, back, sizeof back));
  // The round trip must return the same two bytes for the one character.
  EXPECT_EQ(std::string(sjis), std::string(back, 2));
  EXPECT_EQ(-1, EngWideCharToMultiByte(12345, wide, 2, back, sizeof back));
  // This call takes no code page and uses the current ANSI one, 1252, where 0x80 is the euro sign.
  char euro[] = "\x80";
  ULONG bytes = 0;
  EngMultiByteToUnicodeN(wide, sizeof wide, &bytes, euro, 1);
  EXPECT_EQ(2u, bytes);
  EXPECT_EQ(u'\u20AC', wide[0]);
  // A destination too small keeps the whole characters that fit.
  char text[] = "abc";
  // Five bytes hold two 2-byte characters, so a and b are kept, c is dropped and 4 bytes are
  // reported.
  EngMultiByteToUnicodeN(wide, 5, &bytes, text, 3);
  EXPECT_EQ(4u, bytes);
}

TEST_F(Engine, FloatObjectsComputeAndTruncate) {
  FLOATOBJ a, b;
  FLOATOBJ_SetFloat(&a, 2.5f);
  FLOATOBJ_SetLong(&b, -2);
  FLOATOBJ_Mul(&a, &b);
  EXPECT_EQ(-5.0f, FLOATOBJ_GetFloat(&a));
  FLOATOBJ_DivLong(&a, 2);
  // 2.5 * -2 / 2 is -2.5, which truncates to -2 and not to -3. The comparison below uses the
  // untruncated value, so it is still less than -2.
  EXPECT_EQ(-2, FLOATOBJ_GetLong(&a));
  EXPECT_TRUE(FLOATOBJ_LessThanLong(&a, -2));
  FLOATOBJ_SetFloat(&a, 3e30f);
  EXPECT_EQ(INT32_MAX, FLOATOBJ_GetLong(&a));
}

// The driver is registered before the printer that names it, and the printer before it is opened.
// The engine device then leads from the printer to its driver's data file.
TEST_F(Engine, PrinterDataGoesThroughTheSpooler) {
  KvAddPrinterDriver({u"Corvid 4400", u"kvdrvgfx.dll", Kernel("c4400.cfg"), u"kvdrvui.dll"});
  KvAddPrinter({u"Corvid", u"USB001", u"Corvid 4400", u"", u"", u"", {}, 0});
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Corvid"), &printer, &defaults));
  BYTE value[4] = {1, 2, 3, 4};
  char16_t name[] = u"Value";
  EXPECT_EQ(ERROR_SUCCESS, EngSetPrinterData(printer, name, 3, value, 4));
  DWORD type = 0, needed = 0;
  BYTE small[2];
  // Two bytes cannot take the four stored, so the call fails but still reports the size to retry
  // with.
  EXPECT_EQ(ERROR_MORE_DATA, EngGetPrinterData(printer, name, &type, small, 2, &needed));
  EXPECT_EQ(4u, needed);
  HDEV device = kvddi::CreateDevice(printer);
  EXPECT_EQ(Kernel("c4400.cfg"), std::u16string(EngGetPrinterDataFileName(device)));
  DWORD count = 0;
  // The usual sizing call: no buffer, and the size needed comes back along with the error.
  EXPECT_FALSE(EngEnumForms(printer, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, EngGetLastError());
  EXPECT_GT(needed, 0u);
  // Deleting the device leaves the printer handle open, so the test closes it separately.
  kvddi::DeleteDevice(device);
  ClosePrinter(printer);
}

}  // namespace
