// Shared helpers of the record-file tests: a fresh folder per test and the
// contents of an on-disk composite read back as text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/object/persist/ondisk.h"
#include "platform/rw/rwfile.h"
#include "testing/testleaf.h"

// A fresh folder for each test, removed afterwards; the write hook is
// disarmed at the end. The test leaf may live in record files.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestLeaf::Register();
    AllowRecordFileKind(kTestLeafID);
    char dir[] = "/tmp/kvrecordXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fDir = dir;
  }
  void TearDown() override {
    RWFile::FailNthWrite(0);
    std::filesystem::remove_all(fDir);
  }
  RWCString Name(const std::string& leaf) const { return RWCString(fDir + "/" + leaf); }

  static std::string Bytes(const RWCString& path) {
    std::ifstream in(path.data(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Overwrite(const RWCString& path, const std::string& bytes) {
    std::ofstream out(path.data(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string fDir;
};

// The children of a composite as text: a leaf's value, a composite's
// children in brackets; on-disk children are read, not taken.
inline std::string Describe(MPersistentObject* obj);
inline std::string DescribeChildren(MPersistentObject* composite) {
  std::string text;
  std::unique_ptr<GIterator> it = composite->CreateIterator();
  while (it->Next()) {
    MPersistentObject* child = it->Current();
    GCountedPtr held = child ? GCountedPtr(child) : it->CurrentCounted();
    if (!text.empty()) text += ' ';
    if (held)
      text += Describe(held.Get());
    else
      text += '?';
  }
  return text;
}
inline std::string Describe(MPersistentObject* obj) {
  if (auto* leaf = dynamic_cast<TestLeaf*>(obj)) return std::to_string(leaf->fValue);
  std::string text = obj->AsComposite() ? "[" : "#";
  text += obj->AsComposite() ? DescribeChildren(obj) + "]" : std::to_string(obj->IsA());
  return text;
}

// A composite holding leaves of the values given.
inline MPersistentComposite* CompositeOf(std::initializer_list<int32_t> values, uint32_t key = 0) {
  auto* c = new MPersistentComposite(&key);
  for (int32_t v : values) c->AddChild(new TestLeaf(0, v));
  return c;
}
