/*
 * Maps a camera's 2-D view units to the pixels of a window, draws through that mapping, and turns
 * a dragged rectangle into a zoom. FitExtent derives the visible extent and the scales from the
 * requested extent and the window size, so it has to run after each size change and before any
 * drawing or back-conversion. Shapes in view units are first tested against the visible extent,
 * then converted and passed to WindowCanvas; 3-D points are projected beforehand. Events drive
 * repainting through the host view and, in the extent window, a band that is idle, armed or
 * dragging. The camera window inherits that band and replaces only what the finished rectangle
 * does.
 */
#include "view/view_window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "devices/plot_file_device.h"

namespace {

// Cleared when a view window moves or changes size: the next paint of any
// view window then regenerates everything, later ones only redraw.
bool repaintFlag = false;

// The dash pattern of the rubber band and its colour (drawn in XOR).
constexpr LineStyle kBandStyle{4, 4};
constexpr ColorRef kBandColor = 0xF0F0F0F0;

// The camera of windows whose camera has gone: never fitted, so they draw nothing.
Camera& DetachedCamera() {
  static Camera camera;
  return camera;
}

// Makes a left-top-right-bottom rectangle from two opposite corners given in any order: (30,10)
// and (5,40) give 5, 10, 30, 40.
PixelRect Normalized(PixelPoint a, PixelPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

// One pointer state is shared by all windows. Its capture is a plain pointer to a window, which is
// why the destructors clear it when it still names them.
PointerState& Pointer() {
  static PointerState state;
  return state;
}

// ---------------------------------------------------------------------------
// View window

ViewWindow::ViewWindow(ViewHost* view, Camera* camera) : view_(view), camera_(camera ? camera : &DetachedCamera()) {}

ViewWindow::~ViewWindow() {
  if (Pointer().capture == this) Pointer().capture = nullptr;
}

void ViewWindow::DetachCamera() { camera_ = &DetachedCamera(); }

void ViewWindow::AttachCanvas(Canvas* surface) {
  if (surface) surface->AddChild(this);
}

// Widens one axis of the requested extent until both axes have the same units per inch. For
// 200x100 pixels at 100 dpi and an extent of 10x10, pw=2 and ph=1 give rx=5 and ry=10; x then
// gains 5 on each side, and both scales become 200/20 = 100/10 = 10 pixels per unit. The requested
// extent itself is left unchanged.
void ViewWindow::FitExtent() {
  if (camera_ == &DetachedCamera()) return;
  ViewExtent& e = *camera_;
  const ExtentRect& r = e.requested_;
  const PixelSize size = Size();
  const PixelSize dpi = Device() ? Device()->GetResolution() : PixelSize{1, 1};
  const double w = size.width, h = size.height, ew = r.x1 - r.x0, eh = r.y1 - r.y0;
  e.visible_ = r;
  e.deviceHeight_ = h;
  e.sx_ = e.sy_ = 0;
  // On a bad window size, resolution or extent the scales stay 0 and the visible extent equals the
  // requested one. The negated comparisons also catch values that are not a number.
  if (!(w > 0 && h > 0 && dpi.width > 0 && dpi.height > 0)) return;
  if (!(ew > 0 && eh > 0 && std::isfinite(ew) && std::isfinite(eh))) return;
  // Equal view units per inch across and down, the requested extent centred.
  const double pw = w / dpi.width, ph = h / dpi.height;
  const double rx = ew / pw, ry = eh / ph;
  ExtentRect& v = e.visible_;
  if (rx <= ry) {
    const double d = (ry * pw - ew) / 2;
    v.x0 -= d;
    v.x1 += d;
  } else {
    const double d = (rx * ph - eh) / 2;
    v.y0 -= d;
    v.y1 += d;
  }
  const double sx = w / (v.x1 - v.x0), sy = h / (v.y1 - v.y0);
  // The widened extent can still give a zero or infinite scale when its values are extreme; the
  // widening is then undone and the scales stay 0.
  if (!(sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy))) {
    v = r;
    return;
  }
  e.sx_ = sx;
  e.sy_ = sy;
}

// Scaling both coordinates by one factor keeps the direction from the origin while fitting them
// into 32 bits: (4e12, 1e12) becomes (2e9, 5e8). With one infinite coordinate the finite one
// becomes 0; with two, both go to the far limit with their own signs.
PixelPoint ViewWindow::FarToDevice(double x, double y) {
  // Not a number counts as far out on the positive side.
  if (std::isnan(x)) x = HUGE_VAL;
  if (std::isnan(y)) y = HUGE_VAL;
  const double ax = std::fabs(x), ay = std::fabs(y);
  // The smaller coordinate is scaled with the larger one, which becomes exactly 2e9.
  auto scaled = [](double small, double large, double absSmall) {
    if (std::isinf(large)) return std::isinf(absSmall) ? std::copysign(kFar, small) : 0.0;
    return small * (kFar / std::fabs(large));
  };
  if (ax >= ay) return {int32_t(std::copysign(kFar, x)), int32_t(scaled(y, x, ay))};
  return {int32_t(scaled(x, y, ax)), int32_t(std::copysign(kFar, y))};
}

// Pixel rows count downwards and view units upwards, hence the subtraction from the device height.
// Without a usable fit it returns the lower corner of the visible extent and so does not divide by
// the scales.
DVect2 ViewWindow::FromDevice(PixelPoint p) const {
  const ViewExtent& e = *camera_;
  if (!CanDraw()) return {e.visible_.x0, e.visible_.y0};
  return {p.x / e.sx_ + e.visible_.x0, (e.deviceHeight_ - p.y) / e.sy_ + e.visible_.y0};
}

// Uses the larger of the two scales, so on a device with unequal resolutions a length is never
// shown shorter than along either axis. The result is clamped before the conversion because an
// out-of-range double has no defined int32_t value.
int32_t ViewWindow::DeviceLength(double length) const {
  const double v = length * std::max(camera_->sx_, camera_->sy_);
  if (std::isnan(v)) return int32_t(kFar);
  return int32_t(std::clamp(v, -kFar, kFar));
}

// True only when both ends lie beyond the same side. A segment that passes outside a corner can
// therefore still be drawn, but one that crosses the extent is not lost.
bool ViewWindow::Rejected(const DVect2& a, const DVect2& b) const {
  const ExtentRect& v = camera_->visible_;
  return (a.x < v.x0 && b.x < v.x0) || (a.y < v.y0 && b.y < v.y0) || (a.x > v.x1 && b.x > v.x1) ||
         (a.y > v.y1 && b.y > v.y1);
}

void ViewWindow::DrawSegment(const DVect2& a, const DVect2& b, CanvasState* state) {
  if (!CanDraw() || Rejected(a, b)) return;
  MoveTo(a, state);
  LineTo(b, state);
}

void ViewWindow::DrawCircle(const DVect2& c, double r, CanvasState* state) {
  const ExtentRect& v = camera_->visible_;
  // Tests the square around the circle. Written as a negated "inside" test, it also drops a circle
  // whose centre or radius is not a number.
  if (!CanDraw() || !(c.x + r >= v.x0 && c.x - r <= v.x1 && c.y + r >= v.y0 && c.y - r <= v.y1)) return;
  WindowCanvas::DrawCircle(ToDevice(c), std::abs(DeviceLength(r)), state);
}

void ViewWindow::FillCircle(const DVect2& c, double r, CanvasState* state) {
  const ExtentRect& v = camera_->visible_;
  if (!CanDraw() || !(c.x + r >= v.x0 && c.x - r <= v.x1 && c.y + r >= v.y0 && c.y - r <= v.y1)) return;
  WindowCanvas::FillCircle(ToDevice(c), std::abs(DeviceLength(r)), state);
}

void ViewWindow::FillPolygon2D(const DVect2* points, int count, CanvasState* state) {
  if (!points || count <= 0 || !CanDraw()) return;
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, points[i].x);
    x1 = std::max(x1, points[i].x);
    y0 = std::min(y0, points[i].y);
    y1 = std::max(y1, points[i].y);
  }
  const ExtentRect& v = camera_->visible_;
  if (x1 < v.x0 || x0 > v.x1 || y1 < v.y0 || y0 > v.y1) return;
  PixelPoint fixed[kFixedPoints];
  PixelPoint* out = fixed;
  if (count > kFixedPoints) {
    // The buffer only grows here and is reused by later calls, so its size may exceed count; count
    // alone tells how many points are valid.
    if (devicePoints_.size() < size_t(count)) devicePoints_.resize(size_t(count));
    out = devicePoints_.data();
  }
  for (int i = 0; i < count; ++i) out[i] = ToDevice(points[i]);
  WindowCanvas::FillPolygon(out, count, state);
}

