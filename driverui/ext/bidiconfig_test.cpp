// The printer configuration from the agent's printer data: a test agent
// window of class "kvnra" (of the registered agent program) fills the
// printer's data when asked, as the device reported it; the configuration
// takes the answered values, checked, and leaves the rest.
#include "driverui/ext/bidiconfig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "driverui/ext/nraprovider.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/process.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/winuser.h"
#include "testing/agenttest.h"
#include "testing/devmodetest.h"
#include "testing/settingstest.h"
#include "testing/testmachine.h"

namespace {

// What the device reports: a number, a text or bytes (with their type).
struct Raw {
  DWORD type;
  std::vector<uint8_t> data;
};
using Answer = std::variant<uint32_t, std::u16string, Raw>;
using Answers = std::map<std::u16string, Answer>;

// What the test agent window does when asked. The answers are copied into the printer's data only
// on request 6, and only if refreshAnswer is 0 and no hold is set. requests logs the lParam of
// each request in order of arrival.
struct Agent {
  Answers answers;
  std::vector<LPARAM> requests;
  LRESULT refreshAnswer = 0;
  std::u16string printer;
  HANDLE hold = nullptr;  // a hung agent waits for it on the refresh
  HANDLE held = nullptr;  // set once the hung call ends
};
// A window procedure carries no fixture pointer, so AgentProc reaches the running test's agent
// here. It is null outside a test, and messages then go to DefWindowProcW.
Agent* sAgent = nullptr;
UINT sRequest = 0;

// Writes through a printer handle of its own, opened with full access because setting printer data
// needs more than the default rights. A failed open ends only this function, not the test that
// called it.
void Fill(const std::u16string& printerName, const Answers& answers) {
  std::u16string name = printerName;
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
  for (const auto& [value, answer] : answers) {
    // The map's keys are const while the spooler call takes a writable name, hence the copy.
    std::u16string n = value;
    if (const auto* number = std::get_if<uint32_t>(&answer)) {
      uint32_t v = *number;
      SetPrinterDataW(printer, n.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
    } else if (const auto* text = std::get_if<std::u16string>(&answer)) {
      // The size passed below is in bytes and counts the terminating null: "Plain" is stored as (5
      // + 1) * 2 = 12 bytes.
      std::u16string t = *text;
      SetPrinterDataW(printer, n.data(), REG_SZ, reinterpret_cast<LPBYTE>(t.data()),
                      static_cast<DWORD>((t.size() + 1) * 2));
    } else {
      Raw raw = std::get<Raw>(answer);
      // An empty vector may give a null data pointer, so a zero-length value points at this byte
      // instead.
      uint8_t none = 0;
      SetPrinterDataW(printer, n.data(), raw.type, raw.data.empty() ? &none : raw.data.data(),
                      static_cast<DWORD>(raw.data.size()));
    }
  }
  ClosePrinter(printer);
}

LRESULT AgentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != sRequest || !sAgent) return DefWindowProcW(window, message, wParam, lParam);
  sAgent->requests.push_back(lParam);
  // Only request 6, the refresh, leads to data. Others, such as the finishing request 1, are
  // logged and acknowledged with 0.
  if (lParam != 6) return 0;
  // The hung case returns without filling anything, so even a late end of the call leaves the
  // printer's data alone.
  if (sAgent->hold) {
    WaitForSingleObject(sAgent->hold, INFINITE);
    SetEvent(sAgent->held);
    return 0;
  }
  // The data is written before the message returns, so a sender that waits for the result finds
  // the answers in place. A nonzero result means refusal, and nothing is written.
  if (sAgent->refreshAnswer == 0) Fill(sAgent->printer, sAgent->answers);
  return sAgent->refreshAnswer;
}

constexpr const char16_t* kPrinter = u"Corvid";

// Lets a test point the store at another printer name, including one that does not exist.
class NamedStore : public TestStore {
 public:
  void Rename(const char16_t* name) { fPrinterName = name; }
};

