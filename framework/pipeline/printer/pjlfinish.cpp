// The PJL header's output, paper and job lines, its closing lines, and the
// trailer (the output grammar is in pjl.h).
#include <cstdio>
#include <vector>

#include "framework/object/os/gosfactory.h"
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

// Takes the key by value because FindByKey wants an address. A missing configuration reads as a
// missing node, so callers need no null check of their own.
MPersistentObject* ConfigNode(GConfiguration* config, uint32_t key) {
  return config ? config->FindByKey(&key) : nullptr;
}

// Leaves the output untouched when the node is absent or is not a value attribute, so callers
// preset the default they want.
bool ConfigValue(GConfiguration* config, uint32_t key, int16_t& out) {
  auto* v = dynamic_cast<GValueAttribute*>(ConfigNode(config, key));
  if (v) out = v->GetValue();
  return v != nullptr;
}

// Translates a number into text through a list held in the configuration. The output is cleared
// first, and false means there was no list or no entry, on which most callers leave their line
// out.
bool MappedText(GConfiguration* config, uint32_t listKey, int16_t value, RWCString& out) {
  out = RWCString();
  if (!ConfigNode(config, listKey)) return false;
  GCountedPtr holder(config);
  LookupStringValue(out, &listKey, holder, value);
  return !out.isNull();
}

// Every SET line goes through here or SetQuoted, which supply the prefix and the CR LF. Neither
// looks at the text itself.
void Set(std::string& h, const std::string& assignment) {
  h += "@PJL SET " + assignment + kPjlCrLf;
}
// Adds the quotes but escapes nothing. BuildRetentionLines therefore runs its texts through
// IsPjlText, which refuses a quote, before they get here.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
void SetQuoted(std::string& h, const char* name, const std::string& value) {
  Set(h, name + Quoted(value));
}
std::string Number(long value) { return std::to_string(value); }

void Processing(std::string& h, const char* what) {
  SetQuoted(h, "PROCESSINGTYPE=", what);
  SetQuoted(h, "PROCESSINGOPTION=", what);
}
}  // namespace

// Handles bins 9 to 12, and bin 3 when the finisher is set. The order is bin, face direction,
// booklet, staples, then the boundary line, which is written in every case.
void GPJL::AppendFinisherBinLines(std::string& h, GState* group, int16_t bin) {
  std::string outbin = "OUTBIN=";
  if (bin == 3 || bin == 10) outbin += "OPTIONALOUTBIN2";
  if (bin == 9 || bin == 11 || bin == 12) outbin += "OPTIONALOUTBIN1";
  Set(h, outbin);
  if (bin == 11) Processing(h, "FACE_UP");
  if (bin == 12) Processing(h, "FACE_DOWN");
  // This changes the settings as well as reading them: a stitching value other than 1 is set back
  // to 0 in the group.
  if (GValueAttribute* booklet = ValueAt(group, kStitching)) {
    if (booklet->GetValue() == 1)
      Processing(h, "BOOKLET_MAKER");
    else
      booklet->SetValue(0);
  }
  int16_t staple = 0, option = 0;
  if (Value(group, kStapler, staple) && staple != 0) {
    SetQuoted(h, "PROCESSINGTYPE=", "STAPLING");
    // Stays null when the option is missing or not listed, in which case the STAPLING type is
    // written without an option line. Options 8 and 9 share the texts of 1 and 3.
    const char* text = nullptr;
    if (Value(group, kStapling, option)) {
      switch (option) {
        case 1:
        case 8:
          text = "ONE_STAPLE";
          break;
        case 2:
          text = "ANGLED_STAPLE";
          break;
        case 3:
        case 9:
          text = "TWO_STAPLES";
          break;
        case 4:
          text = "THREE_STAPLES";
          break;
        case 5:
          text = "SIX_STAPLES";
          break;
        default:
          break;
      }
    }
    if (text) SetQuoted(h, "PROCESSINGOPTION=", text);
  }
  Set(h, "PROCESSINGBOUNDARY=MOPY");
}

// Bin 13 staples with option NONE and bin 14 with ONE_STAPLE. Bin 15 arrives with stapling false,
// so it gets type NONE and neither an option nor a boundary line.
void GPJL::AppendStaplerBinLines(std::string& h, int16_t bin, bool stapling) {
  Set(h, "OUTBIN=OPTIONALOUTBIN1");
  if (stapling) {
    SetQuoted(h, "PROCESSINGTYPE=", "STAPLING");
    SetQuoted(h, "PROCESSINGOPTION=", bin == 13 ? "NONE" : "ONE_STAPLE");
    Set(h, "PROCESSINGBOUNDARY=MOPY");
  } else {
    SetQuoted(h, "PROCESSINGTYPE=", "NONE");
  }
}

