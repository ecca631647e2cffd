// The class table: every class id and class-name string of the framework,
// in one place. Each concrete class's id constant is k<Class>ID and its
// registered name is its class name; KV_DEFINE_PERSISTENT (persist.h) takes
// both from here. Abstract bases answer their ids in IsKindOf but are never
// entered in the factory. Two classes share 790 on purpose: the first
// entered (GHalftoneEnhanced) is the one created by id.
#pragma once

#include <cstddef>

#include "platform/rw/defs.h"

// The pinned formatter does not settle on this list.
// clang-format off
#define KV_CONCRETE_CLASSES(X)                                                                                                          \
  X(GLocaleInfo, 3)                                                                                                                     \
  X(GBinaryData, 4)                                                                                                                     \
  X(GRGBColor, 53) X(GGraphicBundle, 101) X(GFillMode, 102) X(GTransformAttribute, 103) X(                                              \
      GColorPaint, 152) X(GPen, 201) X(GNoPen, 202) X(GDashedPen, 203) X(GBrush, 251)                                                   \
      X(GNoBrush, 252) X(GCap, 301) X(GJoint, 351) X(GMiterJoint, 352) X(GRasterOperation, 401) X(                                      \
          GClipToRectangle, 501) X(GClipToPath, 502) X(GClipToPage, 503) X(GClipToSingleRectangle,                                      \
                                                                           504) X(GBitmap, 551)                                         \
          X(GBitmapImp, 552) X(GPaletteTable, 553) X(GPathGraphic, 603) X(GRasterGraphic, 604) X(                                       \
              GCommandComposite, 605) X(GCommandCompositeOnDisk, 606)                                                                   \
              X(GGraphicComposite, 607) X(GPassThroughCommand, 608) X(GPreScaledRasterGraphic, 609) X(                                  \
                  GDownloadHeaderCommand,                                                                                               \
                  610) X(GPolyBezierGraphic,                                                                                            \
                         653) X(GPolygonGraphic, 657)                                                                                   \
                  X(GRectangleGraphic, 659) X(GDocumentStart, 705) X(GDocumentEnd, 706) X(GPageStart, 709) X(                           \
                      GPageEnd,                                                                                                         \
                      710) X(GNullCommand,                                                                                              \
                             712) X(GJobAbort, 713)                                                                                     \
                      X(GErrorCommand, 714) X(GNoCommand, 715) X(MPersistentComposite, 752) X(                                          \
                          GAttributeComposite,                                                                                          \
                          757) X(GState,                                                                                                \
                                 758) X(GConfiguration, 759)                                                                            \
                          X(GPrinter, 761) X(GRangeAttribute, 762) X(GValueAttribute, 763) X(GEnumAttribute, 764) X(                    \
                              GSaltor,                                                                                                  \
                              767) X(GPostScript,                                                                                       \
                                     768) X(GPJL, 769)                                                                                  \
                              X(GPeripheralComposite, 770) X(MPersistentAssociation, 771) X(MAssociationList, 772) X(                   \
                                  GCountedPtr,                                                                                          \
                                  773) X(GDitherMatrix,                                                                                 \
                                         774) X(GCustomMediaSize, 775)                                                                  \
                                  X(GStringAttribute, 776) X(GPersistableLong, 777) X(GPersistableULong, 778) X(                        \
                                      GPeripheralProxy,                                                                                 \
                                      779) X(GDynamicLibrary,                                                                           \
                                             780) X(MPersistentCompositeOnDisk, 781)                                                    \
                                      X(MPersistentCompositeOnDiskImp, 782) X(GRecord, 783) X(GRecordProxy, 784) X(                     \
                                          GRecordComposite,                                                                             \
                                          785) X(GDisplayString,                                                                        \
                                                 786) X(GDisplayStringAttribute, 787)                                                   \
                                          X(GPcl5e, 788) X(GValue32Attribute, 789) X(GHalftoneEnhanced, 790) X(                         \
                                              GHalftone,                                                                                \
                                              790) X(GColorMap,                                                                         \
                                                     791) X(GTintwiseAttribute, 792)                                                    \
                                              X(GBookletComposite, 794) X(GOptMediaComposite, 796) X(                                   \
                                                  GTintwiseEnhancedAttribute,                                                           \
                                                  797) X(GNeutralGrays,                                                                 \
                                                         798) X(GEdgeControl, 799)                                                      \
                                                  X(GSRGBColor, 800) X(GTextString, 802) X(                                             \
                                                      GTextEscapements,                                                                 \
                                                      803) X(GTextStringGraphic,                                                        \
                                                             804) X(GDownloadFace, 806)                                                 \
                                                      X(GDeviceFontDescription, 855) X(GDeviceFontList, 856) X(                         \
                                                          GTTFontFile,                                                                  \
                                                          859) X(GGlyphCache,                                                           \
                                                                 869) X(GGlyphCacheNode, 870)                                           \
                                                          X(GTTTableCache, 872) X(                                                      \
                                                              GDeviceFontListComposite,                                                 \
                                                              873) X(GPMLDescriptor,                                                    \
                                                                     956) X(GNRAProvider, 957)                                          \
                                                              X(GTray, 1001) X(GMedia, 1002) X(                                         \
                                                                  GCapabilities, 1003) X(GResourceMapping,                              \
                                                                                         1004) X(GResourceMappingList,                  \
                                                                                                 1005) X(GMediaPool,                    \
                                                                                                         1006)                          \
                                                                  X(GSelectionString, 1008) X(                                          \
                                                                      GBin,                                                             \
                                                                      1009) X(GPaperHandlingDevice, 1010)                               \
                                                                      X(GFormToTrayDatabase, 1012) X(                                   \
                                                                          GFormToTrayAssociation,                                       \
                                                                          1013) X(GMarginPool, 1014)                                    \
                                                                          X(GPMDVersionInfo, 1051) X(                                   \
                                                                              GNupFilter,                                               \
                                                                              1101) X(GWatermarkFilter, 1102)                           \
                                                                              X(GFitToSizeFilter, 1103) X(                              \
                                                                                  GScalePageFilter,                                     \
                                                                                  1104) X(GBookletFilter, 1105)                         \
                                                                                  X(GTintwiseFilter, 1107) X(                           \
                                                                                      GEmulateMarginsFilter,                            \
                                                                                      1108) X(GReverseFilter, 1109)                     \
                                                                                      X(GManualDuplexFilter, 1110) X(                   \
                                                                                          GBackCoverFilter,                             \
                                                                                          1111) X(GReducingFilter, 1112)                \
                                                                                          X(GCopyPageFilter, 1113) X(                   \
                                                                                              GLetterheadFilter,                        \
                                                                                              1114) X(GAAFilter1, 1115)                 \
                                                                                              X(GAAFilter2,                             \
                                                                                                1116)                                   \
                                                                                                  X(GSymetricalDuplexFilter,            \
                                                                                                    1117)                               \
                                                                                                      X(GTintwiseEnhancedAttributeVer2, \
                                                                                                        1201)                           \
                                                                                                          X(GSRGBExtension,             \
                                                                                                            1202)