class BidiConfiguration : public ::testing::Test {
 protected:
  // The order matters: the driver must exist before the printer that names it, and the message
  // number and sAgent must be set before the window that relies on them can be asked anything.
  void SetUp() override {
    KvDriverSetup driver;
    driver.fName = u"Corvid 4400";
    driver.fDriverPath = u"kvdrvgfx";
    KvAddPrinterDriver(driver);
    KvPrinterSetup printer;
    printer.fName = kPrinter;
    printer.fPort = u"FILE:";
    printer.fDriver = u"Corvid 4400";
    KvAddPrinter(printer);
    agenttest::RegisterAgentProgram();
    // Windows gives the same number for the same text throughout a session, so sender and window
    // need to share only the string.
    sRequest = RegisterWindowMessageW(u"KVNRA_CLIENT_REQUEST");
    agent.printer = kPrinter;
    sAgent = &agent;
    WNDCLASSW wc{};
    wc.lpfnWndProc = AgentProc;
    wc.lpszClassName = u"kvnra";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"kvnra", nullptr, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    Rebuild();
  }
  // The window goes first, since a class cannot be unregistered while a window of it exists. A
  // test that destroyed the window itself has to null the member.
  void TearDown() override {
    if (window) DestroyWindow(window);
    UnregisterClassW(u"kvnra", nullptr);
    sAgent = nullptr;
  }

  // Replaces the whole tree, so node pointers obtained earlier are dangling afterwards.
  void Rebuild() {
    tree = std::make_unique<GAttributeComposite>();
    root = agenttest::MakeDeviceRoot();
    tree->AddChild(root);
  }
  // Builds a new session for each call, so the constructor clears the request mark and reads the
  // model name again. The default callback is merely non-null, which turns on the supported-model
  // check; nothing may dereference it.
  uint16_t Configure(void* callback = reinterpret_cast<void*>(1)) {
    GBidiConfiguration session(&provider, "KVNRA 1.0", &store, u"FILE:");
    return session.Configure(tree.get(), callback);
  }
  MPersistentObject* Node(uint32_t key) { return StoreFind(tree.get(), key); }
  int16_t Value(uint32_t key) { return TreeValue(tree.get(), key); }
  // A missing node, or one that is not a string, gives "?", so the test fails on a comparison
  // instead of a null pointer.
  std::string Text(uint32_t key) {
    auto* s = dynamic_cast<GStringAttribute*>(Node(key));
    return s ? std::string(s->GetString().data()) : "?";
  }
  GPaperHandlingDevice* Device(uint32_t key) {
    return dynamic_cast<GPaperHandlingDevice*>(Node(key));
  }
  std::vector<std::string> MediaNames() {
    std::vector<std::string> names;
    auto* list = dynamic_cast<GAttributeComposite*>(Node(701));
    for (size_t i = 0; list && i < list->Children().Entries(); ++i)
      names.push_back(
          static_cast<GStringAttribute*>(list->Children()[i].Get())->GetString().data());
    return names;
  }
  // Returns one text per bin in iteration order, with "" for an unnamed bin. The device must exist
  // and hold only bins, as neither is checked.
  std::vector<std::string> BinTexts(uint32_t device) {
    std::vector<std::string> texts;
    std::unique_ptr<GIterator> it = Device(device)->CreateIterator();
    while (it->Next())
      texts.push_back(static_cast<GBin*>(it->Current())->GetDisplayString().GetText().data());
    return texts;
  }
  uint32_t PrinterNumber(const char16_t* name) {
    std::u16string printer = kPrinter, n = name;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(printer.data(), &h, nullptr));
    DWORD type = 0, needed = 0;
    // The starting value differs from the 0 and 1 the tests expect, so a value that cannot be read
    // does not pass for either.
    uint32_t v = 0xFFFFFFFF;
    GetPrinterDataW(h, n.data(), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed);
    ClosePrinter(h);
    return v;
  }

  // Declared first, so it is constructed before the store, provider and agent and destroyed after
  // them.
  KvFreshMachine machine;
  NamedStore store;
  GNRAProvider provider;
  Agent agent;
  HWND window = nullptr;
  std::unique_ptr<GAttributeComposite> tree;
  GAttributeComposite* root = nullptr;  // the tree's
};

