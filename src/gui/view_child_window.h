// The window of a view on the screen: a window of its own (a document of
// the frame, or a window on the screen in a terminal run) whose surface the
// view lays its drawing, caption and title windows out on. It keeps the
// view's placement up to date as fractions of the area it lives in, hands
// keys to the view's key handling, and lets the view close it.
#pragma once

#include <memory>

#include "gui/gui_window.h"
#include "view/view_port.h"

class ViewChildWindow : public GuiContentWindow, public ViewFrame {
 public:
  static constexpr uint32_t kStyle = 0x7A32;

  explicit ViewChildWindow(ViewPort& view);
  ~ViewChildWindow() override;

  // Makes the native window at the view's placement (the whole width and
  // the upper three quarters of the area when it has none), lays the view
  // out on it and names it "View " and the view's identity.
  void Create();
  ViewPort& View() const { return view_; }

  void Raise() override;
  void Place(const double rect[4]) override;

  int32_t HandleEvent(const GuiEvent& event) override;
  void NativeEvent(const ::NativeEvent& event) override;
  // Nothing reaches a view while it draws: the events wait for the next pump.
  bool CanHandleNow(const ::NativeEvent& event) const override;
  void Paint() override;
  void Layout() override;
  void CloseNow() override;

 private:
  // The view's placement from where the window really is.
  void RecordPlacement();
  // The outer rectangle of a placement in the area.
  PixelRect OuterFor(const double rect[4]) const;

  ViewPort& view_;
};

// The views' windows and their menus are the window layer's from now on.
void InstallViewWindows();
// The maker itself: GuiExcept "Window failed to create" without windows.
std::unique_ptr<ViewFrame> MakeViewChildWindow(ViewPort& view);
