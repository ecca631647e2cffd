// Device-id and status-value parsing, and the port status of a record.
#include "langmon/lmparse.h"

#include <cstring>
#include <string>

#include "oem/shared/oemstrings.h"
#include "platform/spool/monitor.h"
#include "platform/win32/diag/debugout.h"

namespace {

// State tokens in code order: the token's index is its state code.
constexpr const char* kTokens[] = {
    "IDLE", "BUSY", "PRNT", "OFFF", "RPRT", "CNCL", "IOST", "DRYW", "PENC", "OOPA", "BNEJ",
    "BNMZ", "PHMZ", "DPMZ", "PAJM", "CARS", "PAPS", "PENF", "ERRO", "PWDN", "FPTS", "CLNO",
};

// Defaults of the '$' form: a value is copied over these characters, so what a short value leaves
// out keeps the template's. Counted from the end of the group part, the direction is at 3, the
// token at 6, the level digits at 16 and 19.
constexpr char kTemplate[] = "$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM";
constexpr size_t kTemplateLength = sizeof kTemplate - 1;  // 32
constexpr size_t kGroupPart = 9;                          // "$AU0$AU0,"
constexpr size_t kFieldLength = kTemplateLength - kGroupPart;

// Characters [at, at + count) of a value of `length` characters, read as
// hex digits; what lies beyond the end is not read.
uint32_t Digits(const char* value, size_t length, size_t at, size_t count) {
  // Guards the subtraction below as well: with `at` beyond the end, length - at would wrap to a
  // huge count.
  if (at >= length) return 0;
  // Room for the widest field, eight digits, and its zero. A field cut short is read as a smaller
  // number: "C106" left of an eight-digit word gives 0xC106, not 0xC1060000.
  char digits[9] = {};
  std::memcpy(digits, value + at, std::min(count, length - at));
  return HexToUInt(digits);
}

// The shift binds tighter than the mask, so the field is moved down first: Bits(0xC1060010, 16, 3)
// is 0xC106 & 7 = 6. A width of 32 would overflow the shift of 1u.
uint32_t Bits(uint32_t word, int low, int width) { return word >> low & ((1u << width) - 1); }

void Pen32(uint32_t word, VStatusRecord* r, int block) {
  // The row index is the field number, the pair its lowest bit and width. The widths add up to 32,
  // so no bit is dropped: 0xC2000032 gives field 0 = 3, field 1 = 2 and field 7 = 50.
  constexpr int kLayout[8][2] = {{30, 2}, {24, 6}, {19, 5}, {16, 3},
                                 {14, 2}, {13, 1}, {8, 5},  {0, 8}};
  for (int f = 0; f < 8; ++f) r->Pen(block, f) = Bits(word, kLayout[f][0], kLayout[f][1]);
}

// Fields 1, 2, 5 and 6 have no bits here and keep the zero of the fresh record. 0x3E00 gives field
// 0 = 3, field 3 = 7, fields 4 and 7 = 0.
void Pen16(uint32_t word, VStatusRecord* r, int block) {
  r->Pen(block, 0) = Bits(word, 12, 4);
  r->Pen(block, 3) = Bits(word, 9, 3);
  r->Pen(block, 4) = Bits(word, 7, 2);
  r->Pen(block, 7) = Bits(word, 0, 7);
}

// Character positions in the value, and how many pen words to read. fPenWords must not exceed 8,
// the number of pen blocks in the record.
struct HexLayout {
  size_t fState;
  size_t fPens;
  size_t fFirstPen;
  int fPenWords;
  bool fShortWords;  // version 2: 16-bit pen words of four digits
};

HexLayout LayoutOf(uint32_t version) {
  switch (version) {
    case 1:
      return {14, 16, 17, 6, false};
    case 2:
      return {14, 16, 17, 8, true};
    case 3:
      return {16, 18, 19, 2, false};
    case 4:
      return {21, 23, 24, 2, false};
    // Version 0 and unknown versions use the places of version 1 but read two pen words.
    default:
      return {14, 16, 17, 2, false};
  }
}

// Accepts both letter cases; the two class functions below accept capitals only.
uint32_t PenKind(char c) {
  switch (c) {
    case 'B':
    case 'b':
      return 1;
    case 'C':
    case 'c':
      return 2;
    case 'D':
    case 'd':
      return 3;
    default:
      return 0;
  }
}

uint32_t FirstPenClass(char c) { return c == 'C' ? 5 : c == 'H' ? 2 : 0; }

uint32_t SecondPenClass(char c) {
  switch (c) {
    case 'F':
      return 3;
    case 'M':
      return 6;
    case 'N':
      return 1;
    case 'R':
      return 4;
    default:
      return 0;
  }
}

// `group` points at the '$' of a four-character group. The class function is passed in because the
// two groups map their letters differently.
void DollarPen(const char* group, char level, uint32_t (*penClass)(char), VStatusRecord* r,
               int block) {
  r->Pen(block, 0) = 3;
  r->Pen(block, 1) = PenKind(group[2]);
  r->Pen(block, 2) = penClass(group[1]);
  // Digit '0' stays 0 and other digits move up by 4, so '1', '2' and '3' become the supplies 5, 6
  // and 7 that LmDerivePortState tests.
  const uint32_t supply = level == '0' ? 0 : HexDigitValue(level) + 4;
  r->Pen(block, 3) = supply;
  // Supply 0 counts as full and is split off before the division. Supply 6 gives 100 / 6 = 16,
  // supply 14 gives 7.
  r->Pen(block, 7) = supply == 0 ? 100 : 100 / supply;
  r->Pen(block, 5) = group[3] != '0' ? 1 : 0;
}

// One row a rule: the states it covers, or a supply test, and its result.
bool StateIn(uint32_t state, std::initializer_list<uint32_t> states) {
  for (uint32_t s : states)
    if (s == state) return true;
  return false;
}

// Both `first` and `last` are included.
bool AnyOf(const VStatusRecord& r, int first, int last, std::initializer_list<uint32_t> supplies) {
  for (int k = first; k <= last; ++k)
    if (StateIn(r.Pen(k, VStatusRecord::kSupply), supplies)) return true;
  return false;
}

}  // namespace

