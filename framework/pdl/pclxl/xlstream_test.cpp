/*
 * Checks the PCL XL writer by comparing the bytes that reach a capturing sink with literal bytes,
 * with a reference run or with disassembled text. Most format checks go through XLCapture, which
 * creates a stream, runs the writes and flushes, while the tests of buffering and failure hold the
 * stream and sink themselves to look at status, error count and the size of each hand-over. Buffer
 * sizes are chosen to force a path: 8192 bytes keeps short output in one piece, and sizes from 1
 * to 8 bring hand-overs into the middle of values. The random sweeps use fixed seeds, so a failing
 * value comes back on the next run.
 */
#include "framework/pdl/pclxl/xlstream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "framework/pdl/pclxl/xltesthelp.h"
#include "testing/xldisasm.h"

namespace {

// One row of the byte table: the name labels a failure, and the writes run on a fresh stream, so
// rows cannot affect one another.
struct ValueCase {
  const char* name;
  std::function<void(XLStream&)> write;
  std::vector<uint8_t> bytes;
};

TEST(XLStreamTest, ValuesArraysAndEmbeddedDataAreByteExact) {
  const uint16_t words[] = {1, 0x0302};
  // The high byte 0x12 must vanish and 0xFF must survive, which shows that narrowing keeps the low
  // byte and does not clamp.
  const uint16_t lows[] = {0x1234, 0x00FF};
  const float reals[] = {1.0f};
  const uint8_t three[] = {7, 8, 9};
  const ValueCase cases[] = {
      {"ubyte", [](XLStream& s) { XLWriteUByte(s, 0xAB); }, Bytes({0xC0, 0xAB})},
      {"uint16", [](XLStream& s) { XLWriteUInt16(s, 0x1234); }, Bytes({0xC1, 0x34, 0x12})},
      {"uint32", [](XLStream& s) { XLWriteUInt32(s, 0x01020304); },
       Bytes({0xC2, 0x04, 0x03, 0x02, 0x01})},
      {"sint16", [](XLStream& s) { XLWriteSInt16(s, -2); }, Bytes({0xC3, 0xFE, 0xFF})},
      {"sint32", [](XLStream& s) { XLWriteSInt32(s, -1); }, Bytes({0xC4, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"real32", [](XLStream& s) { XLWriteReal32(s, 12.0f); }, Bytes({0xC5, 0, 0, 0x40, 0x41})},
      {"sint16xy", [](XLStream& s) { XLWriteSInt16XY(s, -1, 2); },
       Bytes({0xD3, 0xFF, 0xFF, 0x02, 0x00})},
      {"ubytexy", [](XLStream& s) { XLWriteUByteXY(s, 1, 2); }, Bytes({0xD0, 1, 2})},
      {"uint32xy", [](XLStream& s) { XLWriteUInt32XY(s, 1, 2); },
       Bytes({0xD2, 1, 0, 0, 0, 2, 0, 0, 0})},
      {"real32xy", [](XLStream& s) { XLWriteReal32XY(s, 1.0f, -2.0f); },
       Bytes({0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0})},
      {"uint16box", [](XLStream& s) { XLWriteUInt16Box(s, 1, 2, 3, 0x0405); },
       Bytes({0xE1, 1, 0, 2, 0, 3, 0, 5, 4})},
      {"sint16box", [](XLStream& s) { XLWriteSInt16Box(s, -1, 0, 1, 2); },
       Bytes({0xE3, 0xFF, 0xFF, 0, 0, 1, 0, 2, 0})},
      {"ubytebox", [](XLStream& s) { XLWriteUByteBox(s, 1, 2, 3, 4); }, Bytes({0xE0, 1, 2, 3, 4})},
      {"ubyte array", [&](XLStream& s) { XLWriteUByteArray(s, three, 3); },
       Bytes({0xC8, 0xC1, 0x03, 0x00, 7, 8, 9})},
      {"empty array", [](XLStream& s) { XLWriteUByteArray(s, nullptr, 0); },
       Bytes({0xC8, 0xC1, 0, 0})},
      {"uint16 array", [&](XLStream& s) { XLWriteUInt16Array(s, words, 2); },
       Bytes({0xC9, 0xC1, 2, 0, 1, 0, 2, 3})},
      {"ubyte array from 16", [&](XLStream& s) { XLWriteUByteArrayFrom16(s, lows, 2); },
       Bytes({0xC8, 0xC1, 2, 0, 0x34, 0xFF})},
      {"real32 array", [&](XLStream& s) { XLWriteReal32Array(s, reals, 1); },
       Bytes({0xCD, 0xC1, 1, 0, 0, 0, 0x80, 0x3F})},
      {"embedded 255", [](XLStream& s) { XLWriteEmbeddedLength(s, 255); }, Bytes({0xFB, 0xFF})},
      {"embedded 256", [](XLStream& s) { XLWriteEmbeddedLength(s, 256); },
       Bytes({0xFA, 0x00, 0x01, 0x00, 0x00})},
      {"embedded block", [&](XLStream& s) { XLWriteEmbeddedBlock(s, three, 2); },
       Bytes({0xFA, 2, 0, 0, 0, 7, 8})},
      {"raw",
       [&](XLStream& s) {
         // The values are picked so that least-significant-first order gives a plain 1 to 7 with
         // no tags between; the closing 0x34 is the low byte of lows[0].
         XLWriteRawByte(s, 1);
         XLWriteRawUInt16(s, 0x0302);
         XLWriteRawUInt32(s, 0x07060504);
         XLWriteRawBytesFrom16(s, lows, 1);
       },
       Bytes({1, 2, 3, 4, 5, 6, 7, 0x34})},
      {"attribute 0x28", [](XLStream& s) { XLWriteAttribute(s, 0x28); }, Bytes({0xF8, 0x28})},
      {"operator 0x82", [](XLStream& s) { XLWriteOperator(s, 0x82); }, Bytes({0x82})},
  };
  for (const ValueCase& c : cases) {
    // Comparing hex text rather than vectors makes a mismatch readable as bytes.
    EXPECT_EQ(Hex(XLCapture(c.write)), Hex(c.bytes)) << c.name;
  }
}

TEST(XLStreamTest, HeaderLine) {
  auto bytes = XLCapture([](XLStream& s) { XLWriteStreamHeader(s, 2, 0, "", 0); });
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ") KV-PCL XL;2;0;Comment\n");
  // A 3-byte buffer cuts the line into many hand-overs, and 65535 is the widest class number a
  // uint16 can give. The comment's leading space comes from the caller; the writer puts nothing
  // between ";Comment" and the text.
  bytes = XLCapture([](XLStream& s) { XLWriteStreamHeader(s, 65535, 1, " x", 2); }, 3);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ") KV-PCL XL;65535;1;Comment x\n");
}

TEST(XLStreamTest, RefusedTagsFailTheStreamAndSilenceIt) {
  // Both ways to refuse a tag are covered: values above 0xFF, stopped by the range test, and
  // values within a byte whose table entry is zero.
  struct Case {
    uint16_t tag;
    bool attribute;
    int16_t status;
  } cases[] = {{0x45, false, kXLUndefinedOperator}, {0x100, false, kXLUndefinedOperator},
               {0x2E, true, kXLUndefinedAttribute}, {0x00, true, kXLUndefinedAttribute},
               {0x6A, true, kXLUndefinedAttribute}, {0x1FF, true, kXLUndefinedAttribute}};
  for (const Case& c : cases) {
    XLCaptureSink sink;
    // With 64 bytes nothing is handed over before the failure, so the sink's emptiness below
    // depends on the flush alone.
    XLStreamPtr s = XLCreateStream(64, &sink, 0);
    // This good value is still buffered when the tag is refused, and it must be discarded along
    // with the rest.
    XLWriteUByte(*s, 1);
    c.attribute ? XLWriteAttribute(*s, c.tag) : XLWriteOperator(*s, c.tag);
    EXPECT_EQ(s->fStatus, c.status) << c.tag;
    EXPECT_EQ(s->fErrors, 1) << c.tag;
    // Typed writers return early on a failed stream without counting an error. The defined
    // operator 0x41 passes the table check and is then dropped by PutItem, so neither call moves
    // fErrors.
    XLWriteUByte(*s, 2);
    XLWriteOperator(*s, 0x41);
    // A refused tag on a failed stream is counted again; the first failure stays.
    XLWriteOperator(*s, 0x57);
    EXPECT_EQ(s->fErrors, 2);
    EXPECT_EQ(s->fStatus, c.status);
    // The flush answers the sticky status and empties the buffer without calling the sink.
    EXPECT_NE(XLFlushStream(*s), 0);
    // Nothing of the failed operator reaches the sink.
    EXPECT_TRUE(sink.fBytes.empty()) << c.tag;
    EXPECT_EQ(sink.fCalls, 0u);
  }
}

TEST(XLStreamTest, CreateRefusesMissingSinkAndZeroSize) {
  XLCaptureSink sink;
  int16_t code = 0;
  EXPECT_EQ(XLCreateStream(16, nullptr, 0, &code), nullptr);
  EXPECT_EQ(code, kXLNoSink);
  EXPECT_EQ(XLCreateStream(0, &sink, 0, &code), nullptr);
  EXPECT_EQ(code, kXLZeroBufferSize);
  // The code variable still holds the previous failure, so this also shows that success overwrites
  // it.
  XLStreamPtr s = XLCreateStream(16, &sink, 7, &code);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(code, kXLNoError);
  EXPECT_EQ(s->fFree, 16);
  EXPECT_EQ(s->fEnd - s->fBuffer.get(), 16);
  EXPECT_EQ(s->fSinkData, 7u);
}

TEST(XLStreamTest, ErrorTexts) {
  EXPECT_STREQ(XLErrorText(0), "XL Library: No Errors Detected");
  EXPECT_STREQ(XLErrorText(-2), "XL Library: Operator Number Undefined");
  EXPECT_STREQ(XLErrorText(-5), "XL Library: A Stream Buffer Size of Zero Was Requested");
  EXPECT_STREQ(XLErrorText(-7), "XL Library: Attempt to Flush Output Buffer Failed");
  // -3 and -8 are real stream statuses without a text of their own, while 1 and -100 are no status
  // at all; the four share the default text.
  for (int16_t code : {-3, -8, 1, -100}) {
    EXPECT_STREQ(XLErrorText(code), "XL Library: Number of Error Reported is Undefined");
  }
}

TEST(XLStreamTest, RoomRuleNeverSplitsAComponentAcrossHandOvers) {
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(4, &sink, 0);
  const uint8_t three[] = {1, 2, 3};
  XLWriteRawBytes(*s, three, 3);  // one byte left
  // The tag takes the last free byte. The 2-byte value then finds no room, so 4 bytes go out and
  // the value starts the empty buffer, leaving 2 free.
  XLWriteUInt16(*s, 0x1234);      // tag fills the buffer; the value goes after a hand-over
  EXPECT_EQ(sink.fCounts, std::vector<uint32_t>({4}));
  EXPECT_EQ(s->fFree, 2);
  // Needs 4 bytes with 2 free, so the two bytes of 0x1234 are handed over alone and this value
  // then fills the buffer exactly. It stays there until the flush, as a full buffer is not drained
  // until more room is needed.
  XLWriteRawUInt32(*s, 0xAABBCCDD);  // two free: the whole value waits for a hand-over
  EXPECT_EQ(sink.fCounts, std::vector<uint32_t>({4, 2}));
  XLFlushStream(*s);
  XLFlushStream(*s);  // an empty flush still reaches the sink
  EXPECT_EQ(sink.fCounts, std::vector<uint32_t>({4, 2, 4, 0}));
  EXPECT_EQ(Hex(sink.fBytes), "01 02 03 C1 34 12 DD CC BB AA");
  // 3 raw bytes, 3 for the tagged uint16 and 4 for the raw uint32 make 10; the flushes add nothing
  // to the count.
  EXPECT_EQ(XLDeleteStream(std::move(s)), 10u);
}

TEST(XLStreamTest, LongRunsReachTheSinkInBufferSizedPieces) {
  std::vector<uint8_t> block(20000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  std::vector<float> reals(5000);  // larger than the buffer
  for (size_t i = 0; i < reals.size(); ++i) reals[i] = static_cast<float>(i) * 0.5f;
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(8192, &sink, 0);
  // The 5-byte prefix and 20000 data bytes fill two buffers and leave 3621 bytes in the third.
  XLWriteEmbeddedBlock(*s, block.data(), static_cast<uint32_t>(block.size()));
  // The 4-byte array head brings the third buffer to 3625 bytes, leaving 4567 free. That holds
  // 1141 whole floats (4564 bytes), so 3 bytes stay unused and 8189 are handed over. The next
  // buffer takes 2048 floats, and the remaining 1811 go out with the flush.
  XLWriteReal32Array(*s, reals.data(), static_cast<uint32_t>(reals.size()));
  XLFlushStream(*s);
  ASSERT_EQ(s->fStatus, kXLNoError);
  // The block fills whole buffers; real32 elements are never split, so a
  // buffer may end up to three bytes short.
  EXPECT_EQ(sink.fCounts[0], 8192u);
  EXPECT_EQ(sink.fCounts[1], 8192u);
  // The last hand-over is left out, since it is whatever remained for the flush and may be of any
  // size.
  for (size_t i = 2; i + 1 < sink.fCounts.size(); ++i) EXPECT_GE(sink.fCounts[i], 8189u);
  // 5 is the embedded tag with its 4-byte length; 4 is the array tag, the uint16 tag and the
  // 2-byte count.
  ASSERT_EQ(sink.fBytes.size(), 5 + block.size() + 4 + reals.size() * 4);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), sink.fBytes.begin() + 5));
  size_t at = 5 + block.size() + 4;
  for (size_t i = 0; i < reals.size(); ++i) {
    // Rebuilds the value least significant byte first. The top byte is widened before its shift so
    // that the shift by 24 is done unsigned.
    uint32_t v = sink.fBytes[at] | sink.fBytes[at + 1] << 8 | sink.fBytes[at + 2] << 16 |
                 static_cast<uint32_t>(sink.fBytes[at + 3]) << 24;
    ASSERT_EQ(v, std::bit_cast<uint32_t>(reals[i])) << i;
    at += 4;
  }
}

