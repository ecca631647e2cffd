// The DSC frame of a document: header comments, prolog, setup, pages, trailer.
#include <cstdio>
#include <iterator>
#include <string>

#include "framework/pdl/postscript/pslib.h"
#include "framework/pdl/postscript/psoperators.h"
#include "framework/pdl/postscript/psprocsets.h"

namespace {

constexpr char kEndOfJob = 0x04;
constexpr char kBinaryStart[] = {0x01, 0x4D};  // the tagged binary protocol's start
constexpr std::string_view kTitlePrefix = "%%Title: ";
// A title line is the 9-byte prefix, the title and CR LF, so CleanTitle has 255 - 9 - 2 = 244
// bytes left for the title itself.
constexpr size_t kMaxDscLine = 255;  // CR LF included

// The values marked (atend) are known only once the pages have been written. WriteDocumentTrailer
// must therefore write a line for the bounding box, the page count and both resource lists.
constexpr std::string_view kHeaderTail =
    "%%BoundingBox: (atend)\r\n"
    "%%Pages: (atend)\r\n"
    "%%PageOrder: Special\r\n"
    "%%DocumentNeededResources: (atend)\r\n"
    "%%DocumentSuppliedResources: (atend)\r\n";

constexpr std::string_view kLevelCheck =
    "[{\r\n"
    "/languagelevel where{pop languagelevel}{1}ifelse 1 eq"
    "{(Error: This job will only work on a level 2 PostScript compatible printer) show}if\r\n"
    "} stopped cleartomark\r\n";

// The title as a DSC text: no control bytes, and short enough that the
// comment line stays within the DSC limit.
std::string CleanTitle(const std::string& title) {
  std::string out;
  size_t room = kMaxDscLine - kTitlePrefix.size() - 2;
  for (char c : title) {
    // Where char is signed, a byte such as 0xE9 would compare as negative and be dropped as a
    // control byte. The cast lets bytes from 0x80 up stay in the title.
    uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) continue;
    // Tested after the control bytes are skipped, so dropped bytes use up no room: 300 letters are
    // cut to 244.
    if (out.size() == room) break;
    out += c;
  }
  // Covers an empty title, one of blanks only, and one from which nothing but control bytes was
  // removed.
  if (out.find_first_not_of(' ') == std::string::npos) return "Untitled Document";
  return out;
}

// A set-up fragment goes out as it stands unless it holds a control byte
// that could end or derail the job (0x04 ends it); tab, CR and LF are text.
bool IsSendableFragment(const std::string& text) {
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F) return false;
  }
  return true;
}

}  // namespace

void GPSLib::AppendProcSetResourceLine(std::string& out, int index) const {
  const GPSProcSetEntry& p = PSProcSet(index);
  out.append(p.name).append(" ").append(p.version).append(" ").append(p.revision);
}

std::string GPSLib::BuildHeaderComments() const {
  std::string h;
  h += "%!PS-Adobe-3.0\r\n";
  h += "%%Copyright: Copyright 2000-2003 Kelvane Corporation. All rights reserved.\r\n";
  h += "%%Copyright: Portions copyright 2000-2003 the PostScript driver group.\r\n";
  h.append(kTitlePrefix).append(CleanTitle(fTitle)).append("\r\n");
  h += "%%Creator: Kelvane Corvid 4400 PostScript driver\r\n";
  h.append(kHeaderTail);
  // Binary image data is not clean 8-bit text.
  h += fBinary ? "%%DocumentData: Binary\r\n" : "%%DocumentData: Clean8Bit\r\n";
  h += "%%LanguageLevel: 2\r\n";
  h += "%%EndComments\r\n\r\n";
  h += "%%BeginProlog\r\n";
  return h;
}

