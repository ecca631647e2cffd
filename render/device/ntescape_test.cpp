// The device's escapes through the driver functions: dispatch, the
// standard queries, the private texts in the job header, pass-through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "render/ddi/drivertest.h"
#include "render/ddi/ntpdev.h"
#include "render/device/configuredtest.h"
#include "render/device/ntdevice.h"
#include "testing/jobstream.h"
#include "testing/xldisasm.h"

namespace {

constexpr ULONG kQueryEscSupport = 8, kSetCopyCount = 17, kPassThrough = 19, kGetTechnology = 20,
                kExtDeviceCaps = 4099;

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}
// The text with its terminating zero.
std::string Zeroed(const std::string& text) {
  std::string zeroed(text.size() + 1, '\0');
  std::copy(text.begin(), text.end(), zeroed.begin());
  return zeroed;
}
std::vector<uint8_t> Word32(uint32_t value) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &value, 4);
  return b;
}
std::vector<uint8_t> Words(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> b;
  for (uint32_t v : values) {
    auto w = Word32(v);
    b.insert(b.end(), w.begin(), w.end());
  }
  return b;
}
// A counted piece: the 16-bit count, then the bytes.
std::vector<uint8_t> Counted(const std::string& text, uint16_t count) {
  std::vector<uint8_t> b(2 + text.size());
  std::memcpy(b.data(), &count, 2);
  std::copy(text.begin(), text.end(), b.begin() + 2);
  return b;
}

class EscapeTest : public DriverTest {
 protected:
  GNTDevice* Device(kvgdi::PrinterDC& dc) { return static_cast<NTPdev*>(dc.Pdev())->device; }
  ULONG Send(kvgdi::PrinterDC& dc, ULONG escape, const std::vector<uint8_t>& in, ULONG outSize = 0,
             std::vector<uint8_t>* out = nullptr) {
    std::vector<uint8_t> buffer(outSize);
    const ULONG answer =
        dc.Escape(escape, in.empty() ? nullptr : in.data(), static_cast<ULONG>(in.size()),
                  outSize ? buffer.data() : nullptr, outSize);
    if (out) *out = buffer;
    return answer;
  }
  static bool Setting(GNTDevice* device, uint32_t key, std::string* text) {
    RWCString value;
    if (!kvsettings::Text(device->DocumentNode(), key, value)) return false;
    *text = value.str();
    return true;
  }
  // The job's header after one page with the given escapes before it.
  std::string HeaderOf(const std::vector<uint8_t>& bytes) {
    KvJobStream job = KvSplitJob(bytes);
    EXPECT_TRUE(job.ok);
    return job.header;
  }
};

TEST_F(EscapeTest, PrivateTextsBecomeSettingsOfTheDocumentNode) {
  struct Case {
    ULONG escape;
    std::string input;  // sent as given (with its zero when it has one)
    uint32_t key;
    std::string stored;
  };
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const Case cases[] = {
      {GNTDevice::kEscUserName, std::string("alice\0", 6), 975, "alice"},
      {GNTDevice::kEscUserName, Zeroed(twenty), 975, "ABCDEFGHIJKLMNOP"},
      // No zero inside the input: the text ends with the input.
      {GNTDevice::kEscComputerName, "HOST", 1000, "HOST"},
      {GNTDevice::kEscDomainName, std::string("CORP\0junk", 9), 999, "CORP"},
      {GNTDevice::kEscAppInfo, std::string("Application Info: a;b;c;\0", 26), 1008,
       "Application Info: a;b;c;"},
      {GNTDevice::kEscOsInfo, std::string("OS Info: 5.0;2195;\0", 19), 1007, "OS Info: 5.0;2195;"},
      {GNTDevice::kEscJobUuid, Zeroed(std::string(36, 'f')), 1131, std::string(36, 'f')},
      {GNTDevice::kEscFileName, std::string("app.exe\0", 8), 1022, "app.exe"},
      {GNTDevice::kEscAppDescription, std::string("Writer\0", 7), 1032, "Writer"},
      // A second value replaces the first.
      {GNTDevice::kEscUserName, std::string("bob\0", 4), 975, "bob"},
  };
  auto dc = Open();
  ASSERT_TRUE(dc);
  GNTDevice* device = Device(*dc);
  for (const Case& c : cases) {
    EXPECT_EQ(Send(*dc, c.escape, Bytes(c.input)), 0u) << std::hex << c.escape;
    std::string stored;
    ASSERT_TRUE(Setting(device, c.key, &stored)) << c.key;
    EXPECT_EQ(stored, c.stored) << c.key;
  }
  // One attribute a key, whatever was sent before.
  uint32_t key = 975;
  std::unique_ptr<MPersistentComposite> all(device->DocumentNode()->FindAllByKey(&key));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Children().Entries(), 1u);

  // The description with an output buffer as well stores nothing.
  std::vector<uint8_t> out;
  EXPECT_EQ(Send(*dc, GNTDevice::kEscAppDescription, Bytes(std::string("Other\0", 6)), 8, &out),
            0u);
  std::string stored;
  ASSERT_TRUE(Setting(device, 1032, &stored));
  EXPECT_EQ(stored, "Writer");

  // The port name becomes the store's fourth name.
  EXPECT_EQ(Send(*dc, GNTDevice::kEscJobText, Bytes(std::string("LPT1:\0", 6))), 0u);
  EXPECT_TRUE(device->GetFourthName() == RWWString(u"LPT1:"));
}

