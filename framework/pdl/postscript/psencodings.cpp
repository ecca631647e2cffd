// Glyph names of the code pages (the standard names of the glyph list), as data.
#include "framework/pdl/postscript/psencodings.h"

namespace {

// Printable ASCII, codes 0x20 to 0x7E, shared as the lower half of the four Windows vectors. The
// index is the code minus 0x20, so "A" (0x41) sits at 33. Position is the only key: an inserted or
// dropped name would shift every glyph after it.
constexpr const char* kAscii[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b",
    "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};

// Codes 0x80 to 0xFF; nullptr where the code page assigns nothing.
constexpr const char* k1252[128] = {
    "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr, "Zcaron",
    nullptr, nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet",
    "endash", "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, "zcaron",
    "Ydieresis", "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar",
    "section", "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen",
    "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu",
    "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright",
    "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex",
    "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex",
    "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve",
    "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute",
    "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute",
    "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute",
    "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde",
    "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave",
    "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// Indexed by code minus 0x80 like the other upper halves: 0x8C - 0x80 = 12 gives "Sacute". The
// nullptr entries are place holders that keep the later names at their codes, and PSGlyphName
// turns them into ".notdef". Code 0xAD is "softhyphen" here, while k1252 names the same code
// "hyphen"; the names go out to the printer as they stand, so the difference matters to any font
// that holds just one of them.
constexpr const char* k1250[128] = {
    "Euro", nullptr, "quotesinglbase", nullptr, "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", nullptr, "perthousand", "Scaron", "guilsinglleft", "Sacute", "Tcaron", "Zcaron",
    "Zacute", nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet",
    "endash", "emdash", nullptr, "trademark", "scaron", "guilsinglright", "sacute", "tcaron",
    "zcaron", "zacute", "space", "caron", "breve", "Lslash", "currency", "Aogonek", "brokenbar",
    "section", "dieresis", "copyright", "Scedilla", "guillemotleft", "logicalnot", "softhyphen",
    "registered", "Zdotaccent", "degree", "plusminus", "ogonek", "lslash", "acute", "mu",
    "paragraph", "periodcentered", "cedilla", "aogonek", "scedilla", "guillemotright", "Lcaron",
    "hungarumlaut", "lcaron", "zdotaccent", "Racute", "Aacute", "Acircumflex", "Abreve",
    "Adieresis", "Lacute", "Cacute", "Ccedilla", "Ccaron", "Eacute", "Eogonek", "Edieresis",
    "Ecaron", "Iacute", "Icircumflex", "Dcaron", "Dcroat", "Nacute", "Ncaron", "Oacute",
    "Ocircumflex", "Ohungarumlaut", "Odieresis", "multiply", "Rcaron", "Uring", "Uacute",
    "Uhungarumlaut", "Udieresis", "Yacute", "Tcommaaccent", "germandbls", "racute", "aacute",
    "acircumflex", "abreve", "adieresis", "lacute", "cacute", "ccedilla", "ccaron", "eacute",
    "eogonek", "edieresis", "ecaron", "iacute", "icircumflex", "dcaron", "dcroat", "nacute",
    "ncaron", "oacute", "ocircumflex", "ohungarumlaut", "odieresis", "divide", "rcaron", "uring",
    "uacute", "uhungarumlaut", "udieresis", "yacute", "tcommaaccent", "dotaccent"};

// Close to k1252, so the differences are easy to overlook: 0x8E and 0x9E are unassigned, 0xAD is
// "softhyphen", 0xAF is "overscore" instead of "macron", and six letters change, namely 0xD0
// "Gbreve", 0xDD "Idotaccent", 0xDE "Scedilla" and their lower-case partners at 0xF0, 0xFD and
// 0xFE.
constexpr const char* k1254[128] = {
    "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr, nullptr,
    nullptr, nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet",
    "endash", "emdash", "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, nullptr,
    "Ydieresis", "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar",
    "section", "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot",
    "softhyphen", "registered", "overscore", "degree", "plusminus", "twosuperior",
    "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior",
    "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
    "Idieresis", "Gbreve", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
    "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Idotaccent",
    "Scedilla", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring",
    "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute",
    "icircumflex", "idieresis", "gbreve", "ntilde", "ograve", "oacute", "ocircumflex", "otilde",
    "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "dotlessi",
    "scedilla", "ydieresis"};

// This half has holes above 0xA0 as well, at 0xA1 and 0xA5, and it places some names unlike the
// other pages: "dieresis", "caron" and "cedilla" stand at 0x8D to 0x8F, and "Oslash" and "AE" at
// 0xA8 and 0xAF. An entry therefore can't be copied from another table by position.
constexpr const char* k1257[128] = {
    "Euro", nullptr, "quotesinglbase", nullptr, "quotedblbase", "ellipsis", "dagger",
    "daggerdbl", nullptr, "perthousand", nullptr, "guilsinglleft", nullptr, "dieresis", "caron",
    "cedilla", nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet",
    "endash", "emdash", nullptr, "trademark", nullptr, "guilsinglright", nullptr, "macron",
    "ogonek", nullptr, "space", nullptr, "cent", "sterling", "currency", nullptr, "brokenbar",
    "section", "Oslash", "copyright", "Rcommaaccent", "guillemotleft", "logicalnot",
    "softhyphen", "registered", "AE", "degree", "plusminus", "twosuperior", "threesuperior",
    "acute", "mu", "paragraph", "periodcentered", "oslash", "onesuperior", "rcommaaccent",
    "guillemotright", "onequarter", "onehalf", "threequarters", "ae", "Aogonek", "Iogonek",
    "Amacron", "Cacute", "Adieresis", "Aring", "Eogonek", "Emacron", "Ccaron", "Eacute",
    "Zacute", "Edotaccent", "Gcommaaccent", "Kcommaaccent", "Imacron", "Lcommaaccent", "Scaron",
    "Nacute", "Ncommaaccent", "Oacute", "Omacron", "Otilde", "Odieresis", "multiply", "Uogonek",
    "Lslash", "Sacute", "Umacron", "Udieresis", "Zdotaccent", "Zcaron", "germandbls", "aogonek",
    "iogonek", "amacron", "cacute", "adieresis", "aring", "eogonek", "emacron", "ccaron",
    "eacute", "zacute", "edotaccent", "gcommaaccent", "kcommaaccent", "imacron", "lcommaaccent",
    "scaron", "nacute", "ncommaaccent", "oacute", "omacron", "otilde", "odieresis", "divide",
    "uogonek", "lslash", "sacute", "umacron", "udieresis", "zdotaccent", "zcaron", "dotaccent"};

// The Symbol font's standard encoding, codes 0x20 to 0xFF.
constexpr const char* kSymbol[224] = {
    "space", "exclam", "universal", "numbersign", "existential", "percent", "ampersand",
    "suchthat", "parenleft", "parenright", "asteriskmath", "plus", "comma", "minus", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "congruent", "Alpha", "Beta",
    "Chi", "Delta", "Epsilon", "Phi", "Gamma", "Eta", "Iota", "theta1", "Kappa", "Lambda", "Mu",
    "Nu", "Omicron", "Pi", "Theta", "Rho", "Sigma", "Tau", "Upsilon", "sigma1", "Omega", "Xi",
    "Psi", "Zeta", "bracketleft", "therefore", "bracketright", "perpendicular", "underscore",
    "radicalex", "alpha", "beta", "chi", "delta", "epsilon", "phi", "gamma", "eta", "iota",
    "phi1", "kappa", "lambda", "mu", "nu", "omicron", "pi", "theta", "rho", "sigma", "tau",
    "upsilon", "omega1", "omega", "xi", "psi", "zeta", "braceleft", "bar", "braceright",
    "similar", nullptr,
    // 0x80 to 0x9F
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
    // 0xA0 to 0xFF
    nullptr, "Upsilon1", "minute", "lessequal", "fraction", "infinity", "florin", "club",
    "diamond", "heart", "spade", "arrowboth", "arrowleft", "arrowup", "arrowright", "arrowdown",
    "degree", "plusminus", "second", "greaterequal", "multiply", "proportional", "partialdiff",
    "bullet", "divide", "notequal", "equivalence", "approxequal", "ellipsis", "arrowvertex",
    "arrowhorizex", "carriagereturn", "aleph", "Ifraktur", "Rfraktur", "weierstrass",
    "circlemultiply", "circleplus", "emptyset", "intersection", "union", "propersuperset",
    "reflexsuperset", "notsubset", "propersubset", "reflexsubset", "element", "notelement",
    "angle", "gradient", "registerserif", "copyrightserif", "trademarkserif", "product",
    "radical", "dotmath", "logicalnot", "logicaland", "logicalor", "arrowdblboth",
    "arrowdblleft", "arrowdblup", "arrowdblright", "arrowdbldown", "lozenge", "angleleft",
    "registersans", "copyrightsans", "trademarksans", "summation", "parenlefttp", "parenleftex",
    "parenleftbt", "bracketlefttp", "bracketleftex", "bracketleftbt", "bracelefttp",
    "braceleftmid", "braceleftbt", "braceex", nullptr, "angleright", "integral", "integraltp",
    "integralex", "integralbt", "parenrighttp", "parenrightex", "parenrightbt",
    "bracketrighttp", "bracketrightex", "bracketrightbt", "bracerighttp", "bracerightmid",
    "bracerightbt", nullptr};

// Indexed by vector number, so the order must follow GPSVector: 0 is 1252, 1 is 1250, 2 is 1254
// and 3 is 1257. A swapped pair would still compile and would give wrong accents without an error.
// The length is tied to the bound of 4 that PSGlyphName tests before it reads this array.
constexpr const char* const* kUpperHalves[4] = {k1252, k1250, k1254, k1257};

// One line of the choice table: a text encoding type and what it selects. Being a plain aggregate,
// it lets the whole table be a compile-time constant.
struct EncodingRow {
  // Compared for equality only, so the numbers may have gaps. If a type stood in two rows, the
  // first would win.
  int type;
  // The inner braces fill symbolSet first and vector second: {3, {621, 4}} means that type 3 takes
  // symbol set 621 and vector 4, the Symbol encoding.
  GPSEncodingChoice choice;
};

// Several types differ in symbol set yet share vector 0, for example 4, 7, 8 and 9. Only 3, 5, 6
// and 12 lead to the vectors 4, 1, 2 and 3. Types 53 to 55 need their rows although their symbol
// set is 0: without them they would fall to the default, which is vector 0, and the base font
// would lose its own encoding. The rows are in ascending order for the reader; the search doesn't
// depend on it.
constexpr EncodingRow kEncodingTable[] = {
    {1, {1, 0}},     {2, {2, 0}},     {3, {621, 4}},   {4, {629, 0}},   {5, {293, 1}},
    {6, {180, 2}},   {7, {295, 0}},   {8, {296, 0}},   {9, {310, 0}},   {12, {620, 3}},
    {14, {306, 0}},  {15, {628, 0}},  {16, {590, 0}},  {17, {619, 0}},  {18, {579, 0}},
    {19, {643, 0}},  {20, {616, 0}},  {22, {584, 0}},  {23, {596, 0}},  {53, {0, 5}},
    {54, {0, 5}},    {55, {0, 5}},
};

}  // namespace

// Picks a table by vector and an index by code. The result points to a string literal, so it stays
// valid for the whole run and must not be freed. Any int is accepted as vector: numbers outside 0
// to 4, the empty vector among them, match no branch. Since code is a uint8_t, the highest index
// into kSymbol is 0xFF - 0x20 = 223, its last element.
const char* PSGlyphName(int vector, uint8_t code) {
  // Null stands for "no glyph" until the end, so that control codes, holes in a table and unknown
  // vectors share one way out.
  const char* name = nullptr;
  // Symbol is handled apart because it has a single table running from 0x20 to 0xFF and shares
  // nothing with ASCII: code 0x41 is "Alpha" there, not "A".
  if (vector == kPSVectorSymbol) {
    // Below 0x20 the subtraction would give a negative index, so control codes must not reach the
    // table.
    if (code >= 0x20) name = kSymbol[code - 0x20];
  } else if (vector >= 0 && vector < 4) {
    // Code 0x7F belongs to neither half: 0x7F - 0x20 = 95 would be one past the end of kAscii, and
    // the upper halves start at 0x80. It therefore stays unassigned. For the upper half, vector 2
    // and code 0xD0 give index 80, "Gbreve".
    if (code >= 0x20 && code < 0x7F) name = kAscii[code - 0x20];
    else if (code >= 0x80) name = kUpperHalves[vector][code - 0x80];
  }
  // Callers append the result straight to strings, so null must not leave this function. ".notdef"
  // is the PostScript name for a missing glyph and keeps an encoding array at its full length.
  return name != nullptr ? name : ".notdef";
}

// Walks the table from the top and returns a copy of the first matching choice, so the caller
// holds no reference into the table.
GPSEncodingChoice PSEncodingForType(int encodingType) {
  // With so few rows a linear search is enough, and it puts no demand on the order or density of
  // the types.
  for (const EncodingRow& row : kEncodingTable)
    if (row.type == encodingType) return row.choice;
  // Vector 0 is Windows 1252, so unlisted types such as 10, 56 or -1 are encoded as Latin 1 and
  // not with the empty vector. A symbol set of 0 alone doesn't tell the cases apart, because types
  // 53 to 55 have it too.
  return {0, 0};
}
