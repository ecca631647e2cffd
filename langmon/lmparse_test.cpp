/*
 * Checks status parsing at two depths. The first tests call the parsers and the key finder
 * directly and compare record words or the value found. The later ones send whole device ids
 * through _ProcessVSTATUSString, or through the status thread's poll, and compare the SetPortW
 * calls that KvTakePortStatusCalls hands back. Those calls and the debug output are collected
 * outside the tests, so a test empties them before the step it measures.
 */
#include "langmon/lmparse.h"

#include <cstdio>
#include <cstring>

#include "langmon/lmstatus.h"
#include "langmon/lmtest.h"
#include "platform/win32/diag/debugout.h"

namespace {

// Starts from a zeroed record, which the parsers rely on because they don't write every field.
VStatusRecord Parse(const char* value) {
  VStatusRecord r;
  LmParseStatusValue(value, &r);
  return r;
}

// The template "$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM", word by word, as the
// record's table gives it for the '$' form.
TEST(LmParse, DollarTemplateGivesTheTablesWords) {
  VStatusRecord r;
  EXPECT_EQ(2, LmParseDollarStatus("$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM", &r));
  // The words not named below must be zero: the comparison covers all 79, so a stray write fails
  // the test too.
  std::array<uint32_t, 79> expected{};
  expected[1] = 8;   // direction DN
  expected[3] = 0;   // field 21 is 'S'
  expected[5] = 8;   // always
  expected[7] = 8;   // field 11 is 'C'
  expected[8] = 0;   // field 0 is 'f'
  expected[13] = 0;  // IDLE
  expected[14] = 2;  // two groups
  expected[15 + 0] = 3;
  expected[15 + 7] = 100;  // level digit '0'
  expected[23 + 0] = 3;
  expected[23 + 7] = 100;
  EXPECT_EQ(expected, r.fWords);
}

// Each case lists only the words it is about; the others are not checked.
TEST(LmParse, DollarFields) {
  struct Case {
    const char* fValue;
    std::vector<std::pair<int, uint32_t>> fWords;  // word index, value
  };
  const Case cases[] = {
      // One group, door: pens 1, word 1 = 9.
      {"$AU0,ff,UP,IDLE,CUT,K0,C0,SM", {{14, 1}, {1, 9}}},
      // No direction field: read as if "DN," stood before the token.
      {"$AU0$AU0,ff,OOPA,CUT,K0,C0,SM", {{1, 8}, {13, 9}}},
      // Level digit 2 at F[16]: supply 6, level 100 / 6.
      {"$AU0,ff,DN,IDLE,CUT,K2,C0,SM", {{15 + 3, 6}, {15 + 7, 16}}},
      // Level digit A at F[19] of the second group: supply 14, level 7.
      {"$AU0$AU0,ff,DN,IDLE,CUT,K0,CA,SM", {{23 + 3, 14}, {23 + 7, 7}}},
      // Pen letters and classes of both groups, field 5 from the fourth character.
      {"$CB1$Fc0,ff,DN,BUSY,CUT,K0,C0,SM",
       {{15 + 1, 1}, {15 + 2, 5}, {15 + 5, 1}, {23 + 1, 2}, {23 + 2, 3}, {23 + 5, 0}, {13, 1}}},
      {"$Hd0$Rb0,ff,DN,PRNT,CUT,K0,C0,SM",
       {{15 + 1, 3}, {15 + 2, 2}, {23 + 1, 1}, {23 + 2, 4}, {13, 2}}},
      {"$AB0$MX0,Xf,DN,IDLE,KUT,K0,C0,XM", {{23 + 2, 6}, {23 + 1, 0}, {8, 1}, {7, 9}, {3, 8}}},
      {"$AB0$NX0,ff,DN,IDLE,CUT,K0,C0,SM", {{23 + 2, 1}}},
      // Short values keep the template's characters.
      {"$", {{14, 1}, {1, 8}, {13, 0}, {15 + 7, 100}}},
      {"$AB0$AC0", {{14, 2}, {15 + 1, 1}, {23 + 1, 2}}},
  };
  for (const Case& c : cases) {
    VStatusRecord r;
    LmParseDollarStatus(c.fValue, &r);
    // The value and the word index are added to the message, since many cases share this one
    // check.
    for (auto [word, value] : c.fWords)
      EXPECT_EQ(value, r.Word(word)) << c.fValue << " word " << word;
  }
}

TEST(LmParse, StateTokensInCodeOrder) {
  const char* tokens[] = {"IDLE", "BUSY", "PRNT", "OFFF", "RPRT", "CNCL", "IOST", "DRYW",
                          "PENC", "OOPA", "BNEJ", "BNMZ", "PHMZ", "DPMZ", "PAJM", "CARS",
                          "PAPS", "PENF", "ERRO", "PWDN", "FPTS", "CLNO"};
  // The index in this list is the expected code, so a token added or moved in the parser's table
  // must be moved here as well.
  for (uint32_t code = 0; code < 22; ++code) EXPECT_EQ(code, LmStateCodeOfToken(tokens[code]));
  // Code 0 is also "IDLE": a lower-case or unknown token is not an error but reads as idle.
  EXPECT_EQ(0u, LmStateCodeOfToken("idle"));
  EXPECT_EQ(0u, LmStateCodeOfToken("XXXX"));
}

TEST(LmParse, HexLayoutsByVersion) {
  // Version 1: header digits, state 14-15, pens 16, six 32-bit words from 17.
  VStatusRecord v1 = Parse("01123456789ABC092C1060010C20000500000000000000000000000000000000");
  EXPECT_EQ(1u, v1.Word(0));
  // The digits 1 to C stand at characters 2 to 13, so each header word equals its own index.
  for (int w = 1; w <= 12; ++w) EXPECT_EQ(static_cast<uint32_t>(w), v1.Word(w));
  EXPECT_EQ(9u, v1.Word(13));
  EXPECT_EQ(2u, v1.Word(14));
  // 0xC1060010: field 0 = 3, kind 1, class 0, supply 6, level 16.
  EXPECT_EQ(3u, v1.Pen(0, 0));
  EXPECT_EQ(1u, v1.Pen(0, 1));
  EXPECT_EQ(6u, v1.Pen(0, 3));
  EXPECT_EQ(16u, v1.Pen(0, 7));
  // 0xC2000050: kind 2, level 80.
  EXPECT_EQ(2u, v1.Pen(1, 1));
  EXPECT_EQ(80u, v1.Pen(1, 7));
  // Every field of a 32-bit word: 0x7FFFFFFF.
  VStatusRecord all = Parse(
      "00000000000000000"
      "7FFFFFFF");
  // The largest value of each field, except that the clear top bit leaves 1 in the two-bit field
  // 0. Version 00 takes the default layout, whose first pen word also starts at character 17.
  const uint32_t fields[8] = {1, 63, 31, 7, 3, 1, 31, 255};
  for (int f = 0; f < 8; ++f) EXPECT_EQ(fields[f], all.Pen(0, f)) << f;

  // Version 2: eight 16-bit words of four digits: fields 0, 3, 4 and 7.
  VStatusRecord v2 = Parse("02000000000000008FFFF3E001234");
  EXPECT_EQ(8u, v2.Word(14));
  // The first word is 0xFFFF, so the four fields show their full widths: 4, 3, 2 and 7 bits.
  EXPECT_EQ(15u, v2.Pen(0, 0));
  EXPECT_EQ(7u, v2.Pen(0, 3));
  EXPECT_EQ(3u, v2.Pen(0, 4));
  EXPECT_EQ(127u, v2.Pen(0, 7));
  // The pen kind has no bits in a 16-bit word and must stay 0.
  EXPECT_EQ(0u, v2.Pen(0, 1));
  // The second word is 0x3E00: the top four bits give 3, the next three 7, and the level bits are
  // clear.
  EXPECT_EQ(3u, v2.Pen(1, 0));
  EXPECT_EQ(7u, v2.Pen(1, 3));
  EXPECT_EQ(0u, v2.Pen(1, 7));
  EXPECT_EQ(0x34u, v2.Pen(2, 7));  // 0x1234: level bits 0-6
  // Bits 9 to 11 of 0x1234 are 001.
  EXPECT_EQ(1u, v2.Pen(2, 3));

  // Version 3: state 16-17, pens 18, words from 19; version 4: 21-22, 23, 24.
  VStatusRecord v3 = Parse(
      "0300000000000000"
      "0E"
      "1"
      "C1000064");
  // The state digits are hexadecimal: "0E" is 14.
  EXPECT_EQ(14u, v3.Word(13));
  EXPECT_EQ(1u, v3.Word(14));
  EXPECT_EQ(100u, v3.Pen(0, 7));
  VStatusRecord v4 = Parse(
      "04000000000000"
      "0000000"
      "11"
      "2"
      "C1000064"
      "C2000032");
  // "11" is read as hexadecimal, so the state is 17 and not 11.
  EXPECT_EQ(17u, v4.Word(13));
  EXPECT_EQ(2u, v4.Word(14));
  // 0x32 is 50, taken from the second word, which begins eight characters after the first.
  EXPECT_EQ(50u, v4.Pen(1, 7));
}

TEST(LmParse, HexValuesCutShortReadOnlyTheirDigits) {
  VStatusRecord cut = Parse("010000000000000011C106");  // the pen word stops after four digits
  EXPECT_EQ(0xC106u & 0xFF, cut.Pen(0, 7));
  // The digits that remain land at the low end of the word, so they appear in fields 6 and 7,
  // while field 0 at the top stays empty.
  EXPECT_EQ((0xC106u >> 8) & 0x1F, cut.Pen(0, 6));
  EXPECT_EQ(0u, cut.Pen(0, 0));
  EXPECT_EQ(0u, cut.Pen(1, 7));  // wholly beyond the end
  VStatusRecord tiny = Parse("1");
  // A single digit still makes version 1; that layout's other positions all lie beyond the end and
  // give 0.
  EXPECT_EQ(1u, tiny.Word(0));
  for (int w = 1; w < 79; ++w) EXPECT_EQ(0u, tiny.Word(w));
  VStatusRecord junk = Parse("zz!!0000000000;;");  // no hex digit counts as 0
  EXPECT_EQ(0u, junk.Word(0));
}

// Covers which key counts and where its value ends. A null answer means no key, while "VSTATUS:"
// alone answers an empty value.
TEST(LmParse, FindsTheLastStatusKey) {
  struct Case {
    const char* fId;
    const char* fValue;  // null: none
  };
  const Case cases[] = {
      {"MFG:K;VSTATUS:$AB0;MDL:C;", "$AB0"},
      {"S:0123;", "0123"},
      {"VSTATUS:A;S:B;VSTATUS:C;X:D", "C"},  // the later one
      {"s:0123;vstatus:9;", nullptr},        // keys are case-sensitive
      {"XVSTATUS:1;SS:2;", nullptr},
      {"VSTATUS:last", "last"},  // the last pair may lack its semicolon
      {"VSTATUS:", ""},
      {"VSTATUS", nullptr},
      {"", nullptr},
      {";;;:;", nullptr},
      {"A:B;VSTATUS:$AB0", "$AB0"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, because the finder writes zeros into the text it is given.
    std::string copy = c.fId;
    const char* value = _FindP1284Key(copy.data());
    if (!c.fValue)
      EXPECT_EQ(nullptr, value) << c.fId;
    else
      EXPECT_STREQ(c.fValue, value) << c.fId;
  }
  // Throws away the trace of the cases above, so that only the next call is compared.
  KvTakeDebugOutput();
  std::string id = "VSTATUS:$AB0;";
  _FindP1284Key(id.data());
  EXPECT_EQ("_FindP1284Key\n_VSTATUS Found! $AB0\n", KvTakeDebugOutput());
}

// Device id to SetPortW calls, through the status thread's own parse.
class LmPortStatusTest : public LmTest {
 public:
  // All ids of one call go to the same port in order, so its remembered status carries from one to
  // the next: a repeated jam is sent once, and idle after a jam clears it.
  std::vector<KvPortStatus> Process(const std::vector<std::string>& ids) {
    LmPort port;
    port.fPortName = u"USB001";
    // Two different texts, since a low and an empty supply are otherwise sent with the same status
    // and severity.
    port.fThread.fLowSupplyText = u"Low";
    port.fThread.fEmptySupplyText = u"Empty";
    // Drops calls left from earlier work; the answer then holds only what these ids caused.
    KvTakePortStatusCalls();
    for (const std::string& id : ids) {
      int flag = 0;
      _ProcessVSTATUSString(&port.fThread, &port, id, &flag);
    }
    return KvTakePortStatusCalls();
  }
};

// The arguments expected of one SetPortW call; the port name is the same for all and is checked in
// ExpectCalls.
struct Sent {
  DWORD fStatus;
  DWORD fSeverity;
  const char16_t* fText;
};

void ExpectCalls(const std::vector<Sent>& expected, const std::vector<KvPortStatus>& calls,
                 const std::string& what) {
  // Fatal on purpose: with unequal sizes the loop would index past the end of `expected`.
  ASSERT_EQ(expected.size(), calls.size()) << what;
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(expected[i].fStatus, calls[i].fStatus) << what;
    EXPECT_EQ(expected[i].fSeverity, calls[i].fSeverity) << what;
    EXPECT_TRUE(calls[i].fText == expected[i].fText) << what;
    EXPECT_EQ(u"USB001", calls[i].fPort);
  }
}

// Level digits are '0' in both groups, so no supply rule can match and the token alone decides.
TEST_F(LmPortStatusTest, EachTokenGivesItsPortStatus) {
  struct Row {
    const char* fToken;
    DWORD fStatus;
    DWORD fSeverity;
  };
  // The rows give the port status as a number beside its severity; 0 and 0 stand for a token that
  // sends nothing.
  constexpr DWORD E = PORT_STATUS_TYPE_ERROR, W = PORT_STATUS_TYPE_WARNING;
  const Row rows[] = {
      {"IDLE", 0, 0}, {"BUSY", 0, 0}, {"PRNT", 0, 0}, {"OFFF", 1, E}, {"RPRT", 1, W},
      {"CNCL", 1, W}, {"IOST", 8, W}, {"DRYW", 1, W}, {"PENC", 1, W}, {"OOPA", 3, E},
      {"BNEJ", 8, W}, {"BNMZ", 5, W}, {"PHMZ", 5, W}, {"DPMZ", 5, W}, {"PAJM", 2, E},
      {"CARS", 2, E}, {"PAPS", 2, E}, {"PENF", 1, E}, {"ERRO", 1, E}, {"PWDN", 1, E},
      {"FPTS", 1, W}, {"CLNO", 7, E}, {"WHAT", 0, 0},
  };
  for (const Row& row : rows) {
    const std::string id =
        LmDeviceId(std::string("$AB0$AC0,ff,DN,") + row.fToken + ",CUT,K0,C0,SM");
    std::vector<Sent> expected;
    // A port starts without a status, so a token that calls for none causes no call at all.
    if (row.fStatus) expected.push_back({row.fStatus, row.fSeverity, u""});
    ExpectCalls(expected, Process({id}), row.fToken);
  }
}

// Each case uses a new port. The calls are listed as status, severity and text, and an empty list
// means that SetPortW must not be called.
TEST_F(LmPortStatusTest, DeviceIdsToSetPortCalls) {
  struct Case {
    const char* fWhat;
    std::vector<std::string> fIds;
    std::vector<Sent> fCalls;
  };
  // Supply cases can be traced through the parser: level digit 2 becomes supply 6, which is low,
  // and digit 3 becomes supply 7, which is empty.
  const Case cases[] = {
      {"the template: no status", {LmDeviceId("$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM")}, {}},
      {"one group, direction UP: door open",
       {LmDeviceId("$AU0,ff,UP,IDLE,CUT,K0,C0,SM")},
       {{7, 1, u""}}},
      {"no direction field: paper out",
       {LmDeviceId("$AU0$AU0,ff,OOPA,CUT,K0,C0,SM")},
       {{3, 1, u""}}},
      {"level digit 2: low supply with its text",
       {LmDeviceId("$AU0,ff,DN,IDLE,CUT,K2,C0,SM")},
       {{0, 2, u"Low"}}},
      {"second pen empty: empty supply",
       {LmDeviceId("$AU0$AU0,ff,DN,IDLE,CUT,K0,C3,SM")},
       {{0, 2, u"Empty"}}},
      {"hex version 1, state 09: paper out",
       {LmDeviceId("0100000000000009"
                   "1"
                   "C1000064")},
       {{3, 1, u""}}},
      {"hex version 1, state 15: door open",
       {LmDeviceId("0100000000000015"
                   "1")},
       {{7, 1, u""}}},
      {"hex header word 1 = 9: door open whatever the state",
       {LmDeviceId("0190000000000000"
                   "1")},
       {{7, 1, u""}}},
      {"hex state above 21: like idle",
       {LmDeviceId("01000000000000FF"
                   "1")},
       {}},
      {"hex six pens, a full level-50 set",
       {LmDeviceId("0100000000000000"
                   "6" +
                   std::string(32, '0') + "C0000032C0000032")},
       {}},
      {"hex six pens, pen 4 level 15: low",
       {LmDeviceId("0100000000000000"
                   "6" +
                   std::string(32, '0') + "C000000FC0000032")},
       {{0, 2, u"Low"}}},
      {"hex six pens, pen 5 level 8: empty",
       {LmDeviceId("0100000000000000"
                   "6" +
                   std::string(32, '0') + "C0000032C0000008")},
       {{0, 2, u"Empty"}}},
      {"hex eight pens, pen 6 supply 3: empty",
       {LmDeviceId("0200000000000000"
                   "8" +
                   std::string(16, '0') +
                   "3000"
                   "3000"
                   "3600")},
       {{0, 2, u"Empty"}}},
      {"hex eight pens, pen 7 supply 2: low",
       {LmDeviceId("0200000000000000"
                   "8" +
                   std::string(16, '0') +
                   "3000"
                   "3000"
                   "3000"
                   "3400")},
       {{0, 2, u"Low"}}},
      {"the same state twice: sent once", {LmDeviceId(kLmJam), LmDeviceId(kLmJam)}, {{2, 1, u""}}},
      {"jam, then idle: cleared",
       {LmDeviceId(kLmJam), LmDeviceId(kLmIdle)},
       {{2, 1, u""}, {0, 0, u""}}},
      {"two status keys: the later counts",
       {"VSTATUS:" + std::string(kLmJam) + ";S:$AB0$AC0,ff,DN,OOPA,CUT,K0,C0,SM;"},
       {{3, 1, u""}}},
      {"lower-case key: no status", {"s:$AB0$AC0,ff,DN,OOPA,CUT,K0,C0,SM;"}, {}},
      {"no status key", {"MFG:Kelvane;MDL:Corvid;"}, {}},
      {"a NUL ends the text", {std::string("MFG:K;\0VSTATUS:$AB0,ff,DN,OOPA;", 31)}, {}},
      {"truncated value", {"VSTATUS:$A"}, {}},
      {"empty value", {"VSTATUS:;"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    // The finder stops at a NUL; the caller's text is the part before it.
    std::vector<std::string> texts;
    // std::string keeps characters behind a NUL, so the cut is made here with strlen; in the NUL
    // case only "MFG:K;" is left.
    for (const std::string& id : c.fIds) texts.push_back(id.substr(0, strlen(id.c_str())));
    ExpectCalls(c.fCalls, Process(texts), c.fWhat);
  }
}

// A six-pen model (version 1, six 32-bit pen words): pens 0 to 3 full, pens
// 4 and 5 as the row gives them (supply code in bits 16-18, level in bits
// 0-7). Only pens 4 and 5 decide: level up to 10 or supply 3 or 4 is empty,
// level 10 to 20 or supply 2 low.
std::string SixPens(uint32_t pen4, uint32_t pen5) {
  // Six words of eight digits and the closing zero.
  char words[6 * 8 + 1];
  const uint32_t full = 0xC0000032;  // field 0 = 3, level 50
  std::snprintf(words, sizeof words, "%08X%08X%08X%08X%08X%08X", full, full, full, full, pen4,
                pen5);
  // Sixteen characters hold the version, the header words and state 00; the "6" at character 16 is
  // the pen count, and the words follow from 17.
  return LmDeviceId(std::string("0100000000000000") + "6" + words);
}

TEST_F(LmPortStatusTest, SixPenRulesReadPensFourAndFive) {
  // The two top bits set field 0 to 3, as in the full pens. pen(2, 50) is 0xC0020032.
  auto pen = [](uint32_t supply, uint32_t level) { return 0xC0000000u | supply << 16 | level; };
  // Both are sent as status 0 with severity 2; only the text tells them apart.
  const Sent empty{0, 2, u"Empty"}, low{0, 2, u"Low"};
  struct Case {
    uint32_t pen4, pen5;
    std::vector<Sent> calls;
  };
  // The rows stand on the edges of the ranges: 10 is still empty, 11 and 20 are low, 21 is
  // neither. Supply 5 at pen 4 gives nothing, because 5 and 6 count only for pens 0 and 1.
  const Case cases[] = {
      {pen(0, 50), pen(0, 50), {}},      {pen(0, 9), pen(0, 50), {empty}},
      {pen(0, 10), pen(0, 50), {empty}}, {pen(0, 11), pen(0, 50), {low}},
      {pen(0, 20), pen(0, 50), {low}},   {pen(0, 21), pen(0, 50), {}},
      {pen(0, 50), pen(0, 9), {empty}},  {pen(0, 50), pen(0, 10), {empty}},
      {pen(0, 50), pen(0, 20), {low}},   {pen(0, 50), pen(0, 21), {}},
      {pen(2, 50), pen(0, 50), {low}},   {pen(3, 50), pen(0, 50), {empty}},
      {pen(4, 50), pen(0, 50), {empty}}, {pen(5, 50), pen(0, 50), {}},
      {pen(0, 50), pen(2, 50), {low}},   {pen(0, 50), pen(3, 50), {empty}},
      {pen(0, 50), pen(4, 50), {empty}}, {pen(0, 20), pen(0, 10), {empty}},  // empty before low
  };
  for (const Case& c : cases) {
    // The id doubles as the failure message, so a failing row can be told from its digits.
    const std::string what = SixPens(c.pen4, c.pen5);
    ExpectCalls(c.calls, Process({what}), what);
  }
}

// The same model through the status thread's poll, with a device id longer
// than the poll's 260-byte copy: pens 4 and 5 are read from the whole text.
TEST_F(LmTest, SixPenStatusThroughThePoll) {
  // With a manual clock the test itself moves time on by 5000 between replies instead of waiting.
  KvClock::SetManual(true);
  // The padding is 4 + 250 + 1 = 255 characters and at least 17 status characters precede the pen
  // words, so these start beyond byte 260.
  const std::string id = "DES:" + std::string(250, 'd') + ";" + SixPens(0xC0000032, 0xC0000032);
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(id, true));
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  ASSERT_TRUE(KvClock::Advance(5000));
  EXPECT_TRUE(KvTakePortStatusCalls().empty());  // every pen full: no status
  // Pen 5 drops to 0x0F = 15, between 10 and 20, so this time a low-supply warning must come.
  fLower.SetReply(
      kLmPort, KvScriptedPortMonitor::DeviceId(
                   "DES:" + std::string(250, 'd') + ";" + SixPens(0xC0000032, 0xC000000F), true));
  ASSERT_TRUE(KvClock::Advance(5000));
  auto calls = KvTakePortStatusCalls();
  // Fatal, because calls[0] is read next.
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].fStatus);
  EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_TYPE_WARNING), calls[0].fSeverity);
  EXPECT_TRUE(fTable->pfnClosePort(h));
}

// The order of the lines shows the order of the steps: the status function, the finder with the
// value it found, then the interpretation.
TEST_F(LmPortStatusTest, TraceLines) {
  // Clears the trace that setting up the fixture may have left.
  KvTakeDebugOutput();
  Process({LmDeviceId(kLmIdle)});
  std::string expected = "_ProcessVSTATUSString\n_FindP1284Key\n_VSTATUS Found! ";
  expected += kLmIdle;
  expected += "\n_InterpreteTokens\n";
  EXPECT_EQ(expected, KvTakeDebugOutput());
}

TEST_F(LmPortStatusTest, MissingSetPortKeepsTheNewStatus) {
  // The fixture's own attachment is undone first, so that the attach below meets the router
  // registered without the port-status functions.
  TearDown();
  KvRegisterSpoolerRouter({.fAllocators = true, .fPortStatus = false});
  ASSERT_TRUE(LmDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  LmPort port;
  port.fPortName = u"USB001";
  int flag = 0;
  _ProcessVSTATUSString(&port.fThread, &port, LmDeviceId(kLmJam), &flag);
  // The flag is set although no call could be made.
  EXPECT_EQ(1, flag);
  // The port remembers the jam even when it could not be sent.
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, port.fLastPortStatus);
}

}  // namespace
