/*
 * Runs the file and text routines against a fresh test machine with its own registry and temporary
 * folder. The fixture points TMP at that folder, so the default path can be predicted, and the
 * tests then set values under the usage key to steer the path and the autosend mark. File tests
 * write through WriteTextFile and check the result by stat, by ReadTextFile or by a plain stream.
 * The in-place text edits need no machine and use a plain test.
 */
#include "toolbox/app/printerinfofile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "testing/testmachine.h"

namespace {

// The registry calls made here take wide texts, while the code under test uses the narrow
// constant.
const std::u16string kKey = KvAnsiToWide(kUsageKey);

// A fresh machine whose temporary folder is a folder of its own.
class PrinterInfoFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash lets the tests append a file name directly.
    fTemp = fMachine.Dir() + "/temp/";
    std::filesystem::create_directories(fTemp);
    ::setenv("TMP", fTemp.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMP"); }

  // Closes what it opens, so it does not disturb the count of open keys checked later.
  static bool UsageKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }
  // The single "x" also serves as the content that the link test expects to find unchanged.
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  KvFreshMachine fMachine;
  std::string fTemp;
};

TEST_F(PrinterInfoFile, WithoutTheUsageKeyTheFileLivesInTheTemporaryFolder) {
  ASSERT_FALSE(UsageKeyExists());
  char path[kPrinterInfoPathSize];
  // Filling the buffer first makes a missing NUL visible: the comparison would run on into the
  // z's.
  std::memset(path, 'z', sizeof path);
  EXPECT_FALSE(GetPrinterInfoFilePath(path));
  EXPECT_EQ(fTemp + "ugt.xml", path);
  // The first call has created the key, so the next one takes the other branch, where the key
  // opens but has no "XMLFilename", and must arrive at the same path.
  EXPECT_TRUE(UsageKeyExists());
  Touch(fTemp + "ugt.xml");
  EXPECT_TRUE(GetPrinterInfoFilePath(path));
  EXPECT_EQ(fTemp + "ugt.xml", path);
  // Each handle opened on the way, the created key's included, must have been closed again.
  EXPECT_EQ(0u, KvOpenRegistryKeyCount());
}

TEST_F(PrinterInfoFile, XmlFilenameIsUsedWhileItFitsTheBuffer) {
  const std::string folder = fMachine.Dir() + "/usage";
  std::filesystem::create_directories(folder);
  // A path of 255 characters and its NUL fill the 256 bytes exactly.
  const std::string fits = folder + "/" + std::string(255 - folder.size() - 1, 'f');
  // One more character makes 256 plus the NUL, 257 bytes, so the value no longer fits and the
  // default path is used.
  const std::string tooLong = fits + "g";
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {folder + "\\ugt.xml", folder + "\\ugt.xml"},
      {fits, fits},
      {tooLong, fTemp + "ugt.xml"},
      {"", fTemp + "ugt.xml"},
  };
  // The cases share one key, each overwriting the value of the one before. Only the path is
  // compared, since most of the files named here do not exist.
  for (const Case& c : cases) {
    ASSERT_TRUE(KvSetMachineText(kKey.c_str(), u"XMLFilename", KvAnsiToWide(c.value)));
    char path[kPrinterInfoPathSize];
    GetPrinterInfoFilePath(path);
    EXPECT_EQ(c.expected, path) << c.value.size();
  }
  // The backslash form names the host file with a slash.
  KvSetMachineText(kKey.c_str(), u"XMLFilename", KvAnsiToWide(folder + "\\ugt.xml"));
  Touch(folder + "/ugt.xml");
  char path[kPrinterInfoPathSize];
  EXPECT_TRUE(GetPrinterInfoFilePath(path));
}

