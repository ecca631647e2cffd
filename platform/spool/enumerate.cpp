// Printer and driver enumeration of the stand-in spooler (level 2 printers,
// level 3 drivers), in the wide and the ANSI forms, and the connections that
// a user keeps to printers of other machines.
#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/ansitext.h"
#include "platform/spool/packer.h"
#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"

namespace {

using kvspool::TextOf;

// Lets a check set the reason and return in one statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A connection's key name is its printer name with commas for backslashes.
std::u16string ConnectionKey(std::u16string_view name) {
  // A backslash separates the levels of a registry path, so "\\srv\P" is stored as the single key
  // ",,srv,P".
  std::u16string key(name);
  for (char16_t& c : key)
    if (c == u'\\') c = u',';
  return key;
}

// The way back from key to printer name: ",,srv,P" gives "\\srv\P".
std::u16string ConnectionName(std::u16string_view key) {
  std::u16string name(key);
  for (char16_t& c : name)
    if (c == u',') c = u'\\';
  return name;
}

// The texts of PRINTER_INFO_2, in the structure's order.
enum PrinterText {
  // The values index fText and must keep the order of kFields in PackPrinters, which pairs
  // pointers with texts by position. PackPrinterNames uses the same positions as bare numbers, so
  // a reordering has to reach it too.
  kServer,
  kPrinter,
  kShare,
  kPort,
  kDriver,
  kComment,
  kLocation,
  kSepFile,
  kProcessor,
  kDatatype,
  kParameters,
  // Not a text but their count; it sizes both fText and the pointer table.
  kPrinterTexts
};

// Texts that a reader does not set stay empty and are still packed, so the caller gets a pointer
// to an empty string for them and not null.
struct PrinterRecord {
  std::u16string fText[kPrinterTexts];
  std::vector<uint8_t> fDevMode;
  DWORD fAttributes = 0;
};

// Copies what is wanted out of the registry inside one Read, so the records can be used after it
// ends. Local printers come first, then connections. Other flag bits select nothing, and a missing
// key simply adds no records.
std::vector<PrinterRecord> ReadPrinters(DWORD flags) {
  std::vector<PrinterRecord> out;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    if (flags & PRINTER_ENUM_LOCAL) {
      if (KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kPrinters))) {
        for (const auto& key : all->fSubkeys) {
          PrinterRecord r;
          r.fText[kPrinter] = key->fName;
          r.fText[kShare] = TextOf(key.get(), u"Share Name");
          r.fText[kPort] = TextOf(key.get(), u"Port");
          r.fText[kDriver] = TextOf(key.get(), u"Printer Driver");
          r.fText[kComment] = TextOf(key.get(), u"Description");
          r.fText[kLocation] = TextOf(key.get(), u"Location");
          r.fText[kProcessor] = u"WinPrint";
          r.fText[kDatatype] = u"RAW";
          // The stored attributes are corrected for this list: the local bit is set and the
          // network bit cleared, whatever the registry holds.
          r.fAttributes = (kvspool::DwordOf(key.get(), u"Attributes") | PRINTER_ATTRIBUTE_LOCAL) &
                          ~PRINTER_ATTRIBUTE_NETWORK;
          // Without this value the device mode stays empty, which later becomes a null pDevMode.
          if (KvRegValue* v = key->FindValue(u"Default DevMode")) r.fDevMode = v->fData;
          out.push_back(std::move(r));
        }
      }
    }
    if (flags & PRINTER_ENUM_CONNECTIONS) {
      if (KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kConnections))) {
        for (const auto& key : all->fSubkeys) {
          PrinterRecord r;
          r.fText[kServer] = TextOf(key.get(), u"Server");
          r.fText[kPrinter] = ConnectionName(key->fName);
          r.fText[kDriver] = TextOf(key.get(), u"Printer Driver");
          r.fText[kProcessor] = u"WinPrint";
          r.fText[kDatatype] = u"RAW";
          // A connection carries no stored attributes; this bit is what tells it from a local
          // printer in the combined list.
          r.fAttributes = PRINTER_ATTRIBUTE_NETWORK;
          out.push_back(std::move(r));
        }
      }
    }
  });
  return out;
}

// The texts of DRIVER_INFO_3, in the structure's order.
enum DriverText {
  // As with the printer texts, the order must match kFields in PackDrivers.
  kName,
  kEnvironment,
  kDriverPath,
  kDataFile,
  kConfigFile,
  kHelpFile,
  kDependentFiles,
  kMonitor,
  kDefaultDatatype,
  kDriverTexts
};

