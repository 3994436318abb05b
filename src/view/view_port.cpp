/*
 * Draws a view's plot items, caption and titles on a canvas and reacts to the keys pressed
 * meanwhile. Arrange divides the surface among the inner windows and must run before a picture;
 * Regenerate then runs DrawPass and keeps passes from nesting. PollKey stops a pass by throwing,
 * and Regenerate turns that into either a repeat or a result of interrupted. Update builds on this
 * with a loop of drawing, waiting for a key and acting on it. The surface and the interrupt stream
 * are borrowed, and Close drops both.
 */
#include "view/view_port.h"

#include <cmath>

#include "base/app.h"
#include "base/command.h"
#include "base/stream.h"
#include "base/system.h"
#include "devices/canvas.h"
#include "platform/terminal_device.h"
#include "view/caption_window.h"

namespace {
ViewFrameMaker g_frameMaker = nullptr;
ViewMenuHandler g_menuHandler = nullptr;
}  // namespace

void SetViewFrameMaker(ViewFrameMaker maker) { g_frameMaker = maker; }
void SetViewMenuHandler(ViewMenuHandler handler) { g_menuHandler = handler; }

int32_t ViewPort::WindowCommand(const GuiEvent& event) { return g_menuHandler ? g_menuHandler(*this, event) : 0; }

// Handed out by reference and shared by all views, so PLOT SET WAIT given to one view changes
// polling in the others.
int32_t& KeyPollInterval() {
  static int32_t interval = 500 * 1000;
  return interval;
}

ViewPort::ViewPort(uint32_t typeCode) : items_(MakePlotItemList(*this)) {
  SetTypeCode(typeCode);
  ResetSettings();
}

ViewPort::~ViewPort() {
  // The windows first: they belong to the camera part as well.
  interruptStream_ = nullptr;
  DeleteWindows();
  surface_ = nullptr;
  childWindow_.reset();
}

void ViewPort::ResetSettings() {
  SetDefaults();
  ResetExtent();
  colour_ = true;
  captionOn_ = true;
  captionSize_ = 0.3;
  captionLeft_ = true;
  foreground_ = colors::kBlack;
  background_ = colors::kLightGray;
  busy_ = false;
  titleOn_ = true;
  titleTop_ = true;
  viewTitle_ = String();
}

// The settings are listed one by one: the identity, surface_ and the inner windows stay this
// view's own, so that a copy can be drawn on another canvas.
void ViewPort::CopySettings(ViewPort& other, bool copyItems, bool copySettings) {
  if (copySettings) {
    CopyFrom(other);
    colour_ = other.colour_;
    captionOn_ = other.captionOn_;
    captionLeft_ = other.captionLeft_;
    titleOn_ = other.titleOn_;
    titleTop_ = other.titleTop_;
    titleLines_ = other.titleLines_;
    viewTitle_ = other.viewTitle_;
    captionSize_ = other.captionSize_;
    foreground_ = other.foreground_;
    background_ = other.background_;
    plane_ = other.plane_;
  }
  if (copyItems) items_->CopyFrom(*other.items_, *this);
}

void ViewPort::RemapPointers() { items_->RemapPointers(); }

int ViewPort::ClipCode(const Vec3& a, const Vec3& b, Vec3* crossing, double* t) const {
  const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  const double d1 = plane_.SignedDistance(pa), d2 = plane_.SignedDistance(pb);
  int code;
  // Zero or less means that the ends lie on opposite sides or one touches the plane. The crossing
  // divides a to b by distance: d1 = -1 and d2 = 3 give s = 0.25. With both ends on the plane the
  // sum is 0 and the crossing is a.
  if (d1 * d2 <= 0) {
    const double sum = std::fabs(d1) + std::fabs(d2);
    const double s = sum > 0 ? std::fabs(d1) / sum : 0.0;
    if (crossing) *crossing = a + (b - a) * s;
    if (t) *t = s;
    // 1 is a crossing from the negative side to the positive, 8 the reverse; a start on the plane
    // counts as 1 if the other end is positive, else as 8. Without a crossing, 2 means both ends
    // negative and 4 both positive, and the outputs are left untouched.
    code = d1 < 0 ? 1 : d2 <= 0 ? 8 : 1;
  } else {
    code = d1 < 0 ? 2 : 4;
  }
  // The codes are meant as seen along the view direction, so when the normal points against it the
  // sides trade places: 1 with 8, 2 with 4.
  if (planeSide_ < 0) {
    switch (code) {
      case 1:
        return 8;
      case 2:
        return 4;
      case 4:
        return 2;
      case 8:
        return 1;
      default:
        break;
    }
  }
  return code;
}

