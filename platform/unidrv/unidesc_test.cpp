// The printer description: what a good file gives the driver's sheets, and
// the line each fault is refused at.
#include "platform/unidrv/unidesc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base/wstr.h"

namespace {

// Checks the parser and the item sets with one good description and a table of faulty ones. The
// first test reads kDescription, looks at the parsed fields, then makes the document and the
// device sheet from the same object to show a feature as an item on one and a setting on the
// other. The second compares whole messages, so a change of their wording or line count shows
// here.
constexpr char kDescription[] = R"(# two sheets
feature Economode "Econo Mode" sel 1
option Off "Off"
option On "On"   # drafts
feature - "Page Order" pub 17
option FrontToBack #3074
option BackToFront "Back \"last\" \\ first"
feature PrinterHardDisk "Disk" on device
option NOTINSTALLED "No"
option INSTALLED "Yes"
feature KVTray1Form "Tray 1" on both
option LETTER "Letter"
setting JobRetention INSTALLED
constraint Economode On KVTray1Form LETTER
paper 1 "Letter" 2159 2794
bin 15 "Automatically Select"
media 257 "Glossy"
oem PJLLine "@PJL SET X=1"
)";

TEST(UniDescription, AGoodFileGivesEachSheetItsItemsAndTheOtherSheetsSettings) {
  KvUniDescription d;
  std::string error;
  ASSERT_TRUE(KvParseUniDescription(kDescription, &d, &error)) << error;
  ASSERT_EQ(d.fFeatures.size(), 4u);
  EXPECT_EQ(d.fFeatures[0].fSelection, 1);
  EXPECT_EQ(d.fFeatures[1].fKeyword, "");
  EXPECT_EQ(d.fFeatures[1].fPubId, 17);
  // The unquoted #3074 follows an option's keyword and is read as an id, while "# drafts" two
  // lines earlier comes after the name and is dropped as a comment.
  EXPECT_EQ(d.fFeatures[1].fOptions[0].fNameId, 3074);
  EXPECT_EQ(d.fFeatures[1].fOptions[1].fName, u"Back \"last\" \\ first");
  EXPECT_EQ(d.fPapers.fSizes, (std::vector<std::pair<LONG, LONG>>{{2159, 2794}}));
  EXPECT_EQ(d.fBins.fIds, std::vector<WORD>{15});
  EXPECT_EQ(d.fMedia.fNames, std::vector<std::u16string>{u"Glossy"});
  ASSERT_EQ(d.fOemData.size(), 1u);
  EXPECT_EQ(d.fOemData[0].second, "@PJL SET X=1");

  const auto document = d.MakeItems(OEMCUIP_DOCPROP);
  // Economode and the page order name no sheet and count for the document; with the tray, which is
  // on both, that makes three. The device sheet below has the disk and the tray.
  ASSERT_EQ(document->Param()->cDrvOptItems, 3u);
  EXPECT_EQ(document->Current("PrinterHardDisk"), "NOTINSTALLED");  // a setting here
  EXPECT_EQ(document->Current("JobRetention"), "INSTALLED");
  // The constraint of the selected "On" marks Letter of the tray.
  EXPECT_EQ(document->Items()[2].pOptType->pOptParam[0].Flags, OPTPF_OVERLAY_WARNING_ICON);
  const auto device = d.MakeItems(OEMCUIP_PRNPROP);
  ASSERT_EQ(device->Param()->cDrvOptItems, 2u);
  EXPECT_EQ(KvWide(device->Items()[0].pName), u"Disk");
  // "sel 1" chose the second option, and the device sheet answers it as a setting.
  EXPECT_EQ(device->Current("Economode"), "On");
}

TEST(UniDescription, AFaultIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"option A \"A\"", "line 1: an option before any feature"},
      {"feature A \"A\"\n\nbogus", "line 3: unknown statement \"bogus\""},
      {"feature A \"A\nB\"", "line 1: unterminated quote"},
      {"feature A \"bad \\n\"", "line 1: bad escape in a quoted word"},
      {"feature A \"A\" pub", "line 1: \"pub\" needs a value"},
      {"feature A \"A\" pub 256", "line 1: bad feature attribute \"pub 256\""},
      {"feature A \"A\" on nowhere", "line 1: bad feature attribute \"on nowhere\""},
      {"feature A \"A\"\nfeature A \"B\"", "line 2: feature A is described twice"},
      {"feature A \"A\"\noption X #0", "line 2: bad resource id #0"},
      {"feature A \"A\"\noption X \"\"", "line 2: an option's name is empty"},
      {"feature A \"A\" sel 2\noption X \"X\"", "line 1: feature A: its selection has no option"},
      {"feature A \"A\"\noption X \"X\"\nconstraint A X B Y", "line 3: no option B Y"},
      {"paper 1 \"Letter\" 2159", "line 1: a paper needs an id and a name (and its size)"},
      {"bin 0 \"Zero\"", "line 1: a bin needs an id and a name"},
      {"setting Lonely", "line 1: a setting needs a keyword and a value"},
  };
  for (const Case& c : cases) {
    KvUniDescription d;
    // The entry put in beforehand proves that a refused text leaves the object alone: no case has
    // an oem line, so a replaced description would have none.
    d.fOemData.emplace_back("kept", "as it was");
    std::string error;
    EXPECT_FALSE(KvParseUniDescription(c.text, &d, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(d.fOemData.size(), 1u) << c.text;
  }
  KvUniDescription d;
  std::string error;
  EXPECT_FALSE(KvLoadUniDescription("/nonexistent/printer.desc", &d, &error));
  // Nothing was parsed, so the message carries the path and no line number.
  EXPECT_EQ(error, "/nonexistent/printer.desc: cannot be read");
}

}  // namespace
