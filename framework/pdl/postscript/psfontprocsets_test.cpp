/*
 * Checks the generated PostScript as text, without running an interpreter. The tests compare glyph
 * names and encoding choices with fixed tables, then compare what the writers send with what the
 * text builders return. PSCapture supplies the library object and answers everything written to
 * it, so lengths and contents can be judged after the lambda has ended. The record of sent
 * mappings is held by the test itself and carries over from one call to the next within the
 * lambda.
 */
#include "framework/pdl/postscript/psfontprocsets.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pdl/postscript/psencodings.h"
#include "framework/pdl/postscript/pstesthelp.h"

namespace {

TEST(PSFontProcsetsTest, VectorsNameTheCodePagesGlyphs) {
  struct Case {
    int vector;
    int code;
    const char* name;
  };
  // The codes sit at the edges of the tables: 0x1F and 0x20, 0x7E to 0x80, and 0xFF. The rest are
  // places where the code pages disagree, such as 0xAD, or holes, such as 0x8E in vector 2.
  const Case cases[] = {
      {0, 0x00, ".notdef"},      {0, 0x1F, ".notdef"},
      {0, 0x20, "space"},        {0, 0x41, "A"},
      {0, 0x7E, "asciitilde"},   {0, 0x7F, ".notdef"},
      {0, 0x80, "Euro"},         {0, 0x81, ".notdef"},
      {0, 0x8E, "Zcaron"},       {0, 0xA0, "space"},
      {0, 0xAD, "hyphen"},       {0, 0xAF, "macron"},
      {0, 0xFF, "ydieresis"},    {1, 0x8C, "Sacute"},
      {1, 0xA0, "space"},        {1, 0xAD, "softhyphen"},
      {1, 0xDE, "Tcommaaccent"}, {1, 0xFF, "dotaccent"},
      {2, 0xAD, "softhyphen"},   {2, 0xAF, "overscore"},
      {2, 0xD0, "Gbreve"},       {2, 0xFD, "dotlessi"},
      {2, 0x8E, ".notdef"},      {3, 0xAD, "softhyphen"},
      {3, 0xC0, "Aogonek"},      {3, 0xFF, "dotaccent"},
      {3, 0x8D, "dieresis"},     {4, 0x41, "Alpha"},
      {4, 0x61, "alpha"},        {4, 0xA0, ".notdef"},
      {4, 0xA1, "Upsilon1"},     {4, 0xF0, ".notdef"},
      {4, 0xF1, "angleright"},   {4, 0xFE, "bracerightbt"},
      {4, 0xFF, ".notdef"},      {5, 0x41, ".notdef"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(PSGlyphName(c.vector, static_cast<uint8_t>(c.code)), c.name)
        << c.vector << " " << c.code;
}

TEST(PSFontProcsetsTest, MappingTextsAssignIntoTheMappingsArray) {
  std::string v1 = PSMappingText(1);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(v1.rfind("mappings 1 [\r\n/.notdef/.notdef", 0), 0u);
  EXPECT_EQ(v1.substr(v1.size() - 8), "\r\n] put ");
  size_t names = 0;
  // Adds one for each slash. Glyph names contain none, so the sum is the number of names.
  for (char c : v1) names += c == '/';
  EXPECT_EQ(names, 256u);
  for (const std::string& line : PSLines(v1)) EXPECT_LE(line.size(), 255u);
  EXPECT_EQ(PSMappingText(5), "mappings 5 [] put ");

  std::string all = PSCapture([](GPSLib& lib) { WriteAllMappings(lib); });
  size_t at = 0;
  for (int v = 0; v <= 5; ++v) {
    // Each search starts at the previous hit, so a vector sent out of order is not found and the
    // test fails.
    size_t found = all.find("mappings " + std::to_string(v) + " [", at);
    ASSERT_NE(found, std::string::npos) << v;
    at = found;
  }
}

TEST(PSFontProcsetsTest, EncodingTypesChooseSymbolSetAndVector) {
  struct Case {
    int type;
    int16_t symbolSet;
    int vector;
  };
  // The last five types, 0, 10, 21, 56 and -1, have no row in the table and must get the default
  // of symbol set 0 and vector 0.
  const Case cases[] = {{1, 1, 0},    {2, 2, 0},    {3, 621, 4},  {4, 629, 0},  {5, 293, 1},
                        {6, 180, 2},  {7, 295, 0},  {8, 296, 0},  {9, 310, 0},  {12, 620, 3},
                        {14, 306, 0}, {15, 628, 0}, {16, 590, 0}, {17, 619, 0}, {18, 579, 0},
                        {19, 643, 0}, {20, 616, 0}, {22, 584, 0}, {23, 596, 0}, {53, 0, 5},
                        {54, 0, 5},   {55, 0, 5},   {0, 0, 0},    {10, 0, 0},   {21, 0, 0},
                        {56, 0, 0},   {-1, 0, 0}};
  for (const Case& c : cases) {
    GPSEncodingChoice choice = PSEncodingForType(c.type);
    EXPECT_EQ(choice.symbolSet, c.symbolSet) << c.type;
    EXPECT_EQ(choice.vector, c.vector) << c.type;
  }
}

TEST(PSFontProcsetsTest, AVectorIsSentOncePerDocument) {
  GPSSentMappings sent;
  std::string text = PSCapture([&](GPSLib& lib) {
    EXPECT_GT(WriteMapping(lib, 5, true, sent), 0);
    EXPECT_EQ(WriteMapping(lib, 5, true, sent), 0);
    // Outside the normal output mode nothing is written, yet the type counts as sent.
    EXPECT_EQ(WriteMapping(lib, 12, false, sent), 0);
    // The normal mode is on again, but the call before has already used up type 12, so still
    // nothing goes out.
    EXPECT_EQ(WriteMapping(lib, 12, true, sent), 0);
    EXPECT_GT(WriteMapping(lib, 54, true, sent), 0);
  });
  // Five calls leave two texts: type 5 maps to vector 1 and type 54 to the empty vector.
  EXPECT_EQ(text, PSMappingText(1) + "\r\n" + PSMappingText(5) + "\r\n");
  EXPECT_TRUE(sent.test(5));
  EXPECT_TRUE(sent.test(12));
}

TEST(PSFontProcsetsTest, ProcsetsAnswerTheirLength) {
  std::string text;
  uint16_t lengths[3] = {0, 0, 0};
  text = PSCapture([&](GPSLib& lib) {
    lengths[0] = WriteType1Procset(lib);
    lengths[1] = WriteType3Procset(lib);
    lengths[2] = WriteType42Procset(lib);
  });
  EXPECT_EQ(lengths[0], PSType1ProcsetText().size());
  EXPECT_EQ(lengths[1], PSType3ProcsetText().size());
  EXPECT_EQ(lengths[2], PSType42ProcsetText().size());
  // The size_t operand makes the sum unsigned and wide, so three 16-bit lengths can't wrap when
  // added.
  EXPECT_EQ(text.size(), size_t{lengths[0]} + lengths[1] + lengths[2]);
  for (const char* word : {"/DefineNewType1Font", "/t1mF", "/GInitEncoding", "/T1InitFont"})
    EXPECT_NE(PSType1ProcsetText().find(word), std::string::npos) << word;
  // The blank after "/AddImg" matters: without it the search would be satisfied by "/AddImgStd".
  for (const char* word : {"/DefineNewFont", "/t3mF", "/AddImg ", "/AddImgStd", "/T3initFont",
                           "/PSNewDict", "/T3FastDL 0 def", "/StdWinLatin1Encoding [/.notdef"})
    EXPECT_NE(PSType3ProcsetText().find(word), std::string::npos) << word;
  for (const char* word : {"/initFont", "/t42mF", "/T42DCS", "/Type42Encoding", "/Type42DictBegin",
                           "/t42CSB", "/t42BBC", "/t42EBC"})
    EXPECT_NE(PSType42ProcsetText().find(word), std::string::npos) << word;
  // The bitmap fonts' Latin 1 list leaves out the no-break space and the carons.
  const std::string& t3 = PSType3ProcsetText();
  EXPECT_EQ(t3.find("/Zcaron"), std::string::npos);
  EXPECT_NE(t3.find("/hyphen"), std::string::npos);
  // 255 characters is the line limit of the PostScript document structuring conventions.
  for (const std::string& line : PSLines(text)) EXPECT_LE(line.size(), 255u);
}

}  // namespace
