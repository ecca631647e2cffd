// The device's escapes: the standard queries, copy counts, raw
// pass-through data, and the private escapes by which the user interface
// hands over what only the application's process knows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/countptr.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "render/device/ntdevice.h"
#include "render/graphics/rendergraphics.h"
#include "render/kernel/cpconvnt.h"

using namespace kvsettings;

namespace {

// Answers the device's escape calls and carries raw data into the job. Escape compares the full
// code with the private escapes first, then its low 16 bits with the standard ones, and hands the
// rest to PostScriptEscape. Private texts become string settings under the document node, where
// FormJobName reads the description back for QueryJobName. Raw data goes either straight out as
// commands (XLPassThrough) or into fPassThrough (PassThrough), which Send flushes ahead of the
// next command so that the stream keeps the order of the calls. QueryEscapeSupport and PassThrough
// share fStartPending and fPassThroughState, and either may send a pending document start.
constexpr ULONG kQueryEscSupport = 8, kSetCopyCount = 17, kPassThroughEscape = 19,
                kGetTechnology = 20, kExtDeviceCaps = 4099;
constexpr uint16_t kPassThroughClass = 608;
constexpr uint16_t kXLDeviceClass = 767;
// Marks fPassThroughState as not yet read; the next support query or raw write then takes the
// flags from the head of the settings tree.
constexpr uint32_t kUnknownState = 0x8000;
constexpr uint16_t kBadArgument = 7;
// The private strings and the string settings they become.
constexpr uint32_t kAppDescription = 1032, kAppInfo = 1008, kOsInfo = 1007, kFileName = 1022;
// Configuration: the technology text, the option node, its raster-operation
// node, and the manual-duplex settings.
constexpr uint32_t kTechnologyText = 560, kOptionNode = 112, kRasterOpNode = 133;
constexpr uint32_t kManualDuplexOn = 245, kManualDuplexPages = 253;
constexpr RWClassID kManualDuplexFilterId = 1110;

// Copies the bytes because a caller's buffer need not be aligned. Nothing here checks the size, so
// callers must first make sure that four bytes are there.
uint32_t Word32(const void* in) {
  uint32_t v = 0;
  std::memcpy(&v, in, 4);
  return v;
}
uint16_t Word16(const void* in) {
  uint16_t v = 0;
  std::memcpy(&v, in, 2);
  return v;
}
void Put32(void* out, uint32_t v) { std::memcpy(out, &v, 4); }

// The text of an input: within its size, up to its first zero, cut.
std::string InputText(const void* in, ULONG inSize, size_t limit) {
  if (!in) return {};
  const auto* bytes = static_cast<const char*>(in);
  // The search stops at inSize, so an input without a zero, such as the four bytes "HOST", simply
  // ends with its last byte. The limit applies afterwards: 20 letters with a limit of 16 keep the
  // first 16.
  const size_t length = strnlen(bytes, inSize);
  return std::string(bytes, std::min(length, limit));
}

// The capabilities of the raster-operation node: the node itself or its
// first capabilities child.
GCapabilities* RasterOperationCaps(MPersistentObject* node) {
  if (!node) return nullptr;
  if (auto* caps = dynamic_cast<GCapabilities*>(node)) return caps;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  if (it)
    while (it->Next())
      if (auto* caps = dynamic_cast<GCapabilities*>(it->Current())) return caps;
  return nullptr;
}

// A missing setting reads as 0, so callers cannot tell it from a stored 0; for manual duplex both
// mean off.
int16_t TreeValueAt(MPersistentObject* settings, uint32_t key) {
  GValueAttribute* v = FoundValue(settings, key);
  return v ? v->GetValue() : 0;
}

}  // namespace

// Raw bytes still held must leave before the command that follows them. If that flush fails, the
// command is not sent: the counted pointer takes charge of it and the flush's code is returned.
uint16_t GNTDevice::Send(GCommand* command) {
  if (GPassThroughSink* sink = fPassThrough.GetSink(); sink && sink->HoldsData())
    if (uint16_t code = fPassThrough.Flush()) {
      GCountedPtr dropped(command);
      return code;
    }
  return GJobState::Send(command);
}

