// The body of the system's procset "KV_Standard_Proc": the procedures behind
// the operator words, their variables and their start state.
#include "framework/pdl/postscript/psprocsets.h"

// Variables are stored into the procset's own dictionary (kvset), whatever
// dictionary is current when a word runs.
const char kPSStandardProcText[] = R"PS(200 dict def KV_Standard_Proc begin
/bd {bind def} bind def
/kvset {KV_Standard_Proc 3 1 roll put} bd
/ARCDIR 1 def /BBOXL 0 def /BBOXT 0 def /BBOXR 0 def /BBOXB 0 def
/NUMPTS 0 def /ELLIPSEDX 0 def /ELLIPSEDY 0 def /CLIPREGION 0 def
/DESTWIDTH 0 def /DESTHEIGHT 0 def /COLORMAPPING 0 def /COLORDEPTH 8 def
/SRCWIDTH 0 def /SRCHEIGHT 0 def /TRANSPARENTPATTERN 0 def /ROPCODE 204 def
/FILLMODE 1 def /CLIPMODE 1 def /TRANSPARENCY 0 def /MOVE 1 def
/STARTLINE 0 def /BLOCKHEIGHT 0 def /COMPMODE 0 def /DECODER 0 def
/IMGSPACE /DeviceGray def /IMGDECODE [0 1] def /PALDATA () def /PALDEPTH 8 def
/EXECDATA {pop} def /imgsave null def
/TYPE_NULL 0 def /TYPE_COLOR_GRAY 1 def /TYPE_COLOR_RGB 2 def /TYPE_PATTERN 3 def
/COLOR_GRAY_O 1 def /COLOR_R_O 2 def /COLOR_G_O 3 def /COLOR_B_O 4 def /PATTERN_ID 5 def
/BRUSH_TYPE 10 def /PEN_TYPE 20 def
/xlattr [64 {0} repeat] def
/mappings 10 array def
/kvfonts 64 dict def
/roplist << 34 [1 0] 136 [1 0] 184 [0 1] 186 [1 0] 226 [1 0] >> def
/patbuf null def /patdict null def /patmatrix null def /pattrans null def
/pattranscreated false def /patblocks [] def
/a {/ARCDIR exch kvset} bd
/b {/BBOXB exch kvset /BBOXR exch kvset /BBOXT exch kvset /BBOXL exch kvset} bd
/c {/NUMPTS exch kvset} bd
/d {/ELLIPSEDY exch kvset /ELLIPSEDX exch kvset} bd
/e {/CLIPREGION exch kvset} bd
/g {/DESTHEIGHT exch kvset /DESTWIDTH exch kvset} bd
/h {/COLORMAPPING exch kvset} bd
/i {/COLORDEPTH exch kvset} bd
/j {/SRCWIDTH exch kvset} bd
/k {/SRCHEIGHT exch kvset} bd
/m {/TRANSPARENTPATTERN exch kvset} bd
/T {/FILLMODE exch kvset} bd
/U {/CLIPMODE exch kvset} bd
/Z {/TRANSPARENCY exch kvset} bd
/R3 {/ROPCODE exch kvset} bd
/bboxhc {BBOXL BBOXR add 2 div} bd
/bboxvc {BBOXT BBOXB add 2 div} bd
/bboxhr {BBOXR BBOXL sub 2 div} bd
/bboxvr {BBOXB BBOXT sub 2 div} bd
/elrx {ELLIPSEDX 2 div} bd
/elry {ELLIPSEDY 2 div} bd
/tokread {currentfile token not {stop} if} bd
/EllipticPath {
 matrix currentmatrix 8 1 roll translate
 exch dup 0 eq {pop pop 100000000} {div} ifelse 1 exch scale
 3 1 roll exch 360 exch sub exch 360 exch sub 0 0 5 2 roll
 ARCDIR 0 eq {arc} {arcn} ifelse setmatrix} bd
/angfrvec {2 copy 0 eq exch 0 eq and {pop pop 0} {exch atan} ifelse} bd
/ptang {bboxvc sub bboxhr mul bboxvr dup 0 eq {pop 1} if div
 exch bboxhc sub exch angfrvec} bd
/arcparams {ptang 3 1 roll ptang exch bboxhr dup bboxvr} bd
/A {arcparams bboxhc bboxvc EllipticPath} bd
/C {arcparams bboxhc bboxvc EllipticPath closepath} bd
/AA {bboxhc bboxvc moveto arcparams bboxhc bboxvc EllipticPath closepath} bd
/D {ARCDIR /ARCDIR 1 kvset bboxhc bboxhr add bboxvc moveto
 0 360 bboxhr bboxhr bboxvr bboxhc bboxvc EllipticPath closepath /ARCDIR exch kvset} bd
