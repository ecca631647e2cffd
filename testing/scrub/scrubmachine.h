// A simulated machine with the printing package installed as its installer
// leaves it, beside another maker's printer, driver, device, INF copy and
// keys; and the means to run the uninstaller on it as a child process and
// to read the machine back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/testmachine.h"

namespace kvtest {

enum class Family { kNT, k9x };

struct ScrubRun {
  int fExit = -1;         // the child's exit code; 3 when stopped by the switch
  bool fStopped = false;  // stopped after the change it was allowed
};

class ScrubMachine {
 public:
  // The machine's version: platform id, major and minor version.
  struct Version {
    unsigned fPlatform, fMajor, fMinor;
  };
  static constexpr Version kWindows95{1, 4, 0}, kWindows98{1, 4, 10}, kWindowsNT4{2, 4, 0},
      kWindows2000{2, 5, 0};

  // Installs the package for a family on a fresh machine of that version;
  // the family's script and program lie in the drive's Program folder.
  ScrubMachine(Family family, Version version);
  ScrubMachine(const ScrubMachine&) = delete;
  ScrubMachine& operator=(const ScrubMachine&) = delete;

  // Host paths: the drive (scratch folder), the Windows, system, INF folders.
  std::string Drive() const { return fDrive; }
  std::string Windows() const { return fDrive + "/WINDOWS"; }
  std::string System() const;
  std::string Inf() const { return Windows() + "/INF"; }
  std::string Program() const;  // the copied program
  std::string Script() const;   // the default script beside it
  // The same folder in the machine's backslash form.
  static std::u16string Win(const std::string& host);

  // Runs the copied program with the given command-line words; `stopAfter`
  // ends it after that many changes (0: never).
  ScrubRun Run(const std::vector<std::string>& words, int stopAfter = 0) const;
  // Copies the family's program (again) beside the script.
  void CopyProgram() const;
  // Replaces the script with a text of the test's own.
  void WriteScript(const std::string& text) const;

  // Reading the machine back.
  bool FileExists(const std::string& host) const;
  bool KeyExists(std::u16string_view path) const;
  bool PrinterExists(std::u16string_view name) const;
  bool ConnectionExists(std::u16string_view name) const;
  bool DriverExists(std::u16string_view environment, std::u16string_view name) const;
  bool DeviceExists(std::u16string_view instance) const;
  // The SharedDLLs count of a file (host path), or -1 when it has none.
  long SharedCount(const std::string& host) const;
  // The whole machine as text: every registry key and value but the
  // machine's own bookkeeping, and every file and link of the drive.
  std::string Snapshot() const;

  // Everything of the other maker's that must survive any run.
  void ExpectOtherMakerIntact() const;

  Family fFamily;

 private:
  void Install(Version version);
  void InstallNT();
  void Install9x();
  void InstallOther();
  void Put(const std::string& host, const std::string& text = "x") const;

  KvFreshMachine fMachine;
  std::string fDrive;
};

// The package's items, named once for the tests.
inline constexpr char16_t kDriverName[] = u"Kelvane Corvid 4400";
inline constexpr char16_t kOtherDriver[] = u"Othermaker LaserJet";
inline constexpr char16_t kUsbDevice[] = u"USB\\VID_1E0A&PID_4400\\7&1A2B&0&1";
inline constexpr char16_t kDot4Device[] = u"DOT4\\KELVANECORVID_4400\\8&3C4D&0&1";
inline constexpr char16_t kOtherDevice[] = u"USB\\VID_2222&PID_0001\\5&9F9F&0&2";

}  // namespace kvtest
