/*
 * Sets up and inspects a printer whose configuration lives in a store file next to its ordinary
 * printer data. Installation chooses the store folder, copies the given configuration to the path
 * KvCfxFileOf names for the printer, installs the driver files and raises the initialise event.
 * ShowStore later reads that same path back, so both depend on the folder chosen first. The other
 * functions work on a printer that is already installed, through its name or an open handle, and
 * the Show functions write indented transcript lines.
 */
#include "host/unidrv/unicfx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/outside/kvcfx.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"

namespace unicfx {

namespace {

constexpr char16_t kDriverName[] = u"Kelvane Universal";

// Bytes below 0x20 become \xNN, a tab for instance \x09, so a value cannot break its transcript
// line. The unsigned cast keeps UTF-8 bytes from 0x80 up out of the test where char is signed.
std::string Show(const std::u16string& text) {
  std::string out;
  for (char c : KvToUtf8(text)) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void UseStoreFolder() {
  const char* env = std::getenv("KV_CFX_DIR");
  // With the variable set, the folder is neither chosen nor created here.
  if (env && *env) return;
  const std::string machine = KvMachine::Get().Directory();
  if (machine.empty()) return;
  KvCfxSetFolder(machine + "/cfx");
  std::error_code ignored;
  std::filesystem::create_directories(machine + "/cfx", ignored);
}

bool InstallWithConfiguration(const std::u16string& printer, const std::u16string& directory,
                              const std::u16string& plugin, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cout << "  cannot read the configuration " << file << "\n";
    return false;
  }
  // The configuration is read whole before anything is registered, so an unreadable file leaves no
  // half-installed printer.
  std::ostringstream text;
  text << in.rdbuf();
  UseStoreFolder();
  // The temporary stream closes at the end of this statement, so the store is complete on disk
  // before the initialise event below.
  std::ofstream(KvCfxFileOf(printer), std::ios::binary) << text.str();
  KvRegisterModule(directory + u"\\kvcfx.DLL", KvCfxEntryPoints());
  KvAddSystemPrintProcessor();
  KvInstallUniversalPrinterWith(printer, u"LPT1:", directory, plugin,
                                {u"kvcfx.DLL", printer + u".cfg", u"kvprintproc.DLL"});
  // A refused initialisation changes only the message; the installation still counts as done.
  const bool served = KvPrinterEvent(printer, PRINTER_EVENT_INITIALIZE, 0, 0);
  std::cout << "  installed \"" << KvToUtf8(printer) << "\" with the configuration "
            << file.substr(file.find_last_of('/') + 1)
            << (served ? "; the driver served its initialisation\n"
                       : "; its initialisation was not served\n");
  return true;
}

// False means a level other than 1 or 2. An upgrade that was not served is printed, yet returns
// true.
bool Upgrade(const std::u16string& printer, DWORD level) {
  std::u16string name = printer, driver = kDriverName;
  BOOL done = FALSE;
  if (level == 1) {
    DRIVER_UPGRADE_INFO_1W info{name.data(), nullptr};
    done = KvUpgradePrinter(printer, 1, reinterpret_cast<LPBYTE>(&info));
  } else if (level == 2) {
    DRIVER_UPGRADE_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pName = driver.data();
    done = KvUpgradePrinter(printer, 2, reinterpret_cast<LPBYTE>(&info));
  } else {
    return false;
  }
  std::cout << "  the driver was upgraded at level " << level
            << (done ? "\n" : "; the upgrade was not served\n");
  return true;
}

void Host(const std::string& program) { KvSetProgramPath(u"C:\\Windows\\" + KvFromUtf8(program)); }

void ShowPrinterData(HANDLE printer, const std::u16string& key,
                     const std::vector<std::u16string>& names) {
  DWORD needed = 0, returned = 0;
  // The first call only asks for the size. ERROR_MORE_DATA leads to the second call; an immediate
  // success leaves `returned` as it stands.
  DWORD status = EnumPrinterDataExW(printer, key.c_str(), nullptr, 0, &needed, &returned);
  std::vector<BYTE> buffer(needed);
  if (status == ERROR_MORE_DATA)
    status = EnumPrinterDataExW(printer, key.c_str(), buffer.data(), needed, &needed, &returned);
  if (status != ERROR_SUCCESS) {
    std::cout << "  no key \"" << Show(key) << "\"\n";
    return;
  }
  // The name and data pointers of the entries lead into `buffer`, which must outlive the loop.
  const auto* v = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < returned; ++i) {
    const std::u16string name = KvWide(v[i].pValueName);
    bool wanted = names.empty();
    for (const std::u16string& n : names) wanted = wanted || KvNameEquals(n, name);
    if (!wanted) continue;
    std::cout << "  " << Show(name) << " = ";
    if (v[i].dwType == REG_SZ) {
      const auto* text = reinterpret_cast<const char16_t*>(v[i].pData);
      // cbData counts bytes, so 6 allows at most three characters; text stored without a
      // terminator ends there.
      size_t n = 0;
      while (n < v[i].cbData / 2 && text[n]) ++n;
      std::cout << "\"" << Show(std::u16string(text, n)) << "\"\n";
    } else if (v[i].dwType == REG_DWORD && v[i].cbData == 4) {
      DWORD d = 0;
      std::memcpy(&d, v[i].pData, 4);
      std::cout << d << "\n";
    } else {
      std::cout << v[i].cbData << " bytes of type " << v[i].dwType << "\n";
    }
  }
  if (returned == 0) std::cout << "  (no values)\n";
}

std::vector<BYTE> PrinterDevMode(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 8, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  // A size too small for the structure also covers a first call that left `needed` at 0.
  if (needed < sizeof(PRINTER_INFO_8W) || !GetPrinterW(printer, 8, buffer.data(), needed, &needed))
    return {};
  const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_8W*>(buffer.data())->pDevMode;
  if (!dm) return {};
  const BYTE* at = reinterpret_cast<const BYTE*>(dm);
  // Copies the public part and the driver's extra bytes, because `dm` points into the local
  // buffer.
  return std::vector<BYTE>(at, at + dm->dmSize + dm->dmDriverExtra);
}

void ShowStore(const std::u16string& printer) {
  std::ifstream in(KvCfxFileOf(printer), std::ios::binary);
  std::string line;
  bool any = false;
  // A store that cannot be opened yields no lines and so reads as empty.
  while (std::getline(in, line)) {
    std::cout << "  | " << line << "\n";
    any = true;
  }
  if (!any) std::cout << "  the store is empty\n";
}

}  // namespace unicfx
