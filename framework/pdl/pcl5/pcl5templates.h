// The built-in PCL 5 and KV-GL/2 command templates of the job, page and mode
// control, as one table: name, then the template text ("#1B" is ESC; the
// grammar is in pcltemplate.h). The command functions (pcl5commands.h)
// expand them; tests check every one.
#pragma once

// The drawing, colour and raster templates.
#define KV_PCL5_PALETTE_HEAD "#1B&p%fA%A0i6c%fA%A0S#1B*v6W%fB%I1"
// Added to the four treated palette entries after their own bytes, so it has to start a fresh
// escape sequence. A number in front of W promises that many raw bytes: here 3, made up of #06,
// #04 and one byte from slot C (%I1 writes one byte, %I2 two). The palette head above keeps the
// same rule across two pieces: its 6W is paid by one byte from slot B and the five bytes each
// palette entry appends. Adding or dropping a byte means changing the count as well.
#define KV_PCL5_TREATMENT "#1B*o3W#06#04%fC%I1#1B*t%fD%A0J"
// Expressions after %f are postfix: "0C-" is 0 - C and "190D/" is 190 / D. kGlEncodedBox uses this
// to walk (C, 0), (0, D), (-C, 0), (0, -D) back to its start. The pattern templates compute their
// byte count: in kPclOneBitPattern, B = 10 and C = 8 give (10 + 7) / 8, cut by i to 2 bytes a row,
// times 8 rows, plus 12 header bytes, so 28W. Only those 12 are in the template; the caller must
// send the 16 bytes of rows next. Slots differ between entries: kGlSelectPen reads E,
// kPclRasterStartMonochrome B.
#define KV_PCL5_DRAWING_TEMPLATES(X)                                                             \
  /* Shapes */                                                                                   \
  X(kGlPenUpAt, "PU%fA%A0,%fB%A0")                                                               \
  X(kGlPenDownBezier, "PDBZ")                                                                    \
  X(kGlPointNext, "%fA%A0,%fB%A0,")                                                              \
  X(kGlPointLast, "%fA%A0,%fB%A0")                                                               \
  X(kGlPenDownAt, "PD%fA%A0,%fB%A0")                                                             \
  X(kGlPenDownAtThenDown, "PD%fA%A0,%fB%A0PD")                                                   \
  X(kGlBezier, "BZ")                                                                             \
  X(kGlEncodedMove, "PE=<%fA%G0%fB%G0;")                                                         \
  X(kGlEncoded, "PE")                                                                            \
  X(kGlEncodedPair, "%fA%G0%fB%G0")                                                              \
  X(kGlEncodedLastPair, "%fA%G0%fB%G0;")                                                         \
  X(kGlEncodedBox, "PE%fC%G0%f0%G0%f0%G0%fD%G0%f0C-%G0%f0%G0%f0%G0%f0D-%G0;")                    \
  X(kGlRectangleQ, "PU%fA%A0,%fB%A0RQ%fC%A0,%fD%A0")                                             \
  X(kGlWindowRectangleQ, "IWPU%fA%A0,%fB%A0RQ%fC%A0,%fD%A0")                                     \
  X(kGlRectangleR, "PU%fA%A0,%fB%A0RR%fC%A0,%fD%F1")                                             \
  X(kGlWindowRectangleR, "IWPU%fA%A0,%fB%A0RR%fC%A0,%fD%F1")                                     \
  X(kGlRoundStart, "PU%fAE+%A0,%fB%A0")                                                          \
  X(kGlRoundCircular,                                                                            \
    "PD%fCE-%A0,%fB%A0AA%fCE-%A0,%fBF+%A0,90PD%fC%A0,%fDF-%A0AA%fCE-%A0,%fDF-%A0,90PD%fAE+"      \
    "%A0,%fD%A0AA%fAE+%A0,%fDF-%A0,90PD%fA%A0,%fBF+%A0AA%fAE+%A0,%fBF+%A0,90PD%fCE-%A0,%fB"      \
    "%A0")                                                                                       \
  X(kGlRoundElliptical,                                                                          \
    "PD%fCE-%A0,%fB%A0BZ%fCE0.46*-%A0,%fB%A0,%fC%A0,%fBF0.46*+%A0,%fC%A0,%fBF+%A0PD%fC%A0,"      \
    "%fDF-%A0BZ%fC%A0,%fDF0.46*-%A0,%fCE0.46*-%A0,%fD%A0,%fCE-%A0,%fD%A0PD%fAE+%A0,%fD%A0"       \
    "BZ%fAE0.46*+%A0,%fD%A0,%fA%A0,%fDF0.46*-%A0,%fA%A0,%fDF-%A0PD%fA%A0,%fBF+%A0BZ%fA%A0,"      \
    "%fBF0.46*+%A0,%fAE0.46*+%A0,%fB%A0,%fAE+%A0,%fB%A0PD%fCE-%A0,%fB%A0")                       \
  X(kGlScanLine, "PU%fA%A0,%fB%A0RR%fC%A0,%f190D/%F1")                                           \
  /* Pens, fills and colours */                                                                  \
  X(kGlSelectPen, "SP%fE%A0")                                                                    \
  X(kGlFillType, "FT%fE%A0")                                                                     \
  X(kGlPenColor, "PC%fD%A0,%fA%A0,%fB%A0,%fC%A0")                                                \
  X(kGlScreenShade, "SV1,%fA%A0")                                                                \
  X(kGlScreenPattern, "SV22,%fA%A0")                                                             \
  X(kGlFillParameterCharacterFill, ",%fA%A0CF2")                                                 \
  X(kPclUserPattern, "#1B*c%fA%A0G#1B*v4T")                                                      \
  X(kPclSolidColor, "#1B*v0T#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I#1B*v%fD%A0S")                      \
  X(kPclSolidBlack, "#1B*v0T")                                                                   \
  X(kPclSolidWhite, "#1B*v1T")                                                                   \
  X(kPclOneBitPattern, "#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2") \
  X(kPclPatternHeader, "#1b*c%fA%A0G#1b*c%fBE*7+8/iC*8+%A0W#01#00%fE%H1#00%fC%I2%fB%I2")         \
  /* Page colour and palettes */                                                                 \
  X(kPclMonochromeGray, "#1B&b1M")                                                               \
  X(kPclPaletteDirect, KV_PCL5_PALETTE_HEAD "#03#08#08#08#08")                                   \
  X(kPclPaletteIndexed1, KV_PCL5_PALETTE_HEAD "#01#01#08#08#08")                                 \
  X(kPclPaletteIndexed4, KV_PCL5_PALETTE_HEAD "#01#04#08#08#08")                                 \
  X(kPclPaletteIndexed8, KV_PCL5_PALETTE_HEAD "#01#08#08#08#08")                                 \
  X(kPclPaletteDirectTreated, KV_PCL5_PALETTE_HEAD "#03#08#08#08#08" KV_PCL5_TREATMENT)          \
  X(kPclPaletteIndexed1Treated, KV_PCL5_PALETTE_HEAD "#01#01#08#08#08" KV_PCL5_TREATMENT)        \
  X(kPclPaletteIndexed4Treated, KV_PCL5_PALETTE_HEAD "#01#04#08#08#08" KV_PCL5_TREATMENT)        \
  X(kPclPaletteIndexed8Treated, KV_PCL5_PALETTE_HEAD "#01#08#08#08#08" KV_PCL5_TREATMENT)        \
  X(kPclColorTreatment, "#1B*o4W#09%fC%I1%fD%I1%fE%I1")                                          \
  X(kPclPaletteEntry, "#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I")                                       \
  /* Raster */                                                                                   \
  X(kPclRasterPresentation, "#1B*r0F")                                                           \
  X(kPclRasterStartMonochrome, "#1B*r%fB%A0s1A")                                                 \
  X(kPclRasterStartHost, "#1B*r%fB%A0s%fC%A0t1A")                                                \
  X(kPclRasterStartScaled, "#1B*t%f720D*A/%F1h%f720E*A/%F1V#1B*r%fB%A0s%fC%A0t3A")               \
  X(kPclCompressionRunLength, "#1B*b2M")                                                         \
  X(kPclCompressionDeltaRow, "#1B*b3M")                                                          \
  X(kPclCompressionAdaptive, "#1B*b5M")                                                          \
  X(kPclRasterRow, "#1B*b%fA%A0W")                                                               \
  X(kPclRasterEnd, "#1B*rC")