// Compares four characters only, so the token may be followed by a comma and more fields. An
// unknown token is indistinguishable from "IDLE".
uint32_t LmStateCodeOfToken(const char* token) {
  for (uint32_t code = 0; code < std::size(kTokens); ++code)
    if (std::strncmp(token, kTokens[code], 4) == 0) return code;
  return 0;
}

bool LmStartsWith(const char* text, const char* word) {
  // strncmp stops at the first difference, so a text shorter than the word is not read past its
  // zero.
  return std::strncmp(text, word, std::strlen(word)) == 0;
}

// The answer points into `text`, which must outlive it and be writable.
char* _FindP1284Key(char* text) {
  OutputDebugStringA("_FindP1284Key\n");
  char* result = nullptr;
  char* at = text;
  while (*at) {
    char* colon = std::strchr(at, ':');
    if (!colon) break;
    // The length includes the colon and must match exactly, so "XVSTATUS:" and "SS:" are not taken
    // for the keys they end in.
    const size_t keyLength = static_cast<size_t>(colon - at) + 1;
    if ((*at == 'V' || *at == 'S') && ((keyLength == 8 && LmStartsWith(at, "VSTATUS:")) ||
                                       (keyLength == 2 && LmStartsWith(at, "S:"))))
      result = colon + 1;
    char* semicolon = std::strchr(colon + 1, ';');
    // The last pair has no semicolon; its value already ends at the text's own zero.
    if (!semicolon) break;
    *semicolon = 0;
    at = semicolon + 1;
  }
  // Logged after the loop, when the semicolon behind the value has become a zero and the line ends
  // with the value.
  if (result) {
    std::string line = "_VSTATUS Found! ";
    line += result;
    line += "\n";
    OutputDebugStringA(line.c_str());
  }
  return result;
}

int LmParseHexStatus(const char* value, VStatusRecord* r) {
  const size_t length = std::strlen(value);
  r->Word(0) = Digits(value, length, 0, 2);
  // Header word w is the digit at character w + 1, so word 12 is at 13 and the state can start at
  // 14.
  for (int w = 1; w <= 12; ++w) r->Word(w) = Digits(value, length, static_cast<size_t>(w) + 1, 1);
  // The version must be in word 0 before this, since it decides where everything further on is
  // read.
  const HexLayout layout = LayoutOf(r->Word(0));
  r->Word(VStatusRecord::kState) = Digits(value, length, layout.fState, 2);
  r->Word(VStatusRecord::kPenCount) = Digits(value, length, layout.fPens, 1);
  const size_t step = layout.fShortWords ? 4 : 8;
  // The layout, not the pen count just read, sets the number of words; those beyond the value's
  // end come out as 0.
  for (int k = 0; k < layout.fPenWords; ++k) {
    const uint32_t word =
        Digits(value, length, layout.fFirstPen + step * static_cast<size_t>(k), step);
    if (layout.fShortWords)
      Pen16(word, r, k);
    else
      Pen32(word, r, k);
  }
  return 1;
}