/qarc {matrix currentmatrix 5 1 roll 4 2 roll translate
 elrx 0 ne {1 elry elrx div scale} if 0 0 elrx 5 -2 roll arc setmatrix} bd
/AB {BBOXR elrx sub BBOXT moveto
 BBOXR elrx sub BBOXT elry add 270 360 qarc
 BBOXR elrx sub BBOXB elry sub 0 90 qarc
 BBOXL elrx add BBOXB elry sub 90 180 qarc
 BBOXL elrx add BBOXT elry add 180 270 qarc closepath} bd
/BP {moveto exch dup 0 rlineto exch 0 exch rlineto neg 0 rlineto closepath} bd
/B {BP P} bd
/M {NUMPTS 0 gt {
 {currentpoint} stopped {true} {pop pop false} ifelse
 tokread tokread 3 -1 roll {moveto} {lineto} ifelse
 NUMPTS 1 sub {tokread tokread lineto} repeat} if} bd
/BZ {NUMPTS 3 idiv {tokread tokread tokread tokread tokread tokread curveto} repeat} bd
/S {O tokread tokread tokread {exch tokread add exch tokread
 3 copy 1 4 2 roll B 3 -1 roll add exch} repeat pop pop} bd
/O {newpath /MOVE 1 kvset} bd
/N {closepath /MOVE 1 kvset} bd
/Q {MOVE 1 eq {moveto xlattr PEN_TYPE get TYPE_NULL eq {/MOVE 0 kvset} if} {lineto} ifelse} bd
/setrgbgray {3 copy eq exch 3 index eq and {pop pop setgray} {setrgbcolor} ifelse} bd
/setpatternfill {TRANSPARENCY 1 eq TRANSPARENTPATTERN 1 eq and 1 index patbuf eq and {
 pop pattranscreated not {
  patdict dup length 1 add dict copy dup /KVTrans true put patmatrix makepattern
  /pattrans exch kvset /pattranscreated true kvset} if pattrans} if setpattern} bd
/pssetfill {xlattr 1 index get
 dup TYPE_COLOR_RGB eq {pop xlattr 1 index 2 add get xlattr 2 index 3 add get
  xlattr 4 -1 roll 4 add get setrgbgray} {
 dup TYPE_COLOR_GRAY eq {pop xlattr exch 1 add get 0.0001 sub dup 0 lt {pop 0} if setgray} {
 TYPE_PATTERN eq {xlattr exch 5 add get setpatternfill} {pop} ifelse} ifelse} ifelse} bd
/psisfill {xlattr 1 index get TYPE_NULL eq {pop false} {pssetfill true} ifelse} bd
/dofill {FILLMODE 1 eq {eofill} {fill} ifelse} bd
/P {ROPCODE 170 eq {newpath} {
 xlattr BRUSH_TYPE get TYPE_NULL ne {xlattr PEN_TYPE get TYPE_NULL ne
  {gsave BRUSH_TYPE pssetfill dofill grestore} {BRUSH_TYPE pssetfill dofill} ifelse} if
 xlattr PEN_TYPE get TYPE_NULL ne {PEN_TYPE pssetfill stroke} if newpath} ifelse
 /MOVE 1 kvset} bd
/PW {xlattr BRUSH_TYPE get TYPE_NULL ne {xlattr PEN_TYPE get TYPE_NULL ne
  {gsave dofill grestore} {dofill} ifelse} if
 xlattr PEN_TYPE get TYPE_NULL ne {stroke} if newpath /MOVE 1 kvset} bd
/setgrayslot {exch 255 div xlattr 2 index 1 add 3 -1 roll put xlattr exch TYPE_COLOR_GRAY put} bd
/setrgbslot {xlattr 1 index TYPE_COLOR_RGB put 4 1 roll
 3 index 4 add exch 255 div xlattr 3 1 roll put
 2 index 3 add exch 255 div xlattr 3 1 roll put
 1 index 2 add exch 255 div xlattr 3 1 roll put pop} bd
/takepattern {count 0 gt {dup type /integertype eq {pop} if} if
 count 0 gt {dup type /dicttype ne {patbuf} if} {patbuf} ifelse} bd
/setpatslot {1 index null eq {xlattr exch TYPE_NULL put pop} {
 xlattr 1 index TYPE_PATTERN put 5 add xlattr exch 3 -1 roll put} ifelse} bd
