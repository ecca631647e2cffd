// A test fixture that installs a job state under ticket 77 and one
// in-memory font download table for every device.
#pragma once

#include <gtest/gtest.h>

#include "framework/pipeline/text/ftdtabse.h"
#include "testing/fonttest.h"
#include "testing/testjobstate.h"

namespace fonttest {

class FontTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    device.Register();
    CurrentTable() = &table;
    fOld = SetFontTableLookup(LookUpTable);
  }
  void TearDown() override {
    SetFontTableLookup(fOld);
    CurrentTable() = nullptr;
    TestJobState::UnregisterAll();
  }
  TestJobState device{77};
  TestFontTable table;

 private:
  GFontTableLookup fOld = nullptr;
};

}  // namespace fonttest