// Starts a document by clearing the page count and the largest page size, which WritePageHeader
// builds up and the trailer reports. Settings have to be made before this call to show in the
// header comments and the setup section.
uint16_t GPSLib::WriteDocumentHeader(bool endOfJobFirst) {
  fPageCount = 0;
  fMaxPageWidth = 0;
  fMaxPageHeight = 0;
  // The end-of-job byte has to come before the binary start bytes, and both before the first
  // comment: with both options on, the stream opens 0x04 0x01 0x4D and then %!PS-Adobe-3.0.
  if (endOfJobFirst) PutChar(kEndOfJob);
  if (fBinary) Put(kBinaryStart, 2);
  WriteText(BuildHeaderComments());
  if (fErrorHandler) {
    std::string line = "%%BeginResource: file ";
    line.append(kPSErrorHandlerName).append(" ").append(kPSErrorHandlerVersion);
    PutLine(line);
    WriteText(PSErrorHandlerText());
    PutLine("%%EndResource");
  }
  EmitProcSet(0);
  EmitProcSet(1);
  WriteText("%%EndProlog\r\n\r\n");
  PutLine("%%BeginSetup");
  if (fSetupText1Present && IsSendableFragment(fSetupText1)) PutLine(fSetupText1);
  if (fSetupText2Present && IsSendableFragment(fSetupText2)) PutLine(fSetupText2);
  PutLine(fColorModel != 0 ? "<</ProcessColorModel /DeviceCMYK>> setpagedevice"
                           : "<</ProcessColorModel /DeviceGray>> setpagedevice");
  // The flag is cleared before the check is written, so a second header does not repeat the check
  // unless a setting arms it again.
  if (fLevelCheckPending) {
    fLevelCheckPending = false;
    WriteText(kLevelCheck);
  }
  // A page device change made after this point is picked up by the same test in WritePageHeader.
  if (fPageDeviceChanged) WritePageDevice();
  if (fColorRenderingArmed) WriteColorRendering();
  // The prolog has already defined both procsets, so EmitProcSet writes nothing here and only the
  // begin lines reach the setup section. Procset 1 is begun last and lies on top of the dictionary
  // stack.
  BeginProcSet(0);
  BeginProcSet(1);
  PutLine("/pagegstatesave gstate def");
  PutLine("%%EndSetup");
  return kPSOk;
}

// Writes a procset as a DSC resource, once per index. The alias index stands for procset 0 but
// skips the already-written test, so it writes the body again. A failed write stops the ones after
// it, and its code is returned.
uint16_t GPSLib::EmitProcSet(int index) {
  if (index == kPSProcSetAlias)
    index = 0;
  else if (index < 0 || index >= kPSProcSetCount)
    return kPSBadIndex;
  else if (fEmittedProcSets & (1u << index))
    return kPSOk;
  std::string head = "%%BeginResource: procset ";
  AppendProcSetResourceLine(head, index);
  head.append("\r\n/").append(PSProcSet(index).name).append(" ");
  uint16_t rc = WriteText(head);
  if (rc == kPSOk) rc = WriteText(PSProcSet(index).body);
  // The body ends in a space: the DSC comment needs a line of its own.
  if (rc == kPSOk) rc = WriteText("\r\n%%EndResource\r\n");
  // The bit serves two readers: the test above that prevents a second copy, and the trailer, which
  // lists the procsets whose bit is set.
  fEmittedProcSets |= 1u << index;
  return rc;
}

// Makes sure the procset is defined before its dictionary is opened, so a caller need not call
// EmitProcSet first. A procset that is already open is not begun twice.
uint16_t GPSLib::BeginProcSet(int index) {
  if (index < 0 || index >= kPSProcSetCount) return kPSBadIndex;
  uint16_t rc = EmitProcSet(index);
  if (fBegunProcSets & (1u << index)) return rc;
  // The stack has room for every procset once.
  if (fOpenProcSetCount >= static_cast<int32_t>(std::size(fOpenProcSets))) return rc;
  std::string line(PSProcSet(index).name);
  line += " begin";
  if (rc == kPSOk) rc = PutLine(line);
  fBegunProcSets |= 1u << index;
  fOpenProcSets[fOpenProcSetCount++] = index;
  return rc;
}

// PostScript's end closes whichever dictionary is on top, so only the last procset begun may be
// ended. With 0 and then 1 open, ending 0 writes nothing and returns kPSOk; after 1 is ended,
// ending 0 works.
uint16_t GPSLib::EndProcSet(int index) {
  if (index < 0 || index >= kPSProcSetCount) return kPSBadIndex;
  if (!(fBegunProcSets & (1u << index)) || fOpenProcSetCount == 0 ||
      fOpenProcSets[fOpenProcSetCount - 1] != index)
    return kPSOk;
  fBegunProcSets &= ~(1u << index);
  --fOpenProcSetCount;
  return PutLine("end");
}