struct DriverRecord {
  DWORD fVersion = 0;
  std::u16string fText[kDriverTexts];
};

// An empty environment means the machine's current one, "all" means each one there is, and any
// other name selects that one. An unknown name gives an empty list and no error.
std::vector<DriverRecord> ReadDrivers(const std::u16string& environment) {
  std::vector<DriverRecord> out;
  const bool every = KvNameEquals(environment, u"all");
  const std::u16string wanted = environment.empty() ? kvspool::CurrentEnvironment() : environment;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kEnvironments));
    if (!all) return;
    for (const auto& env : all->fSubkeys) {
      if (!every && !KvNameEquals(env->fName, wanted)) continue;
      KvRegKey* drivers = env->FindSubkey(u"Drivers");
      if (!drivers) continue;
      // The path is environment, Drivers, version, driver, so a driver that is installed under two
      // versions yields two records.
      for (const auto& version : drivers->fSubkeys) {
        for (const auto& key : version->fSubkeys) {
          DriverRecord r;
          r.fVersion = kvspool::DwordOf(key.get(), u"Version");
          r.fText[kName] = key->fName;
          r.fText[kEnvironment] = env->fName;
          r.fText[kDriverPath] = TextOf(key.get(), u"Driver");
          r.fText[kDataFile] = TextOf(key.get(), u"Data File");
          r.fText[kConfigFile] = TextOf(key.get(), u"Configuration File");
          r.fText[kHelpFile] = TextOf(key.get(), u"Help File");
          // Each name ends with a NUL; the packer adds the list's last one.
          for (const auto& name : kvspool::ListOf(key.get(), u"Dependent Files"))
            r.fText[kDependentFiles] += name + u'\0';
          // An empty list still needs two NULs at its end: one is put here and the packer adds the
          // other. For two files the text is "a.dll", NUL, "b.dll", NUL, and then the packer's.
          if (r.fText[kDependentFiles].empty()) r.fText[kDependentFiles] = std::u16string(1, 0);
          r.fText[kMonitor] = TextOf(key.get(), u"Monitor");
          r.fText[kDefaultDatatype] = TextOf(key.get(), u"Datatype");
          out.push_back(std::move(r));
        }
      }
    }
  });
  return out;
}

// The two character forms of the records' texts.
struct Wide {
  using Text = std::u16string;
  using Ptr = LPWSTR;
  using PrinterInfo = PRINTER_INFO_2W;
  using DriverInfo = DRIVER_INFO_3W;
  // Wide and Ansi share this shape so that Pack can be written once: Of converts a text to the
  // target form and Add places it, returning its offset.
  static Text Of(const std::u16string& s) { return s; }
  static size_t Add(KvPacker& p, const Text& s) { return p.AddText(s); }
};
struct Ansi {
  using Text = std::string;
  using Ptr = LPSTR;
  using PrinterInfo = PRINTER_INFO_2A;
  using DriverInfo = DRIVER_INFO_3A;
  // Conversion can change a text's length, so Pack converts before it measures.
  static Text Of(const std::u16string& s) { return kvspool::ToAnsi(s); }
  static size_t Add(KvPacker& p, const Text& s) { return p.AddAnsi(s); }
};

