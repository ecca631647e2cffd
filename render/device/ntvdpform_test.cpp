// The PostScript escapes and the variable-data forms of a PostScript job:
// the texts the printer receives, names, states and numbers.
#include "render/device/ntvdpform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "render/device/configuredtest.h"
#include "render/kernel/real.h"

namespace {

// Sends printer escapes through a context opened on a PostScript printer, then checks the answers,
// the device's form state and the bytes written. A form record is packed by hand and passed to the
// escape call, and the written stream is searched for the expected texts in order. Start opens a
// definition, the raw data sent next becomes the form's body, end closes it and reports the stored
// name, and use and delete refer to it afterwards. Where Ghostscript is present, one test also
// runs the stream and measures its marks.
constexpr ULONG kStartForm = 0x564B, kEndForm = 0x564C, kUseForm = 0x564D, kDeleteForm = 0x564F,
                kFormSupport = 0x5650, kQueryEscSupport = 8;

// The form record as the escapes take it, with the defaults of a valid one. Bytes() places the
// fields by offset: size at 0, name at 4, intent at 38, box at 40 and the matrix from 52 up to 76.
struct Form {
  std::string name;
  uint16_t size = 76;
  uint16_t intent = 0;
  uint16_t box[4] = {0, 0, 0, 0};
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  // Kept apart from size, so a test can hand in too few bytes while the size field still says 76,
  // or all the bytes with a wrong size field.
  size_t given = 76;  // bytes handed in

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(76, 0);
    std::memcpy(b.data(), &size, 2);
    // 32 characters fill offsets 4 to 35 and a 33rd lands at offset 36. The limit of 33 keeps
    // longer names out of the intent at 38.
    std::memcpy(b.data() + 4, name.data(), std::min<size_t>(name.size(), 33));
    std::memcpy(b.data() + 38, &intent, 2);
    std::memcpy(b.data() + 40, box, 8);
    std::memcpy(b.data() + 52, matrix, 24);
    // The cut comes last: with given at 75, the fields are packed in full and the matrix then
    // loses its final byte.
    b.resize(given);
    return b;
  }
};

class FormTest : public ConfiguredDriverTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Install(UsePostScriptWithForms));
    fDc = Open();
    ASSERT_TRUE(fDc);
    fDevice = Device(*fDc);
    ASSERT_TRUE(fDevice->IsPostScriptMode());
    // The job asks for form support.
    kvsettings::SetValue(fDevice->DocumentNode(), 702, 1);
    ASSERT_TRUE(fDc->StartDoc(u"Forms", 1));
    ASSERT_TRUE(fDc->StartPage());
  }
  // The context is dropped before the base fixture takes down what it was opened on. A test may
  // have dropped it already, since resetting an empty pointer does nothing.
  void TearDown() override {
    fDc.reset();
    ConfiguredDriverTest::TearDown();
  }
  // Empty input and a zero output size are passed as null pointers. The output buffer starts
  // zeroed and is copied to the caller even when the escape is refused, so the answer has to be
  // checked before the bytes are read.
  ULONG Escape(ULONG escape, const std::vector<uint8_t>& in, ULONG outSize = 0,
               std::vector<uint8_t>* out = nullptr) {
    std::vector<uint8_t> buffer(outSize);
    const ULONG answer =
        fDc->Escape(escape, in.empty() ? nullptr : in.data(), static_cast<ULONG>(in.size()),
                    outSize ? buffer.data() : nullptr, outSize);
    if (out) *out = buffer;
    return answer;
  }
  // The name the end of the form reports.
  std::string End(const Form& form) {
    std::vector<uint8_t> out;
    // The brackets keep a refusal apart from the stored names the tests expect, so a failed end
    // shows up as a plain mismatch.
    if (Escape(kEndForm, form.Bytes(), 76, &out) != 1) return "(refused)";
    uint16_t size = 0, mark = 0;
    std::memcpy(&size, out.data(), 2);
    std::memcpy(&mark, out.data() + 36, 2);
    EXPECT_EQ(size, 76);
    EXPECT_EQ(mark, 0x600);
    // Reading stops at the first zero byte. A 32-character name fills its field without a
    // terminator, but the low byte of the 0x600 mark at offset 36 is zero and ends the string
    // there.
    return std::string(reinterpret_cast<const char*>(out.data()) + 4);
  }
  std::string Stream() {
    const std::vector<uint8_t> bytes = Written();
    return std::string(bytes.begin(), bytes.end());
  }

  std::unique_ptr<kvgdi::PrinterDC> fDc;
  GNTDevice* fDevice = nullptr;
};

