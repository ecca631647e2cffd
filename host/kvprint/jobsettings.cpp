// The print host's job settings by name.
#include "host/kvprint/jobsettings.h"

#include <algorithm>
#include <cctype>

#include "data/corvid4400.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "support/lebytes.h"

namespace kvprint {

namespace {

using namespace kvkeys;

// Turns option words into the printer's numbers and writes them into a settings tree. ReadOffers
// collects names and numbers from the spooler, the store and the shipped model tables; Resolve
// matches the options against them and fills a Resolved; ApplyToTree writes that under the
// document and job nodes. A number of 0 or an empty name in Resolved means nothing was chosen, and
// ApplyToTree then leaves the tree's own value alone. When Resolve returns a message, the fields
// picked before the failing one are already set.
constexpr uint32_t kBackCoverMode = 920, kBackCoverTray = 921, kBackCoverMedium = 973;
constexpr uint32_t kPageOrder = 710;
constexpr int16_t kLastPageFirst = 1, kBookletBinding = 1;  // a booklet binding: 1 or 2
constexpr int16_t kAlternateCover = 2;

// The printer's papers by the names kvprint's --paper takes, with the
// driver's paper ids.
constexpr struct {
  const char* word;
  int16_t id;
} kPapers[] = {{"letter", 1},   {"legal", 6}, {"a4", 23}, {"com10", 8},
               {"monarch", 16}, {"dl", 15},   {"c5", 13}};

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char holds for bytes past 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A missing child and one that is not a string attribute both give an empty string.
std::string Text(MPersistentObject* node, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(kvsettings::Child(node, key));
  return s ? std::string(s->GetString().data(), s->GetString().length()) : std::string();
}

// The trays or bins of the installed units of node 90.
template <class Member, class Visit>
void ForEachMember(GSettingsStore* store, int32_t direction, Visit visit) {
  MPersistentObject* devices = store ? store->GetPaperHandlingDevices() : nullptr;
  if (!devices) return;
  std::unique_ptr<GIterator> it = devices->CreateIterator();
  while (it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    // The direction separates input devices, which hold trays, from output devices, which hold
    // bins. Units that are not installed are passed over, so their trays are never offered.
    if (!device || device->GetDirection() != direction || !device->IsInstalled()) continue;
    std::unique_ptr<GIterator> members = device->CreateIterator();
    while (members->Next())
      if (auto* m = dynamic_cast<Member*>(members->Current())) visit(*m);
  }
}

// The offer whose name is the word, ignoring case, or none.
const Named* Find(const std::vector<Named>& offers, const std::string& word) {
  // The first match wins when two names differ only in case. The pointer leads into the caller's
  // vector and is good only while that vector is unchanged.
  for (const Named& n : offers)
    if (Lower(n.name) == Lower(word)) return &n;
  return nullptr;
}

std::string Names(const std::vector<Named>& offers) {
  std::string s;
  for (const Named& n : offers) s += (s.empty() ? "" : ", ") + n.name;
  return s.empty() ? "none" : s;
}

// Picks a named choice, or says what the printer offers.
bool Pick(const char* what, const std::string& word, const std::vector<Named>& offers,
          int16_t* number, std::string* error) {
  // An option that was not given succeeds and leaves the number as it was, so the caller's initial
  // value stands for "not chosen".
  if (word.empty()) return true;
  if (const Named* n = Find(offers, word)) {
    *number = n->number;
    return true;
  }
  *error =
      "the printer has no " + std::string(what) + " \"" + word + "\"; it offers " + Names(offers);
  return false;
}

// The node's child with the key, made when missing.
MPersistentObject* NodeOf(MPersistentObject* parent, uint32_t key) {
  // An existing child is reused, so applying settings twice does not add a second node.
  if (!parent) return nullptr;
  if (MPersistentObject* found = kvsettings::Child(parent, key)) return found;
  auto* node = new GAttributeComposite(&key);
  parent->AddChild(node);
  return node;
}

// Sets the string attribute wherever the tree holds it, else in the node.
void SetText(MPersistentObject* tree, MPersistentObject* node, uint32_t key,
             const std::string& text) {
  // The cast also fails for an attribute of another type under this key; a new string attribute
  // then goes into the node. With no attribute found and no node, nothing is written.
  if (auto* s = dynamic_cast<GStringAttribute*>(kvsettings::Find(tree, key)))
    s->SetText(text.c_str());
  else if (node)
    node->AddChild(new GStringAttribute(text.c_str(), &key));
}

// Sets the value attribute wherever the tree holds it, else in the node.
void SetValue(MPersistentObject* tree, MPersistentObject* node, uint32_t key, int16_t value) {
  if (GValueAttribute* v = kvsettings::FoundValue(tree, key))
    v->SetValue(value);
  else
    kvsettings::SetValue(node, key, value);
}

}  // namespace

std::string Narrow(const uint8_t* at, size_t chars) {
  std::string s;
  // Ends at a zero or after the given count, so a name that fills its whole field without a
  // terminator is not read past its end.
  for (size_t i = 0; i < chars; ++i) {
    const uint16_t c = LoadU16(at + 2 * i);
    if (c == 0) break;
    s.push_back(c < 128 ? static_cast<char>(c) : '?');
  }
  return s;
}

Offers ReadOffers(const std::u16string& printer, GSettingsStore* store) {
  Offers offers;
  // A call without a buffer returns just the number of bins, which sizes the two buffers below: 2
  // bytes a bin number and 24 wide characters, 48 bytes, a name. Three bins need 6 and 144 bytes.
  const int count = DeviceCapabilitiesW(printer.c_str(), kPortName, DC_BINS, nullptr, nullptr);
  if (count > 0) {
    std::vector<uint8_t> numbers(size_t(count) * 2), names(size_t(count) * 48);
    const int n = DeviceCapabilitiesW(printer.c_str(), kPortName, DC_BINS,
                                      reinterpret_cast<LPWSTR>(numbers.data()), nullptr);
    const int m = DeviceCapabilitiesW(printer.c_str(), kPortName, DC_BINNAMES,
                                      reinterpret_cast<LPWSTR>(names.data()), nullptr);
    // Numbers and names are paired by index, so the loop stops at the shorter answer; a call that
    // fails with -1 gives no trays. The third tray has its number at byte 4 and its name at byte
    // 96.
    for (int i = 0; i < std::min(n, m); ++i)
      offers.trays.push_back({Narrow(names.data() + 48 * size_t(i), 24),
                              static_cast<int16_t>(LoadU16(numbers.data() + 2 * size_t(i)))});
  }
  ForEachMember<GTray>(store, GPaperHandlingDevice::kInput, [&](GTray& t) {
    offers.trayIds.push_back({std::string(t.GetName().data()), t.GetTrayId()});
  });
  ForEachMember<GBin>(store, GPaperHandlingDevice::kOutput, [&](GBin& b) {
    offers.bins.push_back({std::string(b.GetName().data()), b.GetBinId()});
  });
  // The size is taken before the entry is added, so the first medium gets 0 and the second 1.
  for (const Corvid4400MediaType& m : kCorvid4400MediaTypes)
    offers.media.push_back({m.key, static_cast<int16_t>(offers.media.size())});
  for (const Corvid4400Quality& q : kCorvid4400Qualities)
    offers.qualities.push_back({q.word, q.mode});
  for (const auto& p : kPapers) offers.papers.push_back({p.word, p.id});
  MPersistentObject* shared =
      kvsettings::Find(store ? store->GetCurrentSettings() : nullptr, kSharedSettings);
  if (MPersistentObject* list = kvsettings::Child(shared, kWatermarks)) {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      // Watermarks without a name are left out, since they are selected by name; the 0 is only a
      // filler.
      const std::string name = Text(it->Current(), kWatermarkName);
      if (!name.empty()) offers.watermarks.push_back({name, 0});
    }
  }
  return offers;
}