void GPJL::AppendOutputBinLines(std::string& h, GState* group) {
  GConfiguration* config = GetConfiguration();
  // Device 2 is assumed unless the configuration names another. The first device that is
  // installable, installed and has direction 1 decides, and the search stops there.
  int32_t selected = 2;
  if (MPersistentObject* devices = ConfigNode(config, kOutputDevices)) {
    std::unique_ptr<GIterator> it = devices->CreateIterator();
    while (it->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      if (device && device->IsInstallable() && device->IsInstalled() &&
          device->GetDirection() == 1) {
        selected = device->GetSelectedId();
        break;
      }
    }
  }
  bool finisher1127 = ValueIs(group, kFinisher, 1);
  // Affects only bin 2. With the default device it is true and gives OPTIONALOUTBIN1; with device
  // 1 it is false whatever the finisher says, and the bin is LOWER.
  bool flag = selected == 2 || (finisher1127 && selected != 1);
  int16_t bin = 0;
  if (Value(group, kOutputBin, bin)) {
    std::string name;
    switch (bin) {
      case 1:
        name = "UPPER";
        break;
      case 2:
        name = flag ? "OPTIONALOUTBIN1" : "LOWER";
        break;
      case 3:
        name = selected == 2 ? "OPTIONALOUTBIN7" : "OPTIONALOUTBIN2";
        break;
      case 4:
        name = "OPTIONALOUTBIN2";
        break;
      case 5:
        name = "HCO-D";
        break;
      case 6:
        name = "HCO-U";
        break;
      default:
        // Bins 30 to 59 are named by a list in the configuration; the branch after this one
        // computes the number, so bin 16 becomes OPTIONALOUTBIN2.
        if (bin >= 30 && bin <= 59) {
          RWCString mapped;
          if (MappedText(config, kBinAssociations, bin, mapped)) name = mapped.str();
        } else {
          name = "OPTIONALOUTBIN" + Number(bin - 14);
        }
        break;
    }
    Set(h, "OUTBIN=" + name);
  }
  int16_t staple = 0, option = 0;
  // Absent and zero differ: a stapler value of 0 writes lines that say no finishing, while a
  // missing one writes nothing about staples.
  bool hasStaple = Value(group, kStapler, staple);
  if (hasStaple && staple != 0) {
    Set(h, "FINISH=STAPLE");
    static const char* const kOptions[] = {"DEFAULT", "ONE", "ONEANGLED", "TWO",
                                           "THREE",   "SIX", "CUSTOM"};
    // The bounds match the seven entries of the table. An option outside them leaves FINISH=STAPLE
    // standing alone.
    if (Value(group, kStapling, option) && option >= 0 && option <= 6)
      Set(h, std::string("STAPLEOPTION=") + kOptions[option]);
  } else if (hasStaple) {
    // The finisher has its own wording for no stapling, and the return also skips the binder lines
    // below.
    if (finisher1127) {
      SetQuoted(h, "PROCESSINGTYPE=", "NONE");
      return;
    }
    Set(h, "FINISH=NONE");
    // Option 7 suppresses this line, and so does a missing option.
    if (Value(group, kStapling, option) && option != 7) Set(h, "STAPLEOPTION=NONE");
  }
  // Only 1 and 3 write anything. A 3 turns finishing off once and is then stored as 0, so the next
  // header built from the same group does not repeat it.
  if (GValueAttribute* binder = ValueAt(group, kBinder)) {
    if (binder->GetValue() == 1) {
      Set(h, "FINISH=ON");
      Set(h, "FINISHERTYPE=THERMALBINDER");
      Set(h, "FINISHEROPTION=REGULARBIND");
    } else if (binder->GetValue() == 3) {
      Set(h, "FINISH=NONE");
      binder->SetValue(0);
    }
  }
}