// One answer for nearly everything the configuration reads. The second output name is the text
// sentinel " ", so it counts as unanswered although the agent wrote it.
Answers FullAnswers() {
  return {
      {u"MODEL_NAME", u"kv corvid 4400N"},
      {u"HOST-APPLICATION-AVAILABLE-MEMORY", uint32_t{10485 * 40 + 5000}},
      {u"prtMediaPathType2", uint32_t{2}},
      {u"hrMemorySize", uint32_t{65536}},
      {u"MOPY_MODE", uint32_t{4}},
      {u"prtInputMaxCapacity1", uint32_t{100}},
      {u"NOT-READY-SOURCE-SCANNER", u"READY"},
      {u"HELD-JOB-ENABLE", uint32_t{2}},
      {u"hrDiskStorageMedia1", uint32_t{3}},
      {u"hrDiskStorageMedia2", uint32_t{3}},
      {u"Media-Names-Available", uint32_t{5}},
      {u"MEDIA1-NAME", u"Plain"},
      {u"MEDIA2-NAME", u"Glossy"},
      {u"MEDIA3-NAME", u"Transparency"},
      {u"MEDIA4-NAME", u"Card"},
      {u"PHD1-MODEL", u"KV Stacker 2000"},
      {u"PHD2-MODEL", u"Envelope feeder EF-1"},
      {u"PHD2-DEVICE-MEMORY", Raw{REG_BINARY, {1, 2, 0}}},
      {u"prtInputMaxCapacity2", uint32_t{150}},
      {u"prtInputMaxCapacity3", uint32_t{250}},
      {u"prtOutputName1", u"Face-down bin"},
      {u"prtOutputName2", u" "},
      {u"prtOutputName3", u"Stacker top"},
  };
}

TEST_F(BidiConfiguration, TakesEveryAnsweredValueAndMarksThePrinterAutoConfigured) {
  agent.answers = FullAnswers();
  EXPECT_EQ(0, Configure());
  EXPECT_EQ((std::vector<LPARAM>{6, 1}), agent.requests);
  // Node 313 tells how far a run got: 0 when the refresh request failed, 1 when it succeeded but
  // the configuration did not, 2 when both did.
  EXPECT_EQ(2, Value(313));
  EXPECT_EQ("kv corvid 4400N", Text(229));
  // The answer is 10485 * 40 + 5000 = 424400. Divided by 10485 that is about 40.5, and the
  // fraction is dropped.
  EXPECT_EQ(40, Value(202));
  EXPECT_EQ(1, Value(204));
  EXPECT_EQ(64, Value(201));  // 65536 kB
  EXPECT_EQ(1, Value(231));
  EXPECT_EQ(1, Value(980));
  EXPECT_EQ(1, Value(1011));
  EXPECT_EQ(1, Value(441));
  // Counts the disk values that equal 3. Both do here; a 4 in the second gives 1 in the mapping
  // test below.
  EXPECT_EQ(2, Value(226));
  // 5 is binary 101, so names 1 and 3 are taken, while "Glossy" and "Card" are left out although
  // the device reported them.
  EXPECT_EQ((std::vector<std::string>{"Plain", "Transparency"}), MediaNames());  // mask 5
  EXPECT_EQ(2, Device(1001)->GetSelectedId());  // both trays' capacities match
  EXPECT_EQ(3, Device(1002)->GetSelectedId());  // memory record 1 2: choice 3
  EXPECT_EQ(1, Device(1002)->IsInstalled());
  EXPECT_EQ(0, Device(1003)->IsInstalled());  // no model equals its name
  EXPECT_EQ(1, Device(1005)->IsInstalled());
  // Output names are numbered on across the devices: name 1 belongs to the single bin of 1004,
  // names 2 and 3 to the bins of 1005. Name 2 was unanswered, so that bin's text stays empty.
  EXPECT_EQ((std::vector<std::string>{"Face-down bin"}), BinTexts(1004));
  EXPECT_EQ((std::vector<std::string>{"", "Stacker top"}), BinTexts(1005));
  // The constructor wrote 0 here. It becomes 1 only when the refresh succeeds; a refused or
  // timed-out request leaves the 0.
  EXPECT_EQ(1u, PrinterNumber(u"KvrdbUpdateRequest"));
}

