/*
 * Checks the printer-information document by filling it through its setters, public fields and
 * adders and comparing the text that ToXml returns. Two tests compare whole documents, an
 * untouched one and one loaded by Fill, with stored golden texts. The others look at list limits,
 * number formats and escaping, where a fragment or a second document is enough to compare with.
 * Golden needs the environment variable KV_TESTDATA, and WellFormed needs xmllint on the path, so
 * a run without them cannot pass.
 */
#include "toolbox/app/printerinfodocument.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "toolbox/app/printerinfofile.h"

namespace {

// Reads in binary mode, so the comparison covers each byte, line feeds included. A file that
// cannot be opened yields an empty text, which shows up as a mismatch in the calling test.
// KV_TESTDATA must be set, since a std::string cannot be built from a null pointer.
std::string Golden(const char* name) {
  std::ifstream in(std::string(getenv("KV_TESTDATA")) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text as an independent parser reads it.
bool WellFormed(const std::string& text) {
  // mkstemp replaces the six X in place, so this has to be a writable array and not a pointer to a
  // literal.
  char path[] = "/tmp/kvprinterinfo-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  // A short write counts as a failure; otherwise the parser would judge a cut-off text.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  // Only the exit status matters: 0 means the file was parsed. A missing xmllint also gives a
  // nonzero status and so reads as ill-formed. The path needs no quoting because it holds only the
  // fixed prefix and the characters mkstemp puts in.
  const std::string command = std::string("xmllint --noout ") + path + " 2>/dev/null";
  const bool ok = written && std::system(command.c_str()) == 0;
  std::filesystem::remove(path);
  return ok;
}

// Offers most lists one item more than they hold, for example 3 trays for 2 places and 5
// cartridges for 4, so the golden text also shows which items are dropped. A change to a value
// kept here needs the same change in filleddocument.xml.
void Fill(CPrinterInfoDocument& d) {
  d.SetProductName("kv corvid 4400");
  d.SetPrinterName("Office Corvid");
  d.SetPrinterNumber("K5130A");
  d.SetSerialNumber("SG12A3B4C5");
  d.SetFirmwareDatecode("RLP1234C");
  d.SetServiceId("13015");
  d.SetTotalPageCount(31415);
  d.PrinterMemoryMB = 64;
  d.JobTypeCount[0] = 7;
  d.JobTypeCount[1] = 8;
  d.JobTypeCount[2] = 9;
  d.TrayPageCount[0] = 1201;
  d.TrayPageCount[1] = 302;
  d.SetLanguage("de");
  d.SetCountry("DE");
  d.SetAccessMethod("usb");
  d.SetDuplexerInstalled();
  d.AddTray(1, "installed");
  d.AddTray(2, "uninstalled");
  d.AddTray(3, "third");
  d.AddCartridge(1, "black", "microliters", "K5128A", "inserted", 28000, 50);
  d.AddCartridge(2, "cyan", "microliters", "K5125A", "low_on_ink", 14000, 12);
  d.AddCartridge(3, "magenta", "microliters", "", "out_of_ink", 69000, 0);
  // An empty product number, a zero capacity and a negative level go in as they are; the items
  // check no ranges.
  d.AddCartridge(4, "yellow", "microliters", "", "faulty", 0, -3);
  d.AddCartridge(5, "fifth", "microliters", "X", "inserted", 1, 1);
  d.AddPrinthead(1, "black", "K5121A", "inserted");
  d.AddCartridgeUsage(1, "black", "microliters", 4608.0);
  d.AddCartridgeUsage(2, "cyan", "microliters", 12.5);
  d.AddCartridgeUsage(3, "magenta", "microliters", 100.0);
  // The usage is written with %g, which keeps six significant digits: 1234.5678 becomes 1234.57.
  d.AddCartridgeUsage(4, "yellow", "microliters", 1234.5678);
  d.AddCartridgeUsage(5, "fifth", "microliters", 1.0);
  d.AddMediaSize(1, "letter_a4", 120);
  d.AddMediaSize(2, "legal", 5);
  d.AddMediaSize(3, "others", 17);
  // A negative id still takes the fourth of the five places. "b5" takes the last one and "sixth"
  // is dropped.
  d.AddMediaSize(-4, "a5", -2);
  d.AddMediaSize(5, "b5", 0);
  d.AddMediaSize(6, "sixth", 1);
  const char* types[] = {"plain", "inkjet", "photo", "transparency", "glossy", "card", "seventh"};
  const int32_t typeCounts[] = {300, 21, 4, 1, 6, 7, 8};
  for (int i = 0; i < 7; ++i) d.AddMediaType(i + 1, types[i], typeCounts[i]);
  const char* users[] = {"1234", "000a", "00ff", "beef", "0001"};
  for (int i = 0; i < 5; ++i) d.AddUser(i + 1, users[i]);
  // Places are given by order of calls, not by id: after the five users above, id 9 takes the
  // sixth and last place, and the smaller id 7 comes too late.
  d.AddUser(9, "ffff");
  d.AddUser(7, "dead");
  const char* apps[] = {"0011", "0022", "0033", "0044", "0055", "0066",
                        "0077", "0088", "0099", "00aa", "00bb"};
  for (int i = 0; i < 11; ++i) d.AddApplication(i + 1, apps[i]);
}

TEST(PrinterInfoDocument, ANewDocumentWritesEveryDefault) {
  const std::string text = CPrinterInfoDocument().ToXml();
  EXPECT_EQ(Golden("newdocument.xml"), text);
  // Without a printhead the count element is left out altogether, not written as zero.
  EXPECT_EQ(std::string::npos, text.find("Printhead_Count"));
  EXPECT_TRUE(WellFormed(text));
}

TEST(PrinterInfoDocument, AFilledDocumentKeepsTheFirstItemsOfEachList) {
  CPrinterInfoDocument d;
  Fill(d);
  const std::string text = d.ToXml();
  EXPECT_EQ(Golden("filleddocument.xml"), text);
  EXPECT_TRUE(WellFormed(text));
  // Writing the text changes nothing: a second one is the same.
  EXPECT_EQ(text, d.ToXml());
  EXPECT_EQ(2u, d.Trays().Count());
  EXPECT_EQ(10u, d.Applications().Count());
  // Index 9 is the tenth of eleven applications offered, so the last place went to "00aa" and
  // "00bb" was turned away.
  EXPECT_EQ("00aa", d.Applications()[9].GetApplicationId());
}

TEST(PrinterInfoDocument, EachListIsFilledToItsLimitAndNoFurther) {
  struct Case {
    const char* list;
    size_t limit;
    // Adds the given number of items to one list and returns the list's count afterwards. The
    // lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    size_t (*fill)(CPrinterInfoDocument&, int);
  };
  const Case cases[] = {
      {"trays", 2,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddTray(i, "s");
         return d.Trays().Count();
       }},
      {"cartridges", 4,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddCartridge(i, "c", "u", "p", "s", 1, 2);
         return d.Cartridges().Count();
       }},
      {"printheads", 4,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddPrinthead(i, "c", "p", "s");
         return d.Printheads().Count();
       }},
      {"usages", 4,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddCartridgeUsage(i, "c", "u", 1.5);
         return d.CartridgeUsages().Count();
       }},
      {"sizes", 5,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddMediaSize(i, "s", 3);
         return d.MediaSizes().Count();
       }},
      {"types", 6,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddMediaType(i, "t", 3);
         return d.MediaTypes().Count();
       }},
      {"users", 6,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddUser(i, "u");
         return d.Users().Count();
       }},
      {"applications", 10,
       [](CPrinterInfoDocument& d, int n) {
         for (int i = 0; i < n; ++i) d.AddApplication(i, "a");
         return d.Applications().Count();
       }},
  };
  // Both documents get the same items with ids from 0, and the second gets one more. Equal texts
  // then prove that the surplus item left no trace elsewhere, such as in a written count.
  for (const Case& c : cases) {
    CPrinterInfoDocument atLimit, past;
    EXPECT_EQ(c.limit, c.fill(atLimit, static_cast<int>(c.limit))) << c.list;
    EXPECT_EQ(c.limit, c.fill(past, static_cast<int>(c.limit) + 1)) << c.list;
    EXPECT_EQ(atLimit.ToXml(), past.ToXml()) << c.list;
  }
}