// Lays the records out in the caller's buffer: the fixed records first, then
// every string. `fields` names each text's pointer in a record.
template <class F, class Info, class Record, size_t N>
BOOL Pack(const std::vector<Record>& records, typename F::Ptr Info::*const (&fields)[N],
          LPBYTE buffer, DWORD capacity, LPDWORD needed, LPDWORD returned,
          void (*fixed)(Info&, const Record&, LPBYTE, size_t devModeAt)) {
  // Both counters are required even for a sizing call, since they are written before the buffer is
  // looked at.
  if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  // The packer starts behind the array of fixed records, so the offsets it returns count from the
  // start of the buffer.
  KvPacker packer(records.size() * sizeof(Info));
  std::vector<typename F::Text> texts;
  texts.reserve(records.size() * N);
  for (const auto& r : records)
    for (size_t i = 0; i < N; ++i) texts.push_back(F::Of(r.fText[i]));
  // Texts lie record by record: text i of record r is at r * N + i. With the 11 printer texts, the
  // driver name (4) of the second record is entry 15.
  std::vector<size_t> at(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) at[i] = F::Add(packer, texts[i]);
  // An offset of 0 stands for no device mode. A real block cannot have it, because the fixed
  // records come first.
  std::vector<size_t> blockAt(records.size(), 0);
  // Record types without a device mode skip this at compile time. The ANSI form skips it too, so
  // its pDevMode is null.
  if constexpr (requires(const Record& r) { r.fDevMode; }) {
    if constexpr (std::is_same_v<F, Wide>)
      for (size_t i = 0; i < records.size(); ++i)
        if (!records[i].fDevMode.empty()) blockAt[i] = packer.AddBlock(records[i].fDevMode);
  }
  *needed = static_cast<DWORD>(packer.Size());
  // The required size has been stored by now, so a failed call tells the caller how much to bring.
  // An empty list passes even with a null buffer.
  if (!records.empty() && (!buffer || capacity < packer.Size()))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Returns before the buffer is touched, as it may be null here.
  if (records.empty()) return TRUE;
  // Clearing comes before Fill, or it would wipe the strings; fields that nobody sets afterwards
  // are then zero or null.
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  auto* infos = reinterpret_cast<Info*>(buffer);
  for (size_t r = 0; r < records.size(); ++r) {
    // Offsets become pointers into the caller's own buffer, so the records are valid only while
    // that buffer stays where it is.
    for (size_t i = 0; i < N; ++i)
      infos[r].*fields[i] = reinterpret_cast<typename F::Ptr>(buffer + at[r * N + i]);
    fixed(infos[r], records[r], buffer, blockAt[r]);
  }
  *returned = static_cast<DWORD>(records.size());
  return TRUE;
}

// The checks have an order: a named server fails first, then a level other than 2, and only then
// does Pack look at the pointers.
template <class F>
BOOL PackPrinters(DWORD flags, bool localName, DWORD level, LPBYTE buffer, DWORD capacity,
                  LPDWORD needed, LPDWORD returned) {
  if (!localName) return Fail(ERROR_INVALID_NAME);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  using Info = typename F::PrinterInfo;
  // Entry i receives fText[i], so this table and the PrinterText enumeration have to change
  // together.
  static typename F::Ptr Info::*const kFields[kPrinterTexts] = {
      &Info::pServerName,     &Info::pPrinterName, &Info::pShareName, &Info::pPortName,
      &Info::pDriverName,     &Info::pComment,     &Info::pLocation,  &Info::pSepFile,
      &Info::pPrintProcessor, &Info::pDatatype,    &Info::pParameters};
  // The unary plus turns the lambda into a plain function pointer, which Pack needs to deduce its
  // Info and Record types.
  return Pack<F>(
      ReadPrinters(flags), kFields, buffer, capacity, needed, returned,
      +[](Info& info, const PrinterRecord& r, LPBYTE base, size_t devModeAt) {
        info.Attributes = r.fAttributes;
        info.Priority = 1;
        info.DefaultPriority = 1;
        using DevMode = std::remove_pointer_t<decltype(info.pDevMode)>;
        info.pDevMode = devModeAt ? reinterpret_cast<DevMode*>(base + devModeAt) : nullptr;
      });
}

// Checks in the same order as PackPrinters, but accepts level 3 only.
template <class F>
BOOL PackDrivers(bool localName, const std::u16string& environment, DWORD level, LPBYTE buffer,
                 DWORD capacity, LPDWORD needed, LPDWORD returned) {
  if (!localName) return Fail(ERROR_INVALID_NAME);
  if (level != 3) return Fail(ERROR_INVALID_LEVEL);
  using Info = typename F::DriverInfo;
  // The order follows DriverText, entry by entry.
  static typename F::Ptr Info::*const kFields[kDriverTexts] = {
      &Info::pName,           &Info::pEnvironment, &Info::pDriverPath,
      &Info::pDataFile,       &Info::pConfigFile,  &Info::pHelpFile,
      &Info::pDependentFiles, &Info::pMonitorName, &Info::pDefaultDataType};
  return Pack<F>(
      ReadDrivers(environment), kFields, buffer, capacity, needed, returned,
      +[](Info& info, const DriverRecord& r, LPBYTE, size_t) { info.cVersion = r.fVersion; });
}

}  // namespace

std::u16string kvspool::CurrentEnvironment() {
  // GetVersion sets its top bit on the Windows 9x family and leaves it clear on NT.
  return (GetVersion() & 0x80000000u) ? kEnvironment9x : kEnvironmentNT;
}