TEST_F(BidiConfiguration, APrinterThatDoesNotAnswerChangesNothing) {
  const std::string before = settingstest::SaveBinary(root);
  EXPECT_EQ(1, Configure());
  EXPECT_EQ(1, Value(313));
  // The result mark is the one attribute this run changes. Putting it back to 0 lets the saved
  // bytes be compared for the rest of the tree.
  static_cast<GValueAttribute*>(Node(313))->SetValue(0);
  EXPECT_EQ(before, settingstest::SaveBinary(root));
}

TEST_F(BidiConfiguration, AModelMissingFromTheListChangesNoAccessory) {
  agent.answers = FullAnswers();
  // All other answers stay valid, so the model name alone must be what keeps them from being
  // applied.
  agent.answers[u"MODEL_NAME"] = u"KV Corvid 9000";
  const std::string before = settingstest::SaveBinary(Node(90));
  EXPECT_EQ(8, Configure());
  EXPECT_EQ(1, Value(313));
  EXPECT_EQ(16, Value(202));
  EXPECT_EQ(before, settingstest::SaveBinary(Node(90)));
  // Without a callback any model is taken.
  agent.requests.clear();
  EXPECT_EQ(0, Configure(nullptr));
  EXPECT_EQ("KV Corvid 9000", Text(229));
  EXPECT_EQ(2, Value(313));
}

TEST_F(BidiConfiguration, ReportedValuesMapAsTheTablesSay) {
  struct Case {
    const char16_t* value;
    Answer answer;
    uint32_t node;
    int16_t expected;
  } cases[] = {
      {u"MOPY_MODE", uint32_t{6}, 231, 0},           {u"MOPY_MODE", uint32_t{3}, 231, 1},
      {u"MOPY_MODE", uint32_t{5}, 231, 1},           {u"hrMemorySize", uint32_t{1023}, 201, 0},
      {u"HELD-JOB-ENABLE", uint32_t{1}, 441, 0},     {u"HELD-JOB-ENABLE", uint32_t{3}, 441, 5},
      {u"prtMediaPathType2", uint32_t{0}, 204, 1},   {u"NOT-READY-SOURCE-SCANNER", u" ", 1011, 0},
      {u"hrDiskStorageMedia2", uint32_t{4}, 226, 1},
  };
  // The printer's data outlives each round, but Configure writes the sentinels before asking, so
  // one case's answers do not reach the next. The tree has no such reset and is rebuilt.
  for (const Case& c : cases) {
    Rebuild();
    // A map built from a list keeps the first of two equal keys, so a case must not name
    // MODEL_NAME or hrDiskStorageMedia1: its value would be ignored.
    agent.answers = {{u"MODEL_NAME", u"KV Corvid 4400"},
                     {u"hrDiskStorageMedia1", uint32_t{3}},
                     {c.value, c.answer}};
    EXPECT_EQ(0, Configure()) << std::string(c.value, c.value + 5);
    EXPECT_EQ(c.expected, Value(c.node)) << c.node;
  }
}