/E {xlattr BRUSH_TYPE TYPE_NULL put} bd
/I {xlattr PEN_TYPE TYPE_NULL put} bd
/F {BRUSH_TYPE setgrayslot} bd
/J {PEN_TYPE setgrayslot} bd
/H {BRUSH_TYPE setrgbslot} bd
/L {PEN_TYPE setrgbslot} bd
/G {takepattern BRUSH_TYPE setpatslot} bd
/K {takepattern PEN_TYPE setpatslot} bd
/CB {initclip newpath BP clip newpath} bd
/AG {initclip CLIPMODE 0 eq {eoclip} {clip} ifelse newpath} bd
/Y {initclip} bd
/V {setlinewidth} bd
/W {0 setdash} bd
/AH {setlinecap} bd
/AI {setlinejoin} bd
/AJ {dup 1 lt {pop 1} if setmiterlimit} bd
/AC {scale} bd
/AD {rotate} bd
/AE {translate} bd
/AF {systemdict /initmatrix get exec} bd
/AS {showpage} bd
/AK {0 eq {/IMGSPACE /DeviceGray kvset /IMGDECODE [0 1] kvset}
 {/IMGSPACE /DeviceRGB kvset /IMGDECODE [0 1 0 1 0 1] kvset} ifelse} bd
/AL {/PALDATA exch kvset /PALDEPTH exch kvset
 0 eq {/DeviceGray 1} {/DeviceRGB 3} ifelse PALDATA length exch idiv 1 sub
 dup 255 gt {pop 255} if dup 0 lt {pop 0} if
 [/Indexed 4 -2 roll PALDATA] /IMGSPACE exch kvset} bd
/AQ {/DECODER exch kvset /COMPMODE exch kvset /BLOCKHEIGHT exch kvset /STARTLINE exch kvset} bd
/AN {AQ} bd
/l {EXECDATA} bd
/AO {} bd
/checkropmask {COLORDEPTH 1 eq ROPCODE roplist exch known and
 dup {roplist ROPCODE get exch} if} bd
/ncomps {IMGSPACE dup type /arraytype eq {pop 1} {/DeviceRGB eq {3} {1} ifelse} ifelse} bd
/imgdecode {IMGSPACE type /arraytype eq {[0 1 COLORDEPTH bitshift 1 sub]} {IMGDECODE} ifelse} bd
/wrapfile {currentfile DECODER 1 eq {/ASCIIHexDecode filter} if
 DECODER 2 eq {/ASCII85Decode filter} if} bd
/datafile {dup COMPMODE 1 eq {/RunLengthDecode filter} if COMPMODE 2 eq {/DCTDecode filter} if} bd
/drainfiles {COMPMODE 0 ne {flushfile} {pop} ifelse DECODER 0 ne {flushfile} {pop} ifelse} bd
/imgdict {8 dict begin /Decode exch def /DataSource exch def /ImageType 1 def
 /Width SRCWIDTH def /Height BLOCKHEIGHT def /BitsPerComponent COLORDEPTH def
 /ImageMatrix [SRCWIDTH 0 0 SRCHEIGHT 0 STARTLINE neg] def currentdict end} bd
/imgread {pop gsave wrapfile datafile
 SRCWIDTH 0 gt SRCHEIGHT 0 gt and BLOCKHEIGHT 0 gt and {
  {currentpoint} stopped {0 0} if translate SRCWIDTH SRCHEIGHT scale
  DESTWIDTH SRCWIDTH div DESTHEIGHT SRCHEIGHT div scale
  checkropmask {1 index exch imgdict BRUSH_TYPE pssetfill imagemask}
  {IMGSPACE setcolorspace dup imgdecode imgdict image} ifelse} if
 drainfiles grestore} bd
/AP {/EXECDATA /imgread load kvset /imgsave save kvset} bd
/AR {imgsave restore} bd
/rowbytes {SRCWIDTH COLORDEPTH mul ncomps mul 7 add 8 idiv} bd
/srcproc {1 index 0 get 1 index length lt {1 index 0 get get exch dup 0 get 1 add 0 exch put}
 {pop pop ()} ifelse} bd
/patpaint {begin
 KVMask {KVTrans not {KVSpace setcolorspace KVOne aload pop setcolor 0 0 KVW KVH rectfill} if
  KVSpace setcolorspace KVZero aload pop setcolor KVW KVH scale
  << /ImageType 1 /Width KVW /Height KVH /BitsPerComponent 1 /Decode [0 1]
   /ImageMatrix [KVW 0 0 KVH 0 0] /DataSource [[0] KVBlocks /KVSrc load /exec load] cvx >> imagemask}
 {KVSpace setcolorspace KVW KVH scale
  << /ImageType 1 /Width KVW /Height KVH /BitsPerComponent KVDepth /Decode KVDecode
   /ImageMatrix [KVW 0 0 KVH 0 0] /DataSource [[0] KVBlocks /KVSrc load /exec load] cvx >> image}
 ifelse end} bd