ULONG GNTDevice::Escape(ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  if (Validate(kEscape) != 0) return 0;
  // A null buffer counts as empty from here on, so a later size test such as inSize >= 4 also
  // proves that the pointer is not null.
  if (!in) inSize = 0;
  if (!out) outSize = 0;
  switch (escape) {
    case kEscAppDescription:
      // Without input this escape asks for the job name; with input and no output buffer it stores
      // the description. Given both, it does neither and returns 0.
      if (inSize == 0) return QueryJobName(out, outSize);
      if (!out) StorePrivateText(kAppDescription, in, inSize, kPrivateTextLimit);
      return 0;
    case kEscJobText: {
      // The port name as the user interface knows it, byte by byte.
      const std::string text = InputText(in, inSize, kPrivateTextLimit);
      std::u16string wide;
      // The unsigned type keeps high bytes from being sign-extended: 0xE9 becomes U+00E9, not
      // 0xFFE9.
      for (unsigned char c : text) wide += static_cast<char16_t>(c);
      fFourthName = RWWString(wide);
      return 0;
    }
    case kEscAppInfo:
      StorePrivateText(kAppInfo, in, inSize, kPrivateTextLimit);
      return 0;
    case kEscDomainName:
      StorePrivateText(kvkeys::kJobAccount3, in, inSize, kPrivateTextLimit);
      return 0;
    case kEscComputerName:
      StorePrivateText(kvkeys::kJobAccount2, in, inSize, kPrivateTextLimit);
      return 0;
    case kEscWatermarkState:
      return WatermarkBracket(in, inSize);
    case kEscManualDuplexMark: {
      MPersistentObject* filter = nullptr;
      if (MPersistentObject* tree = GetSettingsTree()) {
        RWClassID id = kManualDuplexFilterId;
        filter = tree->IsA() == id ? tree : tree->FindByClass(&id);
      }
      // The filter's enabled flag: a filter kept in the stored objects is
      // one the user switched on.
      const ULONG enabled = filter ? 1 : 0;
      if (!enabled) return 0;
      return ManualDuplexMark(in, inSize) ? enabled : 0;
    }
    case kEscUserName:
      StorePrivateText(kvkeys::kUserAccount, in, inSize, kUserNameLimit);
      return 0;
    case kEscOsInfo:
      StorePrivateText(kOsInfo, in, inSize, kPrivateTextLimit);
      return 0;
    case kEscJobUuid:
      // 36 characters is the length of a UUID in text form, 8+4+4+4+12 digits and four hyphens.
      StorePrivateText(kvkeys::kJobAccount5, in, inSize, 36);
      return 0;
    case kEscFileName:
      StorePrivateText(kFileName, in, inSize, kPrivateTextLimit);
      return 0;
    default:
      break;
  }
  // Only the low half counts here, so 0x10013 is handled like 19. The private codes had to be
  // compared in full before this, or one sharing a standard low half would be mistaken for it.
  switch (escape & 0xFFFF) {
    case kQueryEscSupport:
      return inSize >= 4 ? QueryEscapeSupport(Word32(in)) : 0;
    case kSetCopyCount:
      return SetCopyCountEscape(in, inSize, out, outSize);
    case kPassThroughEscape: {
      if (inSize < 2) return 0;
      // The count in the first two bytes may claim more than was passed. With 3 bytes of input and
      // a count of 9, min(9, 1) passes on one byte.
      const ULONG count = std::min<ULONG>(Word16(in), inSize - 2);
      return PassThrough(static_cast<const uint8_t*>(in) + 2, count);
    }
    case kGetTechnology:
      return GetTechnology(out, outSize);
    case kExtDeviceCaps:
      if (RendersAsRaster(false) || inSize < 2) return 0;
      return GetExtDeviceCaps(Word16(in), out, outSize);
    case kXLPassThroughEscape:
      return XLPassThrough(in, inSize);
    default:
      break;
  }
  const ULONG answer = PostScriptEscape(escape, inSize, in, outSize, out);
  if (answer == 0) RecordError(kBadArgument);
  return answer;
}