// Values of the wrong type or form, or that do not fit, count as not
// answered: the item keeps its setting.
TEST_F(BidiConfiguration, ValuesThatDoNotFitAreNotTaken) {
  // 256 characters, one more than a text value may have.
  std::u16string longText(GBidiConfiguration::kTextLimit + 1, u'x');
  agent.answers = {
      {u"MODEL_NAME", u"KV Corvid 4400"},
      {u"HOST-APPLICATION-AVAILABLE-MEMORY", uint32_t{10485 * 70}},  // above 64
      {u"hrMemorySize", uint32_t{32768u << 10}},                     // past 16 bits
      {u"PHD1-MODEL", u"Envelope Feeder"},
      {u"PHD1-DEVICE-MEMORY", Raw{REG_BINARY, {1, 9, 0}}},  // no such record
      {u"PHD2-MODEL", longText},
      {u"Media-Names-Available", uint32_t{0xFFFFFFFF}},
      {u"MEDIA1-NAME", longText},
      {u"MEDIA2-NAME", Raw{REG_BINARY, {'a', 0}}},
      {u"MEDIA3-NAME", u"Fine"},
      {u"prtOutputName1", longText},
  };
  EXPECT_EQ(0, Configure());
  // 10485 * 70 would give 70, above the limit of 64, so the initial 16 stays.
  EXPECT_EQ(16, Value(202));
  // 32768 << 10 kB comes to 32768, one more than a signed 16-bit value holds, so the initial 32
  // stays.
  EXPECT_EQ(32, Value(201));
  EXPECT_EQ(1, Device(1002)->GetSelectedId());
  EXPECT_EQ(1, Device(1002)->IsInstalled());  // found by its model all the same
  // The mask selects every name, but the first is too long and the second is not REG_SZ.
  EXPECT_EQ((std::vector<std::string>{"Fine"}), MediaNames());
  EXPECT_EQ((std::vector<std::string>{""}), BinTexts(1004));

  // Memory bytes longer than a record can be, and a number of another size.
  agent.answers = {{u"MODEL_NAME", u"KV Corvid 4400"},
                   {u"PHD1-MODEL", u"Envelope Feeder"},
                   {u"PHD1-DEVICE-MEMORY", Raw{REG_BINARY, std::vector<uint8_t>(65, 1)}},
                   {u"hrMemorySize", Raw{REG_DWORD, {0, 0, 1, 0, 0, 0, 0, 0}}}};
  // Unlike the values above, which were skipped with result 0, an eight-byte number fails the read
  // itself and so the whole run.
  EXPECT_EQ(1, Configure());  // the memory size cannot be read
  EXPECT_EQ(1, Device(1002)->GetSelectedId());
  EXPECT_EQ(32, Value(201));
}

TEST_F(BidiConfiguration, MemoryRecordsChooseTheUnitsVariant) {
  const std::vector<std::pair<std::vector<uint8_t>, uint16_t>> cases = {
      {{1, 1, 0}, 4}, {{1, 2, 7}, 3}, {{1, 4, 0, 0}, 2}, {{1, 3, 0}, 0}};  // no variant 5
  for (const auto& [bytes, choice] : cases) {
    // The cases share one tree, so the variant has to be reset or an earlier choice would show
    // through.
    Device(1002)->SetSelectedId(1);
    agent.answers = {{u"MODEL_NAME", u"KV Corvid 4400"},
                     {u"PHD1-MODEL", u"KV ENVELOPE FEEDER"},
                     {u"PHD1-DEVICE-MEMORY", Raw{REG_BINARY, bytes}}};
    EXPECT_EQ(0, Configure());
    // A choice of 0 stands for a record that names no existing variant; the device then keeps
    // variant 1.
    EXPECT_EQ(choice == 0 ? 1 : choice, Device(1002)->GetSelectedId()) << int(bytes[1]);
  }
}

