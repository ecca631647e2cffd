/*
 * Tests the registry calls and the stored machine file beneath them. Tests that touch the machine
 * begin with a KvFreshMachine and then work through the Reg calls, the KvMachine functions or
 * both. The file format is checked by encoding trees, decoding them and comparing, with cut,
 * extended, too deep and damaged input as the refused cases. Two processes share one machine by
 * running the registry tool from here. Handles have to be closed in each test, because the
 * open-key count covers the whole process.
 */
#include "platform/win32/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/registry/machine.h"
#include "testing/testmachine.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. If creation fails the
// test is marked failed and the caller gets a null handle.
HKEY CreateKey(HKEY root, const char16_t* path) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  return key;
}

TEST(Registry, QuerySizeProtocol) {
  KvFreshMachine machine;
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Software\\Kv\\Test");
  const BYTE data[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Blob", 0, REG_BINARY, data, sizeof data));

  DWORD type = 0, size = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Blob", nullptr, &type, nullptr, &size));
  EXPECT_EQ(REG_BINARY, type);
  EXPECT_EQ(6u, size);

  BYTE small[4] = {};
  // size is both input and output, so it has to be set again before each query; the call above
  // left 6 in it.
  size = sizeof small;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"Blob", nullptr, &type, small, &size));
  EXPECT_EQ(6u, size);

  BYTE out[8] = {};
  size = sizeof out;
  // The value was stored as "Blob": names match without regard to case.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"BLOB", nullptr, &type, out, &size));
  EXPECT_EQ(6u, size);
  EXPECT_EQ(0, memcmp(out, data, 6));

  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"Missing", nullptr, &type, out, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // The count belongs to the process, so this also needs earlier tests in the same run to have
  // closed their keys.
  EXPECT_EQ(0u, KvOpenRegistryKeyCount());
}

