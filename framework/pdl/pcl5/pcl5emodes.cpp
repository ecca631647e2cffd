// The PCL 5 device's language modes and graphics state: the switches between
// PCL and KV-GL/2 with what each must re-send, the transparency toggles, the
// cursor, and the attribute handlers.
#include <cmath>
#include <cstdio>

#include "framework/object/settings/attributecomposite.h"
#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/stateattr.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/paint.h"

namespace {

constexpr double kPlotterUnitsPerInchScaled = 20320000.0;  // 1,016 units x 20,000

// Truncates a pen dimension into 16 bits.
int16_t Dots(double v) {
  // Values outside the range stop at its ends instead of wrapping: 40000 becomes 32767, not a
  // negative width.
  int32_t n = PclTruncate(v);
  return static_cast<int16_t>(n < INT16_MIN ? INT16_MIN : n > INT16_MAX ? INT16_MAX : n);
}

// KV-GL/2 line attribute values by the pipeline's cap and joint styles.
constexpr int32_t kLineEnds[] = {4, 2, 1};      // round, square, butt
// Both tables are indexed directly by the style, so callers compare it with the table size first.
// A new style needs an entry at the matching position.
constexpr int32_t kLineJoins[] = {1, 4, 5, 6};  // mitred, rounded, bevelled, none

}  // namespace

// --- Language modes ------------------------------------------------------

void GPcl5e::SendVectorSetup() {
  // With a transform in force SetTransform sends the scale and rotation itself, and plain dot
  // scaling here would undo them. SetVectorRotation calls EnterVectorMode again, which does not
  // come back here because inVectorMode is already set.
  if (!fState.transformSet) {
    GlScaleToDots(fExpander, fState.xResolution, fState.yResolution);
    SetVectorRotation(0);
    PclSend(fExpander, kGlInputRelative);
  }
  // The set-up selects pen 1, and -1 marks the width as unknown so that the next SetPenWidth sends
  // its value.
  fState.selectedPen = 1;
  fState.penWidthSent = -1;
  // The anchor corner lines patterns up with the dither grid; without a
  // matrix there is no grid and no anchor.
  if (fDitherMatrix && fDitherMatrix->GetColumns() != 0) {
    // Distance to the next grid line. With an origin of 150 and 16 columns, 146 % 16 is 2 and the
    // anchor is 14. The result stays positive for an origin below 4 too: 0 gives 16 + 4 = 20.
    int32_t m = fDitherMatrix->GetColumns();
    GlSetup(fExpander, fCaps.rasterReset, m - (ImageableOriginX() - 4) % m, 4);
  } else {
    GlSetupWithoutAnchor(fExpander, fCaps.rasterReset);
  }
  fState.vectorSetupDone = 1;
}

// Switches to KV-GL/2 if needed, then re-sends the pending state that refresh names. Bits that are
// pending but not named stay pending for a later call, so a refresh of 0 only changes the mode.
void GPcl5e::EnterVectorMode(uint32_t refresh) {
  // Comes before the switch because source transparency has only a PCL command, and
  // SetSourceTransparency leaves vector mode to send it.
  if (refresh & kPclPendingSourceTransparency) SetSourceTransparency(1);
  // A set-up sent again resets the printer's polygon buffer.
  if (!fState.vectorSetupDone) ForgetLastPolygon();
  if (!fState.inVectorMode) {
    // The palette command is PCL, so it goes out before the mode changes. After the switch,
    // SelectPalette would have to leave vector mode and enter it again.
    if (!fState.vectorSetupDone) SelectPalette(2);
    PclSend(fExpander, kPclEnterVector);
    // Set before the set-up, which calls back into this method through SetVectorRotation. With the
    // flag still clear, that call would enter and set up again without end.
    fState.inVectorMode = 1;
    if (!fState.vectorSetupDone) SendVectorSetup();
  }
  uint32_t bits = refresh & fState.pendingVector;
  if (bits == 0) return;
  // The bits are cleared even where nothing is sent, as for a raster operation on a printer
  // without that capability.
  fState.pendingVector &= ~bits;
  if ((bits & kGlPendingRop) && fCaps.rasterOperations)
    GlMergeControl(fExpander, fState.rasterOperation);
  if (bits & kGlPendingTransparency) GlTransparency(fExpander, fState.patternTransparency);
  if (bits & kGlPendingClipWindow) {
    // Only a single rectangle becomes a window. The page and a list of several rectangles both
    // open the window to the whole page.
    if (fState.clipKind == kPclClipRectangle) {
      ShortRect r = fState.clip;
      if (fState.logicalPageByTemplate && fCurrentMedium) {
        // The logical page starts at the imageable origin: a window that
        // ends in the right margin is widened to the margin's edge.
        int32_t w = fCurrentMedium->GetImageableSize().cx;
        int32_t x0 = fCurrentMedium->GetImageableOrigin().x;
        int32_t p = fCurrentMedium->GetPaperSize().cx;
        // Example: with an imageable width of 4700, an origin of 200 and paper of 5100, a right
        // edge of 4800 lies between 4700 and 4900 and is moved to 4900. Only the local copy
        // changes, so the stored clip keeps its own edge.
        if (w <= r.right && r.right <= w + x0 && w + x0 <= p - x0)
          r.right = static_cast<int16_t>(w + x0);
      }
      GlWindow(fExpander, r.left, r.top, r.right, r.bottom);
    } else {
      PclSend(fExpander, kGlWindowPage);
    }
    fState.clipKindSent = fState.clipKind;
  }
}

