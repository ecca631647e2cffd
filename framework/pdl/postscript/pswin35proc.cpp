// The body of the compatibility procset "MS_Win35_Proc".
#include "framework/pdl/postscript/psprocsets.h"

// A raw string, so line ends and characters stand in it as typed. bd comes first because the
// definitions after it are made with it; ld then makes the short aliases. sc takes red, green and
// blue up to 255: three equal values go to setgray, so 128 128 128 sets 128/255, others go to
// setrgbcolor, and scignore drops all three. FE fills an array from a first to a last code with
// names made of G and two hex digits: 10 gives G0A, 65 gives G41.
const char kPSWin35ProcText[] = R"PS(94 dict def MS_Win35_Proc begin
/bd {bind def} bind def /in {72 mul} bd /ed {exch def} bd /ld {load def} bd
/tr /translate ld /gs /gsave ld /gr /grestore ld /rmt /rmoveto ld /rlt /rlineto ld
/rct /rcurveto ld /st /stroke ld /n /newpath ld /sm /setmatrix ld /cm /currentmatrix ld
/cp /closepath ld /ARC /arcn ld /lc /setlinecap ld /ml /setmiterlimit ld
/sl /setlinewidth ld /lj /setlinejoin ld
/TR {65536 div} bd
/scignore false def
/sc {scignore {pop pop pop} {3 copy eq exch 3 index eq and {pop pop 255 div setgray}
 {255 div 3 1 roll 255 div 3 1 roll 255 div 3 1 roll setrgbcolor} ifelse} ifelse} bd
/fC [0 0 0] def /FC {fC astore pop} bd
/hC [0 0 0] def /HC {hC astore pop} bd
/pC [0 0 0] def /PC {pC astore pop} bd
/sM matrix def /mxF matrix def /mxE matrix def /mxUE matrix def /mxUF matrix def
/PenW 1 def /iPen 5 def /fBE false def /fPP false def
/iDevRes {72 0 matrix defaultmatrix dtransform dup mul exch dup mul add sqrt} bd
/SS {fPP {/SV save def} {gsave} ifelse} bd
/RS {fPP {SV restore} {grestore} ifelse} bd
/EJ {gsave showpage grestore} bd
/#C {userdict begin /#copies ed end} bd
/FEbuf 2 string def /FEglyph 3 string def
/FE {1 exch {FEglyph 0 (G00) putinterval dup 16 FEbuf cvrs dup length 1 eq
 {FEglyph exch 2 exch putinterval} {FEglyph exch 1 exch putinterval} ifelse
 1 index exch FEglyph cvn put} for pop} bd
/SM {/smR ed /smO ed /smH ed /smW ed /smT ed /smL ed
 smO 90 eq {smW 0 translate 90 rotate} {smO 180 eq {smW smH translate 180 rotate} if} ifelse
 smL smT neg smH add translate 7200 smR div dup neg scale
 0 0 transform 0.25 sub round 0.25 add exch 0.25 sub round 0.25 add exch itransform translate} bd
/SJ {/dxBreak ed /Break ed /fBE true def} bd
end )PS";
