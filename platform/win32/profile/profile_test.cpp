/*
 * Checks the INI reader through the public calls, on real files in a fresh machine's folder. Write
 * puts raw bytes into the file and keeps its path in wide form; Get asks for a value or list and
 * returns as many characters as the call reported. A test therefore writes first, or sets fWide
 * itself.
 */
#include "platform/win32/profile/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/testmachine.h"

namespace {

class Profile : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) {
    std::ofstream(fPath, std::ios::binary) << bytes;
    // Widens byte by byte, which is right for an ASCII path.
    fWide = std::u16string(fPath.begin(), fPath.end());
  }
  // Builds the result from the reported count and not up to the first NUL, so that the NULs inside
  // a name list can be compared too.
  std::u16string Get(const char16_t* section, const char16_t* key, DWORD size = 260,
                     DWORD* count = nullptr) {
    std::vector<char16_t> buffer(size + 1, u'#');
    DWORD n =
        GetPrivateProfileStringW(section, key, u"NOT FOUND", buffer.data(), size, fWide.c_str());
    if (count) *count = n;
    return std::u16string(buffer.data(), n);
  }
  KvFreshMachine fMachine;
  // Uses fMachine in its initialiser, so it must stay declared after it.
  std::string fPath = fMachine.Dir() + "/test.ini";
  std::u16string fWide;
};

TEST_F(Profile, ValuesByNameWithoutCase) {
  Write(
      "; comment\r\n[Main]\r\n  Driver = A, B  \r\nQuoted=\" x \"\r\nEmpty=\r\n"
      "driver=second\r\n[main]\r\nLater=1\r\n[Other]\r\nDriver=other\r\n");
  struct Case {
    const char16_t *section, *key, *want;
  };
  const Case cases[] = {
      {u"Main", u"Driver", u"A, B"},         {u"MAIN", u"dRiVeR", u"A, B"},
      {u"Main", u"Quoted", u" x "},          {u"Main", u"Empty", u""},
      {u"Main", u"Later", u"NOT FOUND"},  // only the first [Main] is read
      {u"Other", u"Driver", u"other"},       {u"Main", u"Missing", u"NOT FOUND"},
      {u"Nowhere", u"Driver", u"NOT FOUND"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Get(c.section, c.key)) << (char)c.key[0];
}

// Regression: a folder named as the INI file made the stream throw from
// inside the reader (a fuzz find); it reads as a missing file.
TEST_F(Profile, AFolderReadsAsAMissingFile) {
  const std::string folder = fMachine.Dir() + "/folder.ini";
  std::filesystem::create_directory(folder);
  fWide = std::u16string(folder.begin(), folder.end());
  EXPECT_EQ(u"NOT FOUND", Get(u"Main", u"Driver"));
}

TEST_F(Profile, KeyListsAndTheCutRules) {
  Write("[List]\r\nalpha\r\nbeta = 2\r\ngamma\r\n[Empty]\r\n");
  DWORD n = 0;
  // 6 + 5 + 6 characters, each name with its NUL; the closing NUL is not counted. The explicit 17
  // keeps the literal from ending at its first NUL.
  EXPECT_EQ(std::u16string(u"alpha\0beta\0gamma\0", 17), Get(u"List", nullptr, 260, &n));
  EXPECT_EQ(17u, n);
  // A list that does not fit: cut, two NULs, and the answer size - 2.
  std::vector<char16_t> small(8, u'#');
  n = GetPrivateProfileStringW(u"List", nullptr, u"NOT FOUND", small.data(), 8, fWide.c_str());
  EXPECT_EQ(6u, n);
  // With room for 8, the first 6 characters are copied, which is just "alpha" and its NUL, and the
  // last two places become NULs.
  EXPECT_EQ(std::u16string(u"alpha\0\0\0", 8), std::u16string(small.data(), 8));
  // A value that does not fit: size - 1 characters.
  EXPECT_EQ(u"NOT", Get(u"Nowhere", u"x", 4, &n));
  EXPECT_EQ(3u, n);
  // A missing section answers the default; an empty one nothing.
  EXPECT_EQ(u"NOT FOUND", Get(u"Nowhere", nullptr));
  EXPECT_EQ(u"", Get(u"Empty", nullptr));
}

TEST_F(Profile, MalformedHeadersReachNobody) {
  Write("[Main\r\nDriver=hidden\r\n[Next]]\r\nKey=v\r\norphan\r\n");
  EXPECT_EQ(u"NOT FOUND", Get(u"Main", u"Driver"));
  EXPECT_EQ(u"NOT FOUND", Get(u"Main", nullptr));
  // The name ends at the first "]", so the second one is ignored and the section is found as
  // "Next".
  EXPECT_EQ(u"v", Get(u"Next", u"Key"));
}

TEST_F(Profile, EncodingsAndTheAnsiForm) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[M]\r\nK=caf\xe9\r\n")) {
    // Every character here is below 0x100, so its byte followed by a zero byte is its UTF-16LE
    // form.
    utf16.push_back(c);
    utf16.push_back(0);
  }
  Write(utf16);
  EXPECT_EQ(u"caf\u00e9", Get(u"M", u"K"));
  Write("[M]\r\nK=caf\xe9\r\n");
  EXPECT_EQ(u"caf\u00e9", Get(u"M", u"K"));
  char buffer[16] = {};
  EXPECT_EQ(4u, GetPrivateProfileStringA("m", "k", "NOT FOUND", buffer, 16, fPath.c_str()));
  EXPECT_STREQ("caf\xe9", buffer);
}

}  // namespace