TEST_F(EscapeTest, StandardQueriesAndTheirSizes) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  struct Case {
    ULONG escape;
    std::vector<uint8_t> input;
    ULONG outSize;
    ULONG answer;
  };
  const Case cases[] = {
      {kQueryEscSupport, Word32(kQueryEscSupport), 0, 1},
      {kQueryEscSupport, Word32(kGetTechnology), 0, 1},
      {kQueryEscSupport, Word32(kExtDeviceCaps), 0, 1},
      {kQueryEscSupport, Word32(0x4A51), 0, 1},
      {kQueryEscSupport, Word32(kSetCopyCount), 0, 999},  // the copies range's maximum
      {kQueryEscSupport, Word32(GNTDevice::kEscUserName), 0, 1},
      {kQueryEscSupport, Word32(GNTDevice::kEscJobUuid), 0, 1},
      // These go to the PostScript query: a PCL XL job answers 0.
      {kQueryEscSupport, Word32(GNTDevice::kEscAppInfo), 0, 0},
      {kQueryEscSupport, Word32(GNTDevice::kEscOsInfo), 0, 0},
      {kQueryEscSupport, Word32(GNTDevice::kEscFileName), 0, 0},
      // Manual duplex is off in the shipped settings.
      {kQueryEscSupport, Word32(GNTDevice::kEscManualDuplexMark), 0, 0},
      // Fewer bytes than the word.
      {kQueryEscSupport, {8, 0, 0}, 0, 0},
      {kSetCopyCount, {3, 0}, 4, 0},
      {kGetTechnology, {}, 6, 6},  // "PCL XL" without room for its zero
      {kExtDeviceCaps, {2}, 4, 0},
      {kExtDeviceCaps, {2, 0}, 4, 1},
      {kExtDeviceCaps, {6, 0}, 4, 0},
      {kExtDeviceCaps, {9, 0}, 4, 0},
      {kPassThrough, {5}, 0, 0},
      {kPassThrough, {0, 0}, 0, 0},
      {12345, {}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(Send(*dc, c.escape, c.input, c.outSize, &out), c.answer)
        << c.escape << " with " << c.input.size() << " bytes";
  }
  // An escape nobody takes leaves "invalid parameter".
  EngSetLastError(0);
  EXPECT_EQ(Send(*dc, 12345, {}), 0u);
  EXPECT_EQ(EngGetLastError(), 87u);

  std::vector<uint8_t> out;
  EXPECT_EQ(Send(*dc, kGetTechnology, {}, 7, &out), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 7), std::string("PCL XL\0", 7));
  EXPECT_EQ(Send(*dc, kExtDeviceCaps, {2, 0}, 4, &out), 1u);
  EXPECT_EQ(out, Word32(0x80008));

  // Copies: 4 bytes each way; the previous count is the answer.
  EXPECT_EQ(Send(*dc, kSetCopyCount, Word32(3), 4, &out), 1u);
  EXPECT_EQ(out, Word32(3));
  EXPECT_EQ(Send(*dc, kSetCopyCount, Word32(2000), 4, &out), 3u);
  EXPECT_EQ(out, Word32(999));
}

TEST_F(EscapeTest, ExtendedCapsAnswerNothingWhileRasterising) {
  kvprint::Options options;
  options.renderingMode = 3;
  auto dc = Open(options);
  ASSERT_TRUE(dc);
  for (uint8_t index = 0; index < 9; ++index)
    EXPECT_EQ(Send(*dc, kExtDeviceCaps, {index, 0}, 4), 0u) << int(index);
}

