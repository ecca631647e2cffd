// The PJL job header and trailer builders (the output grammar is in pjl.h).
#include <cstdio>
#include <cstdlib>

#include "framework/object/os/gosfactory.h"
#include "framework/object/os/osversion.h"
#include "framework/object/os/unicode.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

using kvsettings::Child;
using kvsettings::Text;
using kvsettings::Value;
using kvsettings::ValueAt;
using kvsettings::ValueIs;

// A configuration value found anywhere in the tree.
bool ConfigValue(GConfiguration* config, uint32_t key, int16_t& out) {
  if (!config) return false;
  auto* v = dynamic_cast<GValueAttribute*>(config->FindByKey(&key));
  // `out` is written only when a value is found, so a caller that ignores the result keeps its own
  // preset, as AppendBody does with a duplex unit of 0.
  if (v) out = v->GetValue();
  return v != nullptr;
}

// A text from the job settings, or "" when it could end its line or quotes.
RWCString Checked(const RWCString& text) { return GPJL::IsPjlText(text) ? text : RWCString(); }

// Takes a complete NAME=value text, so "QTY=3" becomes the line @PJL SET QTY=3. Nothing is checked
// here: text from a setting must be tested before it arrives.
void Set(std::string& h, const std::string& assignment) {
  h += "@PJL SET " + assignment + kPjlCrLf;
}

// Adds the quotes but escapes nothing. A quote inside the text would end the string early, which
// is why setting texts go through Checked first.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Number(long value) { return std::to_string(value); }

// Two digits is the minimum, not a limit: 7 gives "07" and 123 gives "123".
std::string Format2(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%2.2d", value);
  return buffer;
}

// The width is a minimum here too: 0x0a gives "0a", while a 16-bit CRC such as 0xbeef prints all
// four digits.
std::string Hex2(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02x", value);
  return buffer;
}

// Fourteen digits from year down to second with no separators. The zero padding keeps each field
// at a fixed place.
std::string TimeText(const OsDateTime& t) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buffer;
}

// Clears all three outputs before asking the factory, so they hold zeros if there is no factory to
// ask. The times are usable only when this returns true.
bool LocalTimes(OsDateTime& local, OsDateTime& shifted, int32_t& bias) {
  GOSFactory* factory = GOSFactory::Instance();
  local = shifted = OsDateTime{};
  bias = 0;
  return factory && factory->GetTimes(&local, &shifted, &bias) != 0;
}

// Each label brings its own closing semicolon. Codes without a case, such as 14, get the default
// text, although BuildUsageLine has a value for 14.
const char* PlatformLabel(uint32_t code) {
  switch (code) {
    case 0:
      return " (n/a);";
    case 1:
      return "DOS;";
    case 2:
    case 4:
      return "Win3x;";
    case 3:
      return "WFW;";
    case 5:
      return "Win9x;";
    case 9:
      return "WinNT;";
    case 10:
      return "WinNTAS;";
    case 11:
      return "WinNT Kernel;";
    case 12:
      return "OS2;";
    case 13:
      return "Win2k;";
    default:
      return "(n/a);";
  }
}

void ReplaceFirst(std::string& text, const std::string& token, const std::string& by) {
  size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), by);
}
}  // namespace

// Every helper appends to the same string, so the order of calls is the order of lines in the job.
// The tail goes last because it ends with the ENTER LANGUAGE line, after which the printer no
// longer reads PJL.
std::string GPJL::BuildHeader(GDocumentStart* command) {
  GState* group = FindAttributeGroup(kDocumentGroupKey);
  std::string h = kPjlUel;
  RWCString name;
  ToNarrowString(command->GetDocumentName(), name);
  // A document name that holds a quote or a line end becomes empty as a whole; the JOB NAME line
  // is still written, with empty quotes.
  fJobName = Checked(name);
  h += "@PJL JOB NAME=" + Quoted(fJobName.str()) + kPjlCrLf;
  BuildCommentLines(h, group);
  RWCString user;
  if (Text(group, kUserAccount, user))
    h += "@PJL COMMENT " + Quoted("Username: " + Checked(user).str()) + kPjlCrLf;
  AppendJobAccountingLines(h, group);
  AppendBody(h, group, command);
  AppendTail(h, group, command);
  return h;
}

// A text that is present but refused by Checked still gives a comment line, with empty quotes. The
// OS text stands in only when the host name setting is absent, not when it was refused.
void GPJL::BuildCommentLines(std::string& h, GState* group) {
  RWCString text;
  auto comment = [&h](const RWCString& t) { h += "@PJL COMMENT " + Quoted(t.str()) + kPjlCrLf; };
  // The model text comes from the configuration, but it still sits between
  // quotes on one line.
  if (Text(group, kModelName, text)) comment(Checked(text));
  if (Text(group, kHostName, text))
    comment(Checked(text));
  else
    comment(BuildOsInfoText());
  if (Text(group, kHostComment, text)) comment(Checked(text));
}