/patmake {<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 SRCWIDTH SRCHEIGHT]
  /XStep SRCWIDTH /YStep SRCHEIGHT /PaintProc /patpaint load
  /KVW SRCWIDTH /KVH SRCHEIGHT /KVDepth COLORDEPTH /KVDecode imgdecode /KVSpace IMGSPACE
  /KVMask COLORDEPTH 1 eq /KVTrans false /KVBlocks patblocks /KVSrc /srcproc load >>
 dup /KVOne ncomps 3 eq {[1 1 1]} {[1]} ifelse put
 dup /KVZero ncomps 3 eq {[0 0 0]} {[0]} ifelse put
 /patdict exch kvset
 DESTWIDTH SRCWIDTH div DESTHEIGHT SRCHEIGHT div matrix scale /patmatrix exch kvset
 patdict patmatrix makepattern dup /patbuf exch kvset /pattranscreated false kvset} bd
/patread {DECODER 0 eq COMPMODE 0 eq and {
  dup 0 gt {currentfile exch string readstring pop} {pop ()} ifelse}
 {pop rowbytes BLOCKHEIGHT mul wrapfile datafile 3 -1 roll
  dup 0 gt {string 1 index exch readstring pop} {pop ()} ifelse
  3 1 roll drainfiles} ifelse
 patblocks length 1 add array dup 0 patblocks putinterval
 dup dup length 1 sub 4 -1 roll put /patblocks exch kvset
 STARTLINE BLOCKHEIGHT add SRCHEIGHT ge SRCWIDTH 0 gt and SRCHEIGHT 0 gt and {patmake} if} bd
/AM {/EXECDATA /patread load kvset /patblocks [] kvset} bd
/trpat {xlattr BRUSH_TYPE get TYPE_PATTERN eq TRANSPARENCY 1 eq and} bd
/DrawChars {/kvDK exch kvset /kvDA exch kvset
 0 1 2 index length 1 sub {1 index 1 index 1 getinterval
  gsave currentpoint newpath moveto dup true charpath fill grestore
  kvDK 3 eq {stringwidth rmoveto pop} {pop
   kvDK 0 eq {kvDA exch 2 mul 2 getinterval aload pop rmoveto} {
   kvDK 1 eq {kvDA exch get 0 rmoveto} {kvDA exch get 0 exch rmoveto} ifelse} ifelse} ifelse
 } for pop} bd
/kvtext {/kvTK exch kvset /kvTP exch kvset
 dup 0 eq {pop trpat {kvTK DrawChars} {kvTP} ifelse} {
  /kvTB exch kvset currentpoint /kvTY exch kvset /kvTX exch kvset
  1 1 kvTB {/kvTO exch kvset
   [[kvTO 0] [0 kvTO neg] [kvTO kvTO neg]] {aload pop kvTY add exch kvTX add exch moveto
    2 copy kvTP} forall} for
  kvTX kvTY moveto kvTP} ifelse} bd
/xysB {{xyshow} 0 kvtext} bd
/xsB {{xshow} 1 kvtext} bd
/ysB {{yshow} 2 kvtext} bd
/ssB {{pop show} 3 kvtext} bd
/sB {null exch ssB} bd
/XYS {xysB} bd
/XS {xsB} bd
/YS {ysB} bd
/SH {sB} bd
/dict2readwrite {dup length 1 add dict exch
 {1 index /FID eq {pop pop} {3 copy put pop pop} ifelse} forall} bd
/splitstr {dup length 3 lt {5} {dup length 3 sub 2 copy 3 getinterval cvi
 3 1 roll 0 exch getinterval exch} ifelse} bd
/kvfindfont {kvfonts 1 index known {kvfonts exch get} {
 dup type /nametype eq {dup where {exch get} {findfont} ifelse} {findfont} ifelse} ifelse} bd
/SF {kvfindfont dup /FontType get 3 eq {exch pop exch makefont}
 {3 1 roll matrix rotate matrix concatmatrix makefont} ifelse setfont} bd
/DF {dup type /stringtype eq {dup cvn exch kvfonts 2 index known {pop} {
  splitstr mappings exch get exch cvn findfont exch
  dup type /arraytype eq {dup length 0 gt} {false} ifelse
  {exch dict2readwrite dup /Encoding 4 -1 roll put 1 index exch definefont} {pop} ifelse
  kvfonts 2 index 3 -1 roll put} ifelse} if SF} bd
/initmatrix {systemdict /initmatrix get exec currentpagedevice /PageSize get aload pop gt
 {[0 1 -1 0 currentpagedevice /PageSize get 0 get 0] concat} if} bd
/restore {/pp_save where {pop dup pp_save eq} {false} ifelse
 {xlattr aload pop 64 index systemdict /restore get exec xlattr astore pop pop}
 {systemdict /restore get exec} ifelse} bd
0 0 0 0 b 0 0 d 0 c 8 i 0 j 0 k 0 0 g 1 T 1 U 0 AK [] W 0 V E 0 0 0 L
0 e 0 h 1 a 0 Z 0 m 204 R3 /MOVE 1 kvset
end )PS";