TEST_F(EscapeTest, WatermarkBracketAndManualDuplexRecords) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  GNTDevice* device = Device(*dc);
  const uint32_t tag = GNTDevice::kWatermarkStateTag;
  EXPECT_EQ(dc->DrawEscape(GNTDevice::kEscWatermarkState, Words({tag, 1, 0x00C0C0C0}).data(), 12),
            0u);
  EXPECT_EQ(device->GetWatermarkBracket(), 1);
  EXPECT_EQ(device->GetWatermarkValue(), 0x00C0C0C0u);
  // Eight bytes, or a wrong tag, change nothing.
  EXPECT_EQ(Send(*dc, GNTDevice::kEscWatermarkState, Words({tag, 0})), 0u);
  EXPECT_EQ(Send(*dc, GNTDevice::kEscWatermarkState, Words({tag + 1, 0, 5})), 0u);
  EXPECT_EQ(device->GetWatermarkBracket(), 1);
  EXPECT_EQ(Send(*dc, GNTDevice::kEscWatermarkState, Words({tag, 0, 5})), 0u);
  EXPECT_EQ(device->GetWatermarkBracket(), 0);
  EXPECT_EQ(device->GetWatermarkValue(), 5u);

  // Mode 0 is never a mark; without manual duplex in the settings none is.
  EXPECT_EQ(device->ManualDuplexMark(Words({GNTDevice::kManualDuplexTag, 0, 0}).data(), 12), 0u);
  EXPECT_EQ(device->ManualDuplexMark(Words({GNTDevice::kManualDuplexTag, 1, 0}).data(), 12), 0u);
  EXPECT_EQ(Send(*dc, GNTDevice::kEscManualDuplexMark, Words({GNTDevice::kManualDuplexTag, 1, 0})),
            0u);
  // A drawing escape other than these two is refused.
  EngSetLastError(0);
  EXPECT_EQ(dc->DrawEscape(kPassThrough, nullptr, 0), 0u);
  EXPECT_EQ(EngGetLastError(), 87u);
}

TEST_F(EscapeTest, JobNameQueryAnswersOnlyWhenTheNameFits) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  std::vector<uint8_t> out;
  // Before a document there is no name: the empty name fits any buffer
  // with room for its zero, and none without.
  EXPECT_EQ(Send(*dc, GNTDevice::kEscAppDescription, {}, 512, &out), 1u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Send(*dc, GNTDevice::kEscAppDescription, {}, 0, &out), 0u);
  // At document start the name comes from the document's name.
  ASSERT_TRUE(dc->StartDoc(u"C:\\docs\\Quarterly report", 1));
  EXPECT_EQ(Send(*dc, GNTDevice::kEscAppDescription, {}, 512, &out), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data()), "Quarterly report");
  // Its 16 characters and the zero need 17 bytes.
  EXPECT_EQ(Send(*dc, GNTDevice::kEscAppDescription, {}, 16, &out), 0u);
  EXPECT_EQ(Send(*dc, GNTDevice::kEscAppDescription, {}, 17, &out), 1u);
  EXPECT_TRUE(dc->EndDoc());
}

