// The PostScript escapes and the variable-data forms: a form's drawing is
// stored once as a file on the printer's disk and defined as a form
// resource; later pages place it by name.
#include "render/device/ntvdpform.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "platform/ddi/gdi/engobj.h"
#include "render/device/ntdevice.h"
#include "render/kernel/real.h"

using namespace kvsettings;

namespace {

// Answers the PostScript escapes of a GDI printer device and keeps track of the forms it stores on
// the printer's disk. PostScriptEscape picks the handler from the escape code, and the form
// handlers share fForms, which holds the known names and the form being defined. StartForm sends a
// prologue that makes the printer write the following data to a file, EndForm sends the marker
// that closes it, and UseForm and DeleteForm then work by name. The form escapes return 1 for
// success, while the senders beneath them return 0 for success and an error code otherwise.
constexpr uint16_t kEpsPrinting = 33, kPostScriptData = 37, kPostScriptIgnore = 38,
                   kBeginPath = 4096, kClipToPath = 4097, kEndPath = 4098, kOpenChannel = 4110,
                   kDownloadHeader = 4111, kCloseChannel = 4112, kResetEps = 4113,
                   kPostScriptPassThrough = 4115, kStartForm = 0x564B, kEndForm = 0x564C,
                   kUseForm = 0x564D, kDeleteForm = 0x564F, kFormSupport = 0x5650;
// These codes are answered with 1, both when queried and when sent, but nothing is done for them.
constexpr uint16_t kAcceptedCodes[] = {36, 42, 4100, 4101, 4105, 4107, 4108, 4109, 4114, 4116};
// FontManagement handles these two. PostScriptEscape has no case for them and returns 0, although
// a support query answers 1.
constexpr uint16_t kFontFaceName = 513, kFontDownload = 514;
// This flag turns off escape 37 alone; 4115 carries the same kind of data and still passes.
constexpr uint32_t kNoPostScriptData = 0x10000000;
constexpr uint32_t kEpsAttribute = 601;
constexpr uint32_t kFormSupportSetting = 702, kOptionNode = 112, kFormSupportOptions = 750;
constexpr uint32_t kFormHeader = 19;
constexpr uint16_t kBadArgument = 7;

// Copies the bytes because a caller's buffer need not be aligned for a 16-bit read. The caller
// must have checked that two bytes are there.
uint16_t Word16(const void* in) {
  uint16_t v = 0;
  std::memcpy(&v, in, 2);
  return v;
}

// Support queries are answered from this list, so a case added to PostScriptEscape has to be added
// here too.
bool IsPostScriptCode(uint16_t code) {
  switch (code) {
    case kEpsPrinting:
    case kPostScriptData:
    case kPostScriptIgnore:
    case kBeginPath:
    case kClipToPath:
    case kEndPath:
    case kOpenChannel:
    case kDownloadHeader:
    case kCloseChannel:
    case kResetEps:
    case kPostScriptPassThrough:
    case kStartForm:
    case kEndForm:
    case kUseForm:
    case kDeleteForm:
    case kFormSupport:
    case kFontFaceName:
    case kFontDownload:
      return true;
    default:
      return std::find(std::begin(kAcceptedCodes), std::end(kAcceptedCodes), code) !=
             std::end(kAcceptedCodes);
  }
}

// A form name that may stand in a printer-disk file name.
bool IsSafeFormName(const std::string& name) {
  if (name.empty() || name.size() > VdpFormRecord::kNameSize) return false;
  // The name is pasted into PostScript both as a literal name and inside a parenthesised path,
  // where a space, slash or parenthesis would change the meaning of the text.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// The bit of each selectable form-support option 1 to 11.
uint16_t FormSupportBit(int16_t option) {
  switch (option) {
    case 1:
      return 0x1;
    case 2:
      return 0x2;
    case 3:
      return 0x4;
    case 4:
      return 0x8;
    case 5:
      return 0x10;
    // Option 11 takes the bit between those of 5 and 6, so the bit can't be had by shifting by the
    // option number: option 6 is 0x40, not 0x20.
    case 11:
      return 0x20;
    case 6:
      return 0x40;
    case 7:
      return 0x80;
    case 8:
      return 0x100;
    case 9:
      return 0x200;
    case 10:
      return 0x400;
    default:
      return 0;
  }
}

// "KVVDPFORM" and the device's running number.
std::string GeneratedName(GVdpFormState& forms) {
  // The counter moves on with each call, so no two generated names are alike until it wraps. With
  // at most ten digits the name has 19 characters and fits the 32-byte field.
  return "KVVDPFORM" + std::to_string(forms.renameCounter++);
}

// Replaces the bundle's attribute 601 with one holding the value.
void ReplaceEpsAttribute(GGraphicBundle* bundle, int16_t value) {
  // Without a bundle the value is dropped, and the escapes that call this still answer 1.
  if (!bundle) return;
  Destroy(bundle, kEpsAttribute);
  uint32_t key = kEpsAttribute;
  bundle->AddChild(new GValueAttribute(value, &key));
}

}  // namespace

// --- The record and the form table ----------------------------------------

bool VdpFormRecord::Read(const void* in, size_t inSize, VdpFormRecord* record) {
  if (!in || inSize < kSize) return false;
  const auto* b = static_cast<const uint8_t*>(in);
  uint16_t size = 0;
  std::memcpy(&size, b, 2);
  // The buffer may be longer than the record, but the declared size must be exactly 76. The output
  // record is untouched when either check fails.
  if (size != kSize) return false;
  record->size = size;
  std::memcpy(record->name, b + kNameOffset, kNameSize);
  // Only the low byte of the mark is kept. The mark EndForm writes, 0x600, has a low byte of 0, so
  // a full 32-byte name from its record counts as properly ended.
  record->byteAfterName = b[kEndMarkOffset];
  std::memcpy(&record->intent, b + kIntentOffset, 2);
  std::memcpy(record->box, b + kBoxOffset, sizeof record->box);
  std::memcpy(record->matrix, b + kMatrixOffset, sizeof record->matrix);
  return true;
}

// A name of 32 bytes has no terminating zero, so the search for one must stop at the field's end.
std::string VdpFormRecord::Name() const { return std::string(name, strnlen(name, kNameSize)); }

uint32_t GVdpFormState::Hash(const std::string& name) {
  uint32_t h = 2166136261u;
  // This is the 32-bit FNV-1a hash. The multiplication is meant to wrap, and the unsigned char
  // keeps bytes above 0x7F from being sign-extended.
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

bool GVdpFormState::Contains(const std::string& name) const {
  // Different names may share a hash, so the range only narrows the search and the full comparison
  // decides.
  auto [first, last] = table.equal_range(Hash(name));
  return std::any_of(first, last, [&](const auto& entry) { return entry.second == name; });
}

void GVdpFormState::Add(const std::string& name) {
  // Keeps each name in the table once, which lets Remove stop at its first match.
  if (!Contains(name)) table.emplace(Hash(name), name);
}

void GVdpFormState::Remove(const std::string& name) {
  auto [first, last] = table.equal_range(Hash(name));
  for (auto it = first; it != last; ++it)
    if (it->second == name) {
      table.erase(it);
      return;
    }
}

// --- Escapes ------------------------------------------------------------

ULONG GNTDevice::PostScriptEscape(ULONG escape, ULONG inSize, const void* in, ULONG outSize,
                                  void* out) {
  if (!fPostScript) return 0;
  // A null pointer is treated as an empty buffer, so the size checks further down also cover null.
  if (!in) inSize = 0;
  if (!out) outSize = 0;
  const auto* bytes = static_cast<const uint8_t*>(in);
  const uint16_t code = static_cast<uint16_t>(escape & 0xFFFF);
  switch (code) {
    case kEpsPrinting: {
      if (inSize < 4) return 0;
      int32_t value = 0;
      std::memcpy(&value, in, 4);
      // Only the low 16 bits of the four bytes count: 65536 is stored as 0.
      ReplaceEpsAttribute(GetGraphicBundle(), static_cast<int16_t>(value));
      return 1;
    }
    case kPostScriptData:
      if (GetFlags() & kNoPostScriptData) return 0;
      [[fallthrough]];
    case kPostScriptPassThrough: {
      if (inSize < 2) return 0;
      // The first word states the data length, but no more is sent than was handed in: a count of
      // 100 in a 10-byte input sends 8 bytes.
      const ULONG count = std::min<ULONG>(Word16(in), inSize - 2);
      return PassThrough(bytes + 2, count);
    }
    case kPostScriptIgnore:
      if (inSize < 2) return 0;
      fIgnorePostScript = Word16(in) != 0 ? 1 : 0;
      return 1;
    case kBeginPath:
      BeginPath();
      return 1;
    case kClipToPath:
      // Modes 0 save, 1 restore, 2 and 3 clip to the path (alternate fill).
      if (inSize == 1) return 0;
      // No input at all means mode 2, a clip to the path, while a single byte is refused above as
      // half a word.
      return SetClip(1, inSize >= 2 ? Word16(in) : 2);
    case kEndPath:
      if (inSize == 1) return 0;
      EndPath(inSize >= 2 ? Word16(in) : 0);
      return 1;
    case kOpenChannel:
      fChannelMode = 2;
      return 1;
    case kDownloadHeader:
      return DownloadHeader(in, inSize, out, outSize);
    case kCloseChannel:
      fChannelMode = 0;
      return 1;
    case kResetEps:
      ReplaceEpsAttribute(GetGraphicBundle(), 0);
      return 1;
    case kStartForm:
      return StartForm(in, inSize);
    case kEndForm:
      return EndForm(in, inSize, out, outSize);
    case kUseForm:
      return UseForm(in, inSize);
    case kDeleteForm:
      return DeleteForm(in, inSize);
    case kFormSupport:
      return GetFormSupport(out, outSize);
    default:
      break;
  }
  return std::find(std::begin(kAcceptedCodes), std::end(kAcceptedCodes), code) !=
                 std::end(kAcceptedCodes)
             ? 1
             : 0;
}

ULONG GNTDevice::QueryPostScriptEscape(uint16_t code) {
  if (!fPostScript) return 0;
  // Mirrors the refusal in PostScriptEscape, so an application isn't told that escape 37 works
  // when the flag blocks it.
  if (code == kPostScriptData && (GetFlags() & kNoPostScriptData)) return 0;
  return IsPostScriptCode(code) ? 1 : 0;
}

ULONG GNTDevice::GuardedPassThrough(const void* data, ULONG length) {
  return fPostScript ? PassThrough(data, length) : 0;
}

ULONG GNTDevice::FontManagement(FONTOBJ* font, ULONG mode, ULONG inSize, PVOID in, ULONG outSize,
                                PVOID out) {
  if (Validate(kEscape) != 0) return 0;
  switch (mode) {
    case QUERYESCSUPPORT: {
      if (!in || inSize < 4) return 0;
      ULONG asked = 0;
      std::memcpy(&asked, in, 4);
      // The code being asked about is in the input data, not in the mode, and only its low 16 bits
      // count.
      return QueryPostScriptEscape(static_cast<uint16_t>(asked & 0xFFFF));
    }
    case kFontFaceName:
      return GetFaceName(font, outSize, out);
    case kFontDownload:
      return DownloadFace(font, inSize, in);
    default:
      // An unknown mode records an error here, whereas PostScriptEscape just returns 0 for an
      // unknown code.
      RecordError(kBadArgument);
      return 0;
  }
}

ULONG GNTDevice::DownloadHeader(const void* in, ULONG inSize, void* out, ULONG outSize) {
  const uint32_t header = in && inSize >= 2 ? Word16(in) : 0;
  const uint16_t code = SendFormHeader(header);
  if (code != 0) {
    RecordError(code);
    return 0;
  }
  // The configuration names no headers: the caller's buffer gets an empty
  // text.
  if (out && outSize >= 1) static_cast<char*>(out)[0] = 0;
  return 1;
}

// --- Forms ----------------------------------------------------------------

uint16_t GNTDevice::SendPostScriptText(const std::string& text) {
  for (size_t at = 0; at < text.size() || at == 0;) {
    // A command's length is 16 bits wide, so long text is split: 70000 bytes go out as 65535 and
    // 4465.
    const size_t piece = std::min<size_t>(text.size() - at, 0xFFFF);
    auto* command =
        new GPassThroughCommand(reinterpret_cast<const uint8_t*>(text.data() + at),
                                static_cast<uint16_t>(piece), GetDeviceClassId(), nullptr);
    // The command points into the caller's string, so it takes its own copy before it is
    // submitted. If that fails it was never submitted and has to be deleted here.
    if (!command->MakeOwnCopy()) {
      delete command;
      return 101;
    }
    if (uint16_t code = Submit(command)) return code;
    at += piece;
    // Needed for empty text: the loop condition lets it in once to send an empty command, and as
    // the position stays 0 it would otherwise repeat forever.
    if (at >= text.size()) break;
  }
  return 0;
}

uint16_t GNTDevice::SendFormHeader(uint32_t header) {
  return Submit(new GDownloadHeaderCommand(header, nullptr));
}

uint16_t GNTDevice::IsFormSupportAvailable() {
  MPersistentObject* settings = GetCurrentSettings();
  GValueAttribute* wanted = ValueAt(DocumentNode(), kFormSupportSetting);
  // The document must ask for forms with a nonzero value; otherwise neither the printer status nor
  // the configuration is consulted.
  if (!settings || !wanted || wanted->GetValue() == 0) return fForms.availability = 0;
  // Inside a started document the status is fetched anew on each call, after a GNoCommand has been
  // submitted. Elsewhere it is fetched only while it still holds 0x8000, the value for not yet
  // known.
  if (fD == kInDocument && !fStartPending) {
    fForms.printerStatus = 0x8000;
    if (Submit(new GNoCommand()) == 0) fForms.printerStatus = GetStatus();
  } else if (fForms.printerStatus == 0x8000) {
    fForms.printerStatus = GetStatus();
  }
  // One of these bits is enough to refuse. An unknown status of 0x8000 has none of them and
  // passes. The configured options are left alone, so a later call can succeed once the status
  // changes.
  if (fForms.printerStatus & (0x04 | 0x10 | 0x20)) return fForms.availability = 0;
  // A negative value means the configuration has not been read yet. The bits add up to 0x7FF at
  // most, so a stored result is never negative and the reading happens once.
  if (fForms.supportFlags < 0) {
    GConfiguration* config = GetConfiguration();
    if (!config) return fForms.availability = 0;
    uint16_t flags = 0;
    bool off = false;
    MPersistentObject* options = Find(Find(config, kOptionNode), kFormSupportOptions);
    // Option 0 overrides all others: options 1 and 6 give 0x41, but 1, 6 and 0 together give 0.
    auto select = [&](int16_t option) {
      if (option == 0) off = true;
      flags |= FormSupportBit(option);
    };
    // The setting may be a list of options or a single one; if it is neither, forms are off.
    if (auto* list = dynamic_cast<GAttributeComposite*>(options)) {
      for (size_t i = 0; i < list->Children().Entries(); ++i)
        if (auto* v = dynamic_cast<GValueAttribute*>(list->Children().Data()[i].Get()))
          select(v->GetValue());
    } else if (auto* v = dynamic_cast<GValueAttribute*>(options)) {
      select(v->GetValue());
    } else {
      off = true;
    }
    fForms.supportFlags = static_cast<int16_t>(off ? 0 : flags);
  }
  return fForms.availability = static_cast<uint16_t>(fForms.supportFlags);
}

int32_t GNTDevice::MakeFormName(char (&name)[VdpFormRecord::kNameSize]) {
  const std::string given(name, strnlen(name, VdpFormRecord::kNameSize));
  fForms.requestedHash = GVdpFormState::Hash(given);
  // The application's own name is remembered before it may be replaced, because EndForm identifies
  // the form by it.
  fForms.requestedName = given;
  // A name already in the table is replaced too, so a new form does not overwrite the disk file of
  // an earlier one.
  if (IsSafeFormName(given) && !fForms.Contains(given)) return 1;
  const std::string made = GeneratedName(fForms);
  std::memset(name, 0, sizeof name);
  std::memcpy(name, made.data(), std::min(made.size(), sizeof name - 1));
  return 1;
}

ULONG GNTDevice::StartForm(const void* in, ULONG inSize) {
  if (!fPostScript) return 0;
  VdpFormRecord record;
  // Definitions do not nest: a second start is refused until EndForm has cleared the flag.
  if (!VdpFormRecord::Read(in, inSize, &record) || fForms.defining) return 0;
  if (IsFormSupportAvailable() == 0) return 0;
  MakeFormName(record.name);
  // A name that fills its field counts only when the byte after it is 0.
  if (record.Name() == fForms.requestedName && record.Name().size() == VdpFormRecord::kNameSize &&
      record.byteAfterName != 0) {
    // Only the name in the record changes. The requested name stays as given, so the application
    // still closes the form with its own name.
    const std::string made = GeneratedName(fForms);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, made.data(), made.size());
  }
  const std::string name = record.Name();
  fForms.openKey = GVdpFormState::Hash(name);
  fForms.openName = name;
  // EndForm expects to find the name in the table, and takes it out again if the form can't be
  // completed.
  fForms.Add(name);
  const uint16_t intent = record.intent <= 3 ? record.intent : 0;
  // STORE opens the named file and copies the rest of the job stream into it up to the
  // %%VDP_ENDFORM marker. When readstring reports the end, the last partial piece is written if
  // not empty and both files are closed. The second procedure, nfexec, is what UseForm calls: it
  // looks the form up and runs it with KV_execform if that exists, else with execform.
  std::string text =
      "            /STORE % <pathname> store -\n"
      "            {\n"
      "                /tempstr 2024 string def\n"
      "                /tmpfile exch (w)file def\n"
      "                /srcfile currentfile 0 (%%VDP_ENDFORM) /SubFileDecode filter def\n"
      "                {\n"
      "                    srcfile tempstr readstring\n"
      "                    {tmpfile exch writestring}\n"
      "                    {dup length 0 ne\n"
      "                        {tmpfile exch writestring}\n"
      "                        {pop}ifelse\n"
      "                        tmpfile flushfile tmpfile closefile\n"
      "                        srcfile closefile exit\n"
      "                    }ifelse\n"
      "                }loop\n"
      "            } bind def\n"
      "            \n"
      "            /nfexec { /Form findresource /KV_execform where {pop KV_execform}\n"
      "                {execform}ifelse } bind def\n"
      "            \n"
      "            /";
  text += name;
  text += "\n<<\n /FormType 1\n /Matrix [ 1 0 0 1 0 0 ]\n /FormIntent ";
  text += std::to_string(intent);
  // Painting the form runs the stored file. The one-entry dictionary takes the file's own
  // definitions, and the two ends remove it and the form dictionary again. The path must stay the
  // same as in the STORE call and in DeleteForm.
  text += "\n  /PaintProc\n {\n    begin\n     1 dict begin\n     gsave\n     (%disk0%KV_VDP1.0/";
  text += name;
  text += ".ps) run\n     grestore\n     end\n    end\n } bind\n /BBox [ ";
  for (uint16_t v : record.box) text += std::to_string(v) + " ";
  text += "]\n>> /Form defineresource pop\n(%disk0%KV_VDP1.0/";
  text += name;
  text += ".ps) STORE\n";
  // This comes after STORE has begun to read, so it becomes the first line of the stored file. It
  // makes showpage do nothing there, so that placing a form does not eject the page.
  text += "\n  /showpage {} def\n";
  if (SendPostScriptText(text) != 0) return 0;
  if (SendFormHeader(kFormHeader) != 0) return 0;
  // Set only after both sends have succeeded; EndForm refuses to work without it.
  fForms.defining = true;
  return 1;
}

ULONG GNTDevice::EndForm(const void* in, ULONG inSize, void* out, ULONG outSize) {
  // Checked before any state changes, so a call with a missing or short buffer leaves the form
  // open and EndForm can be called again.
  if (!fPostScript || !out || outSize < VdpFormRecord::kSize) return 0;
  VdpFormRecord record;
  if (!VdpFormRecord::Read(in, inSize, &record) || !fForms.defining) return 0;
  bool stored = false;
  // The name must be the one given to StartForm, even if a generated one replaced it. The marker
  // is sent last, once the other conditions hold.
  if (IsFormSupportAvailable() != 0 && record.Name() == fForms.requestedName &&
      fForms.Contains(fForms.openName) && SendPostScriptText("%%VDP_ENDFORM\n") == 0) {
    auto* b = static_cast<uint8_t*>(out);
    // The returned record carries only size, name and mark; intent, box and matrix stay 0.
    std::memset(b, 0, VdpFormRecord::kSize);
    const uint16_t size = VdpFormRecord::kSize;
    std::memcpy(b, &size, 2);
    // This is how the application learns the name the form was really stored under, which UseForm
    // and DeleteForm need. It has at most 32 bytes, so it can't run into the mark.
    std::memcpy(b + VdpFormRecord::kNameOffset, fForms.openName.data(), fForms.openName.size());
    const uint16_t mark = VdpFormRecord::kEndMark;
    std::memcpy(b + VdpFormRecord::kEndMarkOffset, &mark, 2);
    stored = true;
  }
  if (!stored) fForms.Remove(fForms.openName);
  // Cleared on failure as well, so that another form can be started.
  fForms.defining = false;
  return stored ? 1 : 0;
}

ULONG GNTDevice::UseForm(const void* in, ULONG inSize) {
  if (!fPostScript) return 0;
  VdpFormRecord record;
  if (!VdpFormRecord::Read(in, inSize, &record) || fForms.defining) return 0;
  if (IsFormSupportAvailable() == 0) return 0;
  const std::string name = record.Name();
  // Only names in this device's table can be placed; a file left on the printer's disk by other
  // means is not found.
  if (!fForms.Contains(name)) return 0;
  std::string text = "gsave\n[ ";
  for (uint32_t bits : record.matrix) {
    const std::string number = FormatPostScriptNumber(GReal::FromBits(bits));
    // The text is sent only when complete, so a matrix value that can't be written leaves the
    // printer's state unchanged.
    if (number.empty()) return 0;
    text += number + " ";
  }
  text += " ] concat";
  text += "\n";
  // The closing grestore undoes the concat, so the matrix applies to this one placement.
  text += "/" + name + " nfexec\ngrestore\n";
  return SendPostScriptText(text) == 0 ? 1 : 0;
}

ULONG GNTDevice::DeleteForm(const void* in, ULONG inSize) {
  if (!fPostScript) return 0;
  VdpFormRecord record;
  if (!VdpFormRecord::Read(in, inSize, &record)) return 0;
  if (IsFormSupportAvailable() == 0) return 0;
  const std::string name = record.Name();
  if (!fForms.Contains(name)) return 0;
  if (SendPostScriptText("(%disk0%KV_VDP1.0/" + name + ".ps) deletefile\n") != 0) return 0;
  // The name is dropped only after the delete command went out, so a failed call can be repeated.
  fForms.Remove(name);
  return 1;
}

ULONG GNTDevice::GetFormSupport(void* out, ULONG outSize) {
  if (!fPostScript || !out || outSize < 2) return 0;
  const uint16_t flags = IsFormSupportAvailable();
  // When forms are unavailable the caller's buffer is not written.
  if (flags == 0) return 0;
  std::memcpy(out, &flags, 2);
  return 1;
}

std::string GNTDevice::FormatPostScriptNumber(const GReal& real) {
  const float value = real.ToSingle();
  // Beyond 32 bits or not finite: no number.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) return {};
  const bool negative = value < 0;
  // The sign is handled apart from the digits because the whole part of a value such as -0.5 is 0
  // and would lose it.
  const GReal magnitude = negative ? -real : real;
  const GReal whole = magnitude.IntegerPart();
  const long i = whole.ToInteger();
  const unsigned long f =
      static_cast<unsigned long>(((magnitude - whole) * GReal(10000)).ToInteger());
  const char sign = negative ? '-' : ' ';
  // Keeps the zeros after the point: for 2.0625 the fraction is 625, which without padding would
  // read 2.625.
  const char* padding = f < 10 ? "000" : f < 100 ? "00" : f < 1000 ? "0" : "";
  char text[32];
  // A zero fraction is left out, and so is a zero whole part: 3 gives " 3 ", 1.25 gives " 1.2500 "
  // and -0.0625 gives "-.0625 ".
  if (f == 0)
    std::snprintf(text, sizeof text, "%c%ld ", sign, i);
  else if (i != 0)
    std::snprintf(text, sizeof text, "%c%ld.%s%lu ", sign, i, padding, f);
  else
    std::snprintf(text, sizeof text, "%c.%s%lu ", sign, padding, f);
  return text;
}