// Sends each bin to one of three line builders, then adds page protection, paper, temperature and
// retention. The general builder runs only if neither special one did, so a header never carries
// two OUTBIN lines.
void GPJL::AppendBinAndPaperLines(std::string& h, GState* group, GDocumentStart* command) {
  int16_t bin = 0;
  Value(group, kOutputBin, bin);
  bool ran = false;
  if (bin >= 9 && bin <= 12) {
    AppendFinisherBinLines(h, group, bin);
    ran = true;
  } else if (bin == 13 || bin == 14 || bin == 15) {
    AppendStaplerBinLines(h, bin, bin != 15);
    ran = true;
  }
  // Bin 3 belongs to the finisher only when that is set; otherwise it falls through to the general
  // builder.
  if (ValueIs(group, kFinisher, 1) && bin == 3) {
    AppendFinisherBinLines(h, group, 3);
    ran = true;
  }
  if (!ran) AppendOutputBinLines(h, group);

  int16_t v = 0;
  // Values 0 to 5 pick from the table and larger ones mean AUTO. A negative value writes no line.
  if (Value(group, kMetChoice, v) && v >= 0) {
    static const char* const kProtect[] = {"ON", "AUTO", "OFF", "LETTER", "LEGAL", "A4"};
    Set(h, std::string("PAGEPROTECT=") + (v <= 5 ? kProtect[v] : "AUTO"));
  }
  GConfiguration* config = GetConfiguration();
  if (auto* media = dynamic_cast<GMedia*>(Child(group, kMedium))) {
    int16_t paperId = media->GetPaperId();
    // These 1000 ids, 0x4000 to 0x43E7, are custom forms. They are translated through the
    // document's settings store before the name lookup; with no store the id is looked up as it
    // is.
    if (paperId >= 0x4000 && paperId <= 0x43E7)
      if (GSettingsStore* store = StoreOfDocument(command))
        paperId = store->MapCustomFormId(paperId);
    RWCString paper;
    if (MappedText(config, kPaperNames, paperId, paper)) Set(h, "PAPER=" + paper.str());
  }
  int16_t temperature = 0;
  RWCString temperatureName;
  if (Value(group, kTemperature, temperature) &&
      MappedText(config, kTemperatureNames, temperature, temperatureName)) {
    int16_t which = 0;
    RWCString names;
    // The chosen entry is a comma-separated list of PJL variable names, each of which gets the
    // same temperature. If the list, the choice or its text is missing, TRAY1TEMP is used instead.
    if (ConfigNode(config, kPaperTypeNames) && ConfigValue(config, kPaperTypeChoice, which) &&
        MappedText(config, kPaperTypeNames, which, names)) {
      std::vector<std::string> parts;
      std::string list = names.str();
      for (size_t begin = 0;;) {
        size_t comma = list.find(',', begin);
        parts.push_back(
            list.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos) break;
        begin = comma + 1;
      }
      // Written from last to first: "A,B" gives the B line, then the A line. Testing before the
      // decrement lets the unsigned index stop at 0.
      for (size_t i = parts.size(); i-- > 0;) Set(h, parts[i] + "=" + temperatureName.str());
    } else {
      Set(h, "TRAY1TEMP=" + temperatureName.str());
    }
  }
  std::string retention;
  if (BuildRetentionLines(retention, group, command)) h += retention;
}

