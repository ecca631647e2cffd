// The font procsets and the encoding vectors.
#include "framework/pdl/postscript/psfontprocsets.h"

#include <string_view>

#include "framework/pdl/postscript/psencodings.h"
#include "framework/pdl/postscript/pslib.h"
#include "framework/pdl/postscript/psprocsets.h"

namespace {

// Type 1 fonts built from the system's glyph outlines; the encrypted part
// follows DefineNewType1Font in the stream.
constexpr std::string_view kType1 = R"PS(/GBufHex 2 string def /GBufGlyph 3 string def
/fM [1 0 0 1 0 0] def
/t1mF {findfont dup length 3 add dict exch {1 index /FID ne {3 copy put} if pop pop} forall
 1 index exch definefont fM makefont def} bind def
/GInitEncoding {1 exch {GBufGlyph 0 (G00) putinterval dup 16 GBufHex cvrs dup length 1 eq
 {GBufGlyph exch 2 exch putinterval} {GBufGlyph exch 1 exch putinterval} ifelse
 1 index exch GBufGlyph cvn put} for pop} bind def
/t1num {1000 add 4 string cvs 1 3 getinterval putinterval} bind def
/T1InitFont {/t1newfontid exch def /t1newsubfontid exch def
 /t1newfontname 9 string dup 0 (DDL) putinterval dup 3 t1newfontid t1num
 dup 6 t1newsubfontid t1num cvn def} bind def
/DefineNewType1Font {T1InitFont 1 exch div 11 dict begin /FontName t1newfontname def
 /PaintType 0 def /FontType 1 def /FontMatrix [2 index 0 0 5 index 0 0] def
 /Encoding 256 array dup 0 255 GInitEncoding def /FontBBox {0 0 0 0} def
 pop currentdict end currentfile eexec} bind def
)PS";

// Type 3 bitmap fonts: every glyph an image mask read from the stream.
constexpr std::string_view kType3Head = R"PS(/T3FastDL 0 def
/StdWinLatin1Encoding [)PS";

// Starts with the bracket that closes the array left open by kType3Head. DefineNewFont takes font
// number, sub number, width and size; insertnum pads a number to three digits by adding 1000 and
// dropping the first digit (1 becomes 1001, then 001), which names the font DDL001000. AddImg
// takes a nine-element array and reads the bitmap that follows it in the stream. T3ReadBits splits
// the data into strings of at most 1000 bytes, so 2500 bytes become 1000, 1000 and 500, and T3src
// hands them to imagemask one by one.
constexpr std::string_view kType3Tail = R"PS(] def
/fM [1 0 0 1 0 0] def
/t3mF {findfont dup length 3 add dict exch {1 index /FID ne {3 copy put} if pop pop} forall
 1 index exch definefont fM makefont def} bind def
/insertnum {1000 add 4 string cvs 1 3 getinterval putinterval} bind def
/T3src {1 index 0 get 1 index length lt {1 index 0 get get exch dup 0 get 1 add 0 exch put}
 {pop pop ()} ifelse} bind def
/T3ReadBits {T3FastDL 0 eq {currentfile} {currentfile /ASCII85Decode filter} ifelse
 /T3file exch def
 [exch {dup 0 le {pop exit} if dup 1000 gt {1000} {dup} ifelse
  dup string T3file exch T3FastDL 0 eq {readhexstring} {readstring} ifelse pop
  3 1 roll sub} loop] T3FastDL 0 eq {} {T3file flushfile} ifelse} bind def
/T3G 12 dict def
/T3Glyph {T3G begin
 /gSub exch def /gH exch def /gW exch def /gYo exch def /gXo exch def /gAy exch def /gAx exch def
 /gCode exch def /gFont exch def
 /gDdl 9 string dup 0 (ddl) putinterval dup 3 gFont insertnum dup 6 gSub insertnum cvn def
 /gDDL 9 string dup 0 (DDL) putinterval dup 3 gFont insertnum dup 6 gSub insertnum cvn def
 /gN gW 7 add 8 idiv gH mul def
 gCode gN 0 gt {[gAx gAy gXo gYo gW gXo add gH gYo add 1 add /setcachedevice load gW gH true
   [1 0 0 1 gXo neg gYo neg] [[0] gN T3ReadBits /T3src load /exec load] cvx true] cvx}
  {[gAx gAy /setcharwidth load false] cvx} ifelse
 gDdl where {gDdl get} {gDDL findfont} ifelse end} bind def