// The classes that only the rendering driver registers.
#define KV_RENDER_CONCRETE_CLASSES(X) \
  X(GEllipseGraphic, 655) X(GPolyLineGraphic, 658) X(GPolyBezierToGraphic, 662) \
  X(GPolyLineToGraphic, 663) X(GManualDuplexFirstHalf, 718) X(GTextGraphic, 801) \
  X(GSpoolerProvider, 953) \
  X(GRasterPaint, 153) \
  X(GRasterPaintImp, 154) \
  X(GHatchPattern, 551) \
  X(GTTFont, 853) \
  X(GTTFontImp, 854) \
  X(GBitmapFont, 857) \
  X(GBitmapFontImp, 858) \
  X(GTTFontFileNT, 862) \
  X(GBitmapFontManagerNT, 865) \
  X(GFontMetricsNT, 868) \
  X(GBitmapGlyphCacheNode, 871)

// Abstract bases: ids answered by IsKindOf, never entered in the factory.
#define KV_ABSTRACT_CLASSES(X)                                                           \
  X(GColor, 51)                                                                          \
  X(GPaint, 151)                                                                         \
  X(GCommand, 601)                                                                       \
  X(GGraphic, 602) X(GShapeGraphic, 651) X(GDocumentEvent, 704) X(GPageEvent, 708)       \
      X(MPersistentObject, 751) X(GAttribute, 753) X(GStateAttribute, 754) X(GClip, 756) \
          X(GPeripheral, 760) X(GFont, 851) X(GFontImp, 852) X(GFontMetrics, 866) \
          X(GTTFontReader, 860) X(GBitmapFontManager, 863) X(GProvider, 952)
