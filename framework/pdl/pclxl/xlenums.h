// Enumerated attribute values of PCL XL, one group per attribute.
#pragma once

#include <cstdint>

enum XLMeasure : uint8_t { kXLInch = 0, kXLMillimeter = 1, kXLTenthsOfAMillimeter = 2 };

enum XLErrorReport : uint8_t {
  kXLNoReporting = 0,
  kXLBackChannel = 1,
  kXLErrorPage = 2,
  kXLBackChAndErrPage = 3,
};

enum XLDataSource : uint8_t { kXLDefaultDataSource = 0 };

enum XLDataOrg : uint8_t { kXLBinaryHighByteFirst = 0, kXLBinaryLowByteFirst = 1 };

enum XLColorSpace : uint8_t { kXLGray = 1, kXLRGB = 2 };

enum XLColorMapping : uint8_t { kXLDirectPixel = 0, kXLIndexedPixel = 1 };

// ColorDepth, PaletteDepth and DitherMatrixDepth share these values.
enum XLColorDepth : uint8_t { kXL1Bit = 0, kXL4Bit = 1, kXL8Bit = 2 };

enum XLCompressMode : uint8_t {
  kXLNoCompression = 0,
  kXLRLECompression = 1,
  kXLJPEGCompression = 2,
  kXLDeltaRowCompression = 3,
  kXLAdaptiveCompression = 5,
};

enum XLOrientation : uint8_t {
  kXLPortrait = 0,
  kXLLandscape = 1,
  kXLReversePortrait = 2,
  kXLReverseLandscape = 3,
};

enum XLDuplexPageMode : uint8_t { kXLDuplexHorizontalBinding = 0, kXLDuplexVerticalBinding = 1 };

enum XLSimplexPageMode : uint8_t { kXLSimplexFrontSide = 0 };

enum XLArcDirection : uint8_t { kXLClockWise = 0, kXLCounterClockWise = 1 };

// FillMode and ClipMode share these values.
enum XLFillMode : uint8_t { kXLNonZeroWinding = 0, kXLEvenOdd = 1 };

enum XLClipRegion : uint8_t { kXLInterior = 0, kXLExterior = 1 };

enum XLLineCap : uint8_t { kXLButtCap = 0, kXLRoundCap = 1, kXLSquareCap = 2, kXLTriangleCap = 3 };

enum XLLineJoin : uint8_t { kXLMiterJoin = 0, kXLRoundJoin = 1, kXLBevelJoin = 2, kXLNoJoin = 3 };

enum XLTxMode : uint8_t { kXLOpaque = 0, kXLTransparent = 1 };

enum XLPatternPersistence : uint8_t {
  kXLTempPattern = 0,
  kXLPagePattern = 1,
  kXLSessionPattern = 2,
};

// PointType of the relative path operators.
enum XLPointType : uint8_t { kXLPointSByte = 1, kXLPointSInt16 = 3 };

enum XLDitherMatrixDataType : uint8_t { kXLDitherUByte = 0 };

enum XLWritingMode : uint8_t { kXLHorizontal = 0, kXLVertical = 1 };

// VUExtension values of the printer's vendor-unique commands.
enum XLVendorExtension : uint32_t {
  kXLVUColorMap = 0x6B761001,
  kXLVUHalftone = 0x6B761002,
  kXLVUDocumentStart = 0x6B762002,
  kXLVUDither18 = 0x6B762008,
  kXLVUDither22 = 0x6B762009,
};

// ScanLineRel embedded data: the head's first and last bytes.
enum XLScanLineHead : uint8_t { kXLScanHeadStart = 3, kXLScanHeadEnd = 2 };