TEST_F(PrinterInfoFile, AFileIsWrittenWholeForItsUserOnly) {
  const std::string path = fTemp + "ugt.xml";
  WriteTextFile(path.c_str(), "a much longer first text");
  // The second text is shorter than the first, so leftover bytes would show if the file were not
  // emptied on opening.
  WriteTextFile(path.c_str(), "<Printers>\n</Printers>");
  struct stat st {};
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  size_t length = 0;
  auto text = ReadTextFile(path.c_str(), &length);
  ASSERT_TRUE(text);
  // 10 characters, a line feed and 11 characters make 22; the added NUL is not counted.
  EXPECT_EQ(22u, length);
  EXPECT_STREQ("<Printers>\n</Printers>", text.get());

  // A file left readable by others is narrowed when it is rewritten.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
  // The mode given to open applies only to a file it creates, so this case depends on the separate
  // fchmod.
  WriteTextFile(path.c_str(), "x");
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(PrinterInfoFile, ALinkAtThePathIsNotFollowed) {
  const std::string target = fMachine.Dir() + "/victim";
  Touch(target);
  const std::string path = fTemp + "ugt.xml";
  std::filesystem::create_symlink(target, path);
  // Returns nothing to check, so the proof is the target's content: still the "x" from Touch.
  WriteTextFile(path.c_str(), "overwritten");
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ("x", kept);
}

TEST_F(PrinterInfoFile, ReadingKeepsNulBytesAndFailsWithoutAFile) {
  const std::string path = fTemp + "nul.bin";
  const char bytes[] = {'a', '\0', 'b'};
  std::ofstream(path, std::ios::binary).write(bytes, sizeof bytes);
  size_t length = 0;
  auto text = ReadTextFile(path.c_str(), &length);
  ASSERT_TRUE(text);
  EXPECT_EQ(3u, length);
  // Four bytes are compared: the three of the file, with its inner NUL, and the NUL added by
  // ReadTextFile.
  EXPECT_EQ(0, std::memcmp(text.get(), "a\0b\0", 4));
  EXPECT_FALSE(ReadTextFile((fTemp + "missing.xml").c_str()));
  EXPECT_FALSE(ReadTextFile(fTemp.c_str()));  // a folder
  // An empty path returns before a file is opened; the test asks only that the call comes back.
  WriteTextFile("", "nothing");
}

TEST_F(PrinterInfoFile, AutosendIsMarkedByTheUsageKey) {
  const std::string doc = "<A><Autosend></Autosend><Autosend></Autosend></A>";
  std::string unchanged = doc;
  MarkAutosend(unchanged);  // no usage key
  EXPECT_EQ(doc, unchanged);

  struct Case {
    const char16_t* enabled;  // null: no value
    const char* marked;
  };
  // The stored NUL counts towards the four bytes, so "012" just fits and is read in base 10 as 12,
  // while "1234" does not. "yes" and the empty text hold no digits and give 0.
  const Case cases[] = {
      {u"1", "enabled"},    {u"0", "disabled"},    {u"2", "enabled"},
      {u"012", "enabled"},  {u"1234", "disabled"},  // too long for the four bytes
      {u"yes", "disabled"}, {u"", "disabled"},     {nullptr, "disabled"},
  };
  for (const Case& c : cases) {
    HKEY key = nullptr;
    // The key has to exist even for the case without a value, because a missing key would leave
    // the text unmarked instead of "disabled".
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (c.enabled)
      KvSetMachineText(kKey.c_str(), u"Enabled", c.enabled);
    else
      RegDeleteValueW(key, u"Enabled");
    RegCloseKey(key);
    std::string text = doc;
    MarkAutosend(text);
    // Only the first of the two tags is marked.
    EXPECT_EQ(std::string("<A><Autosend>") + c.marked + "</Autosend><Autosend></Autosend></A>",
              text)
        << c.marked;
  }
  // The key still exists from the loop, so here it is the missing tag that leaves the text alone.
  std::string noTag = "<Printers></Printers>";
  MarkAutosend(noTag);
  EXPECT_EQ("<Printers></Printers>", noTag);
}

TEST(PrinterInfoText, AmpersandsAndBackslashes) {
  struct Case {
    const char* in;
    const char* withoutAmpersands;
    const char* withSlashes;
  };
  const Case cases[] = {
      {"&&", "", "&&"},
      {"&Print &Now", "Print Now", "&Print &Now"},
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"C:\\Program Files\\KV\\ugt.xml", "C:\\Program Files\\KV\\ugt.xml",
       "C:/Program Files/KV/ugt.xml"},
      {"a&\\&b", "a\\b", "a&/&b"},
  };
  for (const Case& c : cases) {
    std::string a = c.in, b = c.in;
    // The edit shortens the text by moving its NUL, but the std::string keeps its old size, so the
    // result is compared through c_str().
    RemoveAmpersands(a.data());
    BackslashesToSlashes(b.data());
    EXPECT_STREQ(c.withoutAmpersands, a.c_str()) << c.in;
    EXPECT_STREQ(c.withSlashes, b.c_str()) << c.in;
  }
}

}  // namespace