void ViewPort::SetId(const ViewId& request) {
  if (request.HasNumber()) id_.SetNumber(request.Number());
  if (request.HasName()) id_.SetName(request.Name());
}

void ViewPort::SetCaptionSize(double fraction) {
  fraction = std::fmin(std::fmax(fraction, 0.05), 0.5);
  if (fraction == captionSize_) return;
  captionSize_ = fraction;
  if (!captionOn_) return;
  Arrange();
  Regenerate(3, String());
}

void ViewPort::SetWindowRect(double left, double top, double right, double bottom) {
  windowRect_[0] = left;
  windowRect_[1] = top;
  windowRect_[2] = right;
  windowRect_[3] = bottom;
  if (childWindow_) childWindow_->Place(windowRect_);
}

void ViewPort::RecordWindowRect(const double rect[4]) {
  for (int i = 0; i < 4; ++i) windowRect_[i] = rect[i];
}

void ViewPort::SetArrays(ZoltArray* const arrays[4], int32_t count) {
  for (int i = 0; i < 4; ++i) arrays_[i] = arrays[i];
  arrayCount_ = count;
}

void ViewPort::SetInteractive(bool on) { interactive_ = on; }

// ---------------------------------------------------------------------------
// Layout

std::unique_ptr<ViewWindow> ViewPort::MakeDrawingWindow() {
  if (threeD_) return std::make_unique<CameraViewWindow>(this, this);
  return std::make_unique<ExtentViewWindow>(this, this);
}

void ViewPort::DeleteWindows() {
  captionWindow_.reset();
  titleWindow_.reset();
  viewWindow_.reset();
}

void ViewPort::WindowClosing(ViewWindow*) {}

void ViewPort::Arrange() {
  if (!surface_) return;
  const PixelSize size = surface_->GetSize();
  const int32_t w = size.width, h = size.height;
  PixelRect free{0, 0, w - 1, h - 1};

  if (!viewWindow_) {
    viewWindow_ = MakeDrawingWindow();
    viewWindow_->AttachCanvas(surface_);
    items_->MarkAllForRedraw();
  }

  if (!captionOn_) {
    captionWindow_.reset();
  } else {
    if (!captionWindow_) {
      captionWindow_ = std::make_unique<CaptionWindow>(this);
      captionWindow_->AttachCanvas(surface_);
    }
    // For 0 to 999 and a size of 0.3 the width is 299: a left caption spans 0 to 299 and the
    // drawing starts at 299, the two sharing that column. The caption takes the full height, as
    // the title band is cut from what remains.
    const int32_t width = int32_t((free.right - free.left) * captionSize_);
    PixelRect r = free;
    if (captionLeft_) {
      r.right = free.left + width;
      free.left += width;
    } else {
      r.left = free.right - width;
      free.right -= width;
    }
    captionWindow_->SetRect(r);
  }

  titleLines_ = (JobTitle().IsEmpty() ? 0 : 1) + (viewTitle_.IsEmpty() ? 0 : 1);
  if (!titleOn_ || titleLines_ == 0) {
    titleWindow_.reset();
  } else {
    if (!titleWindow_) {
      titleWindow_ = std::make_unique<ViewWindow>(this, nullptr);
      titleWindow_->AttachCanvas(surface_);
    }
    FontDesc request(w / 120, h / 35, 0, 0);
    request.faceName = "Arial";
    titleFont_ = titleWindow_->SetFont(request);
    // One and a half font heights per title line: two lines of height 20 give (2 * 20 * 3) >> 1 =
    // 60 pixels. The height is that of the font SetFont returned, not the one requested.
    const int32_t band = (titleLines_ * titleFont_.height * 3) >> 1;
    PixelRect r = free;
    if (titleTop_) {
      r.bottom = free.top + band;
      free.top += band;
    } else {
      r.top = free.bottom - band;
      free.bottom -= band;
    }
    titleWindow_->SetRect(r);
  }

  viewWindow_->SetRect(free);
  viewWindow_->State().SetBackColor(0xFFFFFF);
  viewWindow_->State().SetColor(0);
  SetInteractive(interactive_);
  InvalidateMatrix();
}

// ---------------------------------------------------------------------------
// Drawing