// Takes only the watermark state and XL pass-through; the clip and rectangle are ignored. Anything
// else, ordinary pass-through included, records an error and returns 0.
ULONG GNTDevice::DrawEscape(ULONG escape, CLIPOBJ*, RECTL*, ULONG inSize, PVOID in) {
  if (Validate(kEscape) != 0) return 0;
  if (!in) inSize = 0;
  if (escape == kEscWatermarkState) return WatermarkBracket(in, inSize);
  if ((escape & 0xFFFF) == kXLPassThroughEscape) return XLPassThrough(in, inSize);
  RecordError(kBadArgument);
  return 0;
}

// The answer is not always a plain yes: for the copy count it is the maximum of the configured
// range, for example 999. Private codes not listed in the first switch fall through to the
// PostScript query, which sees only their low 16 bits.
ULONG GNTDevice::QueryEscapeSupport(ULONG escape) {
  switch (escape) {
    case kEscAppDescription:
    case kEscDomainName:
    case kEscComputerName:
    case kEscWatermarkState:
    case kEscUserName:
    case kEscJobUuid:
      return 1;
    case kEscManualDuplexMark:
      return TreeValueAt(GetCurrentSettings(), kManualDuplexOn) != 0 ? 1 : 0;
    default:
      break;
  }
  switch (escape & 0xFFFF) {
    case kQueryEscSupport:
    case kGetTechnology:
    case kExtDeviceCaps:
    case kXLPassThroughEscape:
      return 1;
    case kSetCopyCount: {
      auto* range = dynamic_cast<GRangeAttribute*>(Find(GetConfiguration(), kvkeys::kCopiesRange));
      return range ? static_cast<uint16_t>(range->GetMaximum()) : 0;
    }
    case kPassThroughEscape: {
      if (!GetPassThrough()) return 0;
      if (fPassThroughState == kUnknownState) {
        // Merely asking about pass-through can send the document start, since the flags are read
        // from the settings tree only after it.
        if (fStartPending) {
          const uint16_t code = SendDocumentStart();
          fStartPending = 0;
          if (code == 0) Submit(new GNoCommand());
          fPassThroughState = kUnknownState;
        }
        auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
        fPassThroughState = head ? head->GetProcessingFlags() : 0;
      }
      // The whole condition is tested before the choice: PostScript gives 1 whatever the flags,
      // otherwise either bit of 6 refuses. Flags 4 give 0, flags 1 give 1.
      return fPostScript || (fPassThroughState & 6) == 0 ? 1 : 0;
    }
    default:
      return QueryPostScriptEscape(static_cast<uint16_t>(escape & 0xFFFF));
  }
}

// Both buffers must be exactly four bytes, though only the low 16 bits of the input are used. The
// granted count goes to out and the result of SetCopyCount is returned: after a count of 3, asking
// for 2000 with a maximum of 999 writes 999 and returns 3.
ULONG GNTDevice::SetCopyCountEscape(const void* in, ULONG inSize, void* out, ULONG outSize) {
  if (!in || !out || inSize != 4 || outSize != 4) return 0;
  int16_t requested = static_cast<int16_t>(Word16(in)), granted = 0;
  const int16_t result = SetCopyCount(&requested, &granted);
  if (static_cast<uint16_t>(result) == 0) return 0;
  Put32(out, static_cast<uint32_t>(static_cast<uint16_t>(granted)));
  return static_cast<uint16_t>(result);
}