TEST_F(BidiConfiguration, TrayCapacitiesPickTheFirstMatchingVariant) {
  struct Case {
    Answers trays;
    uint16_t before;
    uint16_t selected;
  } cases[] = {
      {{{u"prtInputMaxCapacity2", uint32_t{150}}, {u"prtInputMaxCapacity3", uint32_t{250}}}, 1, 2},
      {{{u"prtInputMaxCapacity2", uint32_t{150}}, {u"prtInputMaxCapacity3", uint32_t{500}}}, 2, 1},
      {{{u"prtInputMaxCapacity2", uint32_t{100}}}, 2, 2},  // nothing matches: kept
      {{{u"prtInputMaxCapacity3", uint32_t{300}}}, 1, 1},
      // a failed read drops the list: every tray matches
      {{{u"prtInputMaxCapacity2", uint32_t{100}}, {u"prtInputMaxCapacity3", u"text"}}, 2, 1},
  };
  for (const Case& c : cases) {
    // Where a change is expected, the starting variant differs from the expected one, so a run
    // that does nothing cannot pass.
    Device(1001)->SetSelectedId(c.before);
    agent.answers = c.trays;
    agent.answers[u"MODEL_NAME"] = u"KV Corvid 4400";
    Configure();
    EXPECT_EQ(c.selected, Device(1001)->GetSelectedId());
  }
}

TEST_F(BidiConfiguration, OutputNamesThatCannotBeReadChangeNoBin) {
  // The name is answered as a number where a text is required. That is a failed read, not an
  // unanswered value, so the run returns 1.
  agent.answers = {{u"MODEL_NAME", u"KV Corvid 4400"}, {u"prtOutputName2", uint32_t{1}}};
  EXPECT_EQ(1, Configure());
  EXPECT_EQ(1, Value(313));
  EXPECT_EQ((std::vector<std::string>{""}), BinTexts(1004));
}

TEST_F(BidiConfiguration, FailuresOfTheRequestAndOfThePrinter) {
  agent.answers = FullAnswers();
  agent.refreshAnswer = 5;  // the agent refuses
  EXPECT_EQ(602, Configure());
  // A refused refresh is not followed by the finishing request 1.
  EXPECT_EQ((std::vector<LPARAM>{6}), agent.requests);
  EXPECT_EQ(0u, PrinterNumber(u"KvrdbUpdateRequest"));
  EXPECT_EQ(0, Value(313));
  EXPECT_FALSE(provider.IsConnected());

  // Without the agent the request cannot be made either.
  DestroyWindow(window);
  // Keeps TearDown from destroying the window a second time.
  window = nullptr;
  agent.requests.clear();
  EXPECT_EQ(602, Configure());
  EXPECT_TRUE(agent.requests.empty());

  // A tree without node 228 and a null tree both fail with 1, not with the request's 602.
  GAttributeComposite empty;
  GBidiConfiguration session(&provider, "KVNRA 1.0", &store, u"FILE:");
  EXPECT_EQ(1, session.Configure(&empty, nullptr));  // no node 228
  EXPECT_EQ(1, session.Configure(nullptr, nullptr));

  store.Rename(u"Nobody");
  // The printer cannot be opened, so no model name is read; IsValid tests the length of that text
  // and is false.
  GBidiConfiguration orphan(&provider, "KVNRA 1.0", &store, u"FILE:");
  EXPECT_FALSE(orphan.HasPrinter());
  EXPECT_FALSE(orphan.IsValid());
  EXPECT_EQ(1, orphan.Configure(tree.get(), nullptr));
  EXPECT_TRUE(agent.requests.empty());
}