bool ViewPort::Regenerate(int32_t mask, const String& text) {
  if (!viewWindow_ || !items_->NeedsRedraw(mask)) return false;
  if (busy_) {
    // A call made from within a pass only leaves a note: PollKey throws on it, and the outer loop
    // draws again with its own mask and text.
    redrawPending_ = true;
    return false;
  }
  bool interrupted = false;
  do {
    redrawPending_ = false;
    busy_ = true;
    interrupted = false;
    try {
      DrawPass(mask, text);
    } catch (const ViewKeyExcept&) {
      // The same exception serves a key press and a pending redraw; only the key counts as an
      // interruption.
      interrupted = !redrawPending_;
    } catch (const MemExcept&) {
      // busy_ must be cleared before leaving, or each later call would only set redrawPending_ and
      // draw nothing.
      busy_ = false;
      throw;
    } catch (const ESCInterrupt&) {
      busy_ = false;
      throw;
    } catch (const KWRExcept& e) {
      // A failing item or device ends the pass; the picture stays as far
      // as it came, and the message is not lost.
      if (e.IsFatal()) {
        busy_ = false;
        throw;
      }
      if (interruptStream_) interruptStream_->ReportError(e);
    }
    busy_ = false;
  } while (redrawPending_);
  return interrupted;
}

void ViewPort::DrawPass(int32_t mask, const String& text) {
  ViewWindow& window = *viewWindow_;
  if (!threeD_) {
    window.FitExtent();
    planeSide_ = 1.0;
  } else {
    // The automatic values are fitted at the first picture with a model to fit.
    if (AutoCenter() || AutoDistance() || AutoSize() || (GetMode() == kFirstPerson && AutoPosition()))
      InvalidateMatrix();
    if (!MatrixValid()) Rebuild();
    const double* n = plane_.Normal();
    const Vec3& d = Direction();
    // A view direction of 0, 0, -1 and a normal of 0, 0, 1 give -1, and ClipCode swaps its sides;
    // a plane seen edge-on counts as +1. It must be set before the items are drawn.
    planeSide_ = d.x * n[0] + d.y * n[1] + d.z * n[2] >= 0 ? 1.0 : -1.0;
  }

  PlotFileDevice* device = surface_ ? surface_->Device() : nullptr;
  drawsInColour_ = colour_ && (!device || device->IsColor());
  if (device) {
    if (drawsInColour_) {
      if (autoBackground_ && device->IsScreen()) background_ = colors::kLightGray;
      foregroundIndex_ = device->ToColorRef(foreground_);
      backgroundIndex_ = device->ToColorRef(background_);
    } else {
      foregroundIndex_ = device->ToColorRef(colors::kBlack);
      backgroundIndex_ = device->ToColorRef(colors::kWhite);
    }
  }
  window.State().SetBackColor(backgroundIndex_);
  if (captionWindow_) captionWindow_->State().SetBackColor(backgroundIndex_);
  if (!surface_) return;

  auto frame = [&](ViewWindow& w) {
    w.State().SetPenWidth(1);
    w.State().SetPen(LineStyle());
    w.State().SetColor(foregroundIndex_);
    const PixelSize s = w.Size();
    w.DrawRect({0, 0, s.width, s.height});
  };
  window.Clear();
  frame(window);
  if (captionWindow_) {
    captionWindow_->Clear();
    frame(*captionWindow_);
    captionWindow_->NewPage();
  }
  if (titleWindow_) DrawTitles();
  items_->DrawAll(mask);
  // Drawn a second time because items may have painted over the edge.
  frame(window);

  if (!text.IsEmpty() && captionWindow_) {
    const ColorRef yellow = captionWindow_->ColorIndex(colors::kYellow);
    const std::string& all = text.str();
    // The test is <= so that the piece after the last newline is written even when it is empty:
    // text ending in a newline gives one more, empty line.
    for (size_t start = 0; start <= all.size();) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      captionWindow_->WriteCaptionLine(String(all.substr(start, end - start)), yellow);
      start = end + 1;
    }
  }
}

void ViewPort::DrawTitles() {
  if (!titleWindow_) return;
  ViewWindow& w = *titleWindow_;
  w.State().SetBackColor(backgroundIndex_);
  w.State().SetColor(foregroundIndex_);
  w.Clear();
  w.State().SetPenWidth(1);
  w.State().SetPen(LineStyle());
  const PixelSize s = w.Size();
  w.DrawRect({0, 0, s.width, s.height});
  w.State().SetTextAlign(0, 0);
  const int32_t cw = titleFont_.averageCharWidth, ch = titleFont_.height;
  const int32_t x = cw / 2;
  int32_t y = ch / 4;
  if (!JobTitle().IsEmpty()) {
    w.DrawText({x, y}, "Job Title: " + JobTitle());
    y += ch * 3 / 2;
  }
  if (!viewTitle_.IsEmpty()) w.DrawText({x, y}, "View Title: " + viewTitle_);
}