int LmParseDollarStatus(const char* value, VStatusRecord* r) {
  char t[kTemplateLength + 1];
  std::memcpy(t, kTemplate, sizeof t);
  const size_t length = std::strlen(value);
  const char* comma = std::strchr(value, ',');
  // The group part runs through the first comma: 5 characters for one group, 9 for two. Without a
  // comma the whole value is group part and the fields stay the template's.
  const size_t head = comma ? static_cast<size_t>(comma - value) + 1 : length;
  std::memcpy(t, value, std::min(head, kTemplateLength));
  char* f = t + kGroupPart;
  // The fields go to a fixed place whatever the number of groups, so the offsets below hold for
  // both. 9 + 23 = 32 characters at most leave the closing zero intact.
  std::memcpy(f, value + head, std::min(length - head, kFieldLength));
  const char* g = t;

  // The length test comes first, so a value such as "$" is not read at index 4.
  const bool twoGroups = length > 4 && value[4] == '$';
  r->Word(VStatusRecord::kPenCount) = twoGroups ? 2 : 1;
  if (!LmStartsWith(f + 3, "DN") && !LmStartsWith(f + 3, "UP")) {
    // A value without the direction field: it is read as "DN".
    std::memmove(f + 6, f + 3, 4);
    // Written only after the move, because it overwrites the token's old place; characters 3 to 6
    // and 6 to 9 overlap, hence memmove.
    std::memcpy(f + 3, "DN,", 3);
  }
  r->Word(1) = f[3] == 'D' ? 8 : 9;
  r->Word(3) = f[21] == 'S' ? 0 : 8;
  r->Word(5) = 8;
  r->Word(7) = f[11] == 'C' ? 8 : 9;
  r->Word(8) = f[0] == 'f' ? 0 : 1;
  r->Word(VStatusRecord::kState) = LmStateCodeOfToken(f + 6);
  DollarPen(g, f[16], FirstPenClass, r, 0);
  // Set for a single group too, while the rest of block 1 stays zero.
  r->Pen(1, 0) = 3;
  if (!twoGroups) return 1;
  DollarPen(g + 4, f[19], SecondPenClass, r, 1);
  return 2;
}

void LmParseStatusValue(const char* value, VStatusRecord* record) {
  // An empty value takes the hexadecimal branch and leaves a zero record, from which no port
  // status follows.
  if (*value == '$')
    LmParseDollarStatus(value, record);
  else
    LmParseHexStatus(value, record);
}

// The first rule that matches wins: door, paper and device states come before supplies, and an
// empty supply before a low one. Moving a rule changes what is reported when several apply.
LmPortState LmDerivePortState(const VStatusRecord& r) {
  using R = VStatusRecord;
  const uint32_t state = r.Word(R::kState);
  const uint32_t pens = r.Word(R::kPenCount);
  auto supply = [&](int k) { return r.Pen(k, R::kSupply); };
  auto level = [&](int k) { return r.Pen(k, R::kLevel); };
  constexpr DWORD kError = PORT_STATUS_TYPE_ERROR;
  constexpr DWORD kWarning = PORT_STATUS_TYPE_WARNING;

  if (r.Word(R::kDirection) == 9 || state == 21) return {PORT_STATUS_DOOR_OPEN, kError};
  if (state == 9) return {PORT_STATUS_PAPER_OUT, kError};
  if (StateIn(state, {14, 15, 16})) return {PORT_STATUS_PAPER_JAM, kError};
  if (StateIn(state, {3, 17, 18, 19})) return {PORT_STATUS_OFFLINE, kError};
  if (StateIn(state, {11, 12, 13})) return {PORT_STATUS_PAPER_PROBLEM, kWarning};
  if (StateIn(state, {6, 10})) return {PORT_STATUS_USER_INTERVENTION, kWarning};
  if (StateIn(state, {4, 5, 7, 8, 20})) return {PORT_STATUS_OFFLINE, kWarning};
  // Supply 7 is what level digit '3' becomes in the '$' form.
  if (pens == 2 && (supply(0) == 7 || supply(1) == 7)) return {PORT_STATUS_NO_TONER, kWarning};
  // Level 10 fits this rule and the low rule further down; being tested first, it counts as empty.
  if (pens == 6 && (StateIn(supply(4), {3, 4}) || level(4) <= 10 || StateIn(supply(5), {3, 4}) ||
                    level(5) <= 10))
    return {PORT_STATUS_NO_TONER, kWarning};
  // Eight pens come as 16-bit words, and only the supply code is judged, not the level.
  if (pens == 8 && AnyOf(r, 4, 7, {3, 4})) return {PORT_STATUS_NO_TONER, kWarning};
  // Pen 0 is tested whatever the pen count, pen 1 only when there are exactly two.
  if (StateIn(supply(0), {5, 6}) || (pens == 2 && StateIn(supply(1), {5, 6})))
    return {PORT_STATUS_TONER_LOW, kWarning};
  if (pens == 6 && (supply(4) == 2 || (level(4) >= 10 && level(4) <= 20) || supply(5) == 2 ||
                    (level(5) >= 10 && level(5) <= 20)))
    return {PORT_STATUS_TONER_LOW, kWarning};
  if (pens == 8 && AnyOf(r, 4, 7, {2})) return {PORT_STATUS_TONER_LOW, kWarning};
  return {};
}
