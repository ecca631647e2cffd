/*
 * Checks the INF parser directly on bytes, then the INF and device calls through their handles on
 * a fresh machine for each test. The INF test writes real files, opens them and walks one context
 * through the lines; the device test registers three devices, takes a set and queries its records.
 * Both run the size protocols: ask for the size, then fetch with a buffer that fits. The steps
 * within a test depend on each other, since contexts, records and the removal carry over.
 */
#include "platform/win32/setup/setupapi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/base/wstr.h"
#include "platform/win32/setup/infreader.h"
#include "testing/testmachine.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(InfReader, LinesFieldsQuotesAndContinuations) {
  // The first line comes before any section and must vanish. The [Models] lines cover a key, a
  // quoted field with doubled quotes, a trailing comment and a continuation.
  KvInfFile inf = KvParseInf(
      Bytes("junk before\r\n[Models]\r\n%Desc% = Inst , \"a, \"\"b\"\" \" ; note\r\n"
            "  USB\\VID_1, \\\r\n  DOT4\\X\r\n; only a comment\r\n[Open\r\nhidden=1\r\n"));
  const KvInfSection* models = inf.Find(u"models");
  ASSERT_NE(nullptr, models);
  ASSERT_EQ(2u, models->fLines.size());
  EXPECT_EQ(u"%Desc%", models->fLines[0].fKey);
  // The blank before the closing quote survives, while those around the field are trimmed.
  EXPECT_EQ((std::vector<std::u16string>{u"Inst", u"a, \"b\" "}), models->fLines[0].fFields);
  EXPECT_EQ(u"", models->fLines[1].fKey);
  EXPECT_EQ((std::vector<std::u16string>{u"USB\\VID_1", u"DOT4\\X"}), models->fLines[1].fFields);
  // The unclosed header still starts a section of its own, so "hidden=1" does not become a third
  // line of Models.
  EXPECT_EQ(nullptr, inf.Find(u"Open"));
  EXPECT_FALSE(KvIsWin4Inf(inf));
  EXPECT_TRUE(KvIsWin4Inf(KvParseInf(Bytes("[Version]\nSignature=\"$chicago$\"\n"))));
}

class SetupApi : public ::testing::Test {
 protected:
  KvFreshMachine fMachine;
};

TEST_F(SetupApi, InfLinesAndTheTextSizeProtocol) {
  const std::string path = fMachine.Dir() + "/oem1.inf", pnf = fMachine.Dir() + "/oem1.PNF";
  std::ofstream(path) << "[Version]\nSignature=$Windows NT$\n[M]\nA = x, y\nB = z\n";
  // The explicit length 6 is needed because the bytes contain a NUL, which would end a plain C
  // string after four.
  std::ofstream(pnf, std::ios::binary) << std::string("PNF\x02\x00\x01", 6);
  // This file reads well but yields no [Version] section, so the failure is one of style and not
  // of a missing file.
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            SetupOpenInfFileW(KvFromUtf8(pnf).c_str(), nullptr, INF_STYLE_WIN4, nullptr));
  EXPECT_EQ(ERROR_WRONG_INF_STYLE, GetLastError());
  HINF inf = SetupOpenInfFileW(KvFromUtf8(path).c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, inf);
  INFCONTEXT c{};
  EXPECT_FALSE(SetupFindFirstLineW(inf, u"Missing", nullptr, &c));
  EXPECT_EQ(ERROR_LINE_NOT_FOUND, GetLastError());
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"m", nullptr, &c));
  DWORD required = 0;
  EXPECT_TRUE(SetupGetLineTextW(&c, nullptr, nullptr, nullptr, nullptr, 0, &required));
  EXPECT_EQ(4u, required);  // "x,y" and its NUL
  WCHAR text[4];
  // One short of the 4 needed: the text would fit, but not its NUL.
  EXPECT_FALSE(SetupGetLineTextW(&c, nullptr, nullptr, nullptr, text, 3, &required));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  ASSERT_TRUE(SetupGetLineTextW(&c, nullptr, nullptr, nullptr, text, 4, &required));
  EXPECT_EQ(u"x,y", KvWide(text));
  // Moves the context in place, from "A = x, y" to "B = z".
  ASSERT_TRUE(SetupFindNextLine(&c, &c));
  char ansi[8];
  ASSERT_TRUE(SetupGetLineTextA(&c, nullptr, nullptr, nullptr, ansi, 8, &required));
  EXPECT_STREQ("z", ansi);
  EXPECT_FALSE(SetupFindNextLine(&c, &c));
  ASSERT_TRUE(SetupFindFirstLineA(inf, "M", "b", &c));
  EXPECT_EQ(1u, c.Line);
  SetupCloseInfFile(inf);
}

TEST_F(SetupApi, DevicesAndThePropertyProtocol) {
  // The enumerations below expect the order of these calls: index 0 has two ids, 1 has none and 2
  // is locked.
  KvAddDevice({u"USB\\VID_1\\1", {u"USB\\VID_1&REV_2", u"USB\\VID_1"}});
  KvAddDevice({u"ROOT\\NONE\\0", {}});
  KvAddDevice({u"DOT4\\X\\2", {u"DOT4\\X"}, true});
  EXPECT_EQ(INVALID_HANDLE_VALUE, SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT));
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  ASSERT_NE(INVALID_HANDLE_VALUE, set);
  SP_DEVINFO_DATA d{};
  // Any size but 28 must be refused, even a larger one.
  d.cbSize = 32;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &d));
  EXPECT_EQ(ERROR_INVALID_USER_BUFFER, GetLastError());
  d.cbSize = 28;
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &d));
  DWORD required = 0;
  EXPECT_FALSE(
      SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, nullptr, 0, &required));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  // Characters of the two ids (15 and 9), a NUL after each and one for the list: 27 units, or 54
  // bytes. The ANSI form below needs 27.
  EXPECT_EQ(2u * (15 + 1 + 9 + 1 + 1), required);
  std::vector<BYTE> buffer(required);
  ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, buffer.data(),
                                                required, &required));
  // UTF-16LE puts the low byte first, so byte 0 is the letter itself.
  EXPECT_EQ(u'U', buffer[0]);
  EXPECT_FALSE(
      SetupDiGetDeviceRegistryPropertyA(set, &d, SPDRP_HARDWAREID, nullptr, nullptr, 0, &required));
  EXPECT_EQ(15u + 1 + 9 + 1 + 1, required);
  // The device without ids, and the locked one.
  SP_DEVINFO_DATA none{28, {}, 0, 0}, locked{28, {}, 0, 0};
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 1, &none));
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(set, &none, SPDRP_HARDWAREID, nullptr, nullptr, 0,
                                                 &required));
  EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 2, &locked));
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_REMOVE, set, &locked));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 3, &locked));
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, GetLastError());
  // Removal, and the record of a removed device.
  ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &d));
  // The key is gone, yet the set still holds its path, so the same record now gets
  // ERROR_NO_SUCH_DEVINST instead of another device's data.
  EXPECT_FALSE(KvDeviceExists(u"USB\\VID_1\\1"));
  EXPECT_FALSE(
      SetupDiGetDeviceRegistryPropertyW(set, &d, SPDRP_HARDWAREID, nullptr, nullptr, 0, &required));
  EXPECT_EQ(ERROR_NO_SUCH_DEVINST, GetLastError());
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

}  // namespace