// An agent that never answers the refresh: the request gives up when the
// provider's time-out has passed on the clock, and the configuration fails
// as for a refusal, leaving the tree and the mailbox as they were.
TEST_F(BidiConfiguration, AHungAgentFailsTheConfigurationOnceTheRequestTimesOut) {
  agent.answers = FullAnswers();
  // Both events are manual-reset and start unset, so once set they stay set, even if the wait
  // begins later.
  agent.hold = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  agent.held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Must precede the thread, so that its time-out runs on the clock the test moves by hand.
  KvClock::SetManual(true);
  uint16_t code = 0;
  // CreateThread takes a plain function and one pointer, so the work travels as a pointer to this
  // object. It and code live on this stack, and the thread must end before the test returns.
  std::function<void()> run = [&] { code = Configure(); };
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID work) -> DWORD {
        (*static_cast<std::function<void()>*>(work))();
        return 0;
      },
      &run, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_TRUE(KvClock::Settle());
  // One millisecond short of the time-out the request must still be pending; the next single step
  // reaches it.
  ASSERT_TRUE(KvClock::Advance(GNRAProvider::kDefaultTimeoutMs - 1));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));  // still waiting for the agent
  ASSERT_TRUE(KvClock::Advance(1));
  // Waiting for the thread to end also makes its write to code visible before code is read.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  CloseHandle(thread);
  EXPECT_EQ(602, code);
  EXPECT_EQ(0u, PrinterNumber(u"KvrdbUpdateRequest"));
  EXPECT_EQ(0, Value(313));
  EXPECT_FALSE(provider.IsConnected());

  SetEvent(agent.hold);  // the agent's call ends on its own thread
  // The agent's call still uses both handles, so they may be closed only after it has signalled
  // its end.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(agent.held, INFINITE));
  EXPECT_EQ((std::vector<LPARAM>{6}), agent.requests);  // no finishing request
  ASSERT_TRUE(KvClock::Settle());
  KvClock::SetManual(false);
  CloseHandle(agent.hold);
  CloseHandle(agent.held);
  // The handle is closed, so AgentProc must not find it and wait on it again.
  agent.hold = nullptr;
}

TEST_F(BidiConfiguration, CreationMarksTheMailboxAndReadsTheModel) {
  // The mark is preset to 1, so the 0 read later must come from the session's constructor.
  Fill(kPrinter, {{u"MODEL_NAME", u"KV Corvid 4400"}, {u"KvrdbUpdateRequest", uint32_t{1}}});
  GProviderSession* made = provider.CreateSession(&store, "KVNRA 1.0", 0x10000, u"FILE:");
  ASSERT_NE(nullptr, made);
  auto* session = dynamic_cast<GBidiConfiguration*>(made);
  ASSERT_NE(nullptr, session);
  EXPECT_TRUE(session->IsValid());
  EXPECT_EQ("KV Corvid 4400", std::string(session->GetSecondText().data()));
  EXPECT_EQ(0u, session->GetFirstText().length());
  EXPECT_EQ(u"FILE:", session->GetSessionName());
  EXPECT_EQ(0u, PrinterNumber(u"KvrdbUpdateRequest"));
  // The caller owns the session CreateSession returns; deleting it closes its printer handle.
  delete made;
}

// The store's publication runs the session of the registered provider on
// its configuration, with the supported-model check.
TEST_F(BidiConfiguration, PublicationReachesTheConfiguration) {
  // The registry is shared by the whole process. It is emptied before use, and again at the end so
  // that it keeps no pointer to this fixture's provider.
  GProviderRegistry::Instance().Reset();
  ASSERT_EQ(0, GProviderRegistry::Instance().Register(&provider, "KVNRA 1.0"));
  // Publication works on the store's own configuration, so the device nodes go there and the
  // fixture's tree plays no part.
  store.fConfiguration->AddChild(agenttest::MakeDeviceRoot());
  agent.answers = {{u"MODEL_NAME", u"KV Corvid 4400"}, {u"hrMemorySize", uint32_t{128 << 10}}};
  EXPECT_EQ(0, store.PublishConfiguration(0));
  // 128 << 10 is 131072 kB, which the node holds as 128.
  EXPECT_EQ(128, TreeValue(store.GetConfiguration(), 201));
  EXPECT_EQ(2, TreeValue(store.GetConfiguration(), 313));
  EXPECT_EQ(1u, GProviderRegistry::Instance().CountProviders(0x10000));
  GProviderRegistry::Instance().Reset();
}

}  // namespace