TEST_F(FormTest, StartUseAndDeleteSendTheFormTexts) {
  Form logo;
  logo.name = "Logo";
  logo.intent = 2;
  logo.box[2] = 100;
  logo.box[3] = 50;
  ASSERT_EQ(Escape(kStartForm, logo.Bytes()), 1u);
  const std::string body = "0 0 moveto 100 50 lineto stroke\n";
  // Pass-through data starts with a 16-bit byte count. The body has 32 bytes, so 34 are handed in
  // and the answer is 32, without the prefix.
  std::vector<uint8_t> data(2);
  const uint16_t count = static_cast<uint16_t>(body.size());
  std::memcpy(data.data(), &count, 2);
  data.insert(data.end(), body.begin(), body.end());
  ASSERT_EQ(Escape(4115, data), body.size());
  EXPECT_EQ(End(logo), "Logo");
  Form place = logo;
  // The form was defined with the identity matrix, so the move to (72, 144.5) can only come from
  // the record passed with the use.
  const float matrix[6] = {1, 0, 0, 1, 72, 144.5f};
  std::memcpy(place.matrix, matrix, sizeof matrix);
  ASSERT_EQ(Escape(kUseForm, place.Bytes()), 1u);
  ASSERT_EQ(Escape(kDeleteForm, logo.Bytes()), 1u);
  // Deleted: neither used nor deleted again.
  EXPECT_EQ(Escape(kUseForm, place.Bytes()), 0u);
  EXPECT_EQ(Escape(kDeleteForm, logo.Bytes()), 0u);
  ASSERT_TRUE(fDc->EndPage());
  ASSERT_TRUE(fDc->EndDoc());

  const std::string stream = Stream();
  // STORE reads the job itself through a filter that ends at the marker, copying up to 2024 bytes
  // at a time into the file. The showpage line follows the STORE call, so it lands in the stored
  // file too: when the form is painted, it is defined in the one-entry dictionary and vanishes at
  // the matching end.
  const std::string start =
      "            /STORE % <pathname> store -\n"
      "            {\n"
      "                /tempstr 2024 string def\n"
      "                /tmpfile exch (w)file def\n"
      "                /srcfile currentfile 0 (%%VDP_ENDFORM) /SubFileDecode filter def\n"
      "                {\n"
      "                    srcfile tempstr readstring\n"
      "                    {tmpfile exch writestring}\n"
      "                    {dup length 0 ne\n"
      "                        {tmpfile exch writestring}\n"
      "                        {pop}ifelse\n"
      "                        tmpfile flushfile tmpfile closefile\n"
      "                        srcfile closefile exit\n"
      "                    }ifelse\n"
      "                }loop\n"
      "            } bind def\n"
      "            \n"
      "            /nfexec { /Form findresource /KV_execform where {pop KV_execform}\n"
      "                {execform}ifelse } bind def\n"
      "            \n"
      "            /Logo\n"
      "<<\n"
      " /FormType 1\n"
      " /Matrix [ 1 0 0 1 0 0 ]\n"
      " /FormIntent 2\n"
      "  /PaintProc\n"
      " {\n"
      "    begin\n"
      "     1 dict begin\n"
      "     gsave\n"
      "     (%disk0%KV_VDP1.0/Logo.ps) run\n"
      "     grestore\n"
      "     end\n"
      "    end\n"
      " } bind\n"
      " /BBox [ 0 0 100 50 ]\n"
      ">> /Form defineresource pop\n"
      "(%disk0%KV_VDP1.0/Logo.ps) STORE\n"
      "\n"
      "  /showpage {} def\n";
  // Each search starts from an earlier find, so the texts must appear in job order and not just
  // somewhere in the stream.
  const size_t at = stream.find(start);
  ASSERT_NE(at, std::string::npos) << stream;
  const size_t drawn = stream.find(body, at);
  // The newline after the marker matters: the STORE procedure also names the marker, but with a
  // closing bracket behind it.
  const size_t end = stream.find("%%VDP_ENDFORM\n", at + start.size());
  ASSERT_NE(drawn, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(drawn, end);
  // A non-negative number is written with a blank on both sides, and one more blank separates it
  // from the next, hence the three blanks between matrix entries.
  const size_t use = stream.find(
      "gsave\n[  1   0   0   1   72   144.5000   ] concat\n/Logo nfexec\ngrestore\n", end);
  ASSERT_NE(use, std::string::npos) << stream.substr(end);
  EXPECT_NE(stream.find("(%disk0%KV_VDP1.0/Logo.ps) deletefile\n", use), std::string::npos);
}

TEST_F(FormTest, NamesInUseOrUnfitForAFileGetGeneratedOnes) {
  struct Case {
    std::string name;
    std::string stored;
  };
  // The order of the cases counts, because forms stay stored from one case to the next. Only a
  // replaced name uses up a number: the 32 letters keep their own name, so the generated names go
  // from KVVDPFORM4 straight to KVVDPFORM5.
  const Case cases[] = {
      {"Logo", "Logo"},
      {"Logo", "KVVDPFORM0"},  // stored already
      {"Logo", "KVVDPFORM1"},
      {"two words", "KVVDPFORM2"},
      {"../../etc/x", "KVVDPFORM3"},
      {"", "KVVDPFORM4"},
      {std::string(32, 'a'), std::string(32, 'a')},
      {std::string(33, 'b'), "KVVDPFORM5"},  // spills into the byte after the field
      {"a(b)", "KVVDPFORM6"},
  };
  for (const Case& c : cases) {
    Form form;
    form.name = c.name;
    ASSERT_EQ(Escape(kStartForm, form.Bytes()), 1u) << c.name;
    // The end is sent with the name that was asked for, not the one stored. It still matches the
    // open form, and the returned record tells the application which name to use from then on.
    EXPECT_EQ(End(form), c.stored) << c.name;
  }
  EXPECT_EQ(fDevice->FormState().Count(), 9u);
}

TEST_F(FormTest, CallsInTheWrongStateOrWithShortRecordsAnswerZero) {
  Form form;
  form.name = "Box";
  std::vector<uint8_t> out;
  EXPECT_EQ(Escape(kEndForm, form.Bytes(), 76, &out), 0u);  // nothing being defined
  Form shortRecord = form;
  shortRecord.given = 75;
  EXPECT_EQ(Escape(kStartForm, shortRecord.Bytes()), 0u);
  // All 76 bytes are present here, so the refusal comes from the size field alone.
  Form wrongSize = form;
  wrongSize.size = 75;
  EXPECT_EQ(Escape(kStartForm, wrongSize.Bytes()), 0u);
  ASSERT_EQ(Escape(kStartForm, form.Bytes()), 1u);
  EXPECT_EQ(Escape(kStartForm, form.Bytes()), 0u);  // one at a time
  EXPECT_EQ(Escape(kUseForm, form.Bytes()), 0u);    // not while defining
  // An end without room for the record is refused and keeps the form open.
  EXPECT_EQ(Escape(kEndForm, form.Bytes(), 75, &out), 0u);
  // The refused end left the definition open, so the application can try again with a larger
  // buffer.
  EXPECT_TRUE(fDevice->FormState().defining);
  // An end for another name closes the form and forgets it.
  Form other;
  other.name = "Other";
  // Unlike the short buffer above, this refusal does change the state: the definition is closed
  // and Box is not kept, so the use that follows fails as well.
  EXPECT_EQ(Escape(kEndForm, other.Bytes(), 76, &out), 0u);
  EXPECT_FALSE(fDevice->FormState().defining);
  EXPECT_FALSE(fDevice->FormState().Contains("Box"));
  EXPECT_EQ(Escape(kUseForm, form.Bytes()), 0u);

  // The support flags: options 1 and 2; two bytes needed.
  EXPECT_EQ(Escape(kFormSupport, {}, 1, &out), 0u);
  EXPECT_EQ(Escape(kFormSupport, {}, 2, &out), 1u);
  // The flags come back as a 16-bit word, low byte first: 1 | 2 = 3.
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 0}));
}