TEST(PrinterInfoDocument, ItemBlocksWriteTheirNumbersAsTheFormatSays) {
  struct Case {
    double usage;
    const char* text;
  };
  // %g drops trailing zeros, so 100.0 is written "100", and turns to an exponent once the number
  // needs more than six digits before the point, so 1e7 is written "1e+07".
  for (const Case& c : {Case{12.5, "12.5"}, Case{100.0, "100"}, Case{4608.0, "4608"},
                        Case{1e7, "1e+07"}, Case{-0.25, "-0.25"}, Case{1024.0, "1024"}}) {
    CPrinterInfoDocument d;
    d.AddCartridgeUsage(1, "cyan", "microliters", c.usage);
    EXPECT_NE(std::string::npos,
              d.ToXml().find(std::string("<Total_Usage>") + c.text + "</Total_Usage>"))
        << c.text;
  }
  CPrinterInfoDocument d;
  d.AddTray(-7, "x");
  d.AddCartridge(-1, "black", "microliters", "", "", -28000, -50);
  // The smallest 32-bit number is built by subtraction because 2147483648 alone does not fit an
  // int.
  d.SetTotalPageCount(-2147483647 - 1);
  d.PrinterMemoryMB = -16;
  const std::string text = d.ToXml();
  for (const char* piece :
       {"<Tray>\n<ID>-7</ID>", "<Cartridge>\n<ID>-1</ID>", "<Max_Capacity>-28000</Max_Capacity>",
        "<Percent_Level>-50</Percent_Level>", "<Total_Page_Count>-2147483648</Total_Page_Count>",
        "<Printer_Memory>-16 MB</Printer_Memory>"})
    EXPECT_NE(std::string::npos, text.find(piece)) << piece;
  // A tray block ends on the line of the closing Tray_Count.
  EXPECT_NE(std::string::npos, text.find("<Status>x</Status>\n</Tray></Tray_Count>"));
}

// Regression: a field text with markup characters made the file ill-formed.
TEST(PrinterInfoDocument, MarkupCharactersOfFieldTextsAreEscaped) {
  CPrinterInfoDocument d;
  d.SetProductName("A&B <Corvid>");
  d.SetFirmwareDatecode("x<y");
  // A text that already looks like an entity is escaped again, to "&amp;amp;", so a parser gives
  // back exactly the characters that were set.
  d.AddUser(1, "&amp;");
  d.AddCartridge(1, "bl>ack", "&", "<", ">", 1, 2);
  const std::string text = d.ToXml();
  EXPECT_NE(std::string::npos, text.find("<Product_Name>A&amp;B &lt;Corvid&gt;</Product_Name>"));
  // One firmware datecode fills both the PCL and the PS element, so both must be escaped.
  EXPECT_NE(std::string::npos, text.find("<PCL>x&lt;y</PCL>\n<PS>x&lt;y</PS>"));
  EXPECT_NE(std::string::npos, text.find("<User_ID>&amp;amp;</User_ID>"));
  EXPECT_NE(std::string::npos, text.find("<Color_ID>bl&gt;ack</Color_ID>"));
  EXPECT_TRUE(WellFormed(text));
}

}  // namespace
