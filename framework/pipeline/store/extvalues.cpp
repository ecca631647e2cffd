/*
 * Answers one numeric value code at a time by reading a stored attribute and translating it into a
 * 16-bit interface code. The public entry first works out a Context: which phase the caller is in,
 * and which settings, command attributes and medium go with it. Provide then tries the device and
 * job-wide codes, refuses unknown codes and phases without a source, looks in the value table and
 * finally handles the special codes in a switch. The order of those checks decides which result an
 * extension sees. Nothing is kept between calls, and the output is written through Answer alone.
 */
#include "framework/pipeline/store/extvalues.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/store/extmgr.h"
#include "framework/pipeline/store/setstore.h"

namespace {

constexpr RWClassID kDocumentStartClass = 705;
constexpr RWClassID kPageStartClass = 709;
constexpr RWClassID kPageEndClass = 710;
constexpr RWClassID kSaltorClass = 767;
constexpr RWClassID kPcl5eClass = 788;

constexpr uint32_t kMediumKey = 259;
constexpr uint32_t kDeviceSettingsKey = 365;
constexpr uint32_t kFinishingGroupKey = 329;
constexpr uint32_t kResolutionKey = 249;

// Where the provider is asked: the user interface, or the job at one of the
// three commands that carry page settings, or the job at anything else.
enum class Phase { kUI, kDocumentStart, kPageStart, kPageEnd, kOther };

// Where a value comes from at document start, page start and page end; the
// user interface always reads the settings.
enum class Src : uint8_t { kSettings, kCommand, kMedium };

// Built afresh for each call. In the user interface and at other commands, command and medium stay
// null. The medium is looked up inside the command's bundle, so it is null whenever command is.
struct Context {
  Phase phase;
  MPersistentObject* settings;
  MPersistentObject* command;  // the command's attribute bundle
  GMedia* medium;              // the command's medium
};

using Pairs = std::initializer_list<std::pair<int16_t, uint16_t>>;

// The code a pair list gives the value, or the value itself.
uint16_t Translate(int16_t value, Pairs pairs) {
  for (const auto& [from, to] : pairs)
    if (from == value) return to;
  // A value without a pair passes through, so a negative one wraps: -1 comes out as 65535.
  return static_cast<uint16_t>(value);
}

uint16_t Identity(int16_t v) { return static_cast<uint16_t>(v); }
// Only 1 counts as on; a stored 2 or -1 gives 0.
uint16_t OneOrZero(int16_t v) { return v == 1 ? 1 : 0; }
// The tables hold pointers to functions taking int16_t, so the public maps, which take int32_t,
// need these wrappers.
uint16_t PaperCode(int16_t v) { return PaperCodeOf(v); }
uint16_t TrayCode(int16_t v) { return TrayCodeOf(v); }
// Bins 16 to 27 map in one run to 137 to 148, so 17 gives 138. The numbers below 16 follow no
// formula and need the pair list; 28 is in neither and stays 28.
uint16_t OutputBin(int16_t v) {
  if (v >= 16 && v <= 27) return static_cast<uint16_t>(137 + (v - 16));
  return Translate(v, {{0, 131}, {1, 132}, {2, 133}, {3, 134}, {4, 149}, {5, 135}, {6, 136}});
}
uint16_t Duplex(int16_t v) { return Translate(v, {{1, 152}, {2, 153}}); }
uint16_t Collation(int16_t v) { return Translate(v, {{1, 161}, {2, 162}}); }
// One page per sheet gives 0, not a code in the 170s, and a count without a pair, such as 3, comes
// out as 3.
uint16_t PagesPerSheet(int16_t v) {
  return Translate(v, {{1, 0}, {2, 172}, {4, 173}, {6, 174}, {9, 175}, {16, 176}});
}
uint16_t PageOrder(int16_t v) { return Translate(v, {{0, 181}, {1, 182}, {2, 183}, {3, 184}}); }
uint16_t Binding(int16_t v) {
  return Translate(
      v, {{0, 192}, {1, 193}, {2, 194}, {3, 195}, {4, 196}, {5, 197}, {6, 198}, {7, 199}});
}

// A code that reads one 16-bit value and translates it.
struct ValueCode {
  uint16_t code;
  uint32_t key;
  uint32_t within;  // the node holding the key, or 0 for anywhere
  Src at[3];        // document start, page start, page end
  uint16_t (*translate)(int16_t);
};

// One-letter names keep the table rows narrow. Position carries the meaning: {S, C, S} in row 110
// takes the tray from the command at page start only.
constexpr Src S = Src::kSettings;
constexpr Src C = Src::kCommand;

// The first row with a matching code wins, so each code may appear once. Provide also uses this
// table to decide whether a code is known, so a new row needs no other change.
constexpr ValueCode kValueCodes[] = {
    {110, 258, 0, {S, C, S}, TrayCode},
    {111, 263, 0, {S, S, S}, TrayCode},
    {112, 921, 0, {S, S, S}, TrayCode},
    {130, 248, 0, {C, S, S}, OutputBin},
    {150, 253, 0, {C, C, S}, Duplex},
    {160, 279, 0, {C, S, S}, Collation},
    {165, 280, 0, {S, S, S}, PaperCode},
    {170, 266, kFinishingGroupKey, {C, S, S}, PagesPerSheet},
    {180, 268, kFinishingGroupKey, {C, S, S}, PageOrder},
    {190, 278, 0, {C, S, S}, Identity},
    {220, 270, 0, {C, S, S}, OneOrZero},
    {224, 271, 0, {C, S, S}, OneOrZero},
    {230, 269, 0, {C, S, S}, Identity},
    {240, 291, 0, {C, S, S}, Identity},
    {250, 272, 0, {S, S, S}, PaperCode},
    {265, 252, 0, {C, S, S}, Identity},
};

// Codes that read the device settings (node 365 of the settings) only.
struct DeviceCode {
  uint16_t code;
  uint32_t key;
  uint16_t (*translate)(int16_t);
};

// These rows have no source columns because Provide answers them before it looks at the phase.
constexpr DeviceCode kDeviceCodes[] = {
    {260, 239, OneOrZero}, {261, 308, OneOrZero}, {262, 925, Identity},
    {263, 307, Identity},  {264, 310, OneOrZero},
};

// Picks the tree to read for this phase. The result may be null, for example when the command has
// no bundle, and ReadValue turns that into a failed read.
MPersistentObject* SourceNode(const Context& c, const Src at[3]) {
  switch (c.phase) {
    case Phase::kUI:
      return c.settings;
    case Phase::kDocumentStart:
    case Phase::kPageStart:
    case Phase::kPageEnd: {
      // The subtraction works only while the three command phases stay consecutive in Phase and in
      // the order of the columns: kPageStart minus kDocumentStart is 1, the second column.
      Src s = at[static_cast<int>(c.phase) - static_cast<int>(Phase::kDocumentStart)];
      if (s == Src::kCommand) return c.command;
      if (s == Src::kMedium) return c.medium;
      return c.settings;
    }
    case Phase::kOther:
      break;
  }
  return nullptr;
}

// Accepting a null node lets callers pass on the result of a failed lookup and test once, here.
bool ReadValue(MPersistentObject* node, uint32_t key, int16_t& out) {
  return node && StoreValue(node, key, &out);
}

bool ReadText(MPersistentObject* node, uint32_t key, RWCString& out) {
  // The cast also rejects an attribute that exists under the key but holds no text; out then keeps
  // its old content.
  auto* text = dynamic_cast<GStringAttribute*>(node ? StoreFind(node, key) : nullptr);
  if (text) out = text->GetString();
  return text != nullptr;
}

// The sole writer of the output. Failing paths return without calling it, which keeps the promise
// that out changes only with result 0.
uint16_t Answer(uint16_t* out, uint16_t value) {
  *out = value;
  return kExtValueOk;
}

// The medium that the paper codes read: the command's at document start and
// page start, the settings' at page end and in the user interface.
GMedia* PageMedium(const Context& c) {
  if (c.phase == Phase::kDocumentStart || c.phase == Phase::kPageStart) return c.medium;
  // A node under the medium key that is not a GMedia counts as no medium.
  return dynamic_cast<GMedia*>(c.settings ? StoreFind(c.settings, kMediumKey) : nullptr);
}

// Page end is left out on purpose of the callers: codes 30, 70 and 80 read the settings there, as
// in the user interface.
bool CommandPhase(Phase p) { return p == Phase::kDocumentStart || p == Phase::kPageStart; }

uint16_t PaperGeometry(uint16_t code, uint16_t* out, const Context& c) {
  if (c.phase == Phase::kUI) return kExtValueNotInUI;
  GMedia* m = PageMedium(c);
  if (!m) return kExtValueMissing;
  const GSize16 paper = m->GetPaperSize();
  const GSize16 imageable = m->GetImageableSize();
  const GPoint16 origin = m->GetImageableOrigin();
  // The margins are worked out in 32 bits and narrowed once at the end.
  int32_t v = 0;
  switch (code) {
    case 60:
      v = paper.cx;
      break;
    case 61:
      v = paper.cy;
      break;
    case 62:
      v = imageable.cx;
      break;
    case 63:
      v = imageable.cy;
      break;
    case 64:
      v = origin.y;
      break;
    case 65:
      // The bottom margin is what the top offset and the imageable height leave over: 6600 - 150 -
      // 6400 = 50.
      v = paper.cy - origin.y - imageable.cy;
      break;
    case 66:
      v = origin.x;
      break;
    // Provide sends only 60 to 67 here, so this is code 67, the right margin: 5100 - 100 - 4900 =
    // 100.
    default:
      v = paper.cx - origin.x - imageable.cx;
      break;
  }
  // A negative margin keeps its 16-bit pattern, so -10 is handed out as 65526.
  return Answer(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
}

uint16_t Resolution(uint16_t* out, const Context& c) {
  static constexpr Src kAt[3] = {C, C, S};
  MPersistentObject* node = SourceNode(c, kAt);
  MPersistentObject* group = node ? StoreFind(node, kResolutionKey) : nullptr;
  int16_t x = 0, y = 0, depth = 0;
  // All three parts must be present. A missing group fails at the first read, since ReadValue
  // accepts null.
  if (!ReadValue(group, 323, x) || !ReadValue(group, 324, y) || !ReadValue(group, 325, depth))
    return kExtValueMissing;
  if (x == 300 && y == 300 && depth == 1) return Answer(out, 201);
  if (x == 600 && y == 600 && depth == 1) return Answer(out, 202);
  if (x == 600 && y == 600 && depth == 2) return Answer(out, 204);
  // Depth is not looked at for 1200 x 1200, unlike 600 x 600, where it separates 202 from 204.
  if (x == 1200 && y == 1200) return Answer(out, 203);
  // Any other combination answers its horizontal resolution alone: 600 x 600 at depth 3 gives 600.
  return Answer(out, static_cast<uint16_t>(x));
}

// Codes handled before the phase check (10, the device codes and 245) can be answered even when
// the current command is none of the three. Moving one below that check would make it answer 1
// there.
uint16_t Provide(uint16_t code, uint16_t* out, const Context& c, MPersistentObject* device) {
  if (code == 10) {
    // Without a device the id is 0, which matches neither class and ends as missing.
    const RWClassID id = device ? device->IsA() : 0;
    if (id == kSaltorClass) return Answer(out, 12);
    if (id == kPcl5eClass) return Answer(out, 11);
    return kExtValueMissing;
  }
  for (const DeviceCode& d : kDeviceCodes) {
    if (d.code != code) continue;
    int16_t v = 0;
    MPersistentObject* deviceSettings =
        c.settings ? StoreFind(c.settings, kDeviceSettingsKey) : nullptr;
    if (!ReadValue(deviceSettings, d.key, v)) return kExtValueMissing;
    return Answer(out, d.translate(v));
  }
  if (code == 245) {
    int16_t v = 0;
    // The read comes first in the condition, so v is compared only once it has been filled; an
    // absent attribute answers 0 instead of missing.
    if (c.phase == Phase::kUI) return Answer(out, ReadValue(c.settings, 292, v) && v == 1 ? 1 : 0);
    if (c.phase == Phase::kOther) return Answer(out, 0);
    if (!ReadValue(c.settings, 247, v)) return kExtValueMissing;
    // Here the source is attribute 247, a number and not a switch: 2 gives 1, while 1 gives 0.
    return Answer(out, v > 1 ? 1 : 0);
  }

  // Names each code the switch below handles, plus those in the value table. A case added to the
  // switch must be added here too, or it answers unknown.
  const bool listed = code == 30 || (code >= 60 && code <= 67) || code == 70 || code == 80 ||
                      code == 81 || code == 82 || code == 191 || code == 200 || code == 210 ||
                      [code] {
                        for (const ValueCode& v : kValueCodes)
                          if (v.code == code) return true;
                        return false;
                      }();
  // Comes before the phase check, so an unknown code is reported as unknown even with no usable
  // command.
  if (!listed) return kExtValueUnknownCode;
  if (code >= 60 && code <= 67 && c.phase == Phase::kUI) return kExtValueNotInUI;
  if (c.phase == Phase::kOther) return kExtValueMissing;

  for (const ValueCode& vc : kValueCodes) {
    if (vc.code != code) continue;
    MPersistentObject* node = SourceNode(c, vc.at);
    // Narrows the search to the named group, so the key is not picked up elsewhere. A missing
    // group leaves node null and the read fails.
    if (node && vc.within) node = StoreFind(node, vc.within);
    int16_t v = 0;
    if (!ReadValue(node, vc.key, v)) return kExtValueMissing;
    return Answer(out, vc.translate(v));
  }

  switch (code) {
    case 30: {
      if (CommandPhase(c.phase)) {
        if (!c.medium) return kExtValueMissing;
        return Answer(out, PaperCodeOf(c.medium->GetPaperId()));
      }
      int16_t v = 0;
      if (!ReadValue(c.settings, 260, v)) return kExtValueMissing;
      return Answer(out, PaperCodeOf(v));
    }
    case 70: {
      int32_t angle = 0;
      if (CommandPhase(c.phase)) {
        if (!c.medium) return kExtValueMissing;
        angle = c.medium->GetOrientation();
      } else {
        // Page end and the user interface take the angle from attribute 265, even if the settings
        // hold a medium with its own orientation.
        int16_t v = 0;
        if (!ReadValue(c.settings, 265, v)) return kExtValueMissing;
        angle = v;
      }
      switch (angle) {
        case 0:
          return Answer(out, 71);
        case 90:
          return Answer(out, 72);
        case 180:
          return Answer(out, 73);
        case 270:
          return Answer(out, 74);
        // An angle that is not a quarter turn passes through as it is.
        default:
          return Answer(out, static_cast<uint16_t>(angle));
      }
    }
    case 80: {
      if (CommandPhase(c.phase)) {
        if (!c.medium) return kExtValueMissing;
        return Answer(out, MediaTypeCodeOf(c.medium->GetSecondText().data()));
      }
      RWCString name;
      if (!ReadText(c.settings, 261, name)) return kExtValueMissing;
      return Answer(out, MediaTypeCodeOf(name.data()));
    }
    case 81:
    case 82: {
      RWCString name;
      if (!ReadText(c.settings, code == 81 ? 262 : 973, name)) return kExtValueMissing;
      return Answer(out, MediaTypeCodeOf(name.data()));
    }
    case 191: {
      static constexpr Src kAt[3] = {C, S, S};
      MPersistentObject* node = SourceNode(c, kAt);
      int16_t v = 0;
      // Attribute 278 only has to be present: the second read overwrites its value, and the answer
      // comes from 289. With 278 = 5 and 289 = 7 the result is 199.
      if (!ReadValue(node, 278, v) || !ReadValue(node, 289, v)) return kExtValueMissing;
      return Answer(out, Binding(v));
    }
    case 200:
      return Resolution(out, c);
    case 210: {
      MPersistentObject* deviceSettings =
          c.settings ? StoreFind(c.settings, kDeviceSettingsKey) : nullptr;
      int16_t v = 0;
      // An absent or -1 device setting answers 211 at once, before attribute 442 is read, so a
      // missing 442 does not matter in that case.
      if (!ReadValue(deviceSettings, 444, v) || v == -1) return Answer(out, 211);
      static constexpr Src kAt[3] = {C, S, S};
      if (!ReadValue(SourceNode(c, kAt), 442, v)) return kExtValueMissing;
      return Answer(out, v == -1 ? 211 : static_cast<uint16_t>(v));
    }
    // Table codes returned in the loop above and the other listed codes have their own cases,
    // which leaves 60 to 67.
    default:
      return PaperGeometry(code, out, c);
  }
}

}  // namespace

uint16_t ProvideExtensionValue(uint16_t code, uint16_t* out, MPersistentObject* uiSettings,
                               const GExtensionSharedBlock* block) {
  if (!block || !out) return kExtValueMissing;
  Context c{Phase::kUI, uiSettings, nullptr, nullptr};
  // A non-null uiSettings alone selects the user interface: the block's settings and command are
  // then ignored, but its device is still used.
  if (!uiSettings) {
    c.settings = block->currentSettings;
    auto* command = dynamic_cast<GCommand*>(block->currentCommand);
    // No command, or an object that is not a GCommand, gives id 0 and so Phase::kOther. Any other
    // phase therefore guarantees that command is not null below.
    const RWClassID id = command ? command->IsA() : 0;
    c.phase = id == kDocumentStartClass ? Phase::kDocumentStart
              : id == kPageStartClass   ? Phase::kPageStart
              : id == kPageEndClass     ? Phase::kPageEnd
                                        : Phase::kOther;
    if (c.phase != Phase::kOther) {
      c.command = command->PeekAttributes();
      c.medium = dynamic_cast<GMedia*>(c.command ? StoreFind(c.command, kMediumKey) : nullptr);
    }
  }
  return Provide(code, out, c, block->device);
}

uint16_t ProvideExtensionValue(uint16_t code, uint16_t* out, MPersistentObject* uiSettings,
                               GExtensionManager* manager) {
  // A null manager becomes a null block, which the other overload answers with missing.
  return ProvideExtensionValue(code, out, uiSettings,
                               manager ? manager->GetSharedBlock() : nullptr);
}

uint16_t PaperCodeOf(int32_t paperNumber) {
  static constexpr std::pair<int16_t, uint16_t> kMap[] = {
      {1, 31},  {6, 32},  {8, 40},  {13, 42}, {14, 43}, {15, 41}, {16, 44},
      {17, 34}, {21, 35}, {22, 36}, {23, 33}, {27, 37}, {39, 38}, {40, 39},
      {41, 47}, {42, 48}, {43, 50}, {44, 49}, {55, 46},
  };
  // The number is compared at full width, so 65537 is not mistaken for paper 1.
  for (const auto& [number, code] : kMap)
    if (number == paperNumber) return code;
  return 59;
}

uint16_t TrayCodeOf(int32_t trayNumber) {
  // Trays 21 to 26 map in one run to 120 to 125; 27 is outside it and stays 27.
  if (trayNumber >= 21 && trayNumber <= 26) return static_cast<uint16_t>(120 + (trayNumber - 21));
  static constexpr std::pair<int16_t, uint16_t> kMap[] = {
      {1, 116}, {2, 126},  {3, 117},  {4, 127},  {5, 128},
      {6, 115}, {13, 118}, {18, 114}, {19, 113}, {20, 119},
  };
  for (const auto& [number, code] : kMap)
    if (number == trayNumber) return code;
  return static_cast<uint16_t>(trayNumber);
}

uint16_t MediaTypeCodeOf(const char* name) {
  // Some types have two spellings with the same code, and since the comparison is exact each
  // spelling needs its own entry.
  static constexpr std::pair<const char*, uint16_t> kMap[] = {
      {"Plain", 89},       {"Preprinted", 90}, {"Letterhead", 88},  {"Transparency", 94},
      {"Prepunched", 91},  {"Labels", 87},     {"Bond", 84},        {"Recycled", 92},
      {"Color", 86},       {"Card Stock", 85}, {"Rough", 93},       {"Vellum", 95},
      {"Heavy", 96},       {"Glossy", 97},     {"Gloss", 97},       {"28lb Type1", 98},
      {"28 lb Type1", 98}, {"28lb Type2", 99}, {"28 lb Type2", 99}, {"Envelope", 100},
  };
  // strcmp must not be given a null pointer, so null is answered before the loop.
  if (!name) return 83;
  for (const auto& [text, code] : kMap)
    if (std::strcmp(text, name) == 0) return code;
  return 83;
}