// The text templates: fonts, soft-font downloads and labels.
#define KV_PCL5_HEIGHT_EXPRESSION "%f25 2/A+25/i25*100/%F2"
// Characters per inch for a font whose pitch follows from its size: 12000 divided by the height in
// hundredths of a point, after the same rounding to 25 as in the height expression above. For A =
// 1215, adding half of 25 and dividing by 25 gives 49.1, cut to 49; 49 x 25 is 1225, and 12000 /
// 1225 prints as 9.79. The rounding is repeated here because an expression cannot use another's
// result, so a change to the step must be made in both, and in kPclFixedPitchSize, which spells it
// out for slot C.
#define KV_PCL5_PITCH_EXPRESSION "%f12000 25 2/A+25/i25*/%F2"
// A soft font needs its commands in order: kPclFontId, kPclFontHeader with the header's bytes,
// then for each character kPclCharCode and kPclCharData with its record. The templates end at the
// W, and the caller must send exactly as many bytes as it put in slot A; a wrong count makes the
// printer read data as commands or commands as data. kPclAlphanumericId adds 1 to D, so D + 1
// bytes must follow it. The size entries join height and pitch by placing string literals side by
// side; the lower-case h keeps the sequence open for the value ending in V.
#define KV_PCL5_TEXT_TEMPLATES(X)                                                             \
  X(kPclFontId, "#1B*c%fA%A0D")                                                               \
  X(kPclFontHeader, "#1B)s%fA%A0W")                                                           \
  X(kPclCharCode, "#1B*c%fA%A0E")                                                             \
  X(kPclCharData, "#1B(s%fA%A0W")                                                             \
  X(kPclSelectFontId, "#1B(%fA%A0X")                                                          \
  X(kPclTextPath, "#1B&c%fA%A0T")                                                             \
  X(kPclFixedPitchSize, "#1B(s0p%fAB/%F2h%f25 2/C+25/i25*100/%F2V")                           \
  X(kPclProportionalSize, "#1B(s1p" KV_PCL5_HEIGHT_EXPRESSION "V")                            \
  X(kPclAlphanumericSize, "#1B(s" KV_PCL5_PITCH_EXPRESSION "h" KV_PCL5_HEIGHT_EXPRESSION "V") \
  X(kPclAlphanumericId, "#1B&n%fD1+%A0W")                                                     \
  X(kGlFontHeight, "SD4," KV_PCL5_HEIGHT_EXPRESSION)                                          \
  X(kGlFontSelect, "FI%fA%A0")                                                                \
  X(kGlSymbolSet, "SD1,%fA%A0")                                                               \
  X(kGlDirection, "DI%fA%A0,%fB%A0")                                                          \
  X(kGlDirectionReset, "DI")                                                                  \
  X(kGlLabelOrigin, "LO21")                                                                   \
  X(kGlStandardFont, "SS")                                                                    \
  X(kGlLabelSpacing, "SB0")