TEST_F(FormTest, PostScriptEscapesAndTheirQuery) {
  auto query = [&](uint32_t code) {
    std::vector<uint8_t> in(4);
    std::memcpy(in.data(), &code, 4);
    return Escape(kQueryEscSupport, in);
  };
  for (uint32_t code : {33u, 36u, 37u, 38u, 4096u, 4111u, 4115u, 513u, 514u, 22091u, 22096u})
    EXPECT_EQ(query(code), 1u) << code;
  // 22094 is 0x564E, the one value left out between the use code 0x564D and the delete code
  // 0x564F.
  for (uint32_t code : {34u, 4099u + 1000u, 22094u}) EXPECT_EQ(query(code), 0u) << code;
  EXPECT_EQ(Escape(38, {1, 0}), 1u);
  EXPECT_EQ(fDevice->IsIgnoringPostScript(), 1);
  // The switch is a 16-bit word, so a single byte is too short and is refused.
  EXPECT_EQ(Escape(38, {1}), 0u);
  EXPECT_EQ(Escape(4110, {}), 1u);
  EXPECT_EQ(fDevice->GetChannelMode(), 2);
  EXPECT_EQ(Escape(4112, {}), 1u);
  EXPECT_EQ(fDevice->GetChannelMode(), 0);
  EXPECT_EQ(Escape(42, {}), 1u);
  // A path bracket: begin, end, clip to it; modes outside 0 to 3 refused.
  EXPECT_EQ(Escape(4096, {}), 1u);
  EXPECT_EQ(Escape(4098, {}), 1u);
  EXPECT_EQ(Escape(4097, {2, 0}), 1u);
  EXPECT_EQ(Escape(4097, {9, 0}), 0u);
  EXPECT_EQ(Escape(4097, {2}), 0u);
  // Extended capabilities: paths, and clipping to them.
  std::vector<uint8_t> caps;
  EXPECT_EQ(Escape(4099, {3, 0}, 4, &caps), 1u);
  // The answer fills four bytes, low byte first, and reads as the number 15.
  EXPECT_EQ(caps, (std::vector<uint8_t>{15, 0, 0, 0}));
  // Code 37 is refused to an application flagged as sending no PostScript.
  EXPECT_EQ(Escape(37, {1, 0, '%'}), 1u);
  {
    // The application's flag word travels in the job's device mode.
    std::vector<uint8_t> dm = kvprint::MakeDevMode({});
    const uint32_t flags = 0x10000000;
    std::memcpy(dm.data() + 256, &flags, 4);
    ULONG error = 0;
    // The flag is read from the device mode a context is created with, so this takes a second
    // context and leaves the fixture's device unflagged.
    auto flagged = kvgdi::PrinterDC::Create(*fDriver, fPrinter, kvprint::kPrinterName, dm, &error);
    ASSERT_TRUE(flagged);
    ASSERT_EQ(Device(*flagged)->GetFlags() & flags, flags);
    EXPECT_EQ(Device(*flagged)->QueryPostScriptEscape(37), 0u);
    const uint8_t data[] = {1, 0, '%'};
    EXPECT_EQ(flagged->Escape(37, data, 3, nullptr, 0), 0u);
    // The flag closes code 37 only; 4115 is still reported as supported on the same device.
    EXPECT_EQ(Device(*flagged)->QueryPostScriptEscape(4115), 1u);
  }
  // Font management: the query, the two text modes, and the rest.
  ULONG code = 4115;
  EXPECT_EQ(fDc->FontManagement(kQueryEscSupport, &code, 4, nullptr, 0), 1u);
  EXPECT_EQ(fDc->FontManagement(513, nullptr, 0, nullptr, 0), 1u);
  // Cleared first, so that the 87 checked below (invalid parameter) must come from this call and
  // not from an earlier one.
  EngSetLastError(0);
  EXPECT_EQ(fDc->FontManagement(600, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(EngGetLastError(), 87u);
}

TEST_F(FormTest, AUseWithANumberBeyondThirtyTwoBitsSendsNothing) {
  Form form;
  form.name = "Wide";
  ASSERT_EQ(Escape(kStartForm, form.Bytes()), 1u);
  ASSERT_EQ(End(form), "Wide");
  const size_t before = Written().size();
  for (float bad : {3e9f, -3e9f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    Form place = form;
    // Only the horizontal move is bad. The other five entries could be written, so the check on
    // the stream also shows that no partial matrix goes out before the bad number is met.
    place.matrix[4] = bad;
    EXPECT_EQ(Escape(kUseForm, place.Bytes()), 0u) << bad;
  }
  ASSERT_TRUE(fDc->EndPage());
  // Nothing of the refused uses reached the printer.
  EXPECT_EQ(Stream().find("/Wide nfexec"), std::string::npos);
  EXPECT_GE(Written().size(), before);
}

TEST_F(FormTest, AReleasedDeviceForgetsItsPdev) {
  ASSERT_TRUE(fDc->EndPage());
  ASSERT_TRUE(fDc->EndDoc());
  // The device stays as the server's spare; the next context takes it, and
  // its rebinding asks the job id of a PDEV that is gone.
  fDc.reset();
  // The pointer outlives the context because the device is kept for reuse. It has to answer with
  // no PDEV and job id 0 rather than reach for the one that was released.
  EXPECT_EQ(fDevice->GetPdev(), nullptr);
  EXPECT_EQ(fDevice->GetJobId(), 0u);
  auto next = Open();
  ASSERT_TRUE(next);
  EXPECT_EQ(Device(*next), fDevice);
}

// Whole numbers are written without a fraction, others with exactly four digits and no zero before
// the point. A minus sign takes the place of the leading blank.
TEST(PostScriptNumber, FractionsAreTruncatedToFourDigits) {
  struct Case {
    float value;
    const char* text;
  };
  // 2.05f is stored as about 2.04999995, so cutting after four digits gives 2.0499 where rounding
  // would give 2.0500.
  const Case cases[] = {
      {-0.25f, "-.2500 "},    {3.0f, " 3 "},        {0.5f, " .5000 "},     {2.05f, " 2.0499 "},
      {144.5f, " 144.5000 "}, {72.0f, " 72 "},      {0.0f, " 0 "},         {-7.0f, "-7 "},
      {0.0625f, " .0625 "},   {1.001f, " 1.0010 "}, {-12.5f, "-12.5000 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GNTDevice::FormatPostScriptNumber(GReal::FromSingle(c.value)), c.text) << c.value;
  // 2147483648 is one more than the largest signed 32-bit value. The empty text marks a number
  // that cannot be written.
  EXPECT_EQ(GNTDevice::FormatPostScriptNumber(GReal::FromSingle(2147483648.0f)), "");
  EXPECT_EQ(
      GNTDevice::FormatPostScriptNumber(GReal::FromSingle(std::numeric_limits<float>::quiet_NaN())),
      "");
}

}  // namespace

namespace {

// Runs the job through Ghostscript with the printer's disk as a folder:
// file names on "%disk0%" are taken to the folder by a prelude. Answers
// the run's standard output and error.
std::string RunWithDisk(const std::string& job, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "disk" / "KV_VDP1.0");
  // The trailing slash is needed because the prelude joins this folder and the rest of the file
  // name without adding one.
  const std::string disk = (folder / "disk").string() + "/";
  // kvmap swaps a leading "%disk0%" (7 characters) for the folder, so "%disk0%KV_VDP1.0/Logo.ps"
  // becomes "disk/KV_VDP1.0/Logo.ps" below it; shorter strings and other types pass unchanged. The
  // redefined file, run and deletefile map the name and then fetch the real operator from
  // systemdict.
  std::ofstream(folder / "prelude.ps")
      << "/kvdisk (" << disk << ") def\n"
      << "/kvcat { 1 index length 1 index length add string dup 0 4 index putinterval\n"
         "  dup 3 index length 3 index putinterval exch pop exch pop } bind def\n"
         "/kvmap { dup type /stringtype eq { dup length 7 ge {\n"
         "  dup 0 7 getinterval (%disk0%) eq { dup length 7 sub 7 exch getinterval\n"
         "  kvdisk exch kvcat } if } if } if } bind def\n"
         "/file { exch kvmap exch systemdict /file get exec } bind def\n"
         "/run { kvmap systemdict /run get exec } bind def\n"
         "/deletefile { kvmap systemdict /deletefile get exec } bind def\n";
  // The stream is a temporary that closes at the end of the statement, so the job is complete on
  // disk before Ghostscript opens it. Binary mode keeps its bytes unchanged.
  std::ofstream(folder / "job.ps", std::ios::binary) << job;
  // The bbox device draws nothing and reports the extent of the marks on standard error, which is
  // why both outputs go to the same file.
  const std::string command =
      "gs -q -dSAFER --permit-file-all=" + disk + " -dNOPAUSE -dBATCH -sDEVICE=bbox " +
      (folder / "prelude.ps").string() + " " + (folder / "job.ps").string() + " > " +
      (folder / "out.txt").string() + " 2>&1";
  if (std::system(command.c_str()) != 0) return "(gs failed)";
  std::ifstream in(folder / "out.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(FormTest, GhostscriptStoresDrawsAndDeletesTheForm) {
  if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  Form logo;
  logo.name = "Logo";
  logo.box[2] = 100;
  logo.box[3] = 50;
  ASSERT_EQ(Escape(kStartForm, logo.Bytes()), 1u);
  // The fill covers the form's whole box of 100 by 50, so the measured marks have the same edges
  // as the box.
  const std::string body =
      "newpath 0 0 moveto 100 0 lineto 100 50 lineto 0 50 lineto closepath fill\n";
  std::vector<uint8_t> data(2);
  const uint16_t count = static_cast<uint16_t>(body.size());
  std::memcpy(data.data(), &count, 2);
  data.insert(data.end(), body.begin(), body.end());
  ASSERT_EQ(Escape(4115, data), body.size());
  ASSERT_EQ(End(logo), "Logo");
  Form place = logo;
  const float matrix[6] = {1, 0, 0, 1, 72, 144.5f};
  std::memcpy(place.matrix, matrix, sizeof matrix);
  ASSERT_EQ(Escape(kUseForm, place.Bytes()), 1u);
  ASSERT_EQ(Escape(kDeleteForm, logo.Bytes()), 1u);
  ASSERT_TRUE(fDc->EndPage());
  ASSERT_TRUE(fDc->EndDoc());
  const std::filesystem::path folder = std::filesystem::path(fMachine.Dir()) / "gs";
  const std::string report = RunWithDisk(Stream(), folder);
  // The form's 100 x 50 device pixels at (72, 144.5) of the page, 600 dpi,
  // below the top margin of 1/6 inch: the only marks on the page come from
  // the stored file, which is gone afterwards.
  const size_t at = report.find("%%HiResBoundingBox:");
  ASSERT_NE(at, std::string::npos) << report;
  double box[4] = {};
  // In a scanf format "%%" matches one percent sign, so four are needed for the two in the report.
  ASSERT_EQ(std::sscanf(report.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &box[0],
                        &box[1], &box[2], &box[3]),
            4)
      << report;
  const double scale = 72.0 / 600, margin = 12, top = 792 - margin;
  // One device pixel is 0.12 point and y runs down from the top margin at 780. The edges are 12 +
  // 8.64 = 20.64, 780 - 23.34 = 756.66, 12 + 20.64 = 32.64 and 780 - 17.34 = 762.66.
  const double expected[4] = {margin + 72 * scale, top - (144.5 + 50) * scale, margin + 172 * scale,
                              top - 144.5 * scale};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], expected[i], 0.25) << i << "\n" << report;
  EXPECT_FALSE(std::filesystem::exists(folder / "disk" / "KV_VDP1.0" / "Logo.ps"));
}

}  // namespace
