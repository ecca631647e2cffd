// The universal driver's rendering module (kvunidrv): a printer driver the
// engine loads as it loads any other. For each device context it loads the
// printer's rendering plug-in by name, hands it the driver's services and
// plays the calls in the driver's order: the plug-in's hooks in front of
// the driver's own functions (escapes among them), its command callback at
// the description's command points, and the driver's own pages as PCL 5
// raster: a colour raster page in bands, a monochrome page or one the
// plug-in draws in vectors whole, sent when the page ends.
//
// The printer's description is the printer's data: the values below, each
// read when a device context is made.
#pragma once

// "KEY=OPTION" lines (LF between them): the description's options.
inline constexpr const char16_t* kUniFeaturesValue = u"UniFeatures";
// Binary: the description's custom data for the plug-in.
inline constexpr const char16_t* kUniCustomDataValue = u"UniOemCustomData";
// The plug-in's file name (default "kvoemrender", found beside the program).
inline constexpr const char16_t* kUniPluginValue = u"UniPlugin";