void KvAddPrinterConnection(std::u16string_view name, std::u16string_view driver) {
  std::u16string printer(name);
  std::u16string server;
  // For "\\srv\P" the search from position 2 finds the backslash at 5, so the server is "\\srv".
  // Without a further backslash the whole name is taken, and a name that lacks the leading pair
  // has no server.
  if (printer.size() > 2 && printer.compare(0, 2, u"\\\\") == 0)
    server = printer.substr(0, printer.find(u'\\', 2));
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kvspool::kConnections);
    path.push_back(ConnectionKey(printer));
    KvRegKey* key = KvMachine::Create(root, path);
    kvspool::PutText(key, u"Server", server);
    kvspool::PutText(key, u"Printer Driver", std::u16string(driver));
    return true;
  });
}

BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD capacity,
                   LPDWORD needed, LPDWORD returned) {
  // A null or an empty name both mean this machine; anything else is refused as a remote server.
  return PackPrinters<Wide>(flags, !name || !*name, level, buffer, capacity, needed, returned);
}

namespace {

// The names of levels 1 and 4, from the level-2 texts.
struct NameRecord4 {
  // Each record type for Pack needs an fText of exactly the length of its pointer table. With no
  // fDevMode member, the device mode step drops out.
  std::u16string fText[2];  // printer, server
  DWORD fAttributes = 0;
};
struct NameRecord1 {
  std::u16string fText[3];  // description "printer,driver,location", name, comment
};

BOOL PackPrinterNames(DWORD flags, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                      LPDWORD returned) {
  const std::vector<PrinterRecord> printers = ReadPrinters(flags);
  // Anything but 4 is handled as level 1, so the caller must admit only these two levels.
  if (level == 4) {
    std::vector<NameRecord4> records;
    // The texts are swapped on purpose: level 4 puts the printer (1) before the server (0).
    for (const PrinterRecord& r : printers)
      records.push_back({{r.fText[1], r.fText[0]}, r.fAttributes});
    static LPSTR PRINTER_INFO_4A::*const kFields[2] = {&PRINTER_INFO_4A::pPrinterName,
                                                       &PRINTER_INFO_4A::pServerName};
    return Pack<Ansi>(
        records, kFields, buffer, capacity, needed, returned,
        +[](PRINTER_INFO_4A& info, const NameRecord4& r, LPBYTE, size_t) {
          info.Attributes = r.fAttributes;
        });
  }
  std::vector<NameRecord1> records;
  // The numbers are PrinterText positions: 1 printer, 4 driver, 5 comment, 6 location. Printer P
  // with driver A and no location is described as "P,A,", the last comma included.
  for (const PrinterRecord& r : printers)
    records.push_back(
        {{r.fText[1] + u"," + r.fText[4] + u"," + r.fText[6], r.fText[1], r.fText[5]}});
  static LPSTR PRINTER_INFO_1A::*const kFields[3] = {
      &PRINTER_INFO_1A::pDescription, &PRINTER_INFO_1A::pName, &PRINTER_INFO_1A::pComment};
  return Pack<Ansi>(
      records, kFields, buffer, capacity, needed, returned,
      +[](PRINTER_INFO_1A& info, const NameRecord1&, LPBYTE, size_t) {
        info.Flags = PRINTER_ENUM_ICON8;
      });
}

}  // namespace

BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD capacity,
                   LPDWORD needed, LPDWORD returned) {
  // Levels 1 and 4 exist only in this ANSI form. With a server named they fall through to
  // PackPrinters, which refuses the name before it looks at the level.
  if ((level == 1 || level == 4) && (!name || !*name))
    return PackPrinterNames(flags, level, buffer, capacity, needed, returned);
  return PackPrinters<Ansi>(flags, !name || !*name, level, buffer, capacity, needed, returned);
}

BOOL EnumPrinterDriversW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer,
                         DWORD capacity, LPDWORD needed, LPDWORD returned) {
  return PackDrivers<Wide>(!name || !*name, KvWide(environment), level, buffer, capacity, needed,
                           returned);
}

BOOL EnumPrinterDriversA(LPSTR name, LPSTR environment, DWORD level, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned) {
  // A null environment becomes empty text, which ReadDrivers takes as the current one.
  return PackDrivers<Ansi>(!name || !*name, kvspool::FromAnsi(environment ? environment : ""),
                           level, buffer, capacity, needed, returned);
}

// The spooler's module is there from start-up for every program that
// enumerates (see drivers.cpp).
[[maybe_unused]] static void (*volatile kSpoolerModule)(bool) = &KvRegisterSpoolerModule;