void ViewWindow::DrawPolyline(const Vec3* points, int count, bool closed, CanvasState* state) {
  if (!points || count <= 0) return;
  DVect2 first, p;
  Project(points[0], first);
  MoveTo(first, state);
  for (int i = 1; i < count; ++i) {
    Project(points[i], p);
    LineTo(p, state);
  }
  // The projected first point was kept, so closing the line needs no second projection.
  if (closed) LineTo(first, state);
}

void ViewWindow::FillPolygon(const Vec3* points, int count, CanvasState* state) {
  if (!points || count <= 0) return;
  DVect2 fixed[kFixedPoints];
  DVect2* projected = fixed;
  if (count > kFixedPoints) {
    // This buffer must stay separate from devicePoints_, which FillPolygon2D may resize and write
    // while it is still reading these points.
    if (viewPoints_.size() < size_t(count)) viewPoints_.resize(size_t(count));
    projected = viewPoints_.data();
  }
  for (int i = 0; i < count; ++i) Project(points[i], projected[i]);
  FillPolygon2D(projected, count, state);
}

void ViewWindow::TextAt(const DVect2& p, const String& text, CanvasState* state) {
  if (CanDraw()) WindowCanvas::DrawText(ToDevice(p), text, state);
}

int32_t ViewWindow::DefaultHandling(const GuiEvent& e) {
  switch (e.code) {
    case event::kMoved:
    case event::kResized:
      repaintFlag = false;
      break;
    case event::kPaint:
      paintPending_ = false;
      if (repaintFlag) {
        if (view_) view_->Regenerate(1, String());
      } else {
        // Set before regenerating, so a paint that arrives during the drawing asks for a redraw
        // only, not for everything again.
        repaintFlag = true;
        if (view_) view_->Regenerate(-1, String());
      }
      break;
    case event::kMenuInit:
    case event::kMenuCommand:
      // The frame's own commands (the window arrangement) are taken by the
      // window layer before any window sees them; no other menu event goes
      // on from a view window.
      return 0;
    default:
      break;
  }
  return view_ ? view_->ForwardMenuEvent(e) : 0;
}

