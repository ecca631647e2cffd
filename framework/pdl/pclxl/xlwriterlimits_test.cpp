// The PCL XL writer at its edges: the 32-bit and real32 value forms against
// the format's tag table, counts at 65,535 and one past, the spacing forms
// at 255 and 256, sinks that fail with any code, and the first failure kept.
#include <gtest/gtest.h>

#include <vector>

#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pdl/pclxl/xltesthelp.h"

namespace {

// Each case runs one writer on a fresh capture stream and compares the hex dump with bytes laid
// out by hand: a type tag, then the values with the low byte first, so -2 becomes FE FF FF FF. The
// array forms put a tagged 16-bit count (C1 02 00) between the element tag and the elements.
TEST(XLWriterLimits, ThirtyTwoBitAndRealValueForms) {
  // The four bytes of 0x10203040 all differ, so a swapped byte order shows up as something other
  // than 40 30 20 10.
  const int32_t sArray[] = {-1, 0x10203040};
  const uint32_t uArray[] = {1, 0xA0B0C0D0u};
  const float rArray[] = {1.0f, -2.0f};
  struct Case {
    const char* name;
    std::function<void(XLStream&)> write;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"sint32 xy", [](XLStream& s) { XLWriteSInt32XY(s, -2, 0x01020304); },
       Bytes({0xD4, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01})},
      {"uint32 xy", [](XLStream& s) { XLWriteUInt32XY(s, 0x80000001u, 7); },
       Bytes({0xD2, 0x01, 0x00, 0x00, 0x80, 0x07, 0x00, 0x00, 0x00})},
      {"sint32 array", [&](XLStream& s) { XLWriteSInt32Array(s, sArray, 2); },
       Bytes({0xCC, 0xC1, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x30, 0x20, 0x10})},
      {"uint32 array", [&](XLStream& s) { XLWriteUInt32Array(s, uArray, 2); },
       Bytes({0xCA, 0xC1, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xD0, 0xC0, 0xB0, 0xA0})},
      {"real32 array", [&](XLStream& s) { XLWriteReal32Array(s, rArray, 2); },
       Bytes({0xCD, 0xC1, 0x02, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0})},
      {"real32 box", [](XLStream& s) { XLWriteReal32Box(s, 1.0f, 2.0f, -0.5f, 3.5f); },
       Bytes({0xE5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xBF, 0x00,
              0x00, 0x60, 0x40})},
      {"sint32 box", [](XLStream& s) { XLWriteSInt32Box(s, -1, 2, -3, 0x40000000); },
       Bytes({0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x00,
              0x00, 0x00, 0x40})},
      {"uint32 box", [](XLStream& s) { XLWriteUInt32Box(s, 1, 2, 3, 0xFFFFFFFEu); },
       Bytes({0xE2, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFE,
              0xFF, 0xFF, 0xFF})},
      {"real32 xy", [](XLStream& s) { XLWriteReal32XY(s, 0.5f, -1.0f); },
       Bytes({0xD5, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF})},
      {"sint32", [](XLStream& s) { XLWriteSInt32(s, -65536); },
       Bytes({0xC4, 0x00, 0x00, 0xFF, 0xFF})},
  };
  // Comparing hex strings rather than vectors makes a mismatch readable, and the case name says
  // which writer gave it.
  for (const Case& c : cases) EXPECT_EQ(Hex(XLCapture(c.write)), Hex(c.bytes)) << c.name;
}

TEST(XLWriterLimits, PaletteLongerThanItsCountWritesNothing) {
  // One byte more than the count field can hold, so that the refused length still points at real
  // memory.
  std::vector<uint8_t> palette(65536, 0x5A);
  for (uint32_t length : {65535u, 65536u}) {
    XLCaptureSink sink;
    // The buffer is far smaller than the accepted palette, so the sink receives data in the course
    // of the call and not just at the final flush.
    XLStreamPtr s = XLCreateStream(8192, &sink, 0);
    XLSetColorSpace(*s, 1, 8, palette.data(), length);
    // The count has to be checked before anything is written: 65536 does not fit the 16-bit field,
    // and a colour space already in the buffer would leave half a command behind.
    if (length > 65535) {
      EXPECT_EQ(s->fStatus, kXLCountTooLarge);
      EXPECT_EQ(s->fCount, 0u);  // not even the colour space before it
      continue;
    }
    EXPECT_EQ(s->fStatus, kXLNoError);
    // The tail of the command may still sit in the buffer; the sink is complete only after this.
    XLFlushStream(*s);
    // ColorSpace, PaletteDepth, the array head, the palette, its attribute, the operator.
    ASSERT_EQ(sink.fBytes.size(), 4u + 4 + 4 + 65535 + 2 + 1);
    // Value 1 with attribute 03, depth 8 with attribute 02, then the byte-array head with the
    // count 65535 as FF FF. The size assertion before it keeps these iterators in range.
    EXPECT_EQ(Hex(std::vector<uint8_t>(sink.fBytes.begin(), sink.fBytes.begin() + 12)),
              "C0 01 F8 03 C0 08 F8 02 C8 C1 FF FF");
    EXPECT_EQ(Hex(std::vector<uint8_t>(sink.fBytes.end() - 3, sink.fBytes.end())), "F8 06 6A");
  }
}

