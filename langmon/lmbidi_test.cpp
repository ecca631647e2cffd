/*
 * Tests the language monitor's bidirectional answers, both through its function table and by
 * calling the query functions directly. The fixture opens a port over a scripted lower port
 * monitor: Reply sets the status that monitor sends, and Ask builds a request, makes the call and
 * keeps the response for At to read. The fixture owns that response and frees it on the next Ask
 * or in TearDown. TearDown then expects no outstanding router allocations, so a leak fails the
 * test that caused it.
 */
#include "langmon/lmbidi.h"

#include <cstring>
#include <functional>

#include "langmon/lmparse.h"
#include "langmon/lmtest.h"
#include "platform/win32/base/wstr.h"

namespace {

// A request container of the given schema paths, numbered from 0 unless
// numbers are given.
class Requests {
 public:
  explicit Requests(std::vector<std::u16string> paths, std::vector<DWORD> numbers = {})
      : fPaths(std::move(paths)) {
    // The container type already holds one request, so three paths need room for two more. The
    // minimum of 1 keeps n - 1 from wrapping round when there are no paths.
    const size_t n = std::max<size_t>(fPaths.size(), 1);
    fBytes.resize(sizeof(BIDI_REQUEST_CONTAINER) + (n - 1) * sizeof(BIDI_REQUEST_DATA));
    auto* c = Get();
    c->Version = 1;
    c->Count = static_cast<DWORD>(fPaths.size());
    for (DWORD i = 0; i < c->Count; ++i) {
      KvBidiRequest(c, i).dwReqNumber = i < numbers.size() ? numbers[i] : i;
      // The container borrows its strings from fPaths, so this object must live until the call has
      // returned.
      KvBidiRequest(c, i).pSchema = fPaths[i].data();
    }
  }
  BIDI_REQUEST_CONTAINER* Get() { return reinterpret_cast<BIDI_REQUEST_CONTAINER*>(fBytes.data()); }

 private:
  std::vector<std::u16string> fPaths;
  std::vector<BYTE> fBytes;
};

class LmBidiTest : public LmTest {
 public:
  void SetUp() override {
    LmTest::SetUp();
    fPort = Open();
  }
  void TearDown() override {
    // The response has to be freed before the allocations are counted below, or it would be
    // reported as a leak.
    if (fResponse) RouterFreeBidiResponseContainer(fResponse);
    fResponse = nullptr;
    LmTest::TearDown();
    EXPECT_EQ(0u, KvOutstandingBidiAllocations());
  }
  // Every call must clear the out pointer first: it starts as a poison value.
  DWORD Ask(const char16_t* action, std::vector<std::u16string> paths,
            std::vector<DWORD> numbers = {}) {
    // The response of an earlier Ask in the same test is freed here, because the poison value
    // overwrites the pointer to it.
    if (fResponse) RouterFreeBidiResponseContainer(fResponse);
    fResponse = Poison();
    Requests requests(std::move(paths), std::move(numbers));
    return fTable->pfnSendRecvBidiDataFromPort(fPort, 0, action, requests.Get(), &fResponse);
  }
  void Reply(std::string_view status) {
    // The false leaves out the length field; ValueAnswersOnDeviceIdsOfEveryLength covers both
    // forms.
    fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(status), false));
  }
  BIDI_RESPONSE_DATA& At(DWORD i) { return KvBidiResponse(fResponse, i); }
  // Address 1 is no real container. It may be compared but not read or freed.
  static BIDI_RESPONSE_CONTAINER* Poison() {
    return reinterpret_cast<BIDI_RESPONSE_CONTAINER*>(uintptr_t{1});
  }

  HANDLE fPort = nullptr;
  BIDI_RESPONSE_CONTAINER* fResponse = nullptr;
};

// Repeats the paths of the table in lmbidi.cpp, so that a changed text or order there fails a
// test. The tests below pick paths by index: 0 is the duplex unit, 5 the pen status and 7 the
// input bin.
constexpr const char16_t* kPaths[] = {
    u"/Printer/Installableoption/Duplexunit",
    u"/Capability/MultiChannel",
    u"/Communication/Version",
    u"/Communication/BidiProtocol",
    u"/Printer/BlackInk1/Level",
    u"/Printer/PenStatus",
    u"/Printer/Alerts",
    u"/Printer/InputBin",
};