ULONG GNTDevice::GetTechnology(void* out, ULONG outSize) {
  RWCString text;
  // A device node read from the printer's tree keeps the text in its own
  // configuration (its rebuilt merged one holds that configuration as a
  // part, not the text); a device made with a configuration holds the text
  // in the merged one until the chain first rebuilds it.
  auto* device = dynamic_cast<GPeripheralComposite*>(GetPDLNode());
  if (device && !Text(device->GetOwnConfiguration(), kTechnologyText, text))
    Text(device->GetConfiguration(), kTechnologyText, text);
  const size_t length = text.length();
  // The text needs room for its zero. "PCL XL" has 6 characters, so a 7-byte buffer is filled and
  // gives 1, while 6 bytes or no buffer give the length 6 and write nothing.
  if (out && outSize > length) {
    std::memcpy(out, text.data(), length);
    static_cast<char*>(out)[length] = 0;
    return 1;
  }
  return static_cast<uint16_t>(length);
}

ULONG GNTDevice::GetExtDeviceCaps(uint16_t index, void* out, ULONG outSize) {
  uint32_t value = 0;
  ULONG answer = 1;
  GConfiguration* config = GetConfiguration();
  MPersistentObject* options = Find(config, kOptionNode);
  switch (index) {
    case 1: {
      value = 0xFFFF;
      GCapabilities* caps = RasterOperationCaps(Find(options, kRasterOpNode));
      if (options && caps) {
        value = 0;
        // Capability k lands in bit k + 1, so capability 0 gives 2, capability 15 gives 0x10000,
        // and bit 0 stays clear. Without the node the value remains 0xFFFF.
        for (uint32_t k = 0; k < 16; ++k)
          if (caps->Test(k)) value |= 1u << (k + 1);
      }
      break;
    }
    case 2:
      value = 0x80008;
      break;
    case 3:
      // A PostScript device takes path brackets.
      if (options && fPostScript) value = CanClipToPath() ? 15 : 3;
      break;
    case 4:
      value = 0xFFFF;
      break;
    case 5:
      value = 1;
      break;
    case 6:
      // Leaves before the write below, so out stays untouched; an unknown index also answers 0 but
      // writes a zero value.
      return 0;
    case 7:
      value = 7;
      break;
    default:
      answer = 0;
      break;
  }
  // A buffer that is missing or too short is skipped without changing the answer.
  if (out && outSize >= 4) Put32(out, value);
  return answer;
}

ULONG GNTDevice::XLPassThrough(const void* data, ULONG length) {
  if (!data || length == 0) return 0;
  // One command holds 16 bits of length: longer data goes in pieces.
  const auto* bytes = static_cast<const uint8_t*>(data);
  // 70000 bytes go out as 65535 and then 4465. If a later piece fails the result is 0, although
  // the earlier ones have already been sent.
  for (ULONG at = 0; at < length;) {
    const ULONG piece = std::min<ULONG>(length - at, 0xFFFF);
    const uint16_t code = Send(
        new GPassThroughCommand(bytes + at, static_cast<uint16_t>(piece), kXLDeviceClass, nullptr));
    if (code != 0) {
      RecordError(code);
      return 0;
    }
    at += piece;
  }
  return length;
}