TEST(XLStreamTest, TinyBuffersGiveTheSameBytes) {
  const uint32_t longs[] = {0x01020304, 0xA0B0C0D0};
  auto body = [&](XLStream& s) {
    XLWriteStreamHeader(s, 2, 1, "", 0);
    XLWriteUInt32Box(s, 1, 2, 3, 4);
    XLWriteAttribute(s, 0x42);
    XLWriteUInt32Array(s, longs, 2);
    XLWriteAttribute(s, 0x4A);
    // Negative zero has just its sign bit set, so it is written as 00 00 00 80 and would differ
    // from plain zero in the comparison.
    XLWriteReal32(s, -0.0f);
    XLWriteAttribute(s, 0xA1);
    XLWriteOperator(s, 0x64);
  };
  std::vector<uint8_t> reference = XLCapture(body);
  // Sizes 1 to 3 are smaller than a 4-byte component and force the split paths of PutItem and
  // PutElements. Sizes 4, 5 and 7 hold one whole component and hand over short buffers instead.
  // The way bytes are grouped may change, but their sequence may not.
  for (uint32_t size : {1u, 2u, 3u, 4u, 5u, 7u}) {
    EXPECT_EQ(Hex(XLCapture(body, size)), Hex(reference)) << size;
  }
}

TEST(XLStreamTest, FailedSinkWriteFailsTheStream) {
  XLCaptureSink sink(2);  // the second hand-over fails
  XLStreamPtr s = XLCreateStream(8, &sink, 0);
  std::vector<uint8_t> data(30, 0x11);
  // The first 8 bytes get through and the next 8 are refused, which ends the run with 14 bytes
  // never copied into the buffer.
  XLWriteRawBytes(*s, data.data(), data.size());
  EXPECT_EQ(s->fStatus, kXLFlushFailed);
  EXPECT_EQ(sink.fCalls, 2u);  // nothing more was handed over after the failure
  XLWriteUByte(*s, 1);
  // The flush reports the earlier failure again and leaves the sink alone, so the call count stays
  // at 2.
  EXPECT_EQ(XLFlushStream(*s), kXLFlushFailed);
  EXPECT_EQ(sink.fCalls, 2u);
  EXPECT_EQ(sink.fBytes.size(), 8u);
}

