// The printer configuration from the agent's printer data.
#include "driverui/ext/bidiconfig.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "driverui/ext/nraprovider.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"

namespace {

// The nodes that take part and the range nodes that give their indices.
enum : uint32_t {
  kPaperHandlingNode = 90,
  kInstalledMemoryNode = 201,
  kAvailableMemoryNode = 202,
  kMediaPathNode = 204,
  kDisksNode = 226,
  kRootNode = 228,
  kModelNode = 229,
  kModelListNode = 230,
  kCollationNode = 231,
  kAccessoryRange = 232,
  kInputRange = 233,
  kOutputRange = 234,
  kDiskRange = 236,
  kAutoConfiguredNode = 313,
  kHeldJobsNode = 441,
  kMediaRange = 700,
  kMediaNamesNode = 701,
  kInputCapacityNode = 980,
  kScannerNode = 1011,
};

// A row applies only when both the key and the class match, since the handlers cast the node with
// static_cast and rely on the class given here.
struct HandlerEntry {
  uint32_t node;
  RWClassID classId;
  GBidiConfiguration::Handler handler;
  const char16_t* value;  // the printer-data value of single-value handlers
};

using B = GBidiConfiguration;
// When adding a row, give the class its handler casts to. Handlers that ask for ValueName need a
// value name here; those with nullptr build their names from an index range or use fixed ones.
const HandlerEntry kHandlers[] = {
    {kRootNode, kGAttributeCompositeID, &B::Root, u"MODEL_NAME"},
    {kAvailableMemoryNode, kGRangeAttributeID, &B::AvailableMemory,
     u"HOST-APPLICATION-AVAILABLE-MEMORY"},
    {kMediaPathNode, kGValueAttributeID, &B::AnsweredFlag, u"prtMediaPathType2"},
    {kInstalledMemoryNode, kGValueAttributeID, &B::InstalledMemory, u"hrMemorySize"},
    {kCollationNode, kGValueAttributeID, &B::Collation, u"MOPY_MODE"},
    {kInputCapacityNode, kGValueAttributeID, &B::AnsweredFlag, u"prtInputMaxCapacity1"},
    {kScannerNode, kGValueAttributeID, &B::Scanner, u"NOT-READY-SOURCE-SCANNER"},
    {kHeldJobsNode, kGValueAttributeID, &B::HeldJobs, u"HELD-JOB-ENABLE"},
    {kDisksNode, kGValueAttributeID, &B::Disks, nullptr},
    {kMediaNamesNode, kGAttributeCompositeID, &B::MediaNames, nullptr},
    {kPaperHandlingNode, kGAttributeCompositeID, &B::PaperHandling, nullptr},
};

const HandlerEntry* EntryOf(const MPersistentObject* node) {
  for (const HandlerEntry& e : kHandlers)
    if (e.node == node->GetKey() && e.classId == node->IsA()) return &e;
  return nullptr;
}

// A node without an entry or value name gives an empty string, which the printer-data helpers turn
// into a failure instead of touching a value.
std::u16string ValueName(const MPersistentObject* node) {
  const HandlerEntry* e = EntryOf(node);
  return e && e->value ? std::u16string(e->value) : std::u16string();
}

// "prtInputModel%d" and the like: an ASCII stem and a decimal index.
std::u16string Indexed(const char* format, int32_t index) {
  // snprintf returns the length it wanted to write, not what fitted, so the loop is also bounded
  // by the buffer. A negative result gives an empty name. For example, "prtInputModel%d" with 3
  // gives "prtInputModel3".
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, static_cast<int>(index));
  std::u16string name;
  for (int i = 0; i < n && i < static_cast<int>(sizeof text) - 1; ++i)
    name.push_back(static_cast<char16_t>(text[i]));
  return name;
}

// Accepts null and nodes of other classes and returns null for them, so callers can pass a
// StoreFind result straight in. The list still belongs to the node.
const GCountedPtrVector* ChildrenOf(MPersistentObject* node) {
  auto* composite = dynamic_cast<GAttributeComposite*>(node);
  return composite ? &composite->Children() : nullptr;
}