// The name is cleared first, so a bad index leaves an empty string and not the caller's old text.
uint16_t GPSLib::GetProcSetName(int index, std::string& name) const {
  name.clear();
  if (index < 0 || index >= kPSProcSetCount) return kPSBadIndex;
  name.assign(PSProcSet(index).name);
  return kPSOk;
}

uint16_t GPSLib::ShowPage() { return WriteOp(kPSOpShowPage); }

uint16_t GPSLib::GSave() { return WriteText("gsave\r"); }

uint16_t GPSLib::GRestore() { return WriteText("grestore\r"); }

uint16_t GPSLib::WritePageHeader() {
  ++fPageCount;
  // Width and height are compared separately, so the resulting box can be larger than any single
  // page: 612 x 792 and 842 x 595 give 842 x 792.
  if (fPageWidth > fMaxPageWidth) fMaxPageWidth = fPageWidth;
  if (fPageHeight > fMaxPageHeight) fMaxPageHeight = fPageHeight;
  char line[48];
  std::snprintf(line, sizeof line, "%%%%Page: %u %u", fPageCount, fPageCount);
  PutLine(line);
  PutLine("%%BeginPageSetup");
  if (fPageDeviceChanged) WritePageDevice();
  // Paired with the grestore in WritePageTrailer, so what the fragments and the negative transfer
  // change in the graphics state ends with the page.
  PutLine("gsave");
  if (fPageSetupTextsPresent) {
    for (const std::string& text : fPageSetupTexts)
      if (IsSendableFragment(text)) PutLine(text);
  }
  // The transfer function turns a level of 0.25 into 0.75. The erasepage has to follow it, because
  // it repaints the page through the new function and so inverts the background too.
  if (fNegative) PutLine("{1 exch sub} settransfer erasepage");
  PutLine("/MOVE 1 def");
  PutLine("%%EndPageSetup");
  return kPSOk;
}

// Shows the page with the word that ShowPage uses, then undoes the page's gsave. The page message
// carries the number that WritePageHeader counted.
uint16_t GPSLib::WritePageTrailer() {
  PutLine("AS");
  PutLine("grestore");
  char line[48];
  std::snprintf(line, sizeof line, "(%%%%[Page: %u]%%%%) =", fPageCount);
  PutLine(line);
  PutLine("%%PageTrailer");
  return kPSOk;
}

uint16_t GPSLib::WriteDocumentTrailer(bool endOfJobLast) {
  std::string t = "%%Trailer\r\n";
  char box[64];
  std::snprintf(box, sizeof box, "%%%%BoundingBox: 0 0 %d %d\r\n", fMaxPageWidth, fMaxPageHeight);
  t += box;
  t += "%%DocumentNeededResources:\r\n";
  t += "%%DocumentSuppliedResources:\r\n";
  if (fErrorHandler) {
    t.append("%%+ file ").append(kPSErrorHandlerName).append(" ");
    t.append(kPSErrorHandlerVersion).append("\r\n");
  }
  for (int i = 0; i < kPSProcSetCount; ++i) {
    if (!(fEmittedProcSets & (1u << i))) continue;
    t += "%%+ procset ";
    AppendProcSetResourceLine(t, i);
    t += "\r\n";
  }
  WriteText(t);
  // Closes the procsets still open, from the top of the stack down, and clears their bits so that
  // a later BeginProcSet can open them again. With both procsets open this writes two end lines.
  while (fOpenProcSetCount > 0) {
    int index = fOpenProcSets[--fOpenProcSetCount];
    fBegunProcSets &= ~(1u << index);
    PutLine("end");
  }
  char pages[32];
  std::snprintf(pages, sizeof pages, "%%%%Pages: %u", fPageCount);
  PutLine(pages);
  PutLine("(%%[LastPage]%%) =");
  PutLine("%%EOF");
  if (endOfJobLast) PutChar(kEndOfJob);
  return kPSOk;
}