ULONG GNTDevice::PassThrough(const void* data, ULONG length) {
  if (!data || length == 0) return 0;
  // Raw data must follow the document start, so a pending one goes out first. The pending mark is
  // cleared even when that fails, so the next call does not try again, and the flags are forgotten
  // so that they are read afresh below.
  if (fStartPending) {
    uint16_t code = 0;
    if (fPostScript) {
      // Set before the start is sent; it also turns the last argument of Write below from 1 to 0.
      fPassThroughMark = 2;
      code = SendDocumentStart();
    } else if (fStartPending == 1) {
      code = SendDocumentStart();
      if (code == 0) code = Submit(new GNoCommand());
    }
    fStartPending = 0;
    fPassThroughState = kUnknownState;
    if (code != 0) {
      RecordError(code);
      return 0;
    }
  }
  if (!GetPassThrough()) return 0;
  if (fPassThroughState == kUnknownState) {
    auto* head = dynamic_cast<GPeripheral*>(GetSettingsTree());
    fPassThroughState = head ? head->GetProcessingFlags() : 0;
  }
  if (!fPostScript && (fPassThroughState & 6) != 0) return 0;
  if (fPassThrough.Query(kPassThroughClass) == 2)
    fPassThrough.Install(std::make_unique<GPassThroughBuffer>(), this);
  // Separate calls can join in the buffer: 0x60 and then 0x61 reach the stream as one two-byte
  // piece. The returned length therefore means taken, not yet sent.
  const uint16_t code = fPassThrough.Write(static_cast<const uint8_t*>(data), length,
                                           GetDeviceClassId(), fPassThroughMark == 2 ? 0 : 1);
  if (code != 0) {
    RecordError(code);
    return 0;
  }
  return length;
}

// The record is three 32-bit words: the tag, the signed bracket state and the value. A wrong size
// or tag leaves both fields as they were, and since the result is 0 either way the caller cannot
// tell.
ULONG GNTDevice::WatermarkBracket(const void* in, ULONG inSize) {
  if (in && inSize == 12 && Word32(in) == kWatermarkStateTag) {
    const auto* words = static_cast<const uint8_t*>(in);
    fWatermarkBracket = static_cast<int32_t>(Word32(words + 4));
    fWatermarkValue = Word32(words + 8);
  }
  return 0;
}

ULONG GNTDevice::ManualDuplexMark(const void* in, ULONG inSize) {
  // No input at all counts as a mark. A record must have 12 bytes and 1 in its second word; its
  // first word is not checked.
  if (in) {
    if (inSize != 12 || Word32(static_cast<const uint8_t*>(in) + 4) != 1) return 0;
  }
  MPersistentObject* settings = GetCurrentSettings();
  if (TreeValueAt(settings, kManualDuplexPages) == 0 || TreeValueAt(settings, kManualDuplexOn) == 0)
    return 0;
  const uint16_t code = Send(new GManualDuplexFirstHalf());
  if (code != 0) {
    RecordError(code);
    return 0;
  }
  return 1;
}

// Keeps one attribute per key: a held string is changed in place, and a child of another type is
// removed before the new one is added. Empty or null input stores an empty text, replacing an
// earlier one.
void GNTDevice::StorePrivateText(uint32_t key, const void* in, ULONG inSize, size_t limit) {
  MPersistentObject* node = DocumentNode();
  if (!node) return;
  const std::string text = InputText(in, inSize, limit);
  MPersistentObject* held = Child(node, key);
  if (auto* string = dynamic_cast<GStringAttribute*>(held)) {
    string->SetString(RWCString(text.c_str()));
    return;
  }
  if (held) Destroy(node, key);
  node->AddChild(new GStringAttribute(text.c_str(), &key));
}

// Must run before QueryJobName has a name to give. It combines the document name with the stored
// description, which stays empty if none was sent; without a factory the previous job name
// remains.
void GNTDevice::FormJobName() {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return;
  JobNameFields names;
  names.documentName = fDocumentName;
  RWCString description;
  Text(DocumentNode(), kAppDescription, description);
  std::u16string wide;
  for (unsigned char c : std::string(description.data(), description.length()))
    wide += static_cast<char16_t>(c);
  MakeJobName(names, RWWString(wide), *factory);
  fJobName = RWCString(names.narrowName.c_str());
}

ULONG GNTDevice::QueryJobName(void* out, ULONG outSize) {
  const size_t length = fJobName.length();
  // A 16-character name needs 17 bytes. Unlike GetTechnology, a short buffer yields 0 rather than
  // the length, while an empty name succeeds with a single byte.
  if (!out || outSize < length + 1) return 0;
  std::memcpy(out, fJobName.data(), length);
  static_cast<char*>(out)[length] = 0;
  return 1;
}