// Returns false, with nothing appended, when neither job retention nor the job report lines apply.
// Retention comes first: the report lines are looked at only when the mode is missing or not
// positive.
bool GPJL::BuildRetentionLines(std::string& h, GState* group, GDocumentStart* command) {
  int16_t utf8 = 0;
  Value(group, kUtf8Text, utf8);
  // Names are checked after conversion: a UTF-8 name must not leave its
  // quotes or its line either.
  auto userText = [&](const RWCString& raw) { return utf8 ? ToUtf8(raw) : raw; };
  int16_t mode = 0;
  if (Value(group, kJobRetention, mode) && mode > 0) {
    RWCString user, text;
    // The account name is used, converted if needed, when kUseUserName is 0. Otherwise, or when
    // there is no account text, kUserName is taken without conversion.
    if (ValueIs(group, kUseUserName, 0) && Text(group, kUserAccount, text))
      user = userText(text);
    else if (Text(group, kUserName, text))
      user = text;
    RWCString job;
    Text(group, kJobRetentionName, job);
    // The document's own name replaces the stored one when kUseJobName is 0 and the start command
    // carries a name.
    if (ValueIs(group, kUseJobName, 0) && command && !command->GetJobName().isNull())
      job = command->GetJobName();
    // Has to come before the names, so that the printer knows their encoding when it reads them.
    if (utf8) h += std::string("@PJL SET STRINGCODESET=") + "UTF8" + kPjlCrLf;
    // An empty or refused user becomes "?", whereas a refused job name or PIN becomes empty. The
    // lines that name them are written either way.
    if (user.isNull() || !IsPjlText(user)) user = "?";
    if (!IsPjlText(job)) job = RWCString();
    RWCString key;
    if (Text(group, kJobRetentionPin, key) && !IsPjlText(key)) key = RWCString();
    // Captures by reference, so it must be called after the checks above; by then user and job
    // hold their final text.
    auto names = [&] {
      SetQuoted(h, "USERNAME=", user.str());
      SetQuoted(h, "JOBNAME=", job.str());
    };
    switch (mode) {
      case 1:
        Set(h, "HOLD=ON");
        Set(h, "HOLDTYPE=PUBLIC");
        names();
        break;
      case 2:
        Set(h, "HOLD=PROOF");
        names();
        break;
      case 3: {
        Set(h, "HOLD=STORE");
        int16_t privateHold = 0;
        // A stored job is private only if this flag is present and not 0; HOLDTYPE and HOLDKEY are
        // otherwise left out.
        if (Value(group, kPrivateHold, privateHold) && privateHold != 0) {
          Set(h, "HOLDTYPE=PRIVATE");
          SetQuoted(h, "HOLDKEY=", key.str());
        }
        names();
        break;
      }
      case 4:
        Set(h, "HOLD=ON");
        Set(h, "HOLDTYPE=PRIVATE");
        SetQuoted(h, "HOLDKEY=", key.str());
        names();
        break;
      // Any mode above 4 turns holding off and writes no names.
      default:
        Set(h, "HOLD=OFF");
        break;
    }
    return true;
  }
  int16_t named = 0;
  // Used without retention: only the user name is written, and only if there is an account text.
  if (Value(group, kJobReportLines, named) && named != 0) {
    RWCString text;
    if (Text(group, kUserAccount, text)) {
      if (utf8) h += std::string("@PJL SET STRINGCODESET=") + "UTF8" + kPjlCrLf;
      RWCString user = userText(text);
      SetQuoted(h, "USERNAME=", IsPjlText(user) ? user.str() : "?");
    }
    return true;
  }
  return false;
}

void GPJL::AppendDateTimeInfoLine(std::string& h, GState* group) {
  if (!ValueIs(group, kDateTimeLine, 1)) return;
  GOSFactory* factory = GOSFactory::Instance();
  OsDateTime local{}, shifted{};
  int32_t bias = 0;
  // GetTimes returns 0 on failure, and the whole line is then left out rather than written with
  // zeros.
  if (!factory || factory->GetTimes(&local, &shifted, &bias) == 0) return;
  // A four-digit year gives 14 characters, well inside the buffer; snprintf cuts off anything
  // longer.
  char time[40];
  std::snprintf(time, sizeof time, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", shifted.year, shifted.month,
                shifted.day, shifted.hour, shifted.minute, shifted.second);
  h += "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115";
  // Each character goes out as the hex digits of its code, so the 14 digits of the time become 28:
  // "20" turns into "3230".
  for (const char* c = time; *c; ++c) AppendHexDigits(h, static_cast<uint8_t>(*c));
  h += std::string("\"") + kPjlCrLf;
}

void GPJL::AppendExtraDryTimeLine(std::string& h, GState* group) {
  int16_t v = 0;
  if (!Value(group, kDryTime, v)) return;
  static const char* const kTimes[] = {"-15", "-10", "-5", "0", "5", "10", "15", "20", "25", "30"};
  // The stored value is a position counted from 1: 1 is "-15", 4 is "0" and 10 is "30". Anything
  // outside 1 to 10 is written as "0".
  Set(h, std::string("CVDEXTRADRYTIME=") + (v >= 1 && v <= 10 ? kTimes[v - 1] : "0"));
}