// ---------------------------------------------------------------------------
// Rubber-band zoom of the 2-D extent

ExtentViewWindow::ExtentViewWindow(ViewHost* view, Camera* camera) : ViewWindow(view, camera) {
  camera_->SetExtentWindow(this);
  bandState_.SetColor(kBandColor);
  bandState_.SetPen(kBandStyle);
  bandState_.SetPenWidth(0);
  bandState_.SetDrawMode(1);
}

ExtentViewWindow::~ExtentViewWindow() {
  if (Pointer().capture == this) Pointer().capture = nullptr;
  // The registration is cleared only if it is still this window's, since another window may have
  // registered with the same camera since.
  if (camera_->ExtentWindow() == this) camera_->SetExtentWindow(nullptr);
  if (view_) view_->WindowClosing(this);
}

void ExtentViewWindow::SetSize(int width, int height) {
  ViewWindow::SetSize(width, height);
  // The scales depend on the window size, so the fit has to follow the base class's change of
  // size.
  FitExtent();
}

void ExtentViewWindow::SetRect(const PixelRect& rect) {
  ViewWindow::SetRect(rect);
  FitExtent();
}

void ExtentViewWindow::DrawLine(PixelPoint from, PixelPoint to, CanvasState* state) {
  WindowCanvas::MoveTo(from, state);
  WindowCanvas::LineTo(to, state);
}

void ExtentViewWindow::DrawBand() {
  if (!Device()) return;
  bandState_.SetDevice(Device());
  if (!Bind(&bandState_)) return;
  // The dashes start again at the first corner, so that drawing the same
  // band twice restores the picture whatever was drawn in between.
  bandState_.SetPen(PredefinedLineStyle(0));
  bandState_.SetPen(kBandStyle);
  const PixelRect r = Normalized(start_, end_);
  const PixelPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  WindowCanvas::DrawPolyline(corners, 4, true, &bandState_);
}

// Erasing means drawing the band again with the same corners, so start_ and end_ must still be
// those last drawn.
void ExtentViewWindow::EndBand(bool erase) {
  if (erase) DrawBand();
  band_ = kIdle;
  if (Pointer().capture == this) Pointer().capture = nullptr;
}

bool ExtentViewWindow::InClient(int32_t x, int32_t y) const {
  const PixelSize s = Size();
  return x >= 0 && y >= 0 && x < s.width && y < s.height;
}