TEST(XLStreamTest, ArraysBeyondSixteenBitCountsFailAndWriteNothing) {
  std::vector<uint16_t> big(65536, 1);
  XLCaptureSink sink;
  XLStreamPtr s = XLCreateStream(64, &sink, 0);
  XLWriteUInt16Array(*s, big.data(), 65535);  // the largest that fits
  XLFlushStream(*s);
  EXPECT_EQ(s->fStatus, kXLNoError);
  size_t before = sink.fBytes.size();
  // The head is 4 bytes and the elements 131070, so 131074 bytes arrive in all.
  EXPECT_EQ(before, 4u + 65535u * 2);
  // One element more no longer fits the 16-bit count. The refusal comes before the array tag is
  // placed, so no partial head is left behind.
  XLWriteUInt16Array(*s, big.data(), 65536);
  EXPECT_EQ(s->fStatus, kXLCountTooLarge);
  XLFlushStream(*s);
  EXPECT_EQ(sink.fBytes.size(), before);
}

TEST(XLStreamTest, Real32EdgeValuesAndRandomSweepKeepTheirBits) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(4400);
  // Random bit patterns, rather than random numbers, also reach NaNs and denormals.
  for (int i = 0; i < 200; ++i)
    values.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));
  for (float v : values) {
    auto bytes = XLCapture([v](XLStream& s) { XLWriteRawReal32(s, v); });
    ASSERT_EQ(bytes.size(), 4u);
    uint32_t bits =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    // Bits are compared because NaN never equals itself and -0.0f equals 0.0f, so comparing floats
    // would fail on the one and miss a lost sign on the other.
    EXPECT_EQ(bits, std::bit_cast<uint32_t>(v));
  }
}

TEST(XLStreamTest, RandomIntegerSweepThroughTheDisassembler) {
  std::mt19937 rng(17);
  for (int i = 0; i < 100; ++i) {
    // Keeping the low 16 bits of the random number gives negative coordinates as well as positive
    // ones.
    auto a = static_cast<int16_t>(rng());
    auto b = static_cast<uint32_t>(rng());
    auto bytes = XLCapture([&](XLStream& s) {
      XLWriteSInt16XY(s, a, a);
      XLWriteAttribute(s, 0x4C);
      XLWriteUInt32(s, b);
      XLWriteAttribute(s, 0x91);
      XLWriteOperator(s, 0x46);
    });
    // The text names the operator first, although its tag is written last, after both attributes
    // and their values.
    std::string want = "VendorUnique Point=sint16_xy(" + std::to_string(a) + "," +
                       std::to_string(a) + ") VUExtension=uint32(" + std::to_string(b) + ")\n";
    EXPECT_EQ(XLDisassembleText(bytes), want);
  }
}

}  // namespace
