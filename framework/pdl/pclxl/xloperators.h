// PCL XL operator tags (one byte each, written after the operator's
// attributes). The list below is the one place the operators are written:
// the enum, the writer's table of defined tags and the test disassembler's
// names are all derived from it.
#pragma once

#include <array>
#include <cstdint>

// clang-format off
#define KV_XL_OPERATORS(X) \
  X(BeginSession, 0x41) \
  X(EndSession, 0x42) \
  X(BeginPage, 0x43) \
  X(EndPage, 0x44) \
  X(VendorUnique, 0x46) \
  X(Comment, 0x47) \
  X(OpenDataSource, 0x48) \
  X(CloseDataSource, 0x49) \
  X(EchoComment, 0x4A) \
  X(Query, 0x4B) \
  X(Diagnostic3, 0x4C) \
  X(BeginFontHeader, 0x4F) \
  X(ReadFontHeader, 0x50) \
  X(EndFontHeader, 0x51) \
  X(BeginChar, 0x52) \
  X(ReadChar, 0x53) \
  X(EndChar, 0x54) \
  X(RemoveFont, 0x55) \
  X(SetCharAttributes, 0x56) \
  X(SetColorTreatment, 0x58) \
  X(BeginStream, 0x5B) \
  X(ReadStream, 0x5C) \
  X(EndStream, 0x5D) \
  X(ExecStream, 0x5E) \
  X(RemoveStream, 0x5F) \
  X(PopGS, 0x60) \
  X(PushGS, 0x61) \
  X(SetClipReplace, 0x62) \
  X(SetBrushSource, 0x63) \
  X(SetCharAngle, 0x64) \
  X(SetCharScale, 0x65) \
  X(SetCharShear, 0x66) \
  X(SetClipIntersect, 0x67) \
  X(SetClipRectangle, 0x68) \
  X(SetClipToPage, 0x69) \
  X(SetColorSpace, 0x6A) \
  X(SetCursor, 0x6B) \
  X(SetCursorRel, 0x6C) \
  X(SetHalftoneMethod, 0x6D) \
  X(SetFillMode, 0x6E) \
  X(SetFont, 0x6F) \
  X(SetLineDash, 0x70) \
  X(SetLineCap, 0x71) \
  X(SetLineJoin, 0x72) \
  X(SetMiterLimit, 0x73) \
  X(SetPageDefaultCTM, 0x74) \
  X(SetPageOrigin, 0x75) \
  X(SetPageRotation, 0x76) \
  X(SetPageScale, 0x77) \
  X(SetPaintTxMode, 0x78) \
  X(SetPenSource, 0x79) \
  X(SetPenWidth, 0x7A) \
  X(SetROP, 0x7B) \
  X(SetSourceTxMode, 0x7C) \
  X(SetCharBoldValue, 0x7D) \
  X(SetNeutralAxis, 0x7E) \
  X(SetClipMode, 0x7F) \
  X(SetPathToClip, 0x80) \
  X(SetCharSubMode, 0x81) \
  X(BeginUserDefinedLineCap, 0x82) \
  X(CloseSubPath, 0x84) \
  X(NewPath, 0x85) \
  X(PaintPath, 0x86) \
  X(ArcPath, 0x91) \
  X(SetColorTrapping, 0x92) \
  X(BezierPath, 0x93) \
  X(SetAdaptiveHalftoning, 0x94) \
  X(BezierRelPath, 0x95) \
  X(Chord, 0x96) \
  X(ChordPath, 0x97) \
  X(Ellipse, 0x98) \
  X(EllipsePath, 0x99) \
  X(LinePath, 0x9B) \
  X(LineRelPath, 0x9D) \
  X(Pie, 0x9E) \
  X(PiePath, 0x9F) \
  X(Rectangle, 0xA0) \
  X(RectanglePath, 0xA1) \
  X(RoundRectangle, 0xA2) \
  X(RoundRectanglePath, 0xA3) \
  X(Text, 0xA8) \
  X(TextPath, 0xA9) \
  X(SystemText, 0xAA) \
  X(BeginImage, 0xB0) \
  X(ReadImage, 0xB1) \
  X(EndImage, 0xB2) \
  X(BeginRastPattern, 0xB3) \
  X(ReadRastPattern, 0xB4) \
  X(EndRastPattern, 0xB5) \
  X(BeginScan, 0xB6) \
  X(EndScan, 0xB8) \
  X(ScanLineRel, 0xB9) \
  X(PassThrough, 0xBF)
// clang-format on

enum XLOperatorTag : uint8_t {
#define KV_XL_OPERATOR_ENUM(name, tag) kXLOp##name = tag,
  KV_XL_OPERATORS(KV_XL_OPERATOR_ENUM)
#undef KV_XL_OPERATOR_ENUM
};

// The operator tags the writer accepts: entry t is t for a defined tag, else 0.
extern const std::array<uint8_t, 256> kXLOperatorTable;