TEST_F(LmBidiTest, EnumSchemaListsTheEightPathsInOrder) {
  // The lower-case action shows that case does not matter. The path "/" is not looked at by
  // EnumSchema.
  ASSERT_EQ(ERROR_SUCCESS, Ask(u"enumschema", {u"/"}));
  ASSERT_NE(nullptr, fResponse);
  EXPECT_EQ(1u, fResponse->Version);
  ASSERT_EQ(8u, fResponse->Count);
  for (DWORD i = 0; i < 8; ++i) {
    EXPECT_EQ(0u, At(i).dwResult);
    EXPECT_EQ(0u, At(i).dwReqNumber);
    EXPECT_EQ(BIDI_TEXT, At(i).data.dwBidiType);
    EXPECT_EQ(std::u16string(kPaths[i]), KvWide(At(i).data.u.sData));
  }
}

TEST_F(LmBidiTest, GetAnswersEachPath) {
  Reply("$AB0,ff,DN,IDLE,CUT,K0,C0,XM");  // one black pen; field 21 not 'S': duplex unit
  std::vector<std::u16string> paths(std::begin(kPaths), std::end(kPaths));
  paths.push_back(u"/printer/penstatus");  // the table's paths in any case
  paths.push_back(u"/Printer/Nothing");
  ASSERT_EQ(ERROR_SUCCESS, Ask(u"Get", paths));
  ASSERT_EQ(10u, fResponse->Count);
  struct Expect {
    DWORD fResult;
    DWORD fType;
    LONG fValue;  // int or bool
  };
  // The rows follow kPaths, then the two paths added above. Failed rows have type 0 because Fill
  // sets nothing but their result. Row 7 is a float, which fValue cannot hold, so its value is
  // checked after the loop.
  const Expect expected[] = {
      {0, BIDI_BOOL, TRUE}, {0, BIDI_BOOL, FALSE}, {0, BIDI_INT, 1}, {kEFail, 0, 0},
      {kEFail, 0, 0},       {0, BIDI_INT, 1},      {kEFail, 0, 0},   {0, BIDI_FLOAT, 0},
      {0, BIDI_INT, 1},     {kEFail, 0, 0},
  };
  for (DWORD i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, At(i).dwReqNumber);
    EXPECT_EQ(expected[i].fResult, At(i).dwResult);
    EXPECT_EQ(expected[i].fType, At(i).data.dwBidiType);
    // Get does not repeat the path in its answer; the request number is what ties the two
    // together.
    EXPECT_EQ(nullptr, At(i).pSchema);
    if (expected[i].fType == BIDI_INT) {
      EXPECT_EQ(expected[i].fValue, At(i).data.u.iData);
    }
    if (expected[i].fType == BIDI_BOOL) {
      EXPECT_EQ(expected[i].fValue, At(i).data.u.bData);
    }
  }
  EXPECT_EQ(0.0f, At(7).data.u.fData);
}

// Each answer carries the number its request gave, whatever its place.
TEST_F(LmBidiTest, GetNumbersEachAnswerAsItsRequestDoes) {
  Reply(kLmIdle);
  // The numbers are out of order, so neither a place nor a sorted list would pass, and 0x10000
  // would turn into 0 if it were cut to 16 bits.
  ASSERT_EQ(ERROR_SUCCESS, Ask(u"Get", {kPaths[2], kPaths[6], kPaths[5]}, {7, 3, 0x10000}));
  ASSERT_EQ(3u, fResponse->Count);
  const DWORD numbers[] = {7, 3, 0x10000};
  const DWORD results[] = {0, kEFail, 0};
  for (DWORD i = 0; i < 3; ++i) {
    EXPECT_EQ(numbers[i], At(i).dwReqNumber) << i;
    EXPECT_EQ(results[i], At(i).dwResult) << i;
  }
  EXPECT_EQ(8, At(2).data.u.iData);  // two pens, black and colour
}