/T3DdlCh {aload pop T3Glyph
 7 string dup 0 (p) putinterval dup 1 T3G /gFont get insertnum dup 4 T3G /gCode get insertnum cvn
 3 1 roll} bind def
/T3DdlChStd {aload pop T3Glyph StdWinLatin1Encoding T3G /gCode get get 3 1 roll} bind def
/AddGlyph {dup /Encoding get 4 index 4 index put /CharProcs get 3 1 roll put pop} bind def
/AddImg {T3DdlCh AddGlyph} bind def
/AddImgStd {T3DdlChStd AddGlyph} bind def
/T3initFont {/NF3size exch def /NF3width exch def /NF3subid exch def /NF3id exch def
 /NF3bbox [0 0 0 0] def
 /NF3dict 9 string dup 0 (ddl) putinterval dup 3 NF3id insertnum dup 6 NF3subid insertnum cvn def
 /NF3name 9 string dup 0 (DDL) putinterval dup 3 NF3id insertnum dup 6 NF3subid insertnum cvn def
} bind def
/PSNewDict {10 dict begin /FontType 3 def /FontName NF3name def
 /FontMatrix [1 NF3width dup 0 eq {pop 1} if div 0 0 -1 NF3size dup 0 eq {pop 1} if div 0 0] def
 /FontBBox NF3bbox def /Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for
 /CharProcs 257 dict def CharProcs /.notdef {0 0 setcharwidth false} put
 /BuildChar {exch begin Encoding exch get CharProcs exch 2 copy known not {pop /.notdef} if
  get exec {imagemask} if end} bind def currentdict end} bind def
/DefineNewFont {T3initFont NF3name PSNewDict definefont NF3dict exch def} bind def
)PS";

// Type 42 fonts: TrueType data in the sfnts strings, glyphs sent as needed.
constexpr std::string_view kType42 = R"PS(/fM [1 0 0 1 0 0] def
/t42num {1000 add 4 string cvs 1 3 getinterval putinterval} bind def
/initFont {/t42subfontid exch def /t42fontid exch def
 /t42newfontname 9 string dup 0 (DDL) putinterval dup 3 t42fontid t42num
 dup 6 t42subfontid t42num cvn def} bind def
/t42mF {findfont dup length 3 add dict exch {1 index /FID ne {3 copy put} if pop pop} forall
 1 index exch definefont fM makefont def} bind def
/t42gname {10 string cvs dup length 1 add string dup 0 (G) putinterval dup 1 4 -1 roll
 putinterval cvn} bind def
/T42DCS 257 dict dup begin /.notdef 0 def 0 1 255 {t42gname 0 def} for end readonly def
/Type42Encoding {/Encoding 256 array def 0 1 255 {Encoding exch dup t42gname put} for} bind def
/Type42DictBegin {/PaintType 0 def /FontType 42 def /FontMatrix [1 0 0 1 0 0] def
 /FontBBox [0 0 0 0] def /sfnts} bind def
/t42CSB {/CharStrings 266 dict def T42DCS {CharStrings 3 1 roll put} forall} bind def
/T42NumChars 0 def
/t42BBC {/T42NumChars exch def} bind def
/t42EBC {T42NumChars {CharStrings 3 1 roll put} repeat} bind def
)PS";