// The counterpart of EnterVectorMode: it returns to PCL if needed and re-sends the pending PCL
// state named in refresh. renewSetup works even when PCL is already active and makes the next
// entry send the whole set-up again.
void GPcl5e::LeaveVectorMode(uint32_t refresh, bool renewSetup) {
  if (renewSetup) fState.vectorSetupDone = 0;
  if (fState.inVectorMode) {
    PclSend(fExpander, kPclLeaveVector);
    fState.inVectorMode = 0;
    // The PCL cursor position is no longer relied on after vector mode, so the next move sends
    // both coordinates even if they equal the last ones.
    fState.cursorStaleX = fState.cursorStaleY = 1;
  }
  uint32_t bits = refresh & fState.pendingPcl;
  if (bits == 0) return;
  fState.pendingPcl &= ~bits;
  if ((bits & kPclPendingRop) && fCaps.rasterOperations)
    PclRasterOperation(fExpander, fState.rasterOperation);
  // Sends the base value. The pending bit means the printer holds the other value, and clearing it
  // above records that the two agree again.
  if (bits & kPclPendingSourceTransparency)
    PclSourceTransparencyBase(fExpander, fState.sourceTransparency);
  if (bits & kPclPendingPatternTransparency)
    PclPatternTransparencyBase(fExpander, fState.patternTransparency);
}

// Changes only the mode. It passes a refresh of 0, so pending state stays pending, and a call for
// the mode already active sends nothing.
void GPcl5e::SetVectorMode(int32_t mode) {
  if (mode == 1 && !fState.inVectorMode) EnterVectorMode(0);
  if (mode == 0 && fState.inVectorMode) LeaveVectorMode(0, false);
}

void GPcl5e::SetPatternTransparency(int32_t value) {
  const int32_t v = value == 1 ? 1 : 0;
  // Each language has its own pending word and its own transparency bit, so a value sent in one
  // mode says nothing about the other.
  uint32_t& pending = fState.inVectorMode ? fState.pendingVector : fState.pendingPcl;
  const uint32_t bit =
      fState.inVectorMode ? kGlPendingTransparency : kPclPendingPatternTransparency;
  // With two possible values, a set bit means the printer holds the opposite of the base. With
  // base 0, a first call with 1 sets the bit and sends, a second 1 finds set and differs both true
  // and returns, and a 0 then clears the bit and sends opaque.
  const bool set = (pending & bit) != 0;
  const bool differs = v != fState.patternTransparency;
  // A value away from the base marks a refresh; the base again cancels it.
  if (set == differs) return;
  pending ^= bit;
  if (fState.inVectorMode)
    PclSend(fExpander, v == 1 ? kGlTransparent : kGlOpaque);
  else
    PclSend(fExpander, v == 1 ? kPclPatternTransparent : kPclPatternOpaque);
}