std::string Resolve(const Options& options, const Offers& offers, Resolved* resolved) {
  std::string error;
  int16_t mediaIndex = 0;
  // The chain stops at the first word the printer does not offer, so the message covers one option
  // at a time. The back cover is looked up in trayIds and not in trays, because ApplyToTree writes
  // the driver's tray id while the bin takes the DC_BINS number.
  if (!Pick("tray", options.tray, offers.trays, &resolved->bin, &error) ||
      !Pick("tray", options.backCover, offers.trayIds, &resolved->backCoverTray, &error) ||
      !Pick("output bin", options.outputBin, offers.bins, &resolved->outputBin, &error) ||
      !Pick("media type", options.media, offers.media, &mediaIndex, &error) ||
      !Pick("quality", options.quality, offers.qualities, &resolved->quality, &error) ||
      !Pick("paper", options.fitPaper, offers.papers, &resolved->fitPaper, &error))
    return error;
  int16_t unused = 0;
  if (!Pick("watermark", options.watermark, offers.watermarks, &unused, &error)) return error;
  // Keeps the printer's spelling and not the user's: for "draft" typed against an offered "DRAFT",
  // the tree gets "DRAFT".
  if (const Named* n = Find(offers.watermarks, options.watermark)) resolved->watermark = n->name;
  if (const Named* n = Find(offers.media, options.media)) resolved->media = n->name;
  // A quality has two numbers: its mode, found by name, and the document quality that ApplyToTree
  // writes.
  for (const Corvid4400Quality& q : kCorvid4400Qualities)
    if (q.mode == resolved->quality) resolved->documentQuality = q.documentQuality;
  return "";
}

