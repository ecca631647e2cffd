// The built-in PCL 5 and KV-GL/2 command templates of the job, page and mode
// control, as one table: name, then the template text ("#1B" is ESC; the
// grammar is in pcltemplate.h). The command functions (pcl5commands.h)
// expand them; tests check every one.
#pragma once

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
  X(kGlEdgePolygon, "EP")

#define KV_PCL5_TEMPLATE_CONSTANT(name, text) inline constexpr const char name[] = text;
KV_PCL5_TEMPLATES(KV_PCL5_TEMPLATE_CONSTANT)
#undef KV_PCL5_TEMPLATE_CONSTANT

struct PclTemplateEntry {
  const char* name;
  const char* text;
};

#define KV_PCL5_TEMPLATE_ENTRY(name, text) {#name, text},
inline constexpr PclTemplateEntry kPclTemplateTable[] = {KV_PCL5_TEMPLATES(KV_PCL5_TEMPLATE_ENTRY)};
#undef KV_PCL5_TEMPLATE_ENTRY