// Works like SetPatternTransparency but with a single bit, kept in the PCL word, since this
// command exists only in PCL. A call that changes the value therefore also ends vector mode.
void GPcl5e::SetSourceTransparency(int32_t value) {
  const int32_t v = value == 1 ? 1 : 0;
  const bool set = (fState.pendingPcl & kPclPendingSourceTransparency) != 0;
  const bool differs = v != fState.sourceTransparency;
  if (set == differs) return;
  fState.pendingPcl ^= kPclPendingSourceTransparency;
  SetVectorMode(0);
  PclSend(fExpander, v == 1 ? kPclSourceTransparent : kPclSourceOpaque);
}

// --- Cursor, orientation, pen --------------------------------------------

void GPcl5e::MoveCursor(int16_t x, int16_t y, bool forceX, bool forceY) {
  // Must come before the comparisons, because leaving vector mode marks both coordinates as stale.
  SetVectorMode(0);
  // A coordinate is sent when forced, stale or changed. After a move to 100, 200, a move to 100,
  // 250 sends only Y.
  const bool sendX = forceX || fState.cursorStaleX || x != fState.penX;
  const bool sendY = forceY || fState.cursorStaleY || y != fState.penY;
  if (sendX) fState.cursorStaleX = 0;
  if (sendY) fState.cursorStaleY = 0;
  if (sendX && sendY)
    PclCursorXY(fExpander, x, y);
  else if (sendX)
    PclCursorX(fExpander, x);
  else if (sendY)
    PclCursorY(fExpander, y);
  fState.penX = x;
  fState.penY = y;
}