bool ApplyToTree(const Options& options, const Resolved& resolved, MPersistentObject* tree) {
  MPersistentObject* document = kvsettings::Find(tree, kDocumentSettings);
  MPersistentObject* job = kvsettings::Find(tree, kJobNode);
  // Checked before the first write, so a false return leaves the tree untouched.
  if (!document || !job) return false;
  if (!resolved.media.empty()) {
    const std::string& key = resolved.media;
    // The job's own media names (which the pages' media take) and any
    // other copy the tree holds.
    for (uint32_t k : {kFirstPageMediaName, kLaterPageMediaName}) {
      // Both writes are needed: SetText changes only the one attribute that Find returns, which
      // may be a copy outside the job node.
      if (auto* own = dynamic_cast<GStringAttribute*>(kvsettings::Child(job, k)))
        own->SetText(key.c_str());
      else
        job->AddChild(new GStringAttribute(key.c_str(), &k));
      SetText(tree, job, k, key);
    }
  }
  if (resolved.quality != 0) SetValue(tree, document, kPrintQuality, resolved.documentQuality);
  if (resolved.outputBin != 0) SetValue(tree, document, kOutputBin, resolved.outputBin);
  // A scale of 100 counts as not asked for, so a scale already in the tree stays.
  if (options.scale != 100) SetValue(tree, document, kScale, options.scale);
  if (resolved.fitPaper != 0) {
    SetValue(tree, document, kFitToOtherSize, 1);
    SetValue(tree, document, kScalePageChoice, 1);
    SetValue(tree, document, kTargetPaperSize, resolved.fitPaper);
  }
  // One option that differs from its default writes all three values; borders alone also store an
  // n-up of 1. The layout node is passed as the tree too, which keeps the search for existing
  // values inside it.
  if (options.nup != 1 || options.nupBorders || options.nupOrder != 0) {
    MPersistentObject* layout = NodeOf(document, kLayout);
    SetValue(layout, layout, kNUp, options.nup);
    SetValue(layout, layout, kNUpBorders, options.nupBorders ? 1 : 0);
    SetValue(layout, layout, kNUpPageOrder, options.nupOrder);
  }
  if (resolved.backCoverTray != 0) {
    SetValue(tree, document, kBackCoverMode, kAlternateCover);
    SetValue(tree, document, kBackCoverTray, resolved.backCoverTray);
    // With no media type given, the back cover takes the first one in the shipped table.
    SetText(tree, document, kBackCoverMedium,
            resolved.media.empty() ? kCorvid4400MediaTypes[0].key : resolved.media);
  }
  if (!resolved.watermark.empty()) {
    MPersistentObject* selection = NodeOf(job, kWatermarkSelection);
    SetValue(selection, selection, kWatermarkSource, 0);
    SetValue(selection, selection, kWatermarkPages, options.watermarkFirstPage ? 1 : 0);
    SetText(selection, selection, kWatermarkSelected, resolved.watermark);
  }
  // The node named here matters only when the tree has no such attribute yet; otherwise the
  // existing one is changed where it stands.
  if (options.grayscale) SetValue(tree, job, kPrintColorAsGray, 1);
  if (options.reverse) SetValue(tree, document, kPageOrder, kLastPageFirst);
  if (options.booklet) SetValue(tree, document, kBooklet, kBookletBinding);
  return true;
}

// Prints names without their numbers, and "none" for an empty list. The trayIds are left out, as
// they are the same trays again.
std::string DescribeOffers(const Offers& offers) {
  std::string s;
  auto line = [&](const char* what, const std::vector<Named>& list) {
    s += std::string(what) + ": " + Names(list) + "\n";
  };
  line("trays", offers.trays);
  line("bins", offers.bins);
  line("media", offers.media);
  line("qualities", offers.qualities);
  line("papers", offers.papers);
  line("watermarks", offers.watermarks);
  return s;
}

}  // namespace kvprint