void ViewPort::PollKey() {
  if (!interruptStream_ || !surface_) return;
  if (redrawPending_) throw ViewKeyExcept();
  // Ctrl-C is a flag: asking it costs nothing, so it is asked every time.
  if (TakeInterrupt()) throw ViewKeyExcept();
  const uint32_t interval = uint32_t(std::max(KeyPollInterval(), 0));
  if (interval != 0) {
    // The clock is read every 64th call; the keyboard once per interval,
    // counted from the last time it was asked.
    if ((++pollCalls_ & 63) != 1 && polled_) return;
    const uint32_t now = System::Clock();
    if (polled_ && now - lastPoll_ < interval) return;
    polled_ = true;
    lastPoll_ = now;
  }
  PlotFileDevice* device = surface_->Device();
  const bool pressed = device && device->IsScreen() ? interruptStream_->KeyPressed(0) : interruptStream_->EscPressed();
  if (pressed) throw ViewKeyExcept();
}

void ViewPort::Update(int32_t mask, const String& text) {
  if (!surface_ || !autoRegenerate_) return;
  SetInteractive(true);
  // The destructor ends the interactive state on every way out, the ESCInterrupt below included.
  struct Leave {
    ViewPort* view;
    ~Leave() { view->SetInteractive(false); }
  } leave{this};
  for (;;) {
    if (!Regenerate(mask, text)) break;
    if (!interruptStream_) break;
    const int key = interruptStream_->WaitKey();
    if (key == key::kEscape) throw ESCInterrupt();
    // OnKey answers with the mask for the next picture, 0 meaning no redraw: Ctrl-G flips the
    // color and returns 1, so the loop draws again.
    mask = OnKey(key);
    if (mask == 0) break;
  }
}

double ViewPort::PlaneStep() const { return plane_.IncrementDefault() ? MoveIncrement() : plane_.MoveIncrement(); }

int ViewPort::OnKey(int32_t k) {
  constexpr int32_t kF3 = key::kVirtualKey | 0x72, kF9 = key::kVirtualKey | 0x78;
  constexpr int32_t kPageUp = key::kVirtualKey | 0x21, kPageDown = key::kVirtualKey | 0x22;
  if (k == kF3) {
    // Printing, as the window menu's Print does.
    GuiEvent print;
    print.code = event::kMenuCommand;
    print.p1 = 0x11;
    WindowCommand(print);
    return 0;
  }
  if (k == key::Ctrl('g')) {
    colour_ = !colour_;
    return 1;
  }
  // The factors undo each other: 10 grows to 12.5 and shrinks back to 10. There is no return, so
  // the camera or extent sees the key as well.
  if (k == '+' || k == '-') plane_.SetMoveIncrement(PlaneStep() * (k == '+' ? 1.25 : 0.8));
  if (k == kPageUp || k == kPageDown) {
    if (!items_->AnyOnPlane()) return 0;
    const double step = k == kPageUp ? PlaneStep() : -PlaneStep();
    const double* n = plane_.Normal();
    const double* o = plane_.Origin();
    // With origin 0, 0, 5, normal 0, 0, 1 and a step of 2, Page Up moves the plane to 0, 0, 7 and
    // Page Down to 0, 0, 3.
    const double moved[3] = {o[0] + step * n[0], o[1] + step * n[1], o[2] + step * n[2]};
    plane_.SetOrigin(moved);
    plane_.SetFromNormal();
    return kPlaneMoved;
  }
  if (k == kF9) return 1;
  // The item keys run an item's dialog in the view's window, which a view
  // on an output surface does not have.
  if ((k >= (key::kVirtualKey | key::kCtrlKey | 0x30) && k <= (key::kVirtualKey | key::kCtrlKey | 0x39)) ||
      (k >= (key::kVirtualKey | key::kCtrlKey | 0x70) && k <= (key::kVirtualKey | key::kCtrlKey | 0x79)))
    return 0;
  return threeD_ ? Camera::OnKey(k) : ViewExtent::OnKey(k);
}

void ViewPort::Close() {
  if (childWindow_) {
    // The inner windows leave the window's surface, then the window goes.
    DeleteWindows();
    surface_ = nullptr;
    interruptStream_ = nullptr;
    // The pointer is moved out first, so a Close called while the frame is destroyed finds neither
    // window nor surface to end.
    std::unique_ptr<ViewFrame> window = std::move(childWindow_);
    window.reset();
    return;
  }
  DeleteWindows();
  // Both members are cleared before EndOutput, so the view has let go of the surface even if
  // ending the output throws.
  Canvas* surface = surface_;
  surface_ = nullptr;
  interruptStream_ = nullptr;
  if (surface) surface->EndOutput();
}

void ViewPort::OpenAndWait(ConsoleStream& stream) {
  // Set before the frame is made, so drawing done meanwhile already has a stream to ask for keys.
  interruptStream_ = &stream;
  if (!childWindow_) {
    if (!g_frameMaker) throw GuiExcept("Window failed to create");
    childWindow_ = g_frameMaker(*this);
  }
  childWindow_->Raise();
}