// The drawing and text lists are joined on at the end, so one X covers everything. # takes exactly
// two hexadecimal digits, so "#1BE" is ESC and then E, and a literal per cent sign is written %%.
// Counts before W include bytes in the template: the 10 in kPclTemplateLogicalPage is 2 + 2 + 1 +
// 1 + 2 + 2, and A in kPclMediaTypeName must count the 'd'. The custom sizes add C - 1 before
// dividing by C, the usual form for rounding up. In the transparency refreshes 1 - B turns a flag
// round: 1 is sent as 0.
#define KV_PCL5_TEMPLATES(X)                                                     \
  /* Job */                                                                      \
  X(kPclResetWithRaster, "#1BE#1B*l1R#1B&u%fA%A0D#1B*t%fA%A0R")                  \
  X(kPclReset, "#1BE#1B&u%fA%A0D#1B*t%fA%A0R")                                   \
  X(kPclJobSetting901, "#1B*o%fA%A0M")                                           \
  X(kPclJobSetting900, "#1B&b%fA%A0F")                                           \
  /* Page */                                                                     \
  X(kPclDuplex, "#1B&l%fA%A0S")                                                  \
  X(kPclPaperSource, "#1B&l%fA%A0H")                                             \
  X(kPclMediaType, "#1B&l%fA%A0M")                                               \
  X(kPclMediaTypeName, "#1B&n%fA%A0Wd")                                          \
  X(kPclPrintDirection0, "#1B&a0P")                                              \
  X(kPclCustomPaperSize, "#1B&l101A")                                            \
  X(kPclCustomPageSize, "#1B&f%fA720*C+1-C/%A0i%fB720*D+1-D/%A0J")               \
  X(kPclNoOffsets, "#1B&l0u0Z")                                                  \
  X(kPclTopMargin0, "#1B&l0E")                                                   \
  X(kPclPatternReference, "#1B*pR")                                              \
  X(kPclTemplateLogicalPage,                                                     \
    "#1B&a10W%fF720*D/%I2%fG%I2%fA%I1#00%fB720*D/%I2%fC720*E/%I2#1B&l0E#1B&a0L") \
  X(kPclPictureFrame, "#1B*c%fA720*C+1-C/%A0x%fB720*D+1-D/%A0Y")                 \
  X(kPclCustomLandscape, "#1B*c0T#1B&l1C#1B&l17E")                               \
  X(kPclPictureFrameAnchor, "#1B*c0T")                                           \
  X(kPclRegistration, "#1B&l-%fA%A0Z")                                           \
  X(kPclCustomMediaOffsets, "#1B&f%fB%A0f%fA%A0G#1B&l%fC%A0u%fD%A0Z")            \
  X(kPclEndPage, "#1B&l%fA%A0X#0C")                                              \
  X(kPclOrientation, "#1B&l%fA%A0O")                                             \
  X(kPclPrintDirection, "#1B&a%fA%A0P")                                          \
  X(kPclSelectPalette, "#1B&p%fE%A0S")                                           \
  X(kPclDeleteFont, "#1B*c%fA%A0d2F")                                            \
  /* Language modes and their refreshes */                                       \
  X(kPclEnterVector, "#1B%%B")                                                   \
  X(kPclLeaveVector, "#1B%%0A")                                                  \
  X(kPclRefreshRop, "#1B*l%fA%A0O")                                              \
  X(kPclRefreshSourceTransparency, "#1B*v%f1B-%A0N")                             \
  X(kPclRefreshPatternTransparency, "#1B*v%f1C-%A0O")                            \
  X(kPclPatternTransparent, "#1B*v0O")                                           \
  X(kPclPatternOpaque, "#1B*v1O")                                                \
  X(kPclSourceTransparent, "#1B*v0N")                                            \
  X(kPclSourceOpaque, "#1B*v1N")                                                 \
  /* Cursor */                                                                   \
  X(kPclCursorXY, "#1B*p%fA%A0x%fB%A0Y")                                         \
  X(kPclCursorX, "#1B*p%fA%A0X")                                                 \
  X(kPclCursorY, "#1B*p%fA%A0Y")                                                 \
  /* KV-GL/2 set-up and state */                                                 \
  X(kGlScaleDots, "SC0,%f1016A/1 10000/+%F6,0,-%f1016B/1 10000/+%F6,2")          \
  X(kGlInputRelative, "IR0,100,0,100")                                           \
  X(kGlSetupWithPenPlace, "WUAC%fC%A0,%fD%A0SP1PP1PW0TD1IW")                     \
  X(kGlSetup, "WUAC%fC%A0,%fD%A0SP1PW0TD1IW")                                    \
  X(kGlSetupNoAnchorWithPenPlace, "WUSP1PP1PW0TD1IW")                            \
  X(kGlSetupNoAnchor, "WUSP1PW0TD1IW")                                           \
  X(kGlMergeControl, "MC1,%fA%A0")                                               \
  X(kGlTransparency, "TR%fB%A0")                                                 \
  X(kGlTransparent, "TR1")                                                       \
  X(kGlOpaque, "TR0")                                                            \
  X(kGlWindowPage, "IW")                                                         \
  X(kGlWindow, "IW%fC1-%A0,%fD1-%A0,%fE%A0,%fF%A0")                              \
  X(kGlPenWidth, "PW%fA24/1 1000/+%F3")                                          \
  X(kGlRotate, "RO%fA%A0")                                                       \
  X(kGlSolidLine, "LT")                                                          \
  X(kGlUserLine, "UL1")                                                          \
  X(kGlUserLineDash, ",%fA%A0")                                                  \
  X(kGlDashedLine, "LT1,%fA25*B/%F2,1")                                          \
  X(kGlLineEnd, "LA1,%fA%A0")                                                    \
  X(kGlLineJoin, "LA2,%fA%A0")                                                   \
  X(kGlMiterLimit, "LA2,1,3,%fA%A0")                                             \
  X(kGlScaleTransform, "SC%fE%A0,%fA 20000/%F7,%fF%A0,-%fB 20000/%F7,2")         \
  X(kGlPolygonStart, "PM0")                                                      \
  X(kGlPolygonClose, "PM1")                                                      \
  X(kGlPolygonEnd, "PM2")                                                        \
  X(kGlFillPolygon, "FP%fA%A0")                                                  \
  X(kGlEdgePolygon, "EP")                                                        \
  KV_PCL5_DRAWING_TEMPLATES(X)                                                   \
  KV_PCL5_TEXT_TEMPLATES(X)