// Writes the closing part of the header. ENTER LANGUAGE has to stay the last line, because after
// it the printer stops reading PJL and hands the data to the named language.
void GPJL::AppendTail(std::string& h, GState* group, GDocumentStart* command) {
  // Emptied for each document, so nothing left by an earlier header carries over into this one.
  fOwnState.RemoveAllChildren();
  uint32_t resolution = 600, depth = 1;  // without a resolution node: 600 dpi, 1 bit
  if (auto* res = dynamic_cast<GAttributeComposite*>(Child(group, kResolution))) {
    int16_t v = 0;
    // The cast reads the stored 16 bits as unsigned, so a resolution above 32767 does not turn
    // negative.
    if (Value(res, kResolutionX, v)) resolution = static_cast<uint16_t>(v);
    if (Value(res, kBitDepth, v)) depth = static_cast<uint16_t>(v);
  }
  Set(h, "RESOLUTION=" + Number(resolution));
  bool depthLine = false;
  if (MPersistentObject* modes = ConfigNode(GetConfiguration(), kResolutionModes)) {
    std::unique_ptr<GIterator> it = modes->CreateIterator();
    while (!depthLine && it->Next()) {
      MPersistentObject* mode = it->Current();
      uint32_t key = kBitDepth;
      // The depth may sit below a mode or be the mode entry itself, so both are tried. One mode
      // with 2 bits is enough to ask for the BITSPERPIXEL line, whatever depth this job uses.
      auto* bits = mode ? dynamic_cast<GValueAttribute*>(mode->FindByKey(&key)) : nullptr;
      if (!bits && mode && mode->GetKey() == kBitDepth) bits = dynamic_cast<GValueAttribute*>(mode);
      if (bits && bits->GetValue() == 2) depthLine = true;
    }
  }
  int16_t v = 0;
  // Without such a mode, 1-bit jobs can still get the line: bit 1 of the value asks for it at 300
  // dpi and bit 2 at 600. A value of 2 with the defaults writes BITSPERPIXEL=1.
  if (!depthLine && Value(group, kBitDepthLines, v) && depth == 1)
    depthLine = ((v & 1) && resolution == 300) || ((v & 2) && resolution == 600);
  if (depthLine) Set(h, "BITSPERPIXEL=" + Number(depth));
  if (Value(group, kEdgeToEdge, v) && v >= 0)
    Set(h, std::string("EDGETOEDGE=") + (v == 0 ? "NO" : "YES"));
  AppendDateTimeInfoLine(h, group);
  AppendExtraDryTimeLine(h, group);
  GCountedPtr start(command);
  // Child peripherals receive the document start at this point, before the raw lines and the
  // language line are added.
  GCountedPtrVector children(ChildList().Children());
  for (size_t i = 0; i < children.Entries(); ++i)
    if (auto* child = dynamic_cast<GPeripheral*>(children.Data()[i].Get())) child->Process(start);
  if (MPersistentObject* raw = Child(group, kRawPjlLines)) {
    std::unique_ptr<GIterator> it = raw->CreateIterator();
    while (it->Next()) {
      auto* line = dynamic_cast<GStringAttribute*>(it->Current());
      // Each raw line stays one line: no line end or ESC inside it.
      if (line && IsPjlLine(line->GetString())) h += line->GetString().str() + kPjlCrLf;
    }
  }
  h += "@PJL ENTER LANGUAGE=" + EnteredLanguage().str() + kPjlCrLf;
}

// Tries the direct lookup first, then a search through the current state by key. If both find
// nothing, the result is empty.
RWCString GPJL::EnteredLanguage() {
  RWCString language;
  Text(GetCurrentState(), kDeviceName, language);
  if (language.isNull()) {
    uint32_t key = kDeviceName;
    if (auto* found = dynamic_cast<GStringAttribute*>(GetCurrentState()->FindByKey(&key)))
      language = found->GetString();
  }
  return language;
}

// The first exit leaves the job's language so that the printer reads PJL again, which the EOJ line
// needs.
std::string GPJL::BuildTrailer(GDocumentEnd*) {
  GState* group = FindAttributeGroup(kDocumentGroupKey);
  std::string t = kPjlUel;
  // The raw lines of the header are sent again here, with the same one-line check, ahead of EOJ.
  if (MPersistentObject* raw = Child(group, kRawPjlLines)) {
    std::unique_ptr<GIterator> it = raw->CreateIterator();
    while (it->Next()) {
      auto* line = dynamic_cast<GStringAttribute*>(it->Current());
      if (line && IsPjlLine(line->GetString())) t += line->GetString().str() + kPjlCrLf;
    }
  }
  t += "@PJL EOJ NAME=" + Quoted(fJobName.str()) + kPjlCrLf;
  // The default of 0 keeps the second exit when there is no configuration or no such key; only a
  // nonzero value drops it.
  int16_t noSecond = 0;
  if (!(ConfigValue(GetConfiguration(), kNoSecondUel, noSecond) && noSecond != 0)) t += kPjlUel;
  return t;
}