TEST_F(EscapeTest, PrivateTextsReachTheJobHeaderAndAReusedDeviceForgetsNone) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  auto text = [](const std::string& t) { return Bytes(Zeroed(t)); };
  auto page = [&](const std::u16string& name) {
    ASSERT_TRUE(dc->StartDoc(name, 1));
    ASSERT_TRUE(dc->StartPage());
    ASSERT_TRUE(dc->EndPage());
    ASSERT_TRUE(dc->EndDoc());
  };
  Send(*dc, GNTDevice::kEscUserName, text("eve\r\n@PJL SET HOLD=OFF\x1b"));
  Send(*dc, GNTDevice::kEscComputerName, text("HOST"));
  Send(*dc, GNTDevice::kEscDomainName, text("CORP"));
  Send(*dc, GNTDevice::kEscJobUuid, text("11111111-2222-3333-4444-555555555555"));
  Send(*dc, GNTDevice::kEscOsInfo, text("OS Info: 5.0;2195;"));
  page(u"First");
  std::string first = HeaderOf(Written());
  EXPECT_NE(first.find("@PJL SET JOBATTR=\"JobAcct2=HOST\"\r\n"), std::string::npos) << first;
  EXPECT_NE(first.find("@PJL SET JOBATTR=\"JobAcct3=CORP\"\r\n"), std::string::npos);
  EXPECT_NE(first.find("@PJL SET JOBATTR=\"JobAcct5=11111111-2222-3333-4444-555555555555\"\r\n"),
            std::string::npos);
  EXPECT_NE(first.find("@PJL COMMENT \"OS Info: 5.0;2195;\"\r\n"), std::string::npos);
  // The raw user name never starts a line of its own nor carries ESC.
  EXPECT_EQ(first.find("\n@PJL SET HOLD"), std::string::npos) << first;
  EXPECT_EQ(first.find('\x1b', 1), std::string::npos);

  kvddi::ClearWrittenBytes(fPrinter);
  Send(*dc, GNTDevice::kEscUserName, text("bob"));
  Send(*dc, GNTDevice::kEscJobUuid, text("99999999-2222-3333-4444-555555555555"));
  page(u"Second");
  std::string second = HeaderOf(Written());
  EXPECT_NE(second.find("@PJL SET JOBATTR=\"JobAcct1=bob\"\r\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("eve"), std::string::npos);
  EXPECT_EQ(second.find("11111111"), std::string::npos);
  EXPECT_NE(second.find("JobAcct5=99999999"), std::string::npos);
}

class PassThroughEscapeTest : public ConfiguredDriverTest {
 protected:
  ULONG Send(kvgdi::PrinterDC& dc, ULONG escape, const std::vector<uint8_t>& in) {
    return dc.Escape(escape, in.data(), static_cast<ULONG>(in.size()), nullptr, 0);
  }
};

TEST_F(PassThroughEscapeTest, PassThroughBytesReachTheStreamInOrder) {
  // The printer allows raw data unless its printer data forbids it.
  Install([](GPrinter* printer) {
    uint32_t key = kvkeys::kPassThroughRule;
    printer->GetOwnConfiguration()->AddChild(new GValueAttribute(1, &key));
  });
  auto dc = Open();
  ASSERT_TRUE(dc);
  EXPECT_EQ(Send(*dc, kQueryEscSupport, Word32(kPassThrough)), 1u);
  ASSERT_TRUE(dc->StartDoc(u"Raw", 1));
  ASSERT_TRUE(dc->StartPage());
  // PushGS, PopGS as raw stream bytes, then again in two counted pieces
  // of which the second claims more than it holds.
  EXPECT_EQ(Send(*dc, 0x4A51, {0x60, 0x61}), 2u);
  dc->SetBrush(0);
  ASSERT_TRUE(dc->Rectangle(10, 10, 20, 20));
  EXPECT_EQ(Send(*dc, kPassThrough, Counted("\x60", 1)), 1u);
  EXPECT_EQ(Send(*dc, kPassThrough, Counted("\x61", 9)), 1u);
  ASSERT_TRUE(dc->Rectangle(30, 30, 40, 40));
  ASSERT_TRUE(dc->EndPage());
  ASSERT_TRUE(dc->EndDoc());
  KvJobStream job = KvSplitJob(Written());
  ASSERT_TRUE(job.ok);
  XLDisassembly xl = XLDisassemble(job.xl);
  ASSERT_TRUE(xl.ok) << xl.error;
  // Each raw pair stands where it was sent, unchanged: the first before the
  // first rectangle, the two pieces joined between the rectangles.
  const std::string text = XLDisassembleText(job.xl);
  const size_t raw1 = text.find("PassThrough\n  data[2] 60 61\n");
  const size_t box1 = text.find("RectanglePath BoundingBox=sint16_box(10,10,20,20)");
  const size_t raw2 = text.find("PassThrough\n  data[2] 60 61\n", box1);
  const size_t box2 = text.find("RectanglePath BoundingBox=sint16_box(30,30,40,40)");
  ASSERT_NE(raw1, std::string::npos) << text;
  EXPECT_LT(raw1, box1);
  ASSERT_NE(raw2, std::string::npos) << text;
  EXPECT_LT(raw2, box2);
}

// The texts the user interface sends before the document reach the job's
// header (the user interface's own sending is tested with kvprint).
TEST_F(EscapeTest, TextsSentBeforeTheDocumentReachTheJobHeader) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  const std::string uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::pair<ULONG, std::string> sent[] = {
      {GNTDevice::kEscUserName, "CAROL"},
      {GNTDevice::kEscComputerName, "DESK-7"},
      {GNTDevice::kEscDomainName, "LAB"},
      {GNTDevice::kEscJobUuid, uuid},
      {GNTDevice::kEscAppInfo, "Application Info: Report Writer;Reports;2.1;"},
  };
  for (const auto& [escape, text] : sent) Send(*dc, escape, Bytes(Zeroed(text)));
  ASSERT_TRUE(dc->StartDoc(u"Report", 1));
  ASSERT_TRUE(dc->StartPage());
  dc->SetBrush(0);
  ASSERT_TRUE(dc->Rectangle(10, 10, 100, 100));
  ASSERT_TRUE(dc->EndPage());
  ASSERT_TRUE(dc->EndDoc());
  const std::string header = HeaderOf(Written());
  EXPECT_NE(header.find("@PJL COMMENT \"Username: CAROL\"\r\n"), std::string::npos) << header;
  EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct1=CAROL\"\r\n"), std::string::npos);
  EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct2=DESK-7\"\r\n"), std::string::npos);
  EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct3=LAB\"\r\n"), std::string::npos);
  EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct5=" + uuid + "\"\r\n"), std::string::npos);
  EXPECT_NE(header.find("@PJL COMMENT \"Application Info: Report Writer;Reports;2.1;\"\r\n"),
            std::string::npos);
}

}  // namespace