// The value answers come from the status string whether the port monitor
// sends the IEEE 1284 length field or not, and for ids of every length: the
// field counts itself, so its high byte is 0 for ids of up to 253 bytes and
// 1 from 254 to 509. Ids are built to the byte, padded behind the status
// pair.
TEST_F(LmBidiTest, ValueAnswersOnDeviceIdsOfEveryLength) {
  struct Status {
    const char* fPair;  // key and value, with its semicolon
    LONG fPen;
    BOOL fDuplex;
    float fInputBin;
  };
  // Two groups, black then colour: pen status 8; the template's fields:
  // no duplex unit, no input bin. Hexadecimal version 1: header digit 4 is
  // 8 (a duplex unit), digit 7 is 1 (an input bin); no pen count.
  const Status statuses[] = {{"S:$AB0$AC0;", 8, FALSE, 0.0f},
                             {"S:0100800100000000;", -1, TRUE, 1.0f}};
  // The query functions take the port itself, while the function table takes its handle.
  LmPort* port = LmFindPort(fPort);
  for (const Status& st : statuses) {
    for (size_t length : {20u, 255u, 256u, 400u}) {
      std::string id = st.fPair;
      ASSERT_LE(id.size(), length);
      // The first pair has 11 characters, so length 20 leaves 9: "Z:", six letters and a
      // semicolon. The second has 19 and leaves 1, too short for a pair, so a single letter is
      // added.
      const size_t pad = length - id.size();  // a pair, or letters without a colon
      id += pad >= 3 ? "Z:" + std::string(pad - 3, 'z') + ";" : std::string(pad, 'z');
      ASSERT_EQ(length, id.size());
      for (bool field : {false, true}) {
        SCOPED_TRACE(std::string(st.fPair) + " " + std::to_string(length) +
                     (field ? " with the length field" : " without"));
        KvScriptedPortMonitor::Reply reply = KvScriptedPortMonitor::DeviceId(id, field);
        if (field) {
          ASSERT_EQ(length + 2, reply.fBytes.size());
          // The field is big-endian. Length 20 gives 22, the bytes 0x00 and 0x16; length 400 gives
          // 402, the bytes 0x01 and 0x92.
          EXPECT_EQ((length + 2) >> 8, reply.fBytes[0]);
          EXPECT_EQ(static_cast<uint8_t>(length + 2), reply.fBytes[1]);
        }
        fLower.SetReply(kLmPort, reply);
        EXPECT_EQ(st.fPen, LmQueryPenStatus(port));
        EXPECT_EQ(st.fDuplex, LmQueryDuplexUnit(port));
        EXPECT_EQ(st.fInputBin, LmQueryInputBin(port));
        // Asks for the same three values through the table, which also checks that Get stores each
        // one in the right member of the union.
        ASSERT_EQ(ERROR_SUCCESS, Ask(u"Get", {kPaths[0], kPaths[5], kPaths[7]}));
        ASSERT_EQ(3u, fResponse->Count);
        EXPECT_EQ(st.fDuplex, At(0).data.u.bData);
        EXPECT_EQ(st.fPen, At(1).data.u.iData);
        EXPECT_EQ(st.fInputBin, At(2).data.u.fData);
      }
    }
  }
  // The length field alone, or with one byte: no answer.
  KvScriptedPortMonitor::Reply field;
  // A field of 2 counts just its own two bytes, so no text is left.
  field.fBytes = {0x00, 0x02};
  fLower.SetReply(kLmPort, field);
  EXPECT_EQ(-1, LmQueryPenStatus(port));
  // Three bytes leave the single letter 'S', which is no key without its colon.
  field.fBytes = {0x00, 0x03, 'S'};
  fLower.SetReply(kLmPort, field);
  EXPECT_EQ(FALSE, LmQueryDuplexUnit(port));
}