int32_t ExtentViewWindow::DefaultHandling(const GuiEvent& e) {
  if (e.code == event::kMenuCommand && e.p1 == kZoomCommand) {
    // Arming again in the middle of a drag first erases the band on the picture.
    if (band_ == kDragging) DrawBand();
    band_ = kArmed;
    Pointer().capture = this;
    Pointer().shape = 1;
    return 0;
  }
  if (band_ == kIdle) return ViewWindow::DefaultHandling(e);
  const PixelPoint at{e.p1, e.p2};
  switch (e.code) {
    case event::kMouseMove:
      if (band_ == kArmed) {
        Pointer().shape = InClient(at.x, at.y) ? 1 : 6;
      } else {
        // The old band has to be erased before end_ changes; otherwise its corners are lost and it
        // stays on the picture.
        DrawBand();
        end_ = at;
        DrawBand();
      }
      return 0;
    case event::kButtonDown:
      if (band_ == kArmed && InClient(at.x, at.y)) {
        start_ = end_ = at;
        // Draws the band at its starting point so that the first erase of the drag has a matching
        // drawing to cancel.
        DrawBand();
        band_ = kDragging;
      } else {
        // A press outside the client area while armed, or a second press during a drag, cancels
        // the zoom.
        EndBand(band_ == kDragging);
      }
      return 0;
    case event::kButtonUp:
      if (band_ == kDragging) {
        // Erases the band at its last drawn corner, then leaves the dragging state without a
        // second erase. Only after that does end_ take the release point, and the zoom, which may
        // regenerate the view at once, starts with the band idle and the capture released.
        DrawBand();
        EndBand(false);
        Pointer().shape = 0;
        end_ = at;
        ZoomToRectangle(Normalized(start_, end_));
      }
      return 0;
    case event::kDoubleClick:
      return 0;
    case event::kKeyDown:
    case event::kKeyUp:
    case event::kChar:
      // Escape cancels the zoom; other keys are swallowed while the band is armed or dragging.
      if (e.code == event::kKeyDown && e.p1 == key::kEscape) EndBand(band_ == kDragging);
      return 0;
    default:
      return ViewWindow::DefaultHandling(e);
  }
}

void ExtentViewWindow::ZoomToRectangle(const PixelRect& r) {
  // A band under 4 pixels either way counts as a click and leaves the extent alone.
  if (r.right - r.left < 4 || r.bottom - r.top < 4 || !CanDraw()) return;
  const DVect2 a = FromDevice({r.left, r.top}), b = FromDevice({r.right, r.bottom});
  // The top pixel row gives the larger y, so the corners are sorted again. With 10 pixels per
  // unit, height 100 and a visible corner at (-5,0), the band 100..150 by 25..75 becomes x 5..10,
  // y 2.5..7.5.
  camera_->SetExtent(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  Invalidate();
}

// ---------------------------------------------------------------------------
// Zoom of the camera

CameraViewWindow::CameraViewWindow(ViewHost* view, Camera* camera) : ExtentViewWindow(view, camera) {
  camera_->SetCameraWindow(this);
}

CameraViewWindow::~CameraViewWindow() {
  if (camera_->CameraWindow() == this) camera_->SetCameraWindow(nullptr);
}

// Brings the middle of the band to the middle of the picture, then magnifies. A parallel view is
// shifted, moving the eye in first-person mode and the centre otherwise; a perspective view keeps
// its eye and turns towards the middle.
void CameraViewWindow::ZoomToRectangle(const PixelRect& r) {
  if (r.right - r.left <= 3 || r.bottom - r.top <= 3 || !CanDraw()) return;
  Camera& c = *camera_;
  const DVect2 a = FromDevice({r.left, r.top}), b = FromDevice({r.right, r.bottom});
  const DVect2 middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
  const double width = std::fabs(b.x - a.x), height = std::fabs(a.y - b.y);
  Vec3 v = c.Unproject(middle) - c.Eye();
  if (!c.Perspective()) {
    // Across the view only: the band's middle comes to the middle of the picture.
    const Vec3& d = c.Direction();
    // Removes the part of v along the viewing direction, which relies on d having unit length.
    v = v - d * Vec3::Dot(v, d);
    if (c.GetMode() == Camera::kFirstPerson)
      c.SetPosition(c.Eye() + v);
    else
      c.SetCenter(c.Centre() + v);
  } else {
    c.LookAlong(UnitVector(v));
  }
  const ExtentRect& e = c.Requested();
  // The smaller ratio keeps the whole band visible: a requested extent of 10x10 and a band 5 wide
  // and 2 high give min(10/2, 10/5) = 2. The band is at least 4 pixels each way here, so neither
  // divisor is zero.
  c.Magnify(std::min((e.y1 - e.y0) / height, (e.x1 - e.x0) / width));
  if (view_) view_->Regenerate(2, String());
}

// Gives the depth range of a face, or false when its largest depth is negative or its projected
// bounding box misses the visible extent; the two outputs are then left untouched. The near depth
// can be negative for a face that spans depth zero.
bool ViewWindow::FaceDepths(const Vec3* points, int count, double& nearDepth, double& farDepth) {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0, d0 = 0, d1 = 0;
  for (int i = 0; i < count; ++i) {
    Vec3 q;
    ProjectWithDepth(points[i], q);
    if (i == 0) {
      x0 = x1 = q.x;
      y0 = y1 = q.y;
      d0 = d1 = q.z;
      continue;
    }
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
    d0 = std::min(d0, q.z);
    d1 = std::max(d1, q.z);
  }
  const ExtentRect& v = camera_->Visible();
  if (d1 < 0 || x1 < v.x0 || x0 > v.x1 || y1 < v.y0 || y0 > v.y1) return false;
  nearDepth = d0;
  farDepth = d1;
  return true;
}