// A lone spacing array goes out as bytes (C8) while its values reach no further than 255 and as
// 16-bit values (CB) from 256 on. The order is fixed: text, x spacing, y spacing, operator A8.
TEST(XLWriterLimits, TextSpacingAtTheByteBoundaryAndWithTwoArrays) {
  const uint8_t codes[] = {'A', 'B'};
  const int16_t at255[] = {255, 0};
  // The large value comes second, so a writer that judged the form by the first entry alone would
  // fail here.
  const int16_t at256[] = {0, 256};
  // These values would fit a byte, yet the case with both arrays expects the CB form for each of
  // them.
  const int16_t xs[] = {1, 2};
  const int16_t ys[] = {3, 4};
  const std::string text = "C8 C1 02 00 41 42 F8 AB ";
  struct Case {
    const char* name;
    std::function<void(XLStream&)> write;
    std::string hex;
  } cases[] = {
      {"x 255", [&](XLStream& s) { XLText(s, codes, 2, at255, nullptr); },
       text + "C8 C1 02 00 FF 00 F8 AF A8"},
      {"x 256", [&](XLStream& s) { XLText(s, codes, 2, at256, nullptr); },
       text + "CB C1 02 00 00 00 00 01 F8 AF A8"},
      {"y 255", [&](XLStream& s) { XLText(s, codes, 2, nullptr, at255); },
       text + "C8 C1 02 00 FF 00 F8 B0 A8"},
      {"y 256", [&](XLStream& s) { XLText(s, codes, 2, nullptr, at256); },
       text + "CB C1 02 00 00 00 00 01 F8 B0 A8"},
      {"x and y", [&](XLStream& s) { XLText(s, codes, 2, xs, ys); },
       text + "CB C1 02 00 01 00 02 00 F8 AF CB C1 02 00 03 00 04 00 F8 B0 A8"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(XLCapture(c.write)), c.hex) << c.name;
}

// The count is in codes, not bytes: 65535 wide codes take 131,070 bytes of data and still have FF
// FF in the head.
TEST(XLWriterLimits, TextOfTheLargestCount) {
  std::vector<uint8_t> codes(65536, 'x');
  std::vector<uint16_t> wide(65536, 0x263A);
  for (uint32_t count : {65535u, 65536u}) {
    for (bool sixteen : {false, true}) {
      XLCaptureSink sink;
      XLStreamPtr s = XLCreateStream(8192, &sink, 0);
      if (sixteen)
        XLText16(*s, wide.data(), count, nullptr, nullptr);
      else
        XLText(*s, codes.data(), count, nullptr, nullptr);
      // Flushing before the status check also proves that a refused text leaves nothing behind for
      // the flush to hand over.
      XLFlushStream(*s);
      SCOPED_TRACE(testing::Message() << count << " " << sixteen);
      if (count > 65535) {
        EXPECT_EQ(s->fStatus, kXLCountTooLarge);
        EXPECT_TRUE(sink.fBytes.empty());
        continue;
      }
      // Head, codes, attribute and operator: 4 + 65535 + 2 + 1 = 65542 bytes for byte codes,
      // 131077 for wide ones.
      ASSERT_EQ(sink.fBytes.size(), 4u + count * (sixteen ? 2 : 1) + 2 + 1);
      EXPECT_EQ(Hex(std::vector<uint8_t>(sink.fBytes.begin(), sink.fBytes.begin() + 4)),
                sixteen ? "C9 C1 FF FF" : "C8 C1 FF FF");
      EXPECT_EQ(Hex(std::vector<uint8_t>(sink.fBytes.end() - 3, sink.fBytes.end())), "F8 AB A8");
    }
  }
}

// The length after the tag is 4 bytes a pair plus 8 for the fixed part. 61 pairs give 252, which
// fits the one-byte form (FB FC); 62 give 256 and need the four-byte form (FA 00 01 00 00). The
// fourth argument, 0x0304, is written before the third.
TEST(XLWriterLimits, ScanLineRelHeadForManyPairs) {
  struct Case {
    uint32_t pairs;
    std::string hex;
  } cases[] = {
      {61, "B9 FB FC 03 04 03 02 01 3D 00 02"},
      {62, "B9 FA 00 01 00 00 03 04 03 02 01 3E 00 02"},
      {255, "B9 FA 04 04 00 00 03 04 03 02 01 FF 00 02"},
      {256, "B9 FA 08 04 00 00 03 04 03 02 01 00 01 02"},
      {300, "B9 FA B8 04 00 00 03 04 03 02 01 2C 01 02"},
      {65535, "B9 FA 04 00 04 00 03 04 03 02 01 FF FF 02"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(XLCapture([&](XLStream& s) { XLScanLineRel(s, c.pairs, 0x0102, 0x0304); })),
              c.hex)
        << c.pairs;
}

TEST(XLWriterLimits, SinkFailingWithAnyCodeFailsTheStreamForGood) {
  // Positive, negative and extreme codes all have to count as failure; the stream reports its own
  // status, not the sink's number.
  for (int16_t code : {int16_t{-1}, int16_t{1}, int16_t{2}, int16_t{0x7FFF}, int16_t{-32768}}) {
    XLCaptureSink sink(1, code);
    // Twenty bytes cannot fit in a buffer of 8, so the write itself forces the hand-over that
    // fails.
    XLStreamPtr s = XLCreateStream(8, &sink, 0);
    std::vector<uint8_t> data(20, 0x11);
    XLWriteRawBytes(*s, data.data(), data.size());
    EXPECT_EQ(s->fStatus, kXLFlushFailed) << code;
    EXPECT_EQ(sink.fCalls, 1u) << code;
    const uint64_t count = s->fCount;
    XLWriteUInt16(*s, 7);
    XLEndPage(*s, 1);
    XLWriteRawBytes(*s, data.data(), data.size());
    EXPECT_EQ(s->fCount, count) << code;  // nothing more goes into the buffer
    // The flush answers with the kept status and does not try the sink again, as the call count
    // below confirms.
    EXPECT_EQ(XLFlushStream(*s), kXLFlushFailed) << code;
    EXPECT_EQ(sink.fCalls, 1u) << code;
    EXPECT_TRUE(sink.fBytes.empty()) << code;
  }
}

TEST(XLWriterLimits, TheFirstFailureIsTheOneKept) {
  struct Case {
    const char* name;
    std::function<void(XLStream&)> first;
    int16_t status;
  } cases[] = {
      {"count", [](XLStream& s) { XLScanLineRel(s, 65536, 0, 0); }, kXLCountTooLarge},
      {"attribute", [](XLStream& s) { XLWriteAttribute(s, 0x2E); }, kXLUndefinedAttribute},
      {"operator", [](XLStream& s) { XLWriteOperator(s, 0x45); }, kXLUndefinedOperator},
  };
  for (const Case& c : cases) {
    XLCaptureSink sink;
    XLStreamPtr s = XLCreateStream(64, &sink, 0);
    c.first(*s);
    ASSERT_EQ(s->fStatus, c.status) << c.name;
    XLWriteOperator(*s, 0x57);
    XLWriteAttribute(*s, 0x6A);
    // On a fresh stream this count would set kXLCountTooLarge, so in the attribute and operator
    // cases a writer that overwrites its status is caught.
    XLScanLineRel(*s, 70000, 0, 0);
    EXPECT_EQ(s->fStatus, c.status) << c.name;
    EXPECT_EQ(XLFlushStream(*s), c.status) << c.name;
  }
  // A failed hand-over, then a refused tag: the hand-over's failure stays.
  XLCaptureSink sink(1, 3);
  // Five bytes into a buffer of 4 make the hand-over fail first; the operator that follows must
  // not replace that status.
  XLStreamPtr s = XLCreateStream(4, &sink, 0);
  const uint8_t data[] = {1, 2, 3, 4, 5};
  XLWriteRawBytes(*s, data, sizeof data);
  ASSERT_EQ(s->fStatus, kXLFlushFailed);
  XLWriteOperator(*s, 0x100);
  EXPECT_EQ(s->fStatus, kXLFlushFailed);
}

}  // namespace