// Compares byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 127 can be in a plain char.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// An empty part is found in any text, as the comparison at position 0 is then between two empty
// strings.
bool ContainsNoCase(const std::string& text, const std::string& part) {
  if (part.size() > text.size()) return false;
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (EqualNoCase(text.substr(at, part.size()), part)) return true;
  return false;
}

// The position in the printer's input list of a tray of that type; 0 for a
// type the printer does not report.
int32_t TrayPosition(int16_t type) {
  // Several types can share a position, such as 1 and 2. Types 21 to 26 follow on from the fixed
  // ones: 21 gives 7 and 26 gives 12.
  switch (type) {
    case 6:
      return 1;
    case 1:
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 4;
    case 4:
    case 13:
      return 5;
    case 20:
      return 6;
    default:
      return type >= 21 && type <= 26 ? type - 14 : 0;
  }
}

// The memory choice that a device-memory record names, or -1 when the record
// is not of that form.
int32_t MemoryChoice(const std::vector<uint8_t>& bytes) {
  // The length is tested first so that the two bytes read below exist. The third byte must be
  // present but is not looked at: {1, 3, 0} gives choice 5.
  if (bytes.size() < 3 || bytes[0] != 1) return -1;
  switch (bytes[1]) {
    case 1:
      return 4;
    case 2:
      return 3;
    case 3:
      return 5;
    case 4:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

// Opens the printer with full access because the object writes printer data as well as reading it.
// If the open fails, construction still completes; the helpers check fPrinter on every call and
// report failure when it is null.
GBidiConfiguration::GBidiConfiguration(GNRAProvider* provider, const char* registeredName,
                                       GSettingsStore* store, const char16_t* sessionName)
    : GProviderSession(provider, store, store ? store->GetPrinterName().data() : u""),
      fAgent(provider),
      fRegisteredName(registeredName ? registeredName : ""),
      fSessionName(sessionName ? sessionName : u"") {
  std::u16string name(fPrinterName.data());
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  if (OpenPrinterW(name.data(), &printer, &defaults)) fPrinter = printer;
  WriteText(u"RegistryAgentName", u"KVNRA");
  WriteNumber(u"KvrdbUpdateRequest", 0);
  std::string model;
  // An unanswered model leaves the local string empty and so sets fModel to empty; only a failed
  // read leaves fModel as it was.
  if (ReadText(u"MODEL_NAME", &model) != Read::kFailed) fModel = model;
  fSecondText = RWCString(fModel.c_str());
}

// The handle opened in the constructor belongs to this object, so copies sharing it would close it
// twice.
GBidiConfiguration::~GBidiConfiguration() {
  if (fPrinter) ClosePrinter(fPrinter);
}

// Works in two passes over the same handlers. Mode 0 writes a placeholder to each value, the agent
// is asked to refresh them, and mode 1 reads them back; a value still holding its placeholder was
// not answered. The tree is borrowed for this call only.
uint16_t GBidiConfiguration::Configure(MPersistentObject* tree, void* callback) {
  MPersistentObject* root = tree ? StoreFind(tree, kRootNode) : nullptr;
  if (!root) return kFailed;
  fTree = tree;
  fCallback = callback;
  uint16_t result = Handle(root, 0);
  if (result == kDone || result == kNothingToDo) {
    // The request number is raised before the agent is contacted and put back to 0 if either
    // request fails. In that case the second pass is skipped, so the placeholders are not read as
    // answers.
    WriteNumber(u"KvrdbUpdateRequest", 1);
    // The agent refreshes the values on the first request and is told the
    // update ended on the second.
    const bool asked = fAgent && fAgent->SendRefreshRequest() && fAgent->SendFinishRequest();
    // The session ends whether or not the requests succeeded; the second pass reads printer data
    // and does not use the agent.
    if (fAgent) fAgent->Disconnect();
    if (!asked) {
      WriteNumber(u"KvrdbUpdateRequest", 0);
      result = kRequestFailed;
    } else {
      result = Handle(root, 1);
    }
  }
  // The handlers reach the tree through fTree, so it must not outlive the call. Models and trays
  // describe this run only.
  fTree = nullptr;
  fCallback = nullptr;
  fModels.clear();
  fTrays.clear();
  return result;
}

uint16_t GBidiConfiguration::Handle(MPersistentObject* node, int mode) {
  const HandlerEntry* e = EntryOf(node);
  return e ? (this->*(e->handler))(node, mode) : kNothingToDo;
}

// A failing child does not stop the others. The last failure is returned, and kNothingToDo only
// when nothing failed: done, nothing to do, failed, done gives the failure. A node without a child
// list counts as done.
uint16_t GBidiConfiguration::RunChildren(MPersistentObject* node, int mode) {
  const GCountedPtrVector* children = ChildrenOf(node);
  if (!children) return kDone;
  uint16_t last = kDone;
  bool unhandled = false;
  for (size_t i = 0; i < children->Entries(); ++i) {
    MPersistentObject* child = (*children)[i].Get();
    if (!child) continue;
    const uint16_t r = Handle(child, mode);
    if (r == kNothingToDo)
      unhandled = true;
    else if (r != kDone)
      last = r;
  }
  return last != kDone ? last : unhandled ? kNothingToDo : kDone;
}

// Uses fTree, so it works only during Configure. It returns false for a missing node, leaving the
// outputs alone, and for a range whose minimum is above its maximum. Callers must check the result
// before they loop.
bool GBidiConfiguration::IndexRange(uint32_t key, int32_t* first, int32_t* last) const {
  const auto* range = dynamic_cast<const GRangeAttribute*>(StoreFind(fTree, key));
  if (!range) return false;
  *first = range->GetMinimum();
  *last = range->GetMaximum();
  return *first <= *last;
}

// --- The handlers ----------------------------------------------------------

uint16_t GBidiConfiguration::Root(MPersistentObject* node, int mode) {
  // The children are prepared even when the model placeholder could not be written, but the
  // failure is still returned. Children without a handler are normal here, so kNothingToDo becomes
  // kDone.
  if (mode == 0) {
    const bool written = WriteText(u"MODEL_NAME", u" ");
    const uint16_t children = RunChildren(node, 0);
    if (!written) return kFailed;
    return children == kNothingToDo ? kDone : children;
  }
  std::string model;
  uint16_t result = kFailed;
  if (ReadText(u"MODEL_NAME", &model) == Read::kAnswered) {
    // Without a callback any answered model is accepted. With one, the model has to be in the
    // tree's list, compared without regard to case; the callback itself is only tested for null.
    bool listed = !fCallback;
    if (const GCountedPtrVector* models = ChildrenOf(StoreFind(fTree, kModelListNode)))
      for (size_t i = 0; !listed && i < models->Entries(); ++i)
        if (const auto* s = dynamic_cast<const GStringAttribute*>((*models)[i].Get()))
          listed = EqualNoCase(std::string(s->GetString().data(), s->GetString().length()), model);
    // The other values are read only for an accepted model, so an unknown printer leaves those
    // nodes as they were.
    if (listed) {
      if (auto* s = dynamic_cast<GStringAttribute*>(StoreFind(fTree, kModelNode)))
        s->SetString(RWCString(model.c_str()));
      result = RunChildren(node, 1);
      if (result == kNothingToDo) result = kDone;
    } else {
      result = kModelNotListed;
    }
  }
  // Runs on every path of the second pass: 2 means fully configured, and 1 covers a missing
  // answer, an unlisted model and a failing child alike.
  if (auto* flag = dynamic_cast<GValueAttribute*>(StoreFind(fTree, kAutoConfiguredNode)))
    flag->SetValue(result == kDone ? 2 : 1);
  return result;
}

uint16_t GBidiConfiguration::AvailableMemory(MPersistentObject* node, int mode) {
  if (mode == 0) return WriteNumber(ValueName(node), kNumberSentinel) ? kDone : kFailed;
  uint32_t reported = 0;
  // A missing answer is not an error here; the range keeps its current value.
  if (ReadNumber(ValueName(node), &reported) != Read::kAnswered) return kDone;
  // Bytes to the driver's work-space units, in single precision as stored.
  const float scaled = static_cast<float>(reported) * (1.0f / 10485.0f);
  // The cast drops the fraction: 10485760 bytes give about 1000.07 and so 1000. Even the largest
  // 32-bit input gives about 409630, which fits.
  const int32_t value = static_cast<int32_t>(scaled);
  // The limits of int16_t are checked before narrowing, as 70000 would otherwise wrap to 4464 and
  // might pass Contains.
  auto* range = static_cast<GRangeAttribute*>(node);
  if (value >= std::numeric_limits<int16_t>::min() &&
      value <= std::numeric_limits<int16_t>::max() && range->Contains(static_cast<int16_t>(value)))
    range->SetValue(static_cast<int16_t>(value));
  return kDone;
}

uint16_t GBidiConfiguration::InstalledMemory(MPersistentObject* node, int mode) {
  if (mode == 0) return WriteNumber(ValueName(node), kNumberSentinel) ? kDone : kFailed;
  uint32_t reported = 0;
  const Read read = ReadNumber(ValueName(node), &reported);
  if (read == Read::kFailed) return kFailed;
  // Divides by 1024, so 524288 gives 512. A result above 32767 does not fit the node and leaves it
  // unchanged, as does an unanswered read.
  const uint32_t kilobytes = reported >> 10;
  if (read == Read::kAnswered && kilobytes <= static_cast<uint32_t>(INT16_MAX))
    static_cast<GValueAttribute*>(node)->SetValue(static_cast<int16_t>(kilobytes));
  return kDone;
}

// Only whether the printer answered matters; the number itself is dropped. An untouched
// placeholder clears the flag, while a failed read leaves it alone and is returned as a failure.
uint16_t GBidiConfiguration::AnsweredFlag(MPersistentObject* node, int mode) {
  if (mode == 0) return WriteNumber(ValueName(node), kNumberSentinel) ? kDone : kFailed;
  uint32_t reported = 0;
  const Read read = ReadNumber(ValueName(node), &reported);
  if (read == Read::kFailed) return kFailed;
  static_cast<GValueAttribute*>(node)->SetFlag(read == Read::kAnswered);
  return kDone;
}

// The flag is set for 3, 4 and 5 and cleared for other numbers and for no answer, so an earlier
// setting does not survive a successful read.
uint16_t GBidiConfiguration::Collation(MPersistentObject* node, int mode) {
  if (mode == 0) return WriteNumber(ValueName(node), kNumberSentinel) ? kDone : kFailed;
  uint32_t reported = 0;
  const Read read = ReadNumber(ValueName(node), &reported);
  if (read == Read::kFailed) return kFailed;
  static_cast<GValueAttribute*>(node)->SetFlag(read == Read::kAnswered && reported >= 3 &&
                                               reported <= 5);
  return kDone;
}

// This value is a text, so its placeholder is a single blank instead of the number sentinel.
// Whatever other text comes back sets the flag.
uint16_t GBidiConfiguration::Scanner(MPersistentObject* node, int mode) {
  if (mode == 0) return WriteText(ValueName(node), u" ") ? kDone : kFailed;
  std::string text;
  const Read read = ReadText(ValueName(node), &text);
  if (read == Read::kFailed) return kFailed;
  static_cast<GValueAttribute*>(node)->SetFlag(read == Read::kAnswered);
  return kDone;
}

uint16_t GBidiConfiguration::HeldJobs(MPersistentObject* node, int mode) {
  if (mode == 0) return WriteNumber(ValueName(node), kNumberSentinel) ? kDone : kFailed;
  uint32_t reported = 0;
  // 1 and 2 map to 0 and 1. Other numbers, no answer and a failed read all keep the node's value
  // and still count as done.
  if (ReadNumber(ValueName(node), &reported) == Read::kAnswered && (reported == 1 || reported == 2))
    static_cast<GValueAttribute*>(node)->SetValue(reported == 2 ? 1 : 0);
  return kDone;
}

uint16_t GBidiConfiguration::Disks(MPersistentObject* node, int mode) {
  int32_t first = 0, last = -1;
  const bool any = IndexRange(kDiskRange, &first, &last);
  if (mode == 0) {
    // The &= does not short-circuit, so the remaining placeholders are written even after one
    // write has failed.
    bool written = true;
    for (int32_t i = first; any && i <= last; ++i)
      written &= WriteNumber(Indexed("hrDiskStorageMedia%d", i), kNumberSentinel);
    return written ? kDone : kFailed;
  }
  // Counts the indices that report 3. Failed or unanswered reads just do not count, and without an
  // index range the node is set to 0.
  int32_t disks = 0;
  for (int32_t i = first; any && i <= last; ++i) {
    uint32_t reported = 0;
    if (ReadNumber(Indexed("hrDiskStorageMedia%d", i), &reported) == Read::kAnswered &&
        reported == 3)
      ++disks;
  }
  if (disks <= INT16_MAX)
    static_cast<GValueAttribute*>(node)->SetValue(static_cast<int16_t>(disks));
  return kDone;
}

uint16_t GBidiConfiguration::MediaNames(MPersistentObject* node, int mode) {
  int32_t first = 0, last = -1;
  const bool any = IndexRange(kMediaRange, &first, &last);
  if (mode == 0) {
    bool written = true;
    for (int32_t i = first; any && i <= last; ++i)
      written &= WriteText(Indexed("MEDIA%d-NAME", i), u" ");
    // The mask of available names gets its own placeholder, which lets the second pass tell an
    // unanswered mask from an empty one.
    written &= WriteNumber(u"Media-Names-Available", kNumberSentinel);
    return written ? kDone : kFailed;
  }
  auto* names = static_cast<GAttributeComposite*>(node);
  // The old names go before anything is read, so a failed read of the mask leaves the list empty
  // and still returns kDone.
  names->RemoveAllChildren();
  uint32_t available = 0;
  const Read read = ReadNumber(u"Media-Names-Available", &available);
  if (read == Read::kFailed) return kDone;
  // A mask of 5 lists media 1 and 3. If the mask was not answered, each index is tried. The test
  // for 1 to 32 comes before the shift, because shifting a 32-bit value by 32 or more is
  // undefined.
  for (int32_t i = first; any && i <= last; ++i) {
    // Index i is bit i - 1 of the mask; indices past its 32 bits have none.
    const bool listed =
        read == Read::kUnanswered || (i >= 1 && i <= 32 && (available >> (i - 1)) & 1);
    std::string name;
    if (listed && ReadText(Indexed("MEDIA%d-NAME", i), &name) == Read::kAnswered) {
      // Names are stored under key 0, so their order is what identifies them. Skipped indices
      // leave no gap in the list.
      uint32_t key = 0;
      names->AddChild(new GStringAttribute(name.c_str(), &key));
    }
  }
  return kDone;
}

uint16_t GBidiConfiguration::PaperHandling(MPersistentObject* node, int mode) {
  if (mode == 0) return PreparePaperHandling();
  // The order of the steps matters: ConfigureDevice matches against the models and trays gathered
  // here, and NameOutputBins counts only the bins of devices that ConfigureDevice has left
  // installed.
  fModels.clear();
  int32_t first = 0, last = -1;
  for (bool any = IndexRange(kAccessoryRange, &first, &last); any && first <= last; ++first) {
    Model model;
    if (ReadText(Indexed("PHD%d-MODEL", first), &model.name) != Read::kAnswered) continue;
    // A model without a memory record is still kept, as its name alone can detect a device; the
    // empty record then makes no memory choice.
    if (ReadBytes(Indexed("PHD%d-DEVICE-MEMORY", first), &model.memory) != Read::kAnswered)
      model.memory.clear();
    fModels.push_back(std::move(model));
  }
  fTrays.clear();
  for (bool any = IndexRange(kInputRange, &first, &last); any && first <= last; ++first) {
    uint32_t capacity = 0;
    const Read read = ReadNumber(Indexed("prtInputMaxCapacity%d", first), &capacity);
    // One failed read discards the trays gathered so far, so no device is compared with a partial
    // list. An unanswered tray is kept with capacity 0 instead.
    if (read == Read::kFailed) {
      fTrays.clear();
      break;
    }
    fTrays.push_back({first, read == Read::kAnswered ? capacity : 0});
  }
  // A device that cannot be installed or removed and has at most one child leaves nothing to
  // decide, so it is skipped.
  if (const GCountedPtrVector* devices = ChildrenOf(node))
    for (size_t i = 0; i < devices->Entries(); ++i)
      if (auto* device = dynamic_cast<GPaperHandlingDevice*>((*devices)[i].Get()))
        if (device->IsInstallable() || device->ChildCount() > 1) ConfigureDevice(device);
  return NameOutputBins(node);
}

// Each placeholder matches its reader: ReadText takes a single blank, ReadNumber the sentinel and
// ReadBytes an empty value as unanswered. A change to one side needs the same change to the other.
uint16_t GBidiConfiguration::PreparePaperHandling() {
  int32_t first = 0, last = -1;
  for (bool any = IndexRange(kOutputRange, &first, &last); any && first <= last; ++first)
    WriteText(Indexed("prtOutputName%d", first), u" ");  // not counted
  bool written = true;
  for (bool any = IndexRange(kInputRange, &first, &last); any && first <= last; ++first) {
    written &= WriteText(Indexed("prtInputModel%d", first), u" ");
    written &= WriteNumber(Indexed("prtInputMaxCapacity%d", first), kNumberSentinel);
  }
  for (bool any = IndexRange(kAccessoryRange, &first, &last); any && first <= last; ++first) {
    written &= WriteText(Indexed("PHD%d-MODEL", first), u" ");
    written &= WriteBytes(Indexed("PHD%d-DEVICE-MEMORY", first));
  }
  return written ? kDone : kFailed;
}

void GBidiConfiguration::ConfigureDevice(GPaperHandlingDevice* device) {
  bool found = false;
  const int32_t rule = device->GetDetectionRule();
  if (rule == GPaperHandlingDevice::kByTrayCapacities &&
      device->GetDirection() == GPaperHandlingDevice::kInput) {
    // The search tries choices by selecting them on the device itself, so the original one is kept
    // to be put back if none fits.
    const uint16_t remembered = device->GetSelectedId();
    GShortIdList ids;
    device->CollectChildIds(ids);
    for (size_t c = 0; !found && c < ids.Entries(); ++c) {
      device->SetSelectedId(ids[c]);
      // A choice fits when it has at least one tray and none of its trays contradicts the reported
      // capacities. Children that are not trays are ignored, while a tray of unknown type rules
      // the choice out.
      bool matches = true, trays = false;
      std::unique_ptr<GIterator> it = device->CreateIterator();
      while (matches && it->Next()) {
        const auto* tray = dynamic_cast<const GTray*>(it->Current());
        if (!tray) continue;
        trays = true;
        const int32_t position = TrayPosition(tray->GetTrayId());
        if (position == 0) {
          matches = false;
          break;
        }
        // A position without a record is not compared. A negative capacity is refused before the
        // cast, since -1 would otherwise turn into 4294967295.
        for (const TrayCapacity& t : fTrays)
          if (t.position == position)
            matches = tray->GetCapacity() >= 0 &&
                      static_cast<uint32_t>(tray->GetCapacity()) == t.capacity;
      }
      found = matches && trays;
    }
    if (!found) device->SetSelectedId(remembered);
  } else if (rule == GPaperHandlingDevice::kNameContained ||
             rule == GPaperHandlingDevice::kNameEquals) {
    const std::string name(device->GetName().data(), device->GetName().length());
    // The first model that fits decides. In the contained rule the device's name is sought inside
    // the reported model name, not the other way round.
    for (const Model& model : fModels) {
      found = rule == GPaperHandlingDevice::kNameContained ? ContainsNoCase(model.name, name)
                                                           : EqualNoCase(model.name, name);
      if (!found) continue;
      // Memory records of another form count as not answered and leave the
      // choice as it is.
      const int32_t choice = MemoryChoice(model.memory);
      // A choice the device has no child for selects 0. With choice 5, a device that has child 5
      // gets 5, and one without it gets 0.
      if (device->GetSelectByDeviceMemory() == 1 && choice >= 0)
        device->SetSelectedId(
            device->HasChild(static_cast<uint16_t>(choice)) ? static_cast<uint16_t>(choice) : 0);
      break;
    }
  }
  // A device that was not found is marked as not installed, even if it was installed before. This
  // holds for an installable device whose rule is none of those above, too.
  if (device->IsInstallable()) device->SetInstalled(found ? 1 : 0);
}

// All names are read before the first bin is changed, so a failed read leaves every bin name as it
// was.
uint16_t GBidiConfiguration::NameOutputBins(MPersistentObject* devices) {
  int32_t first = 0, last = -1;
  std::vector<std::string> names;
  for (bool any = IndexRange(kOutputRange, &first, &last); any && first <= last; ++first) {
    std::string name;
    const Read read = ReadText(Indexed("prtOutputName%d", first), &name);
    if (read == Read::kFailed) return kFailed;
    // Unanswered names are kept as empty strings so that the position in the list stays equal to
    // the index minus `first`.
    names.push_back(read == Read::kAnswered ? name : std::string());
  }
  // The loop above has moved `first` past `last`, so the bounds are fetched again before they are
  // used as offsets.
  if (!IndexRange(kOutputRange, &first, &last)) return kDone;
  const GCountedPtrVector* children = ChildrenOf(devices);
  int32_t number = 0;
  for (size_t i = 0; children && i < children->Entries(); ++i) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>((*children)[i].Get());
    // Bins are numbered across the installed output devices only; counting an absent device would
    // shift the names of all bins after it.
    if (!device || device->GetDirection() != GPaperHandlingDevice::kOutput ||
        !device->IsInstalled())
      continue;
    std::unique_ptr<GIterator> it = device->CreateIterator();
    while (it->Next()) {
      auto* bin = dynamic_cast<GBin*>(it->Current());
      if (!bin) continue;
      // Counted even when the bin is outside the range, so that later bins keep their numbers.
      // With a range of 2 to 4, bin 1 is left alone and bin 3 takes the second name.
      ++number;
      if (number >= first && number <= last)
        bin->GetDisplayString().SetText(
            RWCString(names[static_cast<size_t>(number - first)].c_str()));
    }
  }
  return kDone;
}

// --- Printer data ----------------------------------------------------------

bool GBidiConfiguration::WriteNumber(const std::u16string& name, uint32_t value) {
  if (!fPrinter || name.empty()) return false;
  // The name is copied because the call takes a non-const string pointer.
  std::u16string n = name;
  return SetPrinterDataW(fPrinter, n.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                         sizeof value) == ERROR_SUCCESS;
}

bool GBidiConfiguration::WriteText(const std::u16string& name, std::u16string_view text) {
  if (!fPrinter || name.empty()) return false;
  std::u16string n = name, t(text);
  // The size is in bytes and includes the terminating zero, so the single blank is stored as 4
  // bytes.
  return SetPrinterDataW(fPrinter, n.data(), REG_SZ, reinterpret_cast<LPBYTE>(t.data()),
                         static_cast<DWORD>((t.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

bool GBidiConfiguration::WriteBytes(const std::u16string& name) {
  if (!fPrinter || name.empty()) return false;
  std::u16string n = name;
  // Stores a value of length 0; the dummy byte only provides a valid address and is not written.
  uint8_t none = 0;
  return SetPrinterDataW(fPrinter, n.data(), REG_BINARY, &none, 0) == ERROR_SUCCESS;
}

// Tells three cases apart: kFailed for an error, wrong type or wrong size, kUnanswered when the
// sentinel is still there, and kAnswered. The output is set only in the last case, so callers'
// defaults hold otherwise.
GBidiConfiguration::Read GBidiConfiguration::ReadNumber(const std::u16string& name,
                                                        uint32_t* value) {
  if (!fPrinter || name.empty()) return Read::kFailed;
  std::u16string n = name;
  DWORD type = 0, needed = 0;
  uint32_t number = 0;
  if (GetPrinterDataW(fPrinter, n.data(), &type, reinterpret_cast<LPBYTE>(&number), sizeof number,
                      &needed) != ERROR_SUCCESS ||
      type != REG_DWORD || needed != sizeof number)
    return Read::kFailed;
  if (number == kNumberSentinel) return Read::kUnanswered;
  *value = number;
  return Read::kAnswered;
}

GBidiConfiguration::Read GBidiConfiguration::ReadText(const std::u16string& name,
                                                      std::string* text) {
  if (!fPrinter || name.empty()) return Read::kFailed;
  std::u16string n = name;
  DWORD type = 0, needed = 0;
  // Asks for the size only. Both success and ERROR_MORE_DATA are accepted for this call without a
  // buffer, as long as the type is a string.
  const DWORD sized = GetPrinterDataW(fPrinter, n.data(), &type, nullptr, 0, &needed);
  if ((sized != ERROR_SUCCESS && sized != ERROR_MORE_DATA) || type != REG_SZ) return Read::kFailed;
  // A text longer than its buffer is not taken.
  if (needed > kTextLimit * sizeof(char16_t) + sizeof(char16_t)) return Read::kUnanswered;
  // An odd byte count is rounded down, and one extra zero character guarantees an end even if the
  // stored text has none: 10 bytes give 6 characters.
  std::vector<char16_t> buffer((needed & ~1u) / sizeof(char16_t) + 1, u'\0');
  if (GetPrinterDataW(fPrinter, n.data(), &type, reinterpret_cast<LPBYTE>(buffer.data()),
                      static_cast<DWORD>(buffer.size() * sizeof(char16_t)),
                      &needed) != ERROR_SUCCESS ||
      type != REG_SZ)
    return Read::kFailed;
  // The second call may report a different size, so the length is bounded by the buffer. The text
  // is then cut at the first zero, which drops the stored terminator.
  std::u16string wide(buffer.data(), std::min(buffer.size() - 1, needed / sizeof(char16_t)));
  if (const size_t end = wide.find(u'\0'); end != std::u16string::npos) wide.resize(end);
  // Tested after the cut, so the placeholder is recognised without its terminator. A text that is
  // empty counts as answered.
  if (wide == u" ") return Read::kUnanswered;
  *text = KvToCodePage(GetACP(), wide);
  return Read::kAnswered;
}

GBidiConfiguration::Read GBidiConfiguration::ReadBytes(const std::u16string& name,
                                                       std::vector<uint8_t>* bytes) {
  if (!fPrinter || name.empty()) return Read::kFailed;
  std::u16string n = name;
  DWORD type = 0, needed = 0;
  std::vector<uint8_t> buffer(kBytesLimit);
  const DWORD status = GetPrinterDataW(fPrinter, n.data(), &type, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), &needed);
  // A record larger than the buffer is treated as unanswered, not as an error, so callers go on
  // without it.
  if (status == ERROR_MORE_DATA && type == REG_BINARY) return Read::kUnanswered;
  if (status != ERROR_SUCCESS || type != REG_BINARY) return Read::kFailed;
  // Length 0 is what WriteBytes stores as its placeholder.
  if (needed == 0) return Read::kUnanswered;
  buffer.resize(std::min<size_t>(needed, kBytesLimit));
  *bytes = std::move(buffer);
  return Read::kAnswered;
}
