// Forward declarations of every job-object class that a peripheral has a
// handler for, and of the states and resources the handlers pass around.
// The peripheral interface (peripheral.h) names them all; the classes
// themselves include what they use.
#pragma once

// Commands.
class GCommand;
class GDocumentEvent;
class GDocumentStart;
class GDocumentEnd;
class GPageEvent;
class GPageStart;
class GPageEnd;
class GJobAbort;
class GErrorCommand;
class GNoCommand;
class GNullCommand;
class GPassThroughCommand;
class GDownloadHeaderCommand;
class GCommandComposite;
class GCommandCompositeOnDisk;
class GManualDuplexFirstHalf;
class GDownloadFace;

// Graphics.
class GGraphic;
class GGraphicComposite;
class GPathGraphic;
class GShapeGraphic;
class GRectangleGraphic;
class GPolygonGraphic;
class GPolyBezierGraphic;
class GPolyBezierToGraphic;
class GPolyLineGraphic;
class GPolyLineToGraphic;
class GEllipseGraphic;
class GRasterGraphic;
class GPreScaledRasterGraphic;
class GTextStringGraphic;
class GTextGraphic;

// Attributes and states.
class GAttribute;
class GAttributeComposite;
class GState;
class GGraphicBundle;
class GStateAttribute;
class GTransformAttribute;
class GFillMode;
class GPen;
class GNoPen;
class GDashedPen;
class GBrush;
class GNoBrush;
class GCap;
class GJoint;
class GMiterJoint;
class GRasterOperation;
class GClip;
class GClipToRectangle;
class GClipToPath;
class GClipToPage;
class GClipToSingleRectangle;
class GValueAttribute;
class GStringAttribute;
class GEnumAttribute;
class GRangeAttribute;
class GColorMap;
class GHalftone;
class GHalftoneEnhanced;
class GNeutralGrays;
class GEdgeControl;
class GSRGBColor;
class GSRGBExtension;
class GTintwiseAttribute;
class GMedia;
class GTray;

// Peripherals and their resources.
class GPeripheral;
class GPeripheralComposite;
class GConfiguration;
class GOutputPort;
class GJobState;
class GSaltor;
class GPcl5e;
class GPostScript;
class GPJL;
class GPaint;
class GColorPaint;
