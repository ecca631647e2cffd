// A machine with one printer, "Corvid" on USB001, whose raw jobs the
// spooler keeps for the test to read.
#pragma once

#include "platform/spool/rawprint.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "testing/testmachine.h"

namespace kvrawjobtest {

inline void AddRawJobPrinter() {
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
  kvspool::ResetRawJobs();
  KvAddPrinterDriver({u"kv corvid 4400 PCL6", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg",
                      u"C:\\drv\\kvdrvui.dll"});
  KvPrinterSetup p;
  p.fName = u"Corvid";
  p.fPort = u"USB001";
  p.fDriver = u"kv corvid 4400 PCL6";
  KvAddPrinter(p);
}

}  // namespace kvrawjobtest