// Puts the Type 3 procset together from head, generated name list and tail. T3DdlChStd indexes the
// list by character code, so it must hold exactly 256 names.
std::string BuildType3() {
  // The head ends inside an open array, so nothing but names may be added before the tail.
  std::string text(kType3Head);
  for (int code = 0; code < 256; ++code) {
    // The Windows Latin 1 names, without the no-break space and the two
    // caron letters that the bitmap fonts leave out.
    const char* name = PSGlyphName(kPSVectorWin1252, static_cast<uint8_t>(code));
    // The names are replaced and not skipped: dropping an entry would move all later codes down by
    // one.
    if (code == 0x8E || code == 0x9E || code == 0xA0) name = ".notdef";
    // The slash makes it a literal name; without it the interpreter would try to execute the glyph
    // name while building the array.
    text += '/';
    text += name;
    // Eight names a line keep the lines short: the longest name here has 14 letters, so eight of
    // them take at most 8 * 15 = 120 characters.
    if (code % 8 == 7) text += '\n';
  }
  text += kType3Tail;
  // Converted last, so that the line ends added in the loop become CR LF together with those of
  // the two literals.
  return PSWithCrLf(text);
}

// The common end of all writers here: sends the text as bytes and answers its length, which the
// callers pass on or add up.
uint16_t WriteText(GPSLib& lib, const std::string& text) {
  lib.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  // The length is narrowed to 16 bits, so it is exact only for texts of up to 65,535 bytes.
  return static_cast<uint16_t>(text.size());
}

}  // namespace

// The text is built at the first call and kept for the life of the program, so the reference may
// be held. Initialising a local static is thread-safe in C++.
const std::string& PSType1ProcsetText() {
  static const std::string text = PSWithCrLf(kType1);
  return text;
}

// Caching matters most here, because BuildType3 looks up 256 glyph names each time it runs.
const std::string& PSType3ProcsetText() {
  static const std::string text = BuildType3();
  return text;
}

const std::string& PSType42ProcsetText() {
  static const std::string text = PSWithCrLf(kType42);
  return text;
}

// Sends the cached string itself, so the length answered and the text from PSType1ProcsetText
// agree.
uint16_t WriteType1Procset(GPSLib& lib) { return WriteText(lib, PSType1ProcsetText()); }

uint16_t WriteType3Procset(GPSLib& lib) { return WriteText(lib, PSType3ProcsetText()); }

uint16_t WriteType42Procset(GPSLib& lib) { return WriteText(lib, PSType42ProcsetText()); }

// Builds one assignment: the array, the index and the new element are pushed, and put stores the
// element. The text has no line end of its own; the writers below add it.
std::string PSMappingText(int vector) {
  std::string text = "mappings ";
  // Gives a single digit, so the vector must lie between 0 and 9; the vectors in use are 0 to 5.
  text += static_cast<char>('0' + vector);
  text += " [";
  // The empty vector becomes a zero-length array and not 256 times ".notdef", which would blank
  // out the font instead of leaving its encoding alone.
  if (vector != kPSVectorEmpty) {
    for (int code = 0; code < 256; ++code) {
      // Breaks before codes 0, 8, 16 and so on, giving 32 lines of eight names, the first one
      // below the bracket.
      if (code % 8 == 0) text += "\r\n";
      text += '/';
      text += PSGlyphName(vector, static_cast<uint8_t>(code));
    }
    text += "\r\n";
  }
  text += "] put ";
  return text;
}

// Sends the vectors regardless of what went out before and records nothing in a GPSSentMappings,
// so a later WriteMapping would send its vector again.
uint16_t WriteAllMappings(GPSLib& lib) {
  uint16_t length = 0;
  for (int v = 0; v < kPSVectorCount; ++v) length += WriteText(lib, PSMappingText(v) + "\r\n");
  return length;
}

// The record is kept by encoding type, not by vector: types 1 and 4 both choose vector 0, and each
// sends it once.
uint16_t WriteMapping(GPSLib& lib, int encodingType, bool normalOutputMode, GPSSentMappings& sent) {
  // The cast keeps slot within 0 to 255, so the bitset calls can't throw.
  size_t slot = static_cast<uint8_t>(encodingType);
  // The range tests come first because the cast wraps: type 256 would become slot 0 and be
  // mistaken for type 0.
  if (encodingType < 0 || encodingType > 255 || sent.test(slot)) return 0;
  uint16_t length = 0;
  if (normalOutputMode)
    length = WriteText(lib, PSMappingText(PSEncodingForType(encodingType).vector) + "\r\n");
  sent.set(slot);
  return length;
}
