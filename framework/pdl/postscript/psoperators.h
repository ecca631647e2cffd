// Operator words of the system's PostScript procset, as 32-bit codes.
//
// A code holds one to four characters, the first in the lowest byte; the
// characters written are the bytes from the lowest up to the highest
// non-zero one. Code 0 is no operator.
#pragma once

#include <cstdint>

// Packs short operator names into 32-bit integers at compile time, so that a word can be passed to
// the library as one plain number instead of a string. PSWord puts the first character in the
// lowest byte and each later one eight bits higher, and every constant below is one call of it.
// "AB" becomes 0x4241, for instance, and reading that from the low byte upwards gives "A" and then
// "B" again. The codes are distinct, and a new word must keep them so.
constexpr uint32_t PSWord(const char* text) {
  // Bytes that no character fills stay zero, and these zeros mark where a short word ends. An
  // empty text therefore gives 0, the code for no operator.
  uint32_t code = 0;
  // The count is tested before the character, so text[4] is never read, and a fifth or later
  // character is dropped without notice. The cast to uint8_t keeps a character above 0x7F from
  // being sign-extended over the higher bytes.
  for (int i = 0; i < 4 && text[i] != '\0'; ++i)
    code |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return code;
}

// The procset's words, as the procset defines them.
inline constexpr uint32_t kPSOpArcDirection = PSWord("a");
inline constexpr uint32_t kPSOpBoundingBox = PSWord("b");
inline constexpr uint32_t kPSOpPointCount = PSWord("c");
inline constexpr uint32_t kPSOpCornerEllipse = PSWord("d");
inline constexpr uint32_t kPSOpClipRegion = PSWord("e");
inline constexpr uint32_t kPSOpDestSize = PSWord("g");
inline constexpr uint32_t kPSOpColorMapping = PSWord("h");
inline constexpr uint32_t kPSOpColorDepth = PSWord("i");
inline constexpr uint32_t kPSOpSrcWidth = PSWord("j");
inline constexpr uint32_t kPSOpSrcHeight = PSWord("k");
inline constexpr uint32_t kPSOpReadData = PSWord("l");
inline constexpr uint32_t kPSOpTransparentPattern = PSWord("m");
// Case matters: "A" is 0x41, while "a" above is 0x61.
inline constexpr uint32_t kPSOpArc = PSWord("A");
inline constexpr uint32_t kPSOpPie = PSWord("AA");
inline constexpr uint32_t kPSOpRoundRect = PSWord("AB");
inline constexpr uint32_t kPSOpScale = PSWord("AC");
inline constexpr uint32_t kPSOpRotate = PSWord("AD");
inline constexpr uint32_t kPSOpTranslate = PSWord("AE");
inline constexpr uint32_t kPSOpInitMatrix = PSWord("AF");
inline constexpr uint32_t kPSOpClipToPath = PSWord("AG");
inline constexpr uint32_t kPSOpLineCap = PSWord("AH");
inline constexpr uint32_t kPSOpLineJoin = PSWord("AI");
inline constexpr uint32_t kPSOpMiterLimit = PSWord("AJ");
inline constexpr uint32_t kPSOpImageColorSpace = PSWord("AK");
inline constexpr uint32_t kPSOpPalette = PSWord("AL");
inline constexpr uint32_t kPSOpBeginPattern = PSWord("AM");
inline constexpr uint32_t kPSOpPatternBlock = PSWord("AN");
inline constexpr uint32_t kPSOpNoOp = PSWord("AO");
inline constexpr uint32_t kPSOpBeginImage = PSWord("AP");
inline constexpr uint32_t kPSOpImageBlock = PSWord("AQ");
inline constexpr uint32_t kPSOpEndImage = PSWord("AR");
inline constexpr uint32_t kPSOpShowPage = PSWord("AS");
inline constexpr uint32_t kPSOpRectangle = PSWord("B");
// Sharing a first letter is no clash: "B" is 0x42, "BP" is 0x5042 and "BZ" is 0x5A42.
inline constexpr uint32_t kPSOpRectanglePath = PSWord("BP");
inline constexpr uint32_t kPSOpPolyBezier = PSWord("BZ");
inline constexpr uint32_t kPSOpChord = PSWord("C");
inline constexpr uint32_t kPSOpClipToRectangle = PSWord("CB");
inline constexpr uint32_t kPSOpEllipse = PSWord("D");
inline constexpr uint32_t kPSOpNullBrush = PSWord("E");
inline constexpr uint32_t kPSOpBrushGray = PSWord("F");
inline constexpr uint32_t kPSOpPatternBrush = PSWord("G");
inline constexpr uint32_t kPSOpBrushRGB = PSWord("H");
inline constexpr uint32_t kPSOpNullPen = PSWord("I");
inline constexpr uint32_t kPSOpPenGray = PSWord("J");
inline constexpr uint32_t kPSOpPatternPen = PSWord("K");
inline constexpr uint32_t kPSOpPenRGB = PSWord("L");
inline constexpr uint32_t kPSOpPolyline = PSWord("M");
inline constexpr uint32_t kPSOpClosePath = PSWord("N");
inline constexpr uint32_t kPSOpNewPath = PSWord("O");
inline constexpr uint32_t kPSOpPaint = PSWord("P");
inline constexpr uint32_t kPSOpMoveOrLine = PSWord("Q");
// The digit is packed as its character, which gives 0x3352.
inline constexpr uint32_t kPSOpRop = PSWord("R3");
inline constexpr uint32_t kPSOpScanLines = PSWord("S");
inline constexpr uint32_t kPSOpFillMode = PSWord("T");
inline constexpr uint32_t kPSOpClipMode = PSWord("U");
inline constexpr uint32_t kPSOpLineWidth = PSWord("V");
inline constexpr uint32_t kPSOpDash = PSWord("W");
inline constexpr uint32_t kPSOpInitClip = PSWord("Y");
inline constexpr uint32_t kPSOpTransparency = PSWord("Z");