RWCString GPJL::BuildOsInfoText() {
  OsVersionRecord record{};
  GetOsVersionCode(&record);
  std::string text = "OS Info:";
  text += PlatformLabel(record.platform);
  // Both numbers pack two 16-bit halves: version 0x0004000A prints as "4.10;" and build 0x000007CE
  // as "0.1998;".
  text += Number(record.version >> 16) + "." + Number(record.version & 0xFFFF) + ";";
  text += Number(record.build >> 16) + "." + Number(record.build & 0xFFFF) + ";";
  return RWCString(text);
}

void GPJL::AppendJobAccountingLines(std::string& h, GState* group) {
  // The quotes enclose the field name as well as the value, as in "JobAcct1=Ann".
  auto line = [&h](const char* field, const std::string& value) {
    h += "@PJL SET JOBATTR=" + Quoted(std::string(field) + value) + kPjlCrLf;
  };
  RWCString text;
  if (Text(group, kUserAccount, text)) line("JobAcct1=", Checked(text).str());
  if (Text(group, kJobAccount2, text)) line("JobAcct2=", Checked(text).str());
  if (Text(group, kJobAccount3, text)) line("JobAcct3=", Checked(text).str());
  OsDateTime local, shifted;
  int32_t bias = 0;
  // This field is the local time instead of a setting, and the line is left out when the clock
  // cannot be read.
  if (LocalTimes(local, shifted, bias)) line("JobAcct4=", TimeText(local));
  if (Text(group, kJobAccount5, text)) line("JobAcct5=", Checked(text).str());
}

void GPJL::AppendBody(std::string& h, GState* group, GDocumentStart* command) {
  RWCString text;
  // One variable serves many settings below, so each use must stay behind the Value call that
  // filled it.
  int16_t v = 0;
  if (Text(group, kDisplayMessage, text)) {
    int16_t op = 0;
    h += "@PJL ";
    // The conditional covers the whole && expression: OPMSG needs the setting to be present and
    // non-zero, anything else gives RDYMSG.
    h += Value(group, kOperatorMessage, op) && op != 0 ? "OPMSG DISPLAY = " : "RDYMSG DISPLAY = ";
    h += Quoted(Checked(text).str()) + kPjlCrLf;
  }
  // A PostScript job asks for its copies once, in its page device
  // (/NumCopies with /Collate): a printer that honoured QTY as well printed
  // each copy that many times over.
  if (!ValueIs(group, kCopiesSuppressed, 1) && Value(group, kDocumentCopies, v) && v > 1 &&
      EnteredLanguage() != "POSTSCRIPT")
    Set(h, "QTY=" + Number(v));
  if (Text(group, kJobName, text) && !text.isNull()) {
    // Raw lines carry their own line ends, but never ESC or another
    // control byte that could leave PJL.
    bool clean = true;
    for (char ch : text.str()) {
      auto b = static_cast<unsigned char>(ch);
      if (b < 0x20 && b != 0x09 && b != 0x0D && b != 0x0A) clean = false;
    }
    if (clean) {
      h += text.str();
      // back() needs a non-empty string, which the isNull test above ensures. Text that already
      // ends in a newline gets no second line end.
      if (text.str().back() != '\n') h += kPjlCrLf;
    }
  }
  if (Value(group, kRetChoice, v) && v >= 0) {
    static const char* const kRet[] = {"OFF", "LIGHT", "MEDIUM", "DARK", "ON"};
    // Only 0 to 4 index the table; 5 and above write "RET=" with no name, and negative values were
    // filtered out by the condition above.
    Set(h, std::string("RET=") + (v <= 4 ? kRet[v] : ""));
  }
  GSettingsStore* store = StoreOfDocument(command);
  GConfiguration* storeConfig = store ? store->GetConfiguration() : nullptr;
  // Stays 0 when there is no store or no such value, and 0 makes the duplex choice below write
  // OFF.
  int16_t duplexUnit = 0;
  if (store) {
    ConfigValue(storeConfig, kDuplexUnitInstalled, duplexUnit);
    uint32_t key = kManualDuplexLine;
    auto* md = storeConfig ? dynamic_cast<GValueAttribute*>(storeConfig->FindByKey(&key)) : nullptr;
    if (md && md->GetValue() == 1) AppendManualDuplexLine(h, group, storeConfig, duplexUnit);
    // The value is put back to 1 after it was read. A store that holds another value therefore
    // skips the manual duplex line for this document only, and the next one finds 1.
    if (md) md->SetValue(1);
  }
  if (Value(group, kDuplex, v)) {
    // A requested duplex counts only with a store that reports a unit. With a unit, 1 binds on the
    // short edge and 2 on the long edge, while other non-zero values write no line.
    if (!store || duplexUnit == 0 || v == 0) {
      Set(h, "DUPLEX=OFF");
    } else if (v == 1) {
      Set(h, "DUPLEX=ON");
      Set(h, "BINDING=SHORTEDGE");
    } else if (v == 2) {
      Set(h, "DUPLEX=ON");
      Set(h, "BINDING=LONGEDGE");
    }
  }
  if (Value(group, kPrintOnBackSide, v))
    Set(h, std::string("PRINTONBACKSIDE=") + (v ? "ON" : "OFF"));
  BuildUsageLine(h, group, command);
  if (Value(group, kPrintQuality, v)) {
    static const char* const kQuality[] = {"DRAFT", "FASTNORMAL", "NORMAL", "BEST"};
    h += "@PJL SET PRINTQUALITY=";
    // The offset of 2 maps -2 to DRAFT and 1 to BEST. A value outside that range leaves the name
    // empty but keeps the line.
    if (v >= -2 && v <= 1) h += kQuality[v + 2];
    h += kPjlCrLf;
  }
  AppendTimeStampLines(h, group);
  if (Value(group, kCleaning, v)) Set(h, std::string("CLEANING=") + (v ? "ON" : "OFF"));
  if (ValueIs(group, kEconoMode, 1)) Set(h, "ECONOMODE=ON");
  if (Value(group, kTurboMode, v)) {
    h += "@PJL SET ";
    if (v == 0) h += "TURBOMODE=OFF";
    if (v == 1) h += "TURBOMODE=ON";
    h += kPjlCrLf;
  }
  if (ValueIs(group, kPlanes, 1) && ValueIs(group, kPrintColorAsGray, 1)) Set(h, "PLANESINUSE=1");
  AppendGrayscaleLine(h, group);
  AppendBinAndPaperLines(h, group, command);
}

