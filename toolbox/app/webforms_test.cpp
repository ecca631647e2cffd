/*
 * Compares the check values with known and independently computed CRCs, then writes the forms and
 * reads them back as a browser would. The fixtures build on one another: the first installs the
 * string and services modules and fills the printer's records, the second adds a
 * printer-information document and looks at the recorded shell calls, and the third submits the
 * opened pages to a loopback server. The records, the document and the expected values are tied
 * together by fixed offsets and texts, so a change to one usually needs the others changed too.
 * Teardown deletes the pages before the modules are freed.
 */
#include "toolbox/app/webforms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/outside/kvlocale.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"
#include "testing/http/browser.h"
#include "testing/http/loopserver.h"
#include "testing/testmachine.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/services/servicestest.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(CheckValue, IsTheCrc16ArcOfTheText) {
  // The length is given because the literal alone would end at its NUL and make an empty string.
  const std::string zeroCrc("\0", 1);
  // "AB" followed by its own CRC, low byte first, has a CRC of 0.
  std::string selfChecked = "AB";
  // A register that meets its own value, low byte first, cancels to 0. That gives a text of
  // ordinary length whose CRC is 0 and must be reported as -1.
  const auto ab = static_cast<uint16_t>(ComputeCheckValue("AB", 2));
  selfChecked += static_cast<char>(ab & 0xFF);
  selfChecked += static_cast<char>(ab >> 8);
  // 0xBB3D is the published check value of CRC-16/ARC for "123456789". The single NUL gives -1
  // because a register of 0 fed a zero byte stays 0.
  const std::pair<std::string, int32_t> cases[] = {
      {"123456789", 0xBB3D}, {"ABC", 0x4521}, {"", -1}, {zeroCrc, -1}, {selfChecked, -1},
  };
  for (const auto& [text, value] : cases)
    EXPECT_EQ(value, ComputeCheckValue(text.data(), text.size())) << text;
  EXPECT_EQ("bb3d", CheckText("123456789"));
  EXPECT_EQ("4521", CheckText("ABC"));
  EXPECT_EQ("ffff", CheckText(""));
  EXPECT_EQ("ffff", CheckText(zeroCrc));
}

// Random texts against an implementation written apart from this one:
// python3-crcmod's "crc-16" (CRC-16/ARC).
TEST(CheckValue, AgreesWithAnIndependentCrc16OnRandomTexts) {
  // Holds the texts as data, one to a line. The process number keeps test runs going on at the
  // same time apart.
  const std::string script =
      std::filesystem::temp_directory_path() / ("kvcrc16-" + std::to_string(getpid()) + ".txt");
  std::vector<std::string> texts;
  // A fixed seed gives the same texts in each run. It must not be 0, since the shifts and
  // exclusive-ors below would then yield nothing but 0.
  uint32_t seed = 0x2545F491u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  {
    // The stream lives in its own block, so it is flushed and closed before Python opens the file.
    std::ofstream out(script);
    for (int i = 0; i < 300; ++i) {
      // Lengths run from 1 to 97. The empty text is left to the test above, because its -1 is a
      // convention of this code and not a CRC.
      std::string text(next() % 97 + 1, '\0');
      for (char& c : text) c = static_cast<char>(next() & 0xFF);
      texts.push_back(text);
      // Written in hexadecimal so that line feeds and NULs within a text cannot break the line it
      // stands on. The unsigned type keeps a byte such as 0xFF from widening to "ffffffff".
      for (unsigned char c : text) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        out << hex;
      }
      out << "\n";
    }
  }
  const std::string command =
      "/usr/bin/python3 -c \"import sys, crcmod.predefined as p; f = p.mkCrcFun('crc-16'); "
      "[print(f(bytes.fromhex(l.strip()))) for l in open(sys.argv[1])]\" " +
      script;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, pipe);
  std::vector<long> theirs;
  // Ends at the first thing that is not a number, or at the end of the output.
  for (long value; std::fscanf(pipe, "%ld", &value) == 1;) theirs.push_back(value);
  // Also waits for Python to finish. A missing interpreter or module gives a status other than 0,
  // reported here before the counts are compared.
  ASSERT_EQ(0, pclose(pipe)) << "python3-crcmod is needed";
  std::filesystem::remove(script);
  ASSERT_EQ(texts.size(), theirs.size());
  // The other implementation returns a plain CRC, so its 0 is turned into the -1 used here.
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(theirs[i] == 0 ? -1 : theirs[i], ComputeCheckValue(texts[i].data(), texts[i].size()))
        << i;
}

