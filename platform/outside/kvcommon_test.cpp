// The common library: pointer lists, the registry reader, paths, job texts,
// programs and texts.
#include "platform/outside/kvcommon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

// Exercises the toolbox library through its public calls, one area to a test. The registry, name
// and program tests run against a simulated machine whose state outlives a single test, so they
// reset or clear it before setting up their own. The others need nothing but local buffers. Many
// expectations sit on an exact boundary, such as a text that just fills its buffer, so a change of
// one byte in the library's length sums shows up here.
TEST(CSList, AppendBehindTheIteratorAndDeleteMovesOn) {
  CSList list;
  CSListIterator it(list);
  int a = 1, b = 2, c = 3, d = 4;
  it.Tail();
  EXPECT_FALSE(it.IsValid());
  list.Append(it, &a);
  list.Append(it, &c);
  it.Head();
  list.Append(it, &b);  // behind the head
  it.Tail();
  list.Append(it, &d);
  ASSERT_EQ(4u, list.Count());
  EXPECT_EQ(&a, it[0]);
  EXPECT_EQ(&b, it[1]);
  EXPECT_EQ(&c, it[2]);
  EXPECT_EQ(&d, it[3]);
  EXPECT_EQ(nullptr, it[4]);
  it.Head();
  it.GetNext();
  EXPECT_EQ(0, list.Delete(it));
  EXPECT_EQ(&c, list.Peek(it));  // moved on to the entry that followed
  it.GetNext();
  it.GetNext();
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(nullptr, list.Peek(it));
  EXPECT_EQ(1, list.Delete(it));
  EXPECT_EQ(3u, list.Count());
}

TEST(CISReg, ReadsSubkeysAndTextsOfOneKey) {
  // Clears what earlier tests left in the registry; otherwise the single subkey expected below
  // could have company.
  KvMachine::Get().Reset();
  ASSERT_TRUE(KvSetRegistryText(HKEY_CURRENT_USER, u"Network\\Persistent\\LPT2", u"RemotePath",
                                u"\\\\desk\\corvid"));
  CISStringList names;
  names.Add("Network");
  names.Add("Persistent");
  // The constructor writes 0 or 1, so a 9 left over would show that it did not set the value.
  int error = 9;
  CISReg persistent(&error, "HKEY_CURRENT_USER", &names);
  EXPECT_EQ(0, error);
  CISStringList subkeys;
  EXPECT_EQ(0, persistent.Retrieve(&subkeys));
  ASSERT_EQ(1, subkeys.Count());
  EXPECT_STREQ("LPT2", subkeys.Find(1));
  names.Add("LPT2");
  // The root's name is compared without case, so the lower-case spelling opens the same root.
  CISReg device(&error, "hkey_current_user", &names);
  ASSERT_EQ(0, error);
  // Eight bytes hold seven characters and the NUL, which ends the expected text right after the
  // second separator.
  char text[8];
  EXPECT_EQ(0, device.Retrieve("RemotePath", text, sizeof text, "none"));
  EXPECT_STREQ("\\\\desk\\", text);  // cut to the buffer
  EXPECT_EQ(1, device.Retrieve("Absent", text, sizeof text, "none"));
  EXPECT_STREQ("none", text);
  // A null text drops the last entry whatever the index, so LPT2 goes and the path becomes
  // Network, Persistent, LPT9.
  names.Replace(0, nullptr);
  names.Add("LPT9");
  CISReg missing(&error, "HKEY_CURRENT_USER", &names);
  EXPECT_NE(0, error);
  // A reader whose key did not open can still be called; it answers 1 and hands out the default.
  EXPECT_EQ(1, missing.Retrieve("RemotePath", text, sizeof text, ""));
  CISReg badRoot(&error, "HKEY_CLASSES_ROOT", &names);
  EXPECT_NE(0, error);
}