TEST_F(LmBidiTest, ValueQueriesFromTheStatus) {
  struct Case {
    std::string fStatus;
    LONG fPen;
    BOOL fDuplex;
    float fInputBin;
  };
  // Colour before black gives -1, although black before colour gives 8, because LmPenStatusOf
  // matches the pens by place. State 17 overrides the kinds: 7 with two pens, -1 with one. In the
  // second hexadecimal row header digits 4 and 7 are both 0, hence no duplex unit and no input
  // bin.
  const Case cases[] = {
      {"$AB0,ff,DN,IDLE,CUT,K0,C0,SM", 1, FALSE, 0.0f},
      {"$AC0,ff,DN,IDLE,CUT,K0,C0,SM", 2, FALSE, 0.0f},
      {"$AD0,ff,DN,IDLE,CUT,K0,C0,SM", -1, FALSE, 0.0f},
      {"$AB0$AC0,ff,DN,IDLE,CUT,K0,C0,SM", 8, FALSE, 0.0f},
      {"$AB0$AX0,ff,DN,IDLE,CUT,K0,C0,SM", 1, FALSE, 0.0f},
      {"$AX0$AC0,ff,DN,IDLE,CUT,K0,C0,SM", 2, FALSE, 0.0f},
      {"$AC0$AB0,ff,DN,IDLE,CUT,K0,C0,SM", -1, FALSE, 0.0f},
      {"$AB0$AC0,ff,DN,PENF,CUT,K0,C0,SM", 7, FALSE, 0.0f},  // state 17, two pens
      {"$AB0,ff,DN,PENF,CUT,K0,C0,SM", -1, FALSE, 0.0f},
      // Hexadecimal: header digit 4 is word 3, digit 7 word 6.
      {"0100800100000000"
       "1"
       "C1000064",
       1, TRUE, 1.0f},
      {"0100070000000000"
       "3"
       "C1000064",
       -1, FALSE, 0.0f},
  };
  LmPort* port = LmFindPort(fPort);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fStatus);
    Reply(c.fStatus);
    EXPECT_EQ(c.fPen, LmQueryPenStatus(port));
    EXPECT_EQ(c.fDuplex, LmQueryDuplexUnit(port));
    EXPECT_EQ(c.fInputBin, LmQueryInputBin(port));
  }
  // No answer: the no-answer values; reads use the fixed control id.
  for (auto reply :
       {KvScriptedPortMonitor::Failure(ERROR_GEN_FAILURE), KvScriptedPortMonitor::Empty(),
        KvScriptedPortMonitor::DeviceId("MFG:K;MDL:C;", false)}) {
    // The three replies fail at different points of LmQueryStatus: the read itself fails, it
    // returns nothing, or it returns an id without a status key.
    fLower.SetReply(kLmPort, reply);
    EXPECT_EQ(-1, LmQueryPenStatus(port));
    EXPECT_EQ(FALSE, LmQueryDuplexUnit(port));
    EXPECT_EQ(0.0f, LmQueryInputBin(port));
  }
  // Checks the reads of both loops above, as the scripted monitor keeps the control ids it was
  // called with.
  for (DWORD id : fLower.ControlIds(kLmPort)) EXPECT_EQ(0x16000Cu, id);
}

TEST_F(LmBidiTest, GetAllAnswersAlertsFromAFreshRead) {
  struct Case {
    const char* fWhat;
    KvScriptedPortMonitor::Reply fReply;
    bool fAlert;   // a CoverOpen entry for request 0
    bool fFailed;  // request 0 unreadable
  };
  // The jam status serves as the closed door: the port has a problem, but not the one that raises
  // this alert.
  const Case cases[] = {
      {"door open",
       KvScriptedPortMonitor::DeviceId(LmDeviceId("$AB0,ff,UP,IDLE,CUT,K0,C0,SM"), false), true,
       false},
      {"cover token",
       KvScriptedPortMonitor::DeviceId(LmDeviceId("$AB0,ff,DN,CLNO,CUT,K0,C0,SM"), false), true,
       false},
      {"door closed", KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), false), false, false},
      {"unreadable", KvScriptedPortMonitor::Failure(ERROR_GEN_FAILURE), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    fLower.SetReply(kLmPort, c.fReply);
    ASSERT_EQ(ERROR_SUCCESS, Ask(u"GetAll", {u"/Printer/PenStatus", u"/Printer/InputBin"}));
    EXPECT_EQ(1u, fResponse->Version);
    // The place of the answer to request 1. It is 1 when request 0 has an entry, be it an alert or
    // a failure, and 0 when the closed door left request 0 out, so the counts are 2 or 1.
    const DWORD first = c.fAlert || c.fFailed ? 1 : 0;
    ASSERT_EQ(first + 1, fResponse->Count);
    if (c.fAlert) {
      EXPECT_EQ(0u, At(0).dwResult);
      EXPECT_EQ(0u, At(0).dwReqNumber);
      EXPECT_EQ(u"/Printer/Alerts/1/Name", KvWide(At(0).pSchema));
      EXPECT_EQ(BIDI_ENUM, At(0).data.dwBidiType);
      EXPECT_EQ(u"CoverOpen", KvWide(At(0).data.u.sData));
    }
    if (c.fFailed) {
      EXPECT_EQ(kEFail, At(0).dwResult);
      EXPECT_EQ(0u, At(0).dwReqNumber);
    }
    // GetAll answers the pen status path alone, so the input bin fails here although Get can
    // answer it. Its number stays 1 even when it is the first entry.
    EXPECT_EQ(kEFail, At(first).dwResult);
    EXPECT_EQ(1u, At(first).dwReqNumber);
  }
}