TEST(Registry, OpenDeleteAndEnumerate) {
  KvFreshMachine machine;
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nope", 0, KEY_READ, &key));
  HKEY parent = CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv");
  // Creation order matters: A becomes index 0 and B index 1, which the enumeration below relies
  // on.
  RegCloseKey(CreateKey(parent, u"A"));
  RegCloseKey(CreateKey(parent, u"B"));
  DWORD one = 1;
  RegSetValueExW(parent, u"One", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);

  WCHAR name[8];
  DWORD chars = 8;
  EXPECT_EQ(ERROR_SUCCESS,
            RegEnumKeyExW(parent, 1, name, &chars, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(u"B", std::u16string(name, chars));
  chars = 8;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS,
            RegEnumKeyExW(parent, 2, name, &chars, nullptr, nullptr, nullptr, nullptr));
  // Room for one character can't hold "A" and its NUL.
  chars = 1;
  EXPECT_EQ(ERROR_MORE_DATA,
            RegEnumKeyExW(parent, 0, name, &chars, nullptr, nullptr, nullptr, nullptr));

  chars = 8;
  DWORD type = 0, size = 4, value = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(parent, 0, name, &chars, nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(u"One", std::u16string(name, chars));
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(1u, value);

  // Kv still has the subkeys A and B, so it can't be deleted.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv"));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(parent, u"A"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(parent, u"A"));
  // Deleting "one" removes "One", so the second attempt finds nothing.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(parent, u"one"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(parent, u"One"));
  RegCloseKey(parent);
}

TEST(Registry, KeyDeletedUnderAnOpenHandle) {
  KvFreshMachine machine;
  HKEY key = CreateKey(HKEY_CURRENT_USER, u"Gone");
  // Deleting the key leaves the handle in the table. Its use then answers ERROR_KEY_DELETED, the
  // first close succeeds and only the second finds the handle invalid.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, u"Gone"));
  DWORD v = 1;
  EXPECT_EQ(ERROR_KEY_DELETED,
            RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
  RegCloseKey(key);
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
}

TEST(Machine, StoredFileRoundTripsAndRejectsDamage) {
  KvFreshMachine machine;
  KvMachineSetString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kv", u"Name", u"Corvid");
  std::vector<uint8_t> bytes;
  KvMachine::Get().Read([&](const KvRegKey& root) { bytes = KvEncodeMachine(root); });
  auto decoded = KvDecodeMachine(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(bytes, KvEncodeMachine(*decoded));
  // Every shorter prefix must fail, from the empty one on: below 8 bytes the size check refuses
  // it, after that a read runs out of bytes.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(nullptr, KvDecodeMachine(bytes.data(), n)) << n;
  // One byte too many fails as well, since the decoder must end exactly at the file's size.
  bytes.push_back(0);
  EXPECT_EQ(nullptr, KvDecodeMachine(bytes.data(), bytes.size()));
}

// A seeded registry tree: names of any UTF-16 units but NUL, values of
// each type with data of any length (one of 70,000 bytes).
std::unique_ptr<KvRegKey> GeneratedKey(uint32_t& x, int depth, const std::u16string& name) {
  // A xorshift generator. The state is the caller's x by reference, so nested keys continue one
  // sequence and a seed always gives the same tree. A state of 0 would stay 0 for good.
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  auto text = [&](size_t most) {
    std::u16string s(next() % (most + 1), u'a');
    // Gives 1 to 0xFFFF, which leaves out NUL but includes unpaired surrogates; the file must keep
    // units that are not valid text.
    for (char16_t& c : s) c = static_cast<char16_t>(1 + next() % 0xFFFF);
    return s;
  };
  auto key = std::make_unique<KvRegKey>();
  key->fName = name;
  for (uint32_t i = 0, n = next() % 5; i < n; ++i) {
    KvRegValue v;
    // There are at most 5 values, so i adds one digit from 0 to 4, and the names differ even when
    // the random part is empty.
    v.fName = text(12) + static_cast<char16_t>(u'0' + i);  // distinct in the key
    const DWORD types[] = {REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ};
    v.fType = types[next() % 6];
    // About one value in seven gets 70000 bytes, more than a 16-bit size could hold; the others
    // get 0 to 39, so empty data occurs too.
    v.fData.resize(next() % 7 == 0 ? 70000 : next() % 40);
    for (uint8_t& b : v.fData) b = static_cast<uint8_t>(next());
    key->fValues.push_back(std::move(v));
  }
  // Each level has 0 to 3 subkeys, and depth falls by one per level, which ends the recursion.
  if (depth > 0)
    for (uint32_t i = 0, n = next() % 4; i < n; ++i)
      key->fSubkeys.push_back(
          GeneratedKey(x, depth - 1, text(10) + static_cast<char16_t>(u'0' + i)));
  return key;
}

// Compares values and subkeys position by position, so a changed order counts as a difference.
bool SameKey(const KvRegKey& a, const KvRegKey& b) {
  if (a.fName != b.fName || a.fValues.size() != b.fValues.size() ||
      a.fSubkeys.size() != b.fSubkeys.size())
    return false;
  for (size_t i = 0; i < a.fValues.size(); ++i)
    if (a.fValues[i].fName != b.fValues[i].fName || a.fValues[i].fType != b.fValues[i].fType ||
        a.fValues[i].fData != b.fValues[i].fData)
      return false;
  for (size_t i = 0; i < a.fSubkeys.size(); ++i)
    if (!SameKey(*a.fSubkeys[i], *b.fSubkeys[i])) return false;
  return true;
}

TEST(Machine, GeneratedMachinesRoundTrip) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    // The multiplier is odd, so the product modulo 2^32 differs for each seed and is never 0, the
    // state the generator can't leave.
    uint32_t x = seed * 2654435761u;
    std::unique_ptr<KvRegKey> root = GeneratedKey(x, 5, u"");
    const std::vector<uint8_t> bytes = KvEncodeMachine(*root);
    std::unique_ptr<KvRegKey> back = KvDecodeMachine(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    // Compares the trees themselves, because equal bytes alone would not show something the
    // encoder leaves out both times.
    EXPECT_TRUE(SameKey(*root, *back));
    EXPECT_EQ(bytes, KvEncodeMachine(*back));
  }
}

// The deepest key the file holds round-trips; the registry creates none
// deeper, so the stored machine always reads back.
TEST(Machine, TheDeepestKeyTheFileHolds) {
  KvFreshMachine machine;
  std::u16string path;
  // Starts at 2 because the hive is the first name of the path; the separator goes only between
  // names.
  for (size_t depth = 2; depth <= kKvMaxKeyDepth; ++depth)
    path.append(path.empty() ? u"" : u"\\").append(u"k");
  HKEY key = nullptr;
  // HKEY_CURRENT_USER and 255 names: a path of 256.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>("\x01\0\0\0"), 4));
  HKEY deeper = nullptr;
  // The open key is already at the limit, so one more name makes 257 and is refused before the
  // tree is touched.
  EXPECT_EQ(
      static_cast<LSTATUS>(ERROR_BADKEY),
      RegCreateKeyExW(key, u"one more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr));
  EXPECT_EQ(nullptr, deeper);
  RegCloseKey(key);
  std::vector<uint8_t> bytes;
  KvMachine::Get().Read([&](const KvRegKey& root) { bytes = KvEncodeMachine(root); });
  std::unique_ptr<KvRegKey> back = KvDecodeMachine(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  KvRegPath names = KvSplitKeyPath(u"HKEY_CURRENT_USER\\" + path);
  ASSERT_EQ(kKvMaxKeyDepth, names.size());
  const KvRegKey* deepest = KvMachine::Find(*back, names);
  ASSERT_TRUE(deepest);
  ASSERT_EQ(1u, deepest->fValues.size());

  // A file one level deeper (made by hand) is refused.
  std::unique_ptr<KvRegKey> tooDeep = std::make_unique<KvRegKey>();
  // Calls Create directly, because RegCreateKeyExW would refuse this path. The encoder writes it
  // all the same, so the refusal comes from the decoder.
  KvMachine::Create(*tooDeep, KvSplitKeyPath(u"HKEY_CURRENT_USER\\" + path + u"\\x"));
  bytes = KvEncodeMachine(*tooDeep);
  EXPECT_EQ(nullptr, KvDecodeMachine(bytes.data(), bytes.size()));
}

TEST(Machine, DamagedFileReadsAsEmptyMachine) {
  KvFreshMachine machine;
  KvMachineSetDword(u"HKEY_CURRENT_USER\\X", u"v", 7);
  {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next read. Its first four bytes are the right mark and it is long enough, so it fails on the
    // version, where "garb" is read instead of 1.
    std::ofstream(machine.Dir() + "/machine.kvm", std::ios::binary | std::ios::trunc)
        << "KVM1garbage";
  }
  EXPECT_FALSE(KvMachineGetValue(u"HKEY_CURRENT_USER\\X", u"v", nullptr));
  HKEY key = nullptr;
  // Opening with an empty subkey gives the hive itself, which must exist even in the empty
  // machine.
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &key));
  RegCloseKey(key);
}

// The registry tool, built beside this test program.
std::string RegTool() {
  // Follows the link to the running program, so the tool is found whatever the working directory
  // is.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kvregtool").string();
}

// Returns what the command printed to standard output, or an empty string if it couldn't be
// started. The exit status is dropped, so a failing tool shows only as a mismatch in the caller's
// comparison.
std::string RunTool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  ::pclose(pipe);
  return out;
}

TEST(Machine, ValueWrittenByOneProcessIsReadByAnother) {
  KvFreshMachine machine;
  // This process writes; the tool, a second process, reads.
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kv", u"Shared", 0x01020304);
  // The bytes come back lowest first, so 0x01020304 prints as 04 03 02 01. The single quotes keep
  // the shell from eating the backslashes.
  EXPECT_EQ("4 04 03 02 01\n",
            RunTool(RegTool() + " get 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Kv' Shared"));

  // The tool writes; this process sees it through a key it holds open.
  HKEY key = CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv");
  // The key is opened before the tool runs, so the query below passes only if the handle looks at
  // the current machine and not at a copy taken on opening.
  ASSERT_EQ(0, std::system(
                   (RegTool() + " set-dword 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Kv' Back 99").c_str()));
  DWORD value = 0, size = 4, type = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(key, u"Back", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
  EXPECT_EQ(99u, value);
  RegCloseKey(key);
}

TEST(Machine, AStandardUserCannotWriteUnderTheMachineKey) {
  KvFreshMachine machine;
  // Opened while writing was still allowed, to show that each write is checked again and full
  // access at opening doesn't carry over.
  HKEY before = CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv");
  KvMachineSetStandardUser(true);
  HKEY key = nullptr;
  const DWORD one = 1;
  const auto* data = reinterpret_cast<const BYTE*>(&one);
  // The key already exists, yet the create call is refused.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv", 0, KEY_ALL_ACCESS, &key));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(before, u"v", 0, REG_DWORD, data, 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv"));
  // Reading the machine and writing the user's own keys go on.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kv", 0, KEY_READ, &key));
  RegCloseKey(key);
  HKEY user = CreateKey(HKEY_CURRENT_USER, u"Software\\Kv");
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(user, u"v", 0, REG_DWORD, data, 4));
  KvMachineSetStandardUser(false);
  // The same handle can write again without being reopened once the setting is off.
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(before, u"v", 0, REG_DWORD, data, 4));
  RegCloseKey(user);
  RegCloseKey(before);
}

}  // namespace