TEST(CSPath, OneBackslashAndNothingPastTheBuffer) {
  struct Case {
    const char* path;
    const char* part;
    const char* joined;
  };
  // The cases cover no separator, one at the end of the path, one on both sides, and an empty
  // path, which gets none at all.
  const Case cases[] = {{"C:\\Toolbox", "kvhelp.exe", "C:\\Toolbox\\kvhelp.exe"},
                        {"C:\\", "kvhelp.exe", "C:\\kvhelp.exe"},
                        {"C:\\Toolbox\\", "\\kvhelp.exe", "C:\\Toolbox\\kvhelp.exe"},
                        {"", "kvhelp.exe", "kvhelp.exe"}};
  for (const Case& c : cases) {
    char out[64];
    std::strcpy(out, c.path);
    ASSERT_EQ(0, CSPathCat(out, sizeof out, c.part)) << c.path;
    EXPECT_STREQ(c.joined, out);
    char built[64] = "x";
    ASSERT_EQ(0, CSPathBuild(built, sizeof built, c.path, c.part));
    EXPECT_STREQ(c.joined, built);
  }
  char exact[8] = "C:\\a";  // "C:\a\bc" is 7 characters and its NUL: it fits
  EXPECT_EQ(0, CSPathCat(exact, sizeof exact, "bc"));
  EXPECT_STREQ("C:\\a\\bc", exact);
  char full[8] = "C:\\a";
  // 4 characters, a separator, 3 characters and the NUL make 9 bytes for a buffer of 8; the
  // refusal comes before the first write.
  EXPECT_EQ(1, CSPathCat(full, sizeof full, "bcd"));
  EXPECT_STREQ("C:\\a", full);
  char built[6] = "keep";
  // The path alone (4 characters) fits into 6 bytes and is copied in before the join fails, so
  // this checks that the earlier text is put back.
  EXPECT_EQ(1, CSPathBuild(built, sizeof built, "C:\\a", "bcd"));
  EXPECT_STREQ("keep", built);
}

TEST(CSGenerateJobID, AStampThenBothNamesCutToFortyOne) {
  char out[42];
  // Filled with a non-zero byte, so that a missing terminator would show in the length.
  std::memset(out, 'x', sizeof out);
  CSGenerateJobID(out, "OFFICE7", 128, "mara", 80);
  EXPECT_EQ(8u + 12u, std::strlen(out));
  EXPECT_STREQ("OFFICE7_mara", out + 8);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(out[i])));
  const std::string longName(100, 'N');
  CSGenerateJobID(out, longName.c_str(), longName.size(), "mara", 80);
  // 8 digits and the first 33 letters of the long name use up the 41 characters; the underscore
  // and the user name are cut away.
  EXPECT_EQ(41u, std::strlen(out));
  // The lengths count characters to take from each name: 3 of OFFICE7 and 2 of mara.
  CSGenerateJobID(out, "OFFICE7", 3, "mara", 2);
  EXPECT_STREQ("OFF_ma", out + 8);
  CSGenerateJobID(out, nullptr, 0, "mara", 80);
  EXPECT_STREQ("", out);
}

TEST(CSSystem, NamesOfTheMachine) {
  KvMachine::Get().Reset();
  KvMachineSetComputerName(u"OFFICE7");
  KvMachineSetUserName(u"mara");
  // Room for four characters and the NUL: OFFICE7 is cut, mara just fits.
  char name[5];
  EXPECT_EQ(0, CSGetComputerName(name, sizeof name));
  EXPECT_STREQ("OFFI", name);
  EXPECT_EQ(0, CSGetDefaultUserName(name, sizeof name));
  EXPECT_STREQ("mara", name);
  EXPECT_EQ(1, CSGetComputerName(nullptr, 5));
  EXPECT_EQ(1, CSGetDefaultUserName(name, 0));
  CSNovellLib novell;
  EXPECT_EQ(0, novell.InitNovell());
  EXPECT_EQ(0, novell.IsNovellQueue("LPT1:"));
}