// clang-format on

#define KV_CLASS_ID_ENUMERATOR(name, id) k##name##ID = id,
// Gives each listed class a constant built from its name: X(GPen, 201) becomes kGPenID = 201. The
// enumeration is unscoped, so the constants are used without a prefix and convert to RWClassID by
// themselves; with that type fixed as the underlying one, an id that doesn't fit it is a compile
// error. A class name may stand only once across the three lists, as a second entry would define
// the same constant twice.
enum GClassId : RWClassID {
  // Every enumerator has an explicit value, so the order of the lists has no effect here, though
  // it does matter in kConcreteClasses. Equal values are legal in an enumeration:
  // kGHalftoneEnhancedID and kGHalftoneID are both 790, and kGBitmapID and kGHatchPatternID are
  // both 551. Comparing ids therefore can't tell the classes of such a pair apart, and a switch
  // can't have both constants of a pair as case labels. The macro supplies the comma after each
  // entry, so the lists follow one another with no separator.
  KV_CONCRETE_CLASSES(KV_CLASS_ID_ENUMERATOR) KV_RENDER_CONCRETE_CLASSES(KV_CLASS_ID_ENUMERATOR)
      KV_ABSTRACT_CLASSES(KV_CLASS_ID_ENUMERATOR)
};
#undef KV_CLASS_ID_ENUMERATOR

// One row of the table. The rows are filled by position, as {id, "name"}, in classtable.cpp, so
// the order of these fields and that initializer must change together. FindClassEntry answers
// pointers to the rows themselves, which live in a constant array for the whole run of the
// program: callers may keep such a pointer but must not delete it.
struct GClassEntry {
  // Not a unique key. Both 551 and 790 occur in two rows, and a search by id reaches only the
  // earlier one. Code that starts from a name and needs that very class should keep the row it
  // found rather than look it up again by id: "GHalftone" gives a row with 790, but 790 leads back
  // to GHalftoneEnhanced.
  RWClassID id;
  // The class name exactly as spelled in the list, made into a string literal by the preprocessor,
  // so it is never null in a table row and is not to be freed. Names are unique, since a repeated
  // one would already fail in GClassId; that makes the name the field that tells two rows with one
  // id apart. Renaming a class in the list changes this string as well as its constant.
  const char* name;
};

// The concrete classes, in table order.
extern const GClassEntry kConcreteClasses[];
// The array is declared above without a size, so code that sees only this header can't apply
// sizeof or a range-based for to it and has to loop with an index below this count. The count
// covers the common and the rendering classes together, but not the abstract ones, and follows the
// lists by itself when an entry is added. It is a compile-time constant in its own file, so static
// initializers elsewhere can already rely on it.
extern const size_t kConcreteClassCount;

// The first concrete entry with that id (or name), or null.
const GClassEntry* FindClassEntry(RWClassID id);
// Compares the whole name with case: "GPen" finds the row with 201, while "gpen" finds nothing,
// and a null name answers null. Abstract classes have a constant but no row, so "GColor" and
// kGColorID both answer null, and a caller must check the result before using it. A constant such
// as kGPenID picks the overload by id, because an enumerator doesn't convert to a pointer. Both
// overloads scan the table from the start, so the cost grows with its length.
const GClassEntry* FindClassEntry(const char* name);
