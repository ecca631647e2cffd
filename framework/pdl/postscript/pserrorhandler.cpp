// The error-handler resource: prints the error, the offending command, the
// memory and the stacks on a page of its own instead of losing the job silently.
#include "framework/pdl/postscript/psprocsets.h"

// systemdict is read-only in level 2: the helpers go into it only where it
// can be written, and always into userdict. Every step runs under stopped,
// so the handler itself never raises an error.
const char kPSErrorHandlerSource[] = R"PS(/$xioerr 40 dict def
$xioerr begin
/x 72 def /y 700 def /ind 0 def /fresh false def /=str 256 string def
/typenames << /conditiontype (-condition-) /filetype (-filestream-) /fonttype (-fontid-)
 /gstatetype (-gstate-) /locktype (-lock-) /marktype (-mark-) /nulltype (-null-)
 /savetype (-savelevel-) /arraytype (-array-) /packedarraytype (-packedarray-)
 /dicttype (-dictionary-) >> def
/prnt {dup type /stringtype ne {=str cvs} if show /fresh false def} bind def
/nl {/y y 12 sub def y 72 lt {showpage /y 700 def /fresh true def} if
 x ind 12 mul add y moveto} bind def
/elem {dup type dup typenames exch known {typenames exch get prnt pop} {
 dup /operatortype eq {pop (--) prnt =str cvs prnt (--) prnt} {
 dup /nametype eq {pop dup xcheck not {(/) prnt} if =str cvs prnt} {
 /stringtype eq {(\() prnt prnt (\)) prnt} {=str cvs prnt} ifelse} ifelse} ifelse} ifelse
} bind def
/stk {$error 1 index known {exch prnt $error exch get dup length =str cvs prnt
 ( elements) prnt /ind ind 1 add def nl {elem nl} forall /ind ind 1 sub def nl}
 {pop pop} ifelse} bind def
/dstk {$error /dstack known {(DICTIONARY STACK :  ) prnt $error /dstack get dup length
 =str cvs prnt ( elements) prnt /ind ind 1 add def nl
 {dup elem dup type /dicttype eq {(\() prnt length =str cvs prnt (\)) prnt} {pop} ifelse
  nl} forall /ind ind 1 sub def nl} if} bind def
/report {showpage gsave initgraphics /Times-Roman findfont 10 scalefont setfont
 /y 700 def /ind 0 def x y moveto
 (ERROR: ) prnt $error /errorname get elem nl
 (OFFENDING COMMAND: ) prnt $error /command get elem nl
 (VIRTUAL MEMORY:  ) prnt currentglobal {(global:  )} {(local:  )} ifelse prnt
 vmstatus =str cvs prnt ( maximum  ) prnt =str cvs prnt ( used  ) prnt
 =str cvs prnt ( savelevels) prnt nl
 (OPERATOR STACK :  ) /ostack stk
 (EXECUTION STACK :  ) /estack stk
 dstk fresh not {showpage} if grestore} bind def
end
userdict /$xioerr $xioerr put
systemdict wcheck {systemdict /$xioerr $xioerr put} if
errordict wcheck {errordict /handleerror {
 $error /newerror get {$error /newerror false put
  $error /errorname get /timeout ne {$xioerr begin {report} stopped pop end} if} if
} bind put} if
)PS";