// Makes a named array from each entry. Being inline, it is one object shared by all sources that
// include the header, and being constexpr it can be used in constant expressions. Pieces such as
// the palette head and its bytes have been joined into one literal by then. A name used twice in
// the lists stops the build as a redefinition.
#define KV_PCL5_TEMPLATE_CONSTANT(name, text) inline constexpr const char name[] = text;
// The expansion needs no semicolon after it, since the macro supplies one for each entry. The list
// macro itself stays defined, because the table below expands it a second time.
KV_PCL5_TEMPLATES(KV_PCL5_TEMPLATE_CONSTANT)
#undef KV_PCL5_TEMPLATE_CONSTANT

struct PclTemplateEntry {
  // The identifier of the constant as text, for example "kPclReset", so it changes whenever the
  // constant is renamed.
  const char* name;
  // The same characters as the constant of that name, but from a separate literal: compare the
  // contents, since the two addresses differ.
  const char* text;
};

// #name turns the identifier into a string, while text is expanded first, so entries built from
// the height or palette macros arrive as finished literals. The comma after the last entry is
// allowed in an initializer list.
#define KV_PCL5_TEMPLATE_ENTRY(name, text) {#name, text},
// Built from the same list as the constants, so neither can have an entry the other lacks, and a
// new template needs only its X line. The order is that of the lists, from kPclResetWithRaster to
// kGlLabelSpacing, and not alphabetical, so finding an entry by name means going through the
// table. The array takes its size from the list; loops should run over the array itself and not a
// written count.
inline constexpr PclTemplateEntry kPclTemplateTable[] = {KV_PCL5_TEMPLATES(KV_PCL5_TEMPLATE_ENTRY)};
#undef KV_PCL5_TEMPLATE_ENTRY