// The web-analysis form over the shipped string library and services data.
class WebAnalysisForm : public ::testing::Test {
 protected:
  void SetUp() override {
    KvInstallLocaleModule(u"C:\\KV\\Forms");
    // Must come before LoadLibraryW, which finds the module under this registered path.
    KvRegisterModule(kServices,
                     {{"DllMain", reinterpret_cast<FARPROC>(&kvservicestest::ServicesDllMain)}});
    fServices = LoadLibraryW(reinterpret_cast<LPCWSTR>(kServices));
    fLocale = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"C:\\KV\\Forms\\kvlocale.DLL"));
    fApp.SetResourceModule(fLocale);
    // The zeros do double duty: fields not filled below read as empty, and those that are filled
    // end in a NUL, which Put does not copy.
    std::memset(fHardware, 0, sizeof fHardware);
    std::memset(fDeviceId, 0, sizeof fDeviceId);
    std::memset(fEngine, 0, sizeof fEngine);
    // The value wraps at 256, so byte 255 holds ff and byte 256 holds 00. The checks of the posted
    // block rely on this.
    for (int i = 0; i < 514; ++i) fBlock[i] = static_cast<uint8_t>(i);
    // The offsets here and below repeat the field constants of webforms.cpp and must move with
    // them.
    Put(fHardware, 40, "KV Corvid 4400");
    Put(fHardware, 172, "20031120");
    Put(fHardware, 8, "sg1abc");
    Put(fHardware, 104, "kvf.4400.0213");
    // Byte 0 stays zero; the form reads the identifier from byte 1.
    Put(fDeviceId, 1, "MFG:Kelvane;MDL:KV Corvid 4400;");
    const uint32_t pages = 1234;
    std::memcpy(fEngine + 4, &pages, sizeof pages);
    std::strcpy(fPrinter.fRealName, "kv corvid 4400 PCL6");
  }
  void TearDown() override {
    DeleteTemporaryPages();
    // The app lets go of the string module before it is freed, so it is never left with a handle
    // to an unloaded one.
    fApp.SetResourceModule(nullptr);
    if (fLocale) FreeLibrary(fLocale);
    if (fServices) FreeLibrary(fServices);
    KvUnregisterModule(kServices);
    KvRemoveLocaleModule(u"C:\\KV\\Forms");
  }
  static void Put(uint8_t* record, size_t at, const char* text) {
    // Copies the characters without their NUL and does not check the field's size, so the text
    // must be shorter than the field and the record cleared beforehand.
    std::memcpy(record + at, text, std::strlen(text));
  }
  // Each flag set to false passes a null record. The driver's record is passed in each case, so
  // the model can always fall back to its name. The page's Windows path is left in fPath.
  std::string Write(bool hardware = true, bool id = true, bool block = true, bool engine = true) {
    char path[300] = {};
    EXPECT_EQ(1, WriteWebAnalysisForm(hardware ? fHardware : nullptr, id ? fDeviceId : nullptr,
                                      block ? fBlock : nullptr, &fPrinter,
                                      engine ? fEngine : nullptr, path, sizeof path));
    fPath = path;
    // Opened in binary so that the CR LF pairs stay visible to the tests.
    std::ifstream in(KvHostPath(KvAnsiToWide(path)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The hidden fields in their order, their values read back as a browser
  // reads an attribute.
  static Fields Read(const std::string& page) {
    Fields out;
    // The white space allowed before the value takes in the line break that the block's field has
    // there.
    const std::regex input("<input name=\"([^\"]*)\" type=\"hidden\"\\s*value=\"([^\"]*)\">");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), input);
         it != std::sregex_iterator(); ++it) {
      std::string value = (*it)[2];
      // The ampersand comes last: "&amp;lt;" must read as the text "&lt;" and not turn into "<".
      for (const auto& [ref, c] : std::vector<std::pair<std::string, std::string>>{
               {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (size_t at; (at = value.find(ref)) != std::string::npos;)
          value.replace(at, ref.size(), c);
      out.emplace_back((*it)[1], value);
    }
    return out;
  }

  static constexpr const char16_t* kServices = u"C:\\KV\\Forms\\kvservices.DLL";
  // Declared before the app, so it is built first and destroyed last.
  KvFreshMachine fMachine;
  CToolboxApp fApp;
  HMODULE fServices = nullptr;
  HMODULE fLocale = nullptr;
  // The four sizes are those of the records as webforms.h gives them, so a read past a record
  // would leave its array.
  uint8_t fHardware[240];
  uint8_t fDeviceId[262];
  uint8_t fBlock[514];
  uint8_t fEngine[200];
  PrinterPortInfo fPrinter{};
  std::string fPath;
};

TEST_F(WebAnalysisForm, PostsTheFieldsInTheirOrderWithTheirChecks) {
  const std::string page = Write();
  EXPECT_EQ(0u, page.find("<HTML>\r\n<HEAD>\r\n"));  // text mode: CR LF
  EXPECT_NE(std::string::npos,
            page.find("action=\"https://usage.kelvane.example/cgi-bin/rameth/printusage.pl\""));
  const Fields fields = Read(page);
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  EXPECT_EQ(
      (std::vector<std::string>{"printer_model", "pid", "bod", "bid", "serial_no.", "sid",
                                "total_pages", "tid", "firmwareversion.", "fid", "language", "lid",
                                "device_id", "did", "ver_toolbox", "vid", "nvram", "nid"}),
      names);
  // Covers the first sixteen fields, eight pairs of value and check. The block's pair follows
  // further down.
  for (size_t i = 0; i + 1 < 16; i += 2) {
    std::string upper = fields[i].second;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(CheckText(upper), fields[i + 1].second) << fields[i].first;
  }
  EXPECT_EQ("sg1abc", fields[4].second);  // posted as it is, checked upper-cased
  EXPECT_EQ(CheckText("SG1ABC"), fields[5].second);
  EXPECT_EQ("1234", fields[6].second);
  // The block: 512 groups of two hexadecimal digits and a space.
  const std::string& nvram = fields[16].second;
  // 512 groups of three characters, the last space included.
  ASSERT_EQ(1536u, nvram.size());
  // The first group is the block's byte 1, not byte 0.
  EXPECT_EQ("01 02 03 ", nvram.substr(0, 9));
  // Group 254 starts at character 762 and shows byte 255; the next shows byte 256, where the
  // filling wrapped to 00.
  EXPECT_EQ("ff 00 ", nvram.substr(3 * 254, 6));
  std::string upper = nvram;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(CheckText(upper), fields[17].second);
  // The page is the user's alone.
  struct stat st {};
  // The page's path is a Windows one and has to be turned into the host's before stat can use it.
  ASSERT_EQ(0, ::stat(KvHostPath(KvAnsiToWide(fPath)).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(WebAnalysisForm, LeavesOutWhatNoRecordGave) {
  // An empty firmware text still posts its field, checked "ffff"; an empty
  // serial number and model post neither field, the model falls back to
  // the driver name.
  std::memset(fHardware + 104, 0, 64);
  // The fields are cleared over their whole size, 32 bytes here, so no old character is left
  // behind.
  std::memset(fHardware + 8, 0, 32);
  std::memset(fHardware + 40, 0, 64);
  Fields fields = Read(Write());
  // Takes the fields by reference, so it sees the second page after the assignment below. A
  // pointer it returned earlier is no longer valid then.
  auto find = [&fields](const char* name) -> const std::string* {
    for (const auto& f : fields)
      if (f.first == name) return &f.second;
    return nullptr;
  };
  ASSERT_TRUE(find("firmwareversion."));
  EXPECT_EQ("", *find("firmwareversion."));
  EXPECT_EQ("ffff", *find("fid"));
  // Neither the value nor its check may appear, since they are written as a pair.
  EXPECT_FALSE(find("serial_no.") || find("sid"));
  ASSERT_TRUE(find("printer_model"));
  EXPECT_EQ("kv corvid 4400 PCL6", *find("printer_model"));
  // No hardware, engine, identifier or block record.
  fields = Read(Write(false, false, false, false));
  for (const char* name :
       {"bod", "serial_no.", "firmwareversion.", "total_pages", "device_id", "nvram", "nid"})
    EXPECT_FALSE(find(name)) << name;
  EXPECT_EQ("kv corvid 4400 PCL6", *find("printer_model"));
  // The language comes from the string library and so does not depend on a record.
  ASSERT_TRUE(find("language"));
}

TEST_F(WebAnalysisForm, MarkupInADeviceIdentifierStaysInsideItsAttribute) {
  // Clears the identifier from SetUp, so that none of it can trail the new text.
  std::memset(fDeviceId, 0, sizeof fDeviceId);
  Put(fDeviceId, 1, "MDL:\"><script>x</script>;SN:<b>&;");
  const std::string page = Write();
  // The page has script tags of its own, but in upper case, so this search finds just what the
  // identifier might have brought in.
  EXPECT_EQ(std::string::npos, page.find("<script>"));
  const Fields fields = Read(page);
  std::string id;
  for (const auto& f : fields)
    if (f.first == "device_id") id = f.second;
  // Read back, the identifier is unchanged: the escaping alters the markup and not the posted
  // value.
  EXPECT_EQ("MDL:\"><script>x</script>;SN:<b>&;", id);
}

TEST_F(WebAnalysisForm, EachCallMakesItsOwnPageAndExitDeletesThem) {
  Write();
  const std::string first = fPath;
  Write();
  // The first page is still listed and on disk when the second is made, so the two names must
  // differ.
  EXPECT_NE(first, fPath);
  // A name already taken is never reused or written through.
  for (const std::string& page : {first, fPath})
    EXPECT_EQ(0, ::access(KvHostPath(KvAnsiToWide(page)).c_str(), F_OK));
  // Both pages must go in one call, which shows that the list keeps more than the latest.
  DeleteTemporaryPages();
  for (const std::string& page : {first, fPath})
    EXPECT_NE(0, ::access(KvHostPath(KvAnsiToWide(page)).c_str(), F_OK));
}

// The pages that post the printer-information document.
class DocumentForms : public WebAnalysisForm {
 protected:
  void SetUp() override {
    // The base goes first: the records and modules set up there are needed by these forms as well.
    WebAnalysisForm::SetUp();
    // Forgets calls recorded earlier, so the tests can take the last call, or none, as their own.
    kvwin::ResetShell();
    const std::string path = fMachine.Dir() + "/ugt.xml";
    // The document's place is a machine setting, and the forms find the file through it.
    KvSetMachineText(KvAnsiToWide(kUsageKey).c_str(), u"XMLFilename", KvAnsiToWide(path));
    WriteTextFile(path.c_str(), kDocument);
  }
  // The page the last shell call opened.
  std::string Opened() {
    // The last call is the one of interest, because a test may open several pages. Without a call
    // the result is an empty text.
    const auto calls = kvwin::ShellCalls();
    if (calls.empty()) return {};
    EXPECT_EQ("open", calls.back().fOperation);
    std::ifstream in(KvHostPath(KvAnsiToWide(calls.back().fFile)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    // Drops each CR that stands before a line feed, undoing the text-mode writing so the page can
    // be compared with texts that have bare line feeds.
    for (size_t at; (at = page.find("\r\n")) != std::string::npos;) page.erase(at, 1);
    return page;
  }
  // The value of the hidden field `name`, read back as a browser reads it.
  static std::string Posted(const std::string& page, const std::string& name) {
    // Includes the line feed that the form puts in front of the document, so the value returned
    // starts with the document itself.
    const std::string head = "name=\"" + name + "\" value=\"\n";
    const size_t at = page.find(head);
    // Differs from an empty text, so a missing field is not taken for an empty value.
    if (at == std::string::npos) return "(none)";
    // Ends at the next plain quote. The document has a quote of its own, so the value would be cut
    // short here if that one were not escaped.
    std::string value =
        page.substr(at + head.size(), page.find('"', at + head.size()) - at - head.size());
    for (const auto& [ref, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
      for (size_t i; (i = value.find(ref)) != std::string::npos;) value.replace(i, ref.size(), c);
    return value;
  }
  // The serial number holds both a quote and an "&lt;", so the escaping has to keep a character
  // and an existing escape apart. The memory and usage parts are there for the supply form to
  // leave out.
  static constexpr const char* kDocument =
      "<Printers>\n<XML_Version>1.0</XML_Version>\n<Device_Configuration>\n"
      "<Printer_Information>\n<Serial_Number>A\"&lt;B</Serial_Number>\n</Printer_Information>\n"
      "<Memory>16 MB</Memory>\n</Device_Configuration>\n<Supplies_Information>\n<Cartridge/>\n"
      "</Supplies_Information>\n<Usage_Information>\n<Access_Method></Access_Method>\n"
      "</Usage_Information>\n</Printers>\n";
};

TEST_F(DocumentForms, TheUsageFormPostsTheDocumentWithItsAccessMethod) {
  const std::string report = WebServiceAddress(WebService::kUsageReport);
  EXPECT_EQ("https://usage.kelvane.example/cvd4400/odometer.php", report);
  ASSERT_TRUE(OpenUsageForm(report));
  std::string page = Opened();
  EXPECT_NE(std::string::npos, page.find("action=\"" + report + "\""));
  std::string expected = kDocument;
  // 15 is the length of "<Access_Method>", so the method lands between the two tags.
  expected.insert(expected.find("<Access_Method>") + 15, "usagetrail");
  // Compares the whole document, so any other change made on the way to the page would fail here
  // too.
  EXPECT_EQ(expected, Posted(page, "XML_string"));
  // The document's markup stays inside the attribute.
  EXPECT_EQ(std::string::npos, page.find("<Printers>"));
  // Same function, other address: the address alone decides which access method is written.
  ASSERT_TRUE(OpenUsageForm(WebServiceAddress(WebService::kSupport)));
  EXPECT_NE(std::string::npos, Posted(Opened(), "XML_string").find("<Access_Method>kv_quickaid<"));
}

TEST_F(DocumentForms, TheSupportAndSupplyPagesPostTheirSections) {
  ASSERT_TRUE(OpenSupportForm());
  std::string page = Opened();
  EXPECT_NE(std::string::npos,
            page.find("ACTION=\"https://support.kelvane.example/post-embed/myprinter\""));
  EXPECT_NE(std::string::npos, Posted(page, "XML_string").find("<Access_Method>kv_quickaid<"));
  EXPECT_NE(std::string::npos, page.find("<TITLE>Quickaid Support</TITLE>"));
  // The disclaimer page is written beside it and opened from its button.
  const size_t at = page.find("window.open(&quot;");
  ASSERT_NE(std::string::npos, at);
  // 18 is the length of the text searched for, which leaves the path up to the closing escape.
  const std::string disclaimer = page.substr(at + 18, page.find("&quot;", at + 18) - at - 18);
  // A backslash left in would be read as an escape by the script string.
  EXPECT_EQ(std::string::npos, disclaimer.find('\\'));
  ASSERT_TRUE(OpenSupplyOrderForm());
  page = Opened();
  EXPECT_NE(std::string::npos,
            page.find("ACTION=\"https://supplies.kelvane.example/go/ordersupplies-na\""));
  const std::string supplies = Posted(page, "XMLSupplies");
  // The head is kept from the document's first character, version included.
  EXPECT_EQ(0u, supplies.find("<Printers>\n<XML_Version>"));
  EXPECT_EQ(std::string::npos, supplies.find("Usage_Information"));
  // The memory stands inside the device configuration but outside the printer section, so it must
  // be gone.
  EXPECT_EQ(std::string::npos, supplies.find("<Memory>"));
  // 11 is the length of "</Printers>". That tag is added anew, since the cut ends with the
  // supplies section.
  EXPECT_EQ("</Printers>", supplies.substr(supplies.size() - 11));
  EXPECT_NE(std::string::npos, supplies.find("<Supplies_Information>\n<Cartridge/>"));
}

TEST_F(DocumentForms, NoDocumentOpensNoPage) {
  std::filesystem::remove(fMachine.Dir() + "/ugt.xml");
  EXPECT_FALSE(OpenUsageForm(WebServiceAddress(WebService::kUsageReport)));
  EXPECT_FALSE(OpenSupportForm());
  EXPECT_FALSE(OpenSupplyOrderForm());
  // The forms had made their page files before reading failed, but none of them reached the shell.
  EXPECT_TRUE(kvwin::ShellCalls().empty());
  // A document without the sections "XMLSupplies" takes gives no page.
  WriteTextFile((fMachine.Dir() + "/ugt.xml").c_str(), "<Printers></Printers>");
  EXPECT_FALSE(OpenSupplyOrderForm());
  // The configuration's opening tag is found, but neither section is, and one missing piece is
  // enough for an empty result.
  EXPECT_EQ("", SupplySections("<Printers><Device_Configuration></Printers>"));
}

TEST_F(DocumentForms, HostsAreMachineSettingsOfPlainHostNames) {
  const std::u16string key = u"SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\";
  // The colon is allowed so that a setting can name a port.
  KvSetMachineText(key.c_str(), u"SupportHost", u"127.0.0.1:8080");
  EXPECT_EQ("https://127.0.0.1:8080/post-embed/myprinter", WebServiceAddress(WebService::kSupport));
  // The slash, the question mark, the equals sign and the quote are each refused. The whole
  // setting is dropped for the default, not cut down to its valid beginning.
  KvSetMachineText(key.c_str(), u"SuppliesHost", u"evil.example/x?y=\"");
  EXPECT_EQ("https://supplies.kelvane.example/go/ordersupplies-na",
            WebServiceAddress(WebService::kSupplyOrder));
}

}  // namespace

// The pages as a browser submits them to the service's host.
class PostedForms : public DocumentForms {
 protected:
  // The page the toolbox last opened.
  static std::string LastOpened() {
    const auto calls = kvwin::ShellCalls();
    // A Windows path, which Submit turns into the host's. Without a call the text is empty.
    return calls.empty() ? std::string() : calls.back().fFile;
  }
  // Submits the page (a Windows path); the server's one request.
  KvHttpRequest Submit(const std::string& page, const std::string& path,
                       const std::string& submitter = {}) {
    // The form names the service's host, but the request goes to the loopback server's port.
    // `submitter` is the button pressed, empty for a page that submits itself.
    const KvFormSubmission sent =
        KvSubmitForm(KvHostPath(KvAnsiToWide(page)), "https", path, fServer.Port(), submitter);
    EXPECT_EQ("", sent.fError);
    EXPECT_EQ(200, sent.fStatus);
    const auto requests = fServer.Requests();
    // Just one request may have arrived since the last submission. fSeen carries the count on, so
    // the requests of one test must all go through here.
    EXPECT_EQ(requests.size(), fSeen + 1);
    fSeen = requests.size();
    return requests.empty() ? KvHttpRequest{} : requests.back();
  }
  // A browser sends line breaks in a form value as CR LF. The CRs are taken out so the values
  // compare with the document's bare line feeds.
  static Fields Fold(Fields fields) {
    for (auto& f : fields)
      for (size_t at; (at = f.second.find('\r')) != std::string::npos;) f.second.erase(at, 1);
    return fields;
  }
  KvLoopbackServer fServer;
  size_t fSeen = 0;
};

TEST_F(PostedForms, EachFormPostsExactlyItsFieldsToItsHost) {
  // The web analysis form submits itself: every hidden field, as written.
  const std::string page = Write();
  KvHttpRequest request = Submit(fPath, "/cgi-bin/rameth/printusage.pl");
  EXPECT_EQ("POST", request.fMethod);
  EXPECT_EQ("usage.kelvane.example", request.fHost);
  EXPECT_EQ("application/x-www-form-urlencoded", request.fContentType);
  // Names, values and order must all agree with what the written page holds.
  EXPECT_EQ(Read(page), KvDecodeFormBody(request.fBody));

  // The usage report posts the document alone, with its access method.
  ASSERT_TRUE(OpenUsageForm(WebServiceAddress(WebService::kUsageReport)));
  request = Submit(LastOpened(), "/cvd4400/odometer.php");
  Fields fields = Fold(KvDecodeFormBody(request.fBody));
  ASSERT_EQ(1u, fields.size()) << "the document alone";
  EXPECT_EQ("XML_string", fields[0].first);
  std::string expected = kDocument;
  expected.insert(expected.find("<Access_Method>") + 15, "usagetrail");
  // Searched for and not compared for equality, because the posted value has a line feed before
  // the document.
  EXPECT_NE(std::string::npos, fields[0].second.find(expected)) << fields[0].second;

  // The supply order posts its sections to the supplies host.
  ASSERT_TRUE(OpenSupplyOrderForm());
  // This page waits for a click, so the button is named as the submitter.
  request = Submit(LastOpened(), "/go/ordersupplies-na", "Submit Information");
  EXPECT_EQ("supplies.kelvane.example", request.fHost);
  fields = Fold(KvDecodeFormBody(request.fBody));
  // The user's click on the submit button posts its name with the document.
  ASSERT_EQ(2u, fields.size());
  EXPECT_EQ("XMLSupplies", fields[0].first);
  EXPECT_EQ("Submit Information", fields[1].first);
  // What the supply form leaves out must not reach the server either.
  EXPECT_EQ(std::string::npos, fields[0].second.find("Usage_Information"));
  // A form whose action leaves the service's path is not posted.
  const std::string supplyPage = KvHostPath(KvAnsiToWide(LastOpened()));
  // An error text is expected, as the path asked for is not the one in the form's action.
  EXPECT_NE("", KvSubmitForm(supplyPage, "https", "/elsewhere", fServer.Port()).fError);
  // The count has not moved, so the refused form sent nothing.
  EXPECT_EQ(fSeen, fServer.Requests().size());
}