// Writes the line in two cases: duplex is requested and the unit does not handle the paper itself,
// or duplex is off and the one-time setting is 1. A store without a non-zero kManualDuplex ends it
// at once.
void GPJL::AppendManualDuplexLine(std::string& h, GState* group, GConfiguration* storeConfig,
                                  int16_t duplexUnit) {
  int16_t unit245 = 0;
  if (!ConfigValue(storeConfig, kManualDuplex, unit245) || unit245 == 0) return;
  int16_t duplex = 0;
  bool hasDuplex = Value(group, kDuplex, duplex);
  bool wanted = false;
  if (hasDuplex && duplex != 0) {
    wanted = true;
    uint32_t listKey = kDuplexPapers;
    MPersistentObject* list = storeConfig->FindByKey(&listKey);
    if (duplexUnit == 1 && list) {
      auto* media = dynamic_cast<GMedia*>(Child(group, kMedium));
      // Without a medium the id is 0, which is then looked up in the list like any other.
      int16_t paperId = media ? media->GetPaperId() : 0;
      // The cast makes a negative id large: -1 reads as 0xFFFF and so counts as handled.
      bool handled = static_cast<uint16_t>(paperId) >= 0x4000;
      std::unique_ptr<GIterator> it = list->CreateIterator();
      while (!handled && it->Next()) {
        auto* entry = dynamic_cast<GValueAttribute*>(it->Current());
        if (entry && entry->GetValue() == paperId) handled = true;
      }
      if (handled) wanted = false;
    }
  } else if (hasDuplex && duplex == 0) {
    if (GValueAttribute* once = ValueAt(group, kCopiesSuppressed); once && once->GetValue() == 1) {
      wanted = true;
      // Clearing the setting makes this a one-time request. AppendBody has already used the same
      // setting to hold back QTY; clearing it earlier would let the QTY line into this header.
      once->SetValue(0);
    }
  }
  if (wanted) Set(h, "MANUALDUPLEX=ON");
}