// Does the work of MoveCursor but writes the command into the caller's array at position and does
// not change the language mode. When the text does not fit, it returns false and leaves the array,
// the position and the recorded cursor as they were.
bool GPcl5e::FormatCursorMove(int16_t x, int16_t y, bool forceX, bool forceY, uint8_t* array,
                              uint32_t capacity, uint32_t* position) {
  const bool sendX = forceX || fState.cursorStaleX || x != fState.penX;
  const bool sendY = forceY || fState.cursorStaleY || y != fState.penY;
  // Large enough for the longest text: two coordinates of -32768 give 17 characters and the end
  // mark.
  char text[32];
  int n = 0;
  if (sendX && sendY)
    n = std::snprintf(text, sizeof text, "\x1b*p%dx%dY", x, y);
  else if (sendX)
    n = std::snprintf(text, sizeof text, "\x1b*p%dX", x);
  else if (sendY)
    n = std::snprintf(text, sizeof text, "\x1b*p%dY", y);
  // The position is checked first so that the unsigned subtraction cannot wrap. Comparing with the
  // remaining space also avoids adding two values that could overflow.
  if (!array || !position || *position > capacity ||
      static_cast<uint32_t>(n) > capacity - *position)
    return false;
  for (int i = 0; i < n; ++i)
    array[*position + static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
  *position += static_cast<uint32_t>(n);
  // Reached only after the bytes are in the array, so the recorded cursor matches what the caller
  // will send.
  if (sendX) fState.cursorStaleX = 0;
  if (sendY) fState.cursorStaleY = 0;
  fState.penX = x;
  fState.penY = y;
  return true;
}

void GPcl5e::SetOrientation(uint8_t index) {
  if (index == fState.orientationSent) return;
  PclOrientation(fExpander, index);
  fState.orientationSent = index;
}

// The value sent is one more than the width: 0 and 1 both go out as 2, and 5 as 6. The width is
// recorded last because EnterVectorMode may run the set-up, which puts penWidthSent back to -1.
void GPcl5e::SetPenWidth(int16_t dots) {
  if (dots == fState.penWidthSent) return;
  EnterVectorMode(0);
  // A width of 0 is drawn as the thinnest pen, like 1.
  GlPenWidth(fExpander, (dots == 0 ? 1 : dots) + 1);
  fState.penWidthSent = dots;
}

void GPcl5e::SetVectorRotation(int16_t degrees) {
  if (degrees == fState.vectorRotationSent) return;
  EnterVectorMode(0);
  GlRotate(fExpander, degrees);
  // Recorded after EnterVectorMode, since the set-up it may trigger can itself send a rotation of
  // 0 and record that.
  fState.vectorRotationSent = degrees;
}

// Works only in colour modes 0 and 1 and is skipped for the palette already in use. The command is
// PCL, so vector mode is left for it and entered again, and the caller finds the mode unchanged.
void GPcl5e::SelectPalette(uint8_t palette) {
  if ((fState.colorMode != 0 && fState.colorMode != 1) || palette == fState.currentPalette) return;
  const bool wasVector = fState.inVectorMode != 0;
  if (wasVector) LeaveVectorMode(0, false);
  PclSelectPalette(fExpander, palette);
  fState.currentPalette = palette;
  // Replaces the recorded pen, so the pen 1 noted by the set-up under palette 2 is not taken as
  // still selected under another palette.
  if (palette != 2) fState.selectedPen = 255;
  if (wasVector) EnterVectorMode(0);
}

// --- Transform -----------------------------------------------------------

void GPcl5e::GetTransformScale(GFloatPair* scale) {
  GShortPair offset;
  int16_t angle = 0;
  GetTransform(scale, &offset, &angle);
}

// Reads the transform attribute of the graphics group and sends nothing. Without one the answer is
// scale 1, offset 0 and angle 0, and a scale of 0 also reads as 1.
void GPcl5e::GetTransform(GFloatPair* scale, GShortPair* offset, int16_t* angle) {
  *scale = GFloatPair{1.0f, 1.0f};
  *offset = GShortPair{0, 0};
  *angle = 0;
  RWClassID id = kGTransformAttributeID;
  GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
  auto* t = graphics ? dynamic_cast<GTransformAttribute*>(graphics->FindByClass(&id)) : nullptr;
  if (!t) return;
  GFloatPair s = t->GetScale();
  if (s.x != 0.0f) scale->x = s.x;
  if (s.y != 0.0f) scale->y = s.y;
  *angle = t->GetRotation();
  const int16_t x = t->GetOffset().x, y = t->GetOffset().y;
  int16_t ox = 0, w = 0, oy = 0, h = 0, l = 0;
  if (fCurrentMedium) {
    ox = fCurrentMedium->GetImageableOrigin().x;
    oy = fCurrentMedium->GetImageableOrigin().y;
    w = fCurrentMedium->GetImageableSize().cx;
    h = fCurrentMedium->GetImageableSize().cy;
    l = fCurrentMedium->GetPaperSize().cy;
  }
  auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
  // Turns the offset into the coordinates of the rotated page. At 180 with origin 150, 150 and
  // imageable size 4800 x 6300, an offset of 300, 300 becomes 4800, 5850. Without a medium the
  // page terms are 0, and any angle that is not a right angle leaves the offset as it is.
  switch (*angle) {
    case 90:
      *offset = GShortPair{s16(l - y + ox + 1), s16(x - ox)};
      break;
    case 180:
      *offset = GShortPair{s16(2 * ox - x + w), s16(h - oy - y)};
      break;
    case 270:
      *offset = GShortPair{s16(ox + y), s16(ox - x + w)};
      break;
    default:
      *offset = GShortPair{x, y};
      break;
  }
}

// Sends the print direction in PCL, then scale, rotation and input window in KV-GL/2. Outside a
// page only the changed mark is cleared: nothing is sent or stored.
uint16_t GPcl5e::SetTransform(GTransformAttribute* transform) {
  if (!transform) return TakeError();
  transform->SetChanged(0);
  if (!IsInPage()) return TakeError();
  const float sx = transform->GetScale().x, sy = transform->GetScale().y;
  // Kept for the pen handlers, which multiply widths by scaleX when they are called. A pen set
  // earlier is not rescaled here.
  fState.scaleX = sx;
  fState.scaleY = sy;
  const int32_t tx = transform->GetOffset().x, ty = transform->GetOffset().y;
  const int16_t a = transform->GetRotation();
  SetVectorMode(0);
  // Set before vector mode is entered, so that a set-up triggered by the entry leaves out its own
  // dot scaling.
  fState.transformSet = 1;
  PclPrintDirection(fExpander, a);
  EnterVectorMode(0);
  // A scale of 1 at 600 dots per inch gives 20320000 / 600 = 33866 after truncation. A resolution
  // of 0 gives 0 instead of a division by zero.
  auto factor = [](float scale, uint16_t resolution) {
    return resolution
               ? PclTruncate(static_cast<double>(scale) / resolution * kPlotterUnitsPerInchScaled)
               : 0;
  };
  int32_t ox = 0, oy = 0, w = 0, h = 0;
  if (fCurrentMedium) {
    ox = fCurrentMedium->GetImageableOrigin().x;
    oy = fCurrentMedium->GetImageableOrigin().y;
    w = fCurrentMedium->GetImageableSize().cx;
    h = fCurrentMedium->GetImageableSize().cy;
  }
  auto q = [](int32_t v, float scale) { return PclTruncate(static_cast<double>(v) / scale); };
  // KV-GL/2 turns by right angles only: any other angle counts as 0.
  const int16_t right = (a == 90 || a == 180 || a == 270) ? a : 0;
  int32_t e = 0, f = 0;
  // Measures the offset from the page corner that belongs to the rotation. At 180 with origin 150
  // and width 4800, an offset of 4950 gives e = 0. For 90 and 270 the axes trade places, so e
  // comes from y and f from x.
  switch (right) {
    case 90:
      e = q(ty - oy - h, sy);
      f = q(ox - tx, sx);
      break;
    case 180:
      e = q(tx - ox - w, sx);
      f = q(ty - oy - h, sy);
      break;
    case 270:
      e = q(oy - ty, sy);
      f = q(tx - ox - w, sx);
      break;
    default:
      e = q(ox - tx, sx);
      f = q(oy - ty, sy);
      break;
  }
  GlScaleTransform(fExpander, e, factor(sx, fState.xResolution), f, factor(sy, fState.yResolution));
  SetVectorRotation(right);
  PclSend(fExpander, kGlInputRelative);
  return TakeError();
}

// --- Attribute handlers --------------------------------------------------

uint16_t GPcl5e::SetBrush(GBrush* brush) {
  if (brush) {
    if (GPaint* paint = brush->GetPaint()) paint->AcceptAsBrush(this);
    brush->SetChanged(0);
  }
  fState.pendingPaint |= kPclBrushSet;
  return TakeError();
}

uint16_t GPcl5e::SetNoBrush(GNoBrush* brush) {
  fState.pendingPaint &= ~kPclBrushSet;
  if (brush) brush->SetChanged(0);
  return TakeError();
}

// A solid pen first ends a dashed line type left by SetDashedPen, which would otherwise go on
// applying to later lines.
uint16_t GPcl5e::SetPen(GPen* pen) {
  if (fState.dashedLine) {
    EnterVectorMode(0);
    PclSend(fExpander, kGlSolidLine);
    fState.dashedLine = 0;
  }
  fState.pendingPaint |= kPclPenSet;
  if (pen) {
    if (GPaint* paint = pen->GetPaint()) paint->AcceptAsPen(this);
    // A width of 3 at scale 2 becomes 6 dots, which SetPenWidth sends as 7.
    SetPenWidth(Dots(pen->GetWidth() * static_cast<double>(fState.scaleX)));
    pen->SetChanged(0);
  }
  return TakeError();
}

uint16_t GPcl5e::SetNoPen(GNoPen* pen) {
  fState.pendingPaint &= ~kPclPenSet;
  if (pen) pen->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetDashedPen(GDashedPen* pen) {
  fState.pendingPaint |= kPclPenSet;
  if (!pen) return TakeError();
  if (GPaint* paint = pen->GetPaint()) paint->AcceptAsPen(this);
  SetPenWidth(Dots(pen->GetWidth() * static_cast<double>(fState.scaleX)));
  EnterVectorMode(0);
  PclSend(fExpander, kGlUserLine);
  // The dashes are sent one by one to define the line type, and their sum gives the pattern
  // length: 30 and 10 give 40. The type is selected only after its definition is complete, with
  // the mean of the two resolutions.
  uint16_t total = 0;
  for (uint32_t i = 0; i < pen->GetDashCount(); ++i) {
    GlUserLineDash(fExpander, pen->GetDashes()[i]);
    total = static_cast<uint16_t>(total + pen->GetDashes()[i]);
  }
  GlDashedLine(fExpander, total, (fState.xResolution + fState.yResolution) / 2);
  fState.dashedLine = 1;
  pen->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetCap(GCap* cap) {
  if (cap) {
    EnterVectorMode(0);
    // A style beyond the table sends nothing and leaves the current line end in force, but the
    // attribute still counts as handled.
    if (uint32_t style = cap->GetStyle(); style < std::size(kLineEnds))
      GlLineEnd(fExpander, kLineEnds[style]);
    cap->SetChanged(0);
  }
  return TakeError();
}

uint16_t GPcl5e::SetJoint(GJoint* joint) {
  if (joint) {
    EnterVectorMode(0);
    // Same rule as for the cap: an unknown style keeps the joint that was sent before.
    if (uint32_t style = joint->GetStyle(); style < std::size(kLineJoins))
      GlLineJoin(fExpander, kLineJoins[style]);
    joint->SetChanged(0);
  }
  return TakeError();
}

uint16_t GPcl5e::SetMiterJoint(GMiterJoint* joint) {
  if (joint) {
    EnterVectorMode(0);
    float limit = joint->GetMiterLimit();
    // Truncated into 16 bits without an undefined conversion.
    uint16_t v = !(limit > 0.0f) ? 0 : limit >= 65535.0f ? 65535 : static_cast<uint16_t>(limit);
    GlMiterLimit(fExpander, v);
    joint->SetChanged(0);
  }
  return TakeError();
}

// Only the values 0 and 1 are stored; others keep the previous rule. Nothing is sent until
// FillAndEdge passes the rule with the fill command.
uint16_t GPcl5e::SetFillMode(GFillMode* mode) {
  if (mode) {
    if (mode->GetMode() == 0 || mode->GetMode() == 1)
      fState.fillRule = static_cast<uint8_t>(mode->GetMode());
    mode->SetChanged(0);
  }
  return TakeError();
}

uint16_t GPcl5e::ClipToPage(GClipToPage* clip) {
  fState.clipKind = kPclClipPage;
  // The window goes out later, when EnterVectorMode is called with this bit in its refresh, so
  // several clip changes in a row cost one command.
  fState.pendingVector |= kGlPendingClipWindow;
  if (clip) clip->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::ClipToRectangle(GClipToRectangle* clip) {
  if (clip) {
    // No rectangles gives an empty one at 0, 0, and a single one is stored as it is. Two or more
    // record only the kind, and EnterVectorMode then opens the window to the page.
    if (clip->GetCount() < 2) {
      fState.clipKind = kPclClipRectangle;
      fState.clip = clip->GetCount() == 1 ? clip->GetRectangle(0) : ShortRect{0, 0, 0, 0};
    } else {
      fState.clipKind = kPclClipRectangleList;
    }
    fState.pendingVector |= kGlPendingClipWindow;
    clip->SetChanged(0);
  }
  return TakeError();
}

uint16_t GPcl5e::ClipToSingleRectangle(GClipToSingleRectangle* clip) {
  if (clip) {
    fState.clipKind = kPclClipRectangle;
    fState.clip = clip->GetRectangle();
    fState.pendingVector |= kGlPendingClipWindow;
    clip->SetChanged(0);
  }
  return TakeError();
}

uint16_t GPcl5e::ClipToPath(GClipToPath* clip) {
  // The path itself comes through the drawing handlers while the clip path
  // is being built.
  if (clip) clip->SetChanged(0);
  return TakeError();
}

// Like the handlers for strings, ranges, halftones and colour maps, this only clears the changed
// mark and hands back the device's error. The attribute has no command of its own here.
uint16_t GPcl5e::SetValueAttribute(GValueAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetStringAttribute(GStringAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetRangeAttribute(GRangeAttribute* attribute) {
  if (attribute) attribute->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetEnumAttribute(GEnumAttribute* attribute) {
  if (attribute) {
    attribute->SetChanged(0);
    // An enum attribute also has the marks below it cleared, not only its own.
    attribute->ClearChangedDeep();
  }
  return TakeError();
}

uint16_t GPcl5e::SetHalftone(GHalftone* attribute) {
  if (attribute) attribute->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetColorMap(GColorMap* attribute) {
  if (attribute) attribute->SetChanged(0);
  return TakeError();
}

uint16_t GPcl5e::SetRasterOperation(GRasterOperation* operation) {
  if (!operation) return TakeError();
  operation->SetChanged(0);
  uint16_t rop = fState.rasterOperation;
  int32_t transparent = fState.patternTransparency;
  // Mode 0 takes the value as it stands. Mode 1 unpacks it: 0xA0F0 gives operation 0xF0 with a
  // transparent pattern, because the top four bits are 0xA. Any other mode keeps the current
  // operation and transparency.
  if (operation->GetMode() == 0) {
    rop = operation->GetRop();
  } else if (operation->GetMode() == 1) {
    rop = operation->GetRop() & 0xFF;
    transparent = (operation->GetRop() >> 12) == 0xA ? 1 : 0;
  }
  // A raster operation always draws with an opaque source.
  if (fState.sourceTransparency != 0) {
    fState.pendingPcl ^= kPclPendingSourceTransparency;
    fState.sourceTransparency = 0;
  }
  // The pending bits say whether the printer differs from the base, so changing the base flips
  // them instead of setting them. If the printer already holds the new value, the bit clears and
  // nothing needs sending. Both languages are flipped, as each tracks its own state.
  if (transparent != fState.patternTransparency) {
    fState.pendingPcl ^= kPclPendingPatternTransparency;
    fState.pendingVector ^= kGlPendingTransparency;
    fState.patternTransparency = transparent;
  }
  if (rop != fState.rasterOperation) {
    // With the capability the operation is queued for both languages and sent at the next refresh
    // that asks for it. Without it, only equal halves force a black brush: 0xCC does, 0xF0 does
    // not.
    if (fCaps.rasterOperations) {
      fState.pendingPcl |= kPclPendingRop;
      fState.pendingVector |= kGlPendingRop;
    } else {
      // Without raster operations a pattern-independent one draws black.
      SetForceBlackBrush((rop >> 4 & 0xF) == (rop & 0xF) ? 1 : 0);
    }
    fState.rasterOperation = rop;
  }
  return TakeError();
}

// --- Polygons ------------------------------------------------------------

void GPcl5e::BeginPolygon(int32_t fillRequest) {
  if (fillRequest) {
    ForgetLastPolygon();
    fState.polygonFlags |= kPclFillRequested;
  }
  if ((fState.polygonFlags & kPclFillRequested) && !(fState.polygonFlags & kPclPolygonOpen)) {
    PclSend(fExpander, kGlPolygonStart);
    fState.polygonFlags |= kPclPolygonOpen;
  }
  if (fState.polygonFlags & kPclPolygonOpen) return;
  const bool plainPen =
      fState.pendingPaint == kPclPenSet && (fState.penPaintKind == 0 || fState.penPaintKind == 2);
  // Without a polygon the lines are drawn directly. When a pen of paint kind 0 or 2 is the only
  // paint set, the pattern is made opaque first.
  SetPatternTransparency(plainPen ? 0 : fState.patternTransparency);
  SelectPaint(fState.penPaintKind, 1);
}

void GPcl5e::ClosePolygonPart() {
  // Plain lines have no polygon to close, so nothing is sent for them.
  if (fState.polygonFlags & kPclPolygonOpen) PclSend(fExpander, kGlPolygonClose);
}

// Ends the figure when the caller's fill flag differs from the recorded one. With fill requested,
// flags of 0 end the polygon and paint it, and storing 0 also clears the open flag. Flags that
// still ask for fill return early, as does a plain line with 0.
void GPcl5e::EndPolygon(uint8_t flags) {
  // A shape inside a collected figure leaves the polygon open for the next.
  if ((flags & kPclFillRequested) == (fState.polygonFlags & kPclFillRequested)) return;
  PclSend(fExpander, kGlPolygonEnd);
  FillAndEdge();
  fState.polygonFlags = flags;
}

// The fill goes first so that the edge is drawn over it. Both commands work on the polygon just
// ended, and either step is skipped when its paint is not set.
void GPcl5e::FillAndEdge() {
  if (fState.pendingPaint & kPclBrushSet) {
    SelectPaint(fState.brushPaintKind, 2);
    GlFillPolygon(fExpander, fState.fillRule);
  }
  if (fState.pendingPaint & kPclPenSet) {
    SelectPaint(fState.penPaintKind, 1);
    PclSend(fExpander, kGlEdgePolygon);
  }
}

// which is 1 for the pen and 2 for the brush. Paint kinds 0 and 2 are drawn with an opaque
// pattern, the others with the base transparency. That is set after ApplyPaint, in whichever
// language is active by then.
void GPcl5e::SelectPaint(int32_t kind, int32_t which) {
  ApplyPaint(kind, which, 0);
  SetPatternTransparency(kind != 0 && kind != 2 ? fState.patternTransparency : 0);
}

// Differs from SelectPaint only in the last argument to ApplyPaint, so a change to the
// transparency rule belongs in both.
void GPcl5e::SelectPaintForRaster(int32_t kind, int32_t which) {
  ApplyPaint(kind, which, 1);
  SetPatternTransparency(kind != 0 && kind != 2 ? fState.patternTransparency : 0);
}