TEST_F(LmBidiTest, FailuresHandBackNoContainer) {
  struct Case {
    const char* fWhat;
    // A function of the fixture, so that each case can arrange its own failure just before the
    // call.
    std::function<DWORD(LmBidiTest&)> fCall;
    DWORD fResult;
  };
  const Case cases[] = {
      {"another action", [](LmBidiTest& t) { return t.Ask(u"Set", {u"/Printer/PenStatus"}); },
       ERROR_NOT_SUPPORTED},
      {"no request container",
       [](LmBidiTest& t) {
         // Calls the table directly, since Ask cannot leave out the request container.
         DWORD result =
             t.fTable->pfnSendRecvBidiDataFromPort(t.fPort, 0, u"Get", nullptr, &t.fResponse);
         if (t.fResponse == Poison()) t.fResponse = nullptr;  // not touched: no container
         return result;
       },
       ERROR_INVALID_PARAMETER},
      {"no out pointer",
       [](LmBidiTest& t) {
         Requests r({u"/Printer/PenStatus"});
         return t.fTable->pfnSendRecvBidiDataFromPort(t.fPort, 0, u"Get", r.Get(), nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"a port that is not open",
       [](LmBidiTest& t) {
         Requests r({u"/Printer/PenStatus"});
         return t.fTable->pfnSendRecvBidiDataFromPort(reinterpret_cast<HANDLE>(uintptr_t{8}), 0,
                                                      u"Get", r.Get(), &t.fResponse);
       },
       ERROR_INVALID_PARAMETER},
      {"allocators missing",
       [](LmBidiTest& t) {
         // Takes effect at once, because each call makes a new Builder that looks up the
         // allocators again.
         KvRegisterSpoolerRouter({.fAllocators = false, .fPortStatus = true});
         return t.Ask(u"EnumSchema", {u"/"});
       },
       ERROR_OUTOFMEMORY},
      {"container allocation fails",
       [](LmBidiTest& t) {
         // The argument is the number of allocations that still succeed, so with 0 the container
         // itself fails.
         KvFailBidiAllocations(0);
         return t.Ask(u"Get", {u"/Printer/PenStatus"});
       },
       ERROR_OUTOFMEMORY},
      {"a text allocation fails half-way",
       [](LmBidiTest& t) {
         // The container and the first three paths succeed and the fourth path fails, so four
         // allocations have to be given back.
         KvFailBidiAllocations(4);
         return t.Ask(u"EnumSchema", {u"/"});
       },
       ERROR_OUTOFMEMORY},
      {"the alert's value cannot be allocated",
       [](LmBidiTest& t) {
         t.Reply("$AB0,ff,UP,IDLE,CUT,K0,C0,SM");
         // The container and the alert's path succeed, and the copy of "CoverOpen" is the one that
         // fails.
         KvFailBidiAllocations(2);
         return t.Ask(u"GetAll", {u"/Printer/PenStatus"});
       },
       ERROR_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    const DWORD result = c.fCall(*this);
    EXPECT_EQ(c.fResult, result);
    EXPECT_EQ(nullptr, fResponse);
    // Checked within the loop, so that a leak is reported under the case that caused it.
    EXPECT_EQ(0u, KvOutstandingBidiAllocations());
    // Registers the router anew, so that the case without allocators does not affect the ones
    // after it.
    KvRegisterSpoolerRouter();
  }
}

TEST_F(LmBidiTest, NoBidirectionalEntryOnWindows2000) {
  // Version 5.0, build 2195, is Windows 2000. It must be set before Initialize returns the table
  // to be checked.
  KvMachineSetVersion(2, 5, 0, 2195);
  MONITOR2* t = Initialize();
  EXPECT_EQ(76u, t->cbSize);
  EXPECT_EQ(nullptr, t->pfnSendRecvBidiDataFromPort);
}

}  // namespace