// Builds one line of comma-separated fields: model, account, document name, flags, OS and port. A
// field with no value still gets its comma, because a reader can tell the fields apart only by
// position.
void GPJL::BuildUsageLine(std::string& h, GState* group, GDocumentStart* command) {
  if (!Child(group, kJobInformation)) return;
  RWCString model;
  Text(group, kModelName, model);
  std::string line = "@PJL USAGE";
  if (model.contains("4180"))
    line += "=GOLM";
  else if (model.contains("4150"))
    line += "=FIMB";
  else if (model.contains("4900"))
    line += "=PLAX";
  else if (model.contains("4400"))
    line += "=TALV";
  else
    line += "=";
  line += ",";
  RWCString text;
  // The account appears as a checksum, not as text. Crc16 turns a result of 0 into 0xFFFF, so an
  // empty text gives "ffff" and stays distinct from an absent one.
  if (Text(group, kJobAccount2, text)) line += Hex2(Crc16(text));
  line += ",";
  if (Text(group, kDocumentName, text)) {
    // Upper case first, so that names differing only in case give the same checksum.
    text.toUpper();
    line += Hex2(Crc16(text));
  }
  line += ",";
  unsigned flags = 0;
  // 100 and 0 are the neutral values: if just one of the two settings is present, the other
  // compares as unchanged.
  int16_t v269 = 100, v270 = 0, v = 0;
  bool has269 = Value(group, kScale, v269);
  bool has270 = Value(group, kFitToOtherSize, v270);
  if ((has269 || has270) && (v269 != 100 || v270 != 0)) flags |= 0x01;
  if (Value(group, kNUp, v) && v != 1) flags |= 0x02;
  if (Value(group, kDuplex, v) && v != 0)
    flags |= (Value(group, kBooklet, v) && v != 0) ? 0x10 : 0x08;
  line += Hex2(flags) + ",";
  OsVersionRecord record{};
  GetOsVersionCode(&record);
  switch (record.platform) {
    case 5:
    case 7:
      line += "02";
      break;
    case 6:
      line += "01";
      break;
    case 8:
      line += "10";
      break;
    case 9:
    case 11:
      line += "04";
      break;
    case 13:
      line += "08";
      break;
    case 14:
      line += "20";
      break;
    default:
      line += "(n/a)";
      break;
  }
  line += ",";
  // Without a job state the port field stays empty and the line ends in a comma.
  if (command && command->GetJobState()) {
    RWCString port;
    ToNarrowString(command->GetPortName(), port);
    if (port.contains("FILE", RWCString::ignoreCase))
      line += "04";
    else if (port.contains("LPT1", RWCString::ignoreCase))
      line += "01";
    else
      line += "02";
  }
  h += line + kPjlCrLf;
}

// Cuts the template at each '@' from the end, so "@A=#H@B=#D" writes the B line before the A line.
// Text in front of the first '@' is never written.
void GPJL::AppendTimeStampLines(std::string& h, GState* group) {
  RWCString templ;
  if (!Text(group, kClockTemplate, templ)) return;
  std::string rest = templ.str();
  if (rest.find('@') == std::string::npos) return;
  OsDateTime t, shifted;
  int32_t bias = 0;
  if (!LocalTimes(t, shifted, bias)) return;
  char zone[24];
  int32_t minutes = std::abs(bias);
  // The bias is in minutes: 330 gives "+05:30", -90 gives "-01:30" and 0 gives "-00:00".
  std::snprintf(zone, sizeof zone, "%c%2.2d:%2.2d", bias > 0 ? '+' : '-', minutes / 60,
                minutes % 60);
  char year[16];
  std::snprintf(year, sizeof year, "%4.4d", t.year);
  for (size_t at = rest.rfind('@'); at != std::string::npos; at = rest.rfind('@')) {
    std::string item = rest.substr(at + 1);
    // Drops the item together with its '@', which is what brings the loop to an end.
    rest.resize(at);
    // Each token is filled once per item, so a second #D in the same item stays as it was typed.
    ReplaceFirst(item, "#D", Format2(t.day));
    ReplaceFirst(item, "#MO", Format2(t.month));
    ReplaceFirst(item, "#Y", year);
    ReplaceFirst(item, "#H", Format2(t.hour));
    ReplaceFirst(item, "#MN", Format2(t.minute));
    ReplaceFirst(item, "#S", Format2(t.second));
    ReplaceFirst(item, "#G", zone);
    // The template is a user setting: an item that would leave its line
    // is dropped.
    if (IsPjlLine(RWCString(item))) Set(h, item);
  }
}

void GPJL::AppendGrayscaleLine(std::string& h, GState* group) {
  int16_t planes = 0, mode = 0;
  // Both settings must be present, even though the mode matters only when the first one is 1.
  if (!Value(group, kPrintColorAsGray, planes) || !Value(group, kColorAsGrayOption, mode)) return;
  if (planes == 1)
    Set(h, std::string("GRAYSCALE=") + (mode == 1 ? "BLACKONLY" : "COMPOSITE"));
  else
    Set(h, "GRAYSCALE=OFF");
}
