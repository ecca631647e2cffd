/*
 * Exercises the toolbox's answers to other programs and its help-id parser. Port queries run
 * through OnCopyData against two status objects, one backed by prepared printer records and one
 * without a printer, so a reply shows both which object was chosen and how its record was read.
 * The agent test creates windows, then reads the posted answers back from the message queue. The
 * parser test compares the names and numbers of whole sections, with and without closing NULs.
 */
#include "toolbox/app/externalmessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/lebytes.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/usagetest.h"
#include "toolbox/bus/busrecords.h"

namespace {

PrinterPortInfo Record(const char* port) {
  PrinterPortInfo r{};
  // The zeroed record and the bound of one less than the field keep a closing NUL even for a long
  // name.
  std::strncpy(r.fPortName, port, sizeof r.fPortName - 1);
  return r;
}

// The query's bytes as a heap block of exactly their size.
struct Query {
  std::unique_ptr<char[]> fBytes;
  COPYDATASTRUCT fData{};
  // fData points into fBytes, so the Query must live until the call under test returns.
  Query(ULONG_PTR kind, const std::string& bytes) : fBytes(new char[bytes.size()]) {
    std::memcpy(fBytes.get(), bytes.data(), bytes.size());
    fData = {kind, static_cast<DWORD>(bytes.size()), fBytes.get()};
  }
};

TEST(CopyData, KindsAndPortNames) {
  UsageTestPrinter printer;
  auto& ink = printer.Answer(113, 240);
  ink[4] = 0x08;
  // Shifted right by 20 this leaves 0xA, so kind 101 answers 11 whatever the lower 20 bits hold.
  StoreU32(ink.data() + 168, 0x00A12345);
  printer.Answer(146, 16)[8] = 0x03;
  CPrinterStatus status(ePort_SNMP, &printer);
  const PrinterPortInfo lobby = Record("IP_10.0.0.7"), other = Record("USB001");
  CPrinterStatus silent(ePort_LocalUSB, nullptr);
  // The object without a link stands first, so a query for the other port must pass over it.
  const std::vector<StatusOfPort> statuses = {{&other, &silent}, {&lobby, &status}};
  struct Case {
    ULONG_PTR kind;
    std::string bytes;
    LRESULT answer;
  };
  // The length of 12 is given to keep the closing NUL, at which the plain constructor would stop.
  const std::string name("IP_10.0.0.7\0", 12);
  const Case cases[] = {
      {101, name, 0xA + 1},
      {102, name, 2},
      {100, name, 0},
      {103, name, 0},
      {110, name, 0},
      {99, name, 0},
      {111, name, 0},
      {101, "IP_10.0.0.7", 0},                          // no NUL within the bytes
      {101, std::string("IP_10.0.0.7\0junk", 16), 11},  // bytes after the NUL
      {101, std::string("IP_10.0.0.8\0", 12), 0},       // unknown port
      {101, std::string("ip_10.0.0.7\0", 12), 0},       // case is kept
      {102, std::string("USB001\0", 7), 0},             // the printer does not answer
      {101, std::string("\0", 1), 0},
      {101, std::string(300, 'a') + '\0', 0},  // longer than a port name
  };
  for (const Case& c : cases) {
    Query q(c.kind, c.bytes);
    EXPECT_EQ(OnCopyData(&q.fData, statuses), c.answer) << c.kind << " " << c.bytes.size();
  }
  EXPECT_EQ(OnCopyData(nullptr, statuses), 0);
  COPYDATASTRUCT empty{101, 0, nullptr};
  EXPECT_EQ(OnCopyData(&empty, statuses), 0);
  // The kind-101 mark clear, and kind 102's bit clear.
  ink[4] = 0xF7;
  // 0xFE has each bit but bit 0 set, and the answer is 1, not the 0 that a failed query gives.
  printer.Answer(146, 16)[8] = 0xFE;
  Query ink101(101, name), duplex(102, name);
  EXPECT_EQ(OnCopyData(&ink101.fData, statuses), 0);
  EXPECT_EQ(OnCopyData(&duplex.fData, statuses), 1);
}

TEST(UsageAgent, OnlyTheAgentsWindowIsAnswered) {
  kvwin::ResetWindows();
  HWND agent =
      CreateWindowExW(0, u"USAGETRAIL - KVCB", u"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  HWND stranger = CreateWindowExW(0, u"Notepad", u"", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  // The refused calls post nothing, so the queue below holds just the two answers to the agent, in
  // order.
  EXPECT_EQ(AnswerUsageAgent(stranger, true), 0);
  EXPECT_EQ(AnswerUsageAgent(nullptr, true), 0);
  EXPECT_EQ(AnswerUsageAgent(agent, false), 1);
  EXPECT_EQ(AnswerUsageAgent(agent, true), 1);
  std::vector<std::pair<HWND, WPARAM>> posted;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(m.message, kMsgAgentAnswer);
    posted.emplace_back(m.hwnd, m.wParam);
  }
  EXPECT_EQ(posted, (std::vector<std::pair<HWND, WPARAM>>{{agent, 0}, {agent, 1}}));
  kvwin::ResetWindows();
}

TEST(HelpIds, EntriesOfTheSection) {
  struct Case {
    std::string section;
    std::vector<std::pair<std::string, uint32_t>> entries;
  };
  const Case cases[] = {
      {std::string("Paper Out=1200\0Door Open=1201\0\0", 31),
       {{"Paper Out", 1200}, {"Door Open", 1201}}},
      {std::string("no equals\0x=7\0\0", 16), {{"x", 7}}},
      {std::string("a=1\0b=2", 7), {{"a", 1}, {"b", 2}}},  // no closing NULs
      {std::string("=5\0y=abc\0z=12ab\0\0", 18), {{"", 5}, {"y", 0}, {"z", 12}}},
      {std::string("\0a=1\0", 5), {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // The extra byte gives an empty section a block too; the parser is told the size without it.
    auto block = std::make_unique<char[]>(c.section.size() + 1);
    std::memcpy(block.get(), c.section.data(), c.section.size());
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const HelpIdEntry& e : ParseHelpIdSection(block.get(), c.section.size()))
      got.emplace_back(e.fName, e.fId);
    EXPECT_EQ(got, c.entries) << c.section.size();
  }
  std::string sixty;
  for (int i = 0; i < 60; ++i)
    sixty += "Event " + std::to_string(i) + "=" + std::to_string(3000 + i) + '\0';
  sixty += '\0';
  const auto entries = ParseHelpIdSection(sixty.data(), sixty.size());
  ASSERT_EQ(entries.size(), 60u);
  EXPECT_EQ(entries[59].fName, "Event 59");
  EXPECT_EQ(entries[59].fId, 3059u);
}

}  // namespace