TEST(CSCreateProcessEx, StartsWithTheShowCommand) {
  // The record of starts is shared by the whole process, and the count below needs it empty.
  KvClearProcessStarts();
  int ran = 0;
  KvRegisterProgram("C:\\Toolbox\\kvhelp.exe", [&](const std::string&) { return DWORD(++ran); });
  EXPECT_EQ(0, CSCreateProcessEx("\"C:\\Toolbox\\kvhelp.exe\" /x", 5, 30000, 1));
  EXPECT_EQ(1, ran);
  EXPECT_EQ(1, CSCreateProcessEx("C:\\Toolbox\\absent.exe", 5, 0, 1));
  // An empty command line is refused before CreateProcessA is reached, so three calls leave two
  // recorded starts: the one that ran and the absent program.
  EXPECT_EQ(1, CSCreateProcessEx("", 5, 0, 1));
  const auto starts = KvProcessStarts();
  ASSERT_EQ(2u, starts.size());
  EXPECT_EQ("C:\\Toolbox\\kvhelp.exe", starts[0].program);
  EXPECT_EQ("\"C:\\Toolbox\\kvhelp.exe\" /x", starts[0].commandLine);
  EXPECT_EQ(5u, starts[0].show);
  // The registered function refers to the local `ran`, so it must not stay registered once this
  // test returns.
  KvRegisterProgram("C:\\Toolbox\\kvhelp.exe", nullptr);
}

TEST(CSTexts, AsTheCLibraryWithNullsAsEmpty) {
  EXPECT_EQ(-42, CSTexttoint("  -42abc"));
  EXPECT_EQ(0, CSTexttoint(nullptr));
  EXPECT_EQ(0, CSiStrncmpi("LPT1:", "lpt2:", 3));
  // The fourth character decides: '1' (49) less '2' (50) gives -1.
  EXPECT_GT(0, CSiStrncmpi("LPT1:", "lpt2:", 4));
  EXPECT_EQ(0u, CSStrlen(nullptr));
  char out[6];
  // The result is the length of the uncut text, abc-12345, and not the 5 characters that fitted.
  EXPECT_EQ(9, CSSprintf(out, sizeof out, "%s-%d", "abc", 12345));
  EXPECT_STREQ("abc-1", out);
  EXPECT_STREQ("b", CSiStrrchr("a:b", ':') + 1);
  CISStringList names;
  names.Add("kv corvid 4400 PCL6");
  EXPECT_EQ(1, CSIsStringPresent(&names, "KV Corvid 4400 pcl6"));
  // Whole entries are compared, so the beginning of one is not a match.
  EXPECT_EQ(0, CSIsStringPresent(&names, "kv corvid 4400"));
  EXPECT_EQ(0, CSIsStringPresent(nullptr, "x"));
  uint8_t a[3] = {1, 2, 3}, b[3] = {1, 2, 4};
  EXPECT_GT(0, CSCompareMemory(a, b, 3));
  EXPECT_EQ(0, CSCompareMemory(a, b, 2));
  CSSetMemory(a, 7, 2);
  EXPECT_EQ(7, a[1]);
  CSZeroMemory(a, 3);
  // The third byte was still 3 after CSSetMemory changed the first two, so this zero comes from
  // CSZeroMemory.
  EXPECT_EQ(0, a[2]);
}

TEST(CSTexts, EachThreadKeepsItsOwnTokens) {
  char mine[] = "MDL:Corvid;CMD:PCL";
  EXPECT_STREQ("MDL", CSStrtok(mine, ":;"));
  std::thread other([] {
    char theirs[] = "a,b";
    EXPECT_STREQ("a", CSStrtok(theirs, ","));
    EXPECT_STREQ("b", CSStrtok(nullptr, ","));
  });
  // Joined before the next token is asked for, so the other thread's calls surely fall between the
  // two calls here; a shared position would have been moved into its text.
  other.join();
  EXPECT_STREQ("Corvid", CSStrtok(nullptr, ":;"));
}

TEST(CSMemBlock, AZeroedBlockUntilFreed) {
  CSMemBlock block;
  EXPECT_EQ(nullptr, block.Lock());
  ASSERT_EQ(0, block.Allocate(16));
  auto* bytes = static_cast<uint8_t*>(block.Lock());
  ASSERT_NE(nullptr, bytes);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, bytes[i]);
  EXPECT_EQ(16u, block.Size());
  block.Free();
  EXPECT_EQ(nullptr, block.Lock());
}

}  // namespace
