// The window system on Qt 6 Widgets: the frame is a main window whose
// central widget is an MDI area; a window is a widget that paints the last
// raster it was given, inside an MDI sub-window of the frame or as the
// central widget of a main window of its own. Every input, move, resize,
// close request and menu choice becomes an event of the queue; the widgets
// themselves decide nothing. A menu bar is shown in the menu bar of the
// frame or of a window of its own; popups are menus of the toolkit.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace {

class QtWindowSystem;
struct QtMenu;

struct QtWindow;

// The record of one control in a box. CreateControl makes it on the heap and its address is the
// handle given out; the event filter and a PictureWidget hold references to it, so it has to
// outlive the widget's event handling. The program's changes raise `setting` around the call,
// because the toolkit sends its change signals from inside setters such as setValue or
// setCurrentRow.
struct QtControl : NativeControl {
  QtWindow* dialog = nullptr;
  ControlSpec spec;
  QWidget* widget = nullptr;  // the box owns it
  QImage image;               // what a panel or swatch shows
  bool setting = false;       // the program changes it: nothing to report
};

// The record behind a window handle: the handle is its address, and widgets, filters and signal
// handlers refer back to it. It lives in a unique_ptr so that the address stays the same when the
// vector of windows grows. Which of `sub`, `top`, `area` and `dialog` is set tells the kind of
// window: a document in the frame, a window of its own, the frame, or a box.
struct QtWindow : NativeWindow {
  QtWindowSystem* system = nullptr;
  QWidget* widget = nullptr;     // the client area (the frame: its main window)
  QMdiSubWindow* sub = nullptr;  // the document frame around it, or none
  QMainWindow* top = nullptr;    // the main window of a window of its own
  QMdiArea* area = nullptr;      // the frame's document area
  bool frame = false;
  QImage image;
  // Kept so that a resize can report the old size beside the new one and a resize to the same size
  // can be left out.
  PixelSize areaSize;     // the frame's document area as last reported
  QtMenu* bar = nullptr;  // the menu bar it shows
  bool dialog = false;    // a box (its widget is the dialog)
  std::vector<std::unique_ptr<QtControl>> controls;
  QtControl* focus = nullptr;
};

// The program's menu as a list of entries, apart from what the toolkit shows. A bar has no widget
// of its own: its entries get actions when a window shows it, and lose them when the window goes
// or takes another bar. A popup has its QMenu from the start, so its entries get their actions as
// they are appended.
struct QtMenu : NativeMenu {
  struct Item {
    MenuEntry entry;
    QAction* action = nullptr;  // what the toolkit shows, while it shows it
  };
  bool bar = false;
  QMenu* popup = nullptr;  // a popup's own menu
  std::vector<Item> items;
  // Set by AddAction when the popup's entry is shown, and followed upwards by Owner to find the
  // window that a command belongs to.
  QtMenu* parent = nullptr;    // the menu it is an entry of
  QtWindow* window = nullptr;  // a bar: the window that shows it
};

int Modifiers(Qt::KeyboardModifiers m) {
  int bits = 0;
  if (m & Qt::ControlModifier) bits |= native::kCtrl;
  if (m & Qt::AltModifier) bits |= native::kAlt;
  if (m & Qt::ShiftModifier) bits |= native::kShift;
  return bits;
}

Qt::KeyboardModifiers QtModifiers(int bits) {
  Qt::KeyboardModifiers m;
  if (bits & native::kCtrl) m |= Qt::ControlModifier;
  if (bits & native::kAlt) m |= Qt::AltModifier;
  // Shift counts when all the bits of kShift are present, while for Ctrl and Alt one bit in common
  // is enough.
  if ((bits & native::kShift) == native::kShift) m |= Qt::ShiftModifier;
  return m;
}

// The button of a press or release as a number: 1 left, 2 right, and 0 for the others, so a middle
// click still reports, as button 0.
int Button(Qt::MouseButton b) { return b == Qt::RightButton ? 2 : b == Qt::LeftButton ? 1 : 0; }
// The held buttons of a mouse move as a mask, not a number: left is 1, right is 2, and both
// together are 3.
int Buttons(Qt::MouseButtons b) { return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0); }

// The keys that have a virtual-key code of their own.
struct KeyPair {
  int qt;
  int vk;
};
// Searched in both directions, so the order matters where a code appears twice: Return and the
// keypad's Enter both become kVkReturn, and the way back finds Key_Return because it stands first.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, native::kVkBack},
    {Qt::Key_Tab, native::kVkTab},
    {Qt::Key_Return, native::kVkReturn},
    {Qt::Key_Enter, native::kVkReturn},
    {Qt::Key_Escape, native::kVkEscape},
    {Qt::Key_PageUp, native::kVkPageUp},
    {Qt::Key_PageDown, native::kVkPageDown},
    {Qt::Key_End, native::kVkEnd},
    {Qt::Key_Home, native::kVkHome},
    {Qt::Key_Left, native::kVkLeft},
    {Qt::Key_Up, native::kVkUp},
    {Qt::Key_Right, native::kVkRight},
    {Qt::Key_Down, native::kVkDown},
    {Qt::Key_Insert, native::kVkInsert},
    {Qt::Key_Delete, native::kVkDelete},
    {Qt::Key_Space, 0x20},
};

// Letters, digits and function keys are runs in both numberings, so an offset converts them: Key_C
// is two after Key_A and gives 0x41 + 2 = 0x43, and Key_7 gives 0x37. The rest go through the
// table. 0 means there is no code, and the caller then falls back on the character.
int VirtualKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x30 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return native::kVkF1 + (qtKey - Qt::Key_F1);
  for (const KeyPair& k : kKeys)
    if (k.qt == qtKey) return k.vk;
  return 0;
}

// The way back, used for injected keys. The ranges mirror those of VirtualKey, with 24 function
// keys from kVkF1, the upper end excluded. A code found nowhere gives 0, which leaves the event to
// its text alone.
int QtKey(int vk) {
  if (vk >= 0x41 && vk <= 0x5A) return Qt::Key_A + (vk - 0x41);
  if (vk >= 0x30 && vk <= 0x39) return Qt::Key_0 + (vk - 0x30);
  if (vk >= native::kVkF1 && vk < native::kVkF1 + 24) return Qt::Key_F1 + (vk - native::kVkF1);
  for (const KeyPair& k : kKeys)
    if (k.vk == vk) return k.qt;
  return 0;
}

// The character a key makes: the event's text (a character of the basic
// plane; the codes above it carry the Ctrl and Alt flags), or the control
// character of Ctrl with a letter where the platform gives no text.
int KeyCharacter(const QKeyEvent* e) {
  const QString text = e->text();
  // Only the first character counts. Half of a surrogate pair is no character by itself, so such
  // text falls through to the key tests below and usually ends as 0.
  if (!text.isEmpty() && !text.at(0).isSurrogate()) return text.at(0).unicode();
  const int key = e->key();
  // Ctrl with a letter counts from 1: Ctrl+C is the third letter, so Key_C - Key_A + 1 = 3.
  if ((e->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 1;
  if (key == Qt::Key_Escape) return 27;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return 13;
  if (key == Qt::Key_Backspace) return 8;
  if (key == Qt::Key_Tab) return 9;
  return 0;
}

class QtWindowSystem : public WindowSystem {
 public:
  QtWindowSystem();
  ~QtWindowSystem() override;

  const char* Name() const override { return "qt"; }
  // The available geometry leaves out what the desktop reserves, such as a panel or task bar, so
  // the frame that CreateFrame sizes from it does not lie under them. Without a screen the size is
  // a default PixelSize.
  PixelSize ScreenSize() override {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect r = screen->availableGeometry();
    return {r.width(), r.height()};
  }

  WindowHandle CreateFrame(const std::string& title) override;
  WindowHandle Frame() const override { return frame_; }
  WindowHandle CreateWindow(bool inFrame, const std::string& title) override;
  void DestroyWindow(WindowHandle window) override;
  void SetTitle(WindowHandle window, const std::string& title) override {
    if (QtWindow* w = Find(window)) Outer(*w)->setWindowTitle(QString::fromStdString(title));
  }
  std::string Title(WindowHandle window) override {
    QtWindow* w = Find(window);
    return w ? Outer(*w)->windowTitle().toStdString() : std::string();
  }
  void SetRect(WindowHandle window, const PixelRect& r) override {
    // The rectangle's right and bottom edges are exclusive: 10, 20, 110, 70 becomes position 10,
    // 20 and size 100 by 50, and Rect adds the size back to give the same four numbers.
    if (QtWindow* w = Find(window)) Outer(*w)->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  PixelRect Rect(WindowHandle window) override {
    QtWindow* w = Find(window);
    if (!w) return {};
    // For a window on the desktop the toolkit's geometry leaves out the system's title bar and
    // border. An MDI sub-window draws its own title bar inside its widget, so there they are
    // included.
    const QRect g = Outer(*w)->geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
  }
  PixelSize ClientSize(WindowHandle window) override {
    QtWindow* w = Find(window);
    if (!w) return {};
    // The frame answers with the room for its documents, the viewport of the MDI area, not with
    // the main window, which also holds the menu bar. This is the size that kResized reports for
    // it too.
    const QSize s = w->frame ? w->area->viewport()->size() : w->widget->size();
    return {s.width(), s.height()};
  }
  void Show(WindowHandle window, bool show) override {
    QtWindow* w = Find(window);
    if (!w) return;
    // A document is two widgets, each with a visibility of its own. Both are switched, so that a
    // shown sub-window does not stand around a client area left hidden.
    if (w->sub) w->widget->setVisible(show);
    Outer(*w)->setVisible(show);
  }
  bool IsVisible(WindowHandle window) override {
    QtWindow* w = Find(window);
    return w && Outer(*w)->isVisible();
  }
  void Activate(WindowHandle window) override {
    QtWindow* w = Find(window);
    if (!w) return;
    // A document is made active through the MDI area, which keeps track of the active sub-window;
    // other windows are raised on the desktop. The focus then goes to the client widget in both
    // cases, since that is the widget that reports the keys.
    if (w->sub && frameWindow_) {
      frameWindow_->area->setActiveSubWindow(w->sub);
    } else {
      Outer(*w)->raise();
      Outer(*w)->activateWindow();
    }
    w->widget->setFocus();
  }
  WindowHandle ActiveWindow() override {
    // The frame's active document is asked for first, because the toolkit's active window is then
    // the frame around it and would hide which document is meant. Without one, the active
    // top-level window is matched against the records, and the answer is null when it is none of
    // them.
    if (frameWindow_) {
      if (QMdiSubWindow* sub = frameWindow_->area->activeSubWindow())
        for (const auto& w : windows_)
          if (w->sub == sub) return w.get();
    }
    QWidget* active = QApplication::activeWindow();
    for (const auto& w : windows_)
      if (Outer(*w) == active) return w.get();
    return nullptr;
  }

  void Present(WindowHandle window, const Raster& raster) override {
    QtWindow* w = Find(window);
    // The frame shows its document area and has no picture, so a raster for it is ignored.
    if (!w || w->frame) return;
    if (raster.Width() <= 0 || raster.Height() <= 0) {
      // An empty raster clears the picture, and the next paint leaves the client area white.
      w->image = QImage();
    } else {
      QImage view(raster.Row(0), raster.Width(), raster.Height(), qsizetype(raster.Stride()), QImage::Format_RGB888);
      // The view lies on the raster's own memory without owning it. The deep copy lets the caller
      // change or free the raster while the window still repaints from this image later.
      w->image = view.copy();
    }
    // Asks for a repaint; the painting itself happens when the toolkit next handles its events, so
    // several calls before a Pump may end in one paint.
    w->widget->update();
  }
  bool Grab(WindowHandle window, Raster& out) override {
    QtWindow* w = Find(window);
    if (!w) return false;
    const QImage image = w->widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
    out.Resize(image.width(), image.height());
    // Copied row by row because QImage pads each row to a multiple of four bytes: a picture 5
    // pixels wide has 15 bytes of pixels in a row of 16, and the 15 are copied.
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.Row(y), image.constScanLine(y), size_t(image.width()) * 3);
    return true;
  }

  bool SetClipboardImage(const Raster& picture) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || picture.Width() <= 0 || picture.Height() <= 0) return false;
    const QImage view(picture.Row(0), picture.Width(), picture.Height(), qsizetype(picture.Stride()),
                      QImage::Format_RGB888);
    // The clipboard keeps its picture after this call returns, so it gets a copy that does not
    // depend on the raster's memory.
    clipboard->setImage(view.copy());
    return true;
  }
  bool ClipboardImage(Raster& out) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QImage image = clipboard->image().convertToFormat(QImage::Format_RGB888);
    // A clipboard that holds text or nothing gives a null image, and converting it keeps it null.
    // `out` is then left as it was.
    if (image.isNull()) return false;
    out.Resize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) std::memcpy(out.Row(y), image.constScanLine(y), size_t(image.width()) * 3);
    return true;
  }

  int CascadeStep() override {
    QStyle* style = QApplication::style();
    // The height of a title bar plus the frame's width: moved by this much, the next document
    // leaves the title of the one below it in view.
    return style->pixelMetric(QStyle::PM_TitleBarHeight) + style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  }
  void SetCursorShape(int kind) override;
  int CursorShape() const override { return cursor_; }
  PixelPoint CursorPosition() override {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
  }
  void SetCapture(WindowHandle window) override {
    // The old holder lets the mouse go before the new one grabs it. The handle is looked up again
    // rather than used directly, and an unknown or null window leaves nobody holding the mouse.
    if (QtWindow* old = Find(capture_)) old->widget->releaseMouse();
    capture_ = Find(window) ? window : nullptr;
    if (QtWindow* w = Find(capture_)) w->widget->grabMouse();
  }
  WindowHandle Capture() const override { return capture_; }

  MenuHandle CreateMenu(bool bar) override;
  void DestroyMenu(MenuHandle menu) override;
  void AppendMenuEntry(MenuHandle menu, const MenuEntry& entry) override;
  void RemoveMenuEntry(MenuHandle menu, int position) override;
  void SetMenuEntryState(MenuHandle menu, int position, bool checked, bool grayed) override;
  std::vector<MenuEntry> MenuEntries(MenuHandle menu) override;
  void SetMenuBar(WindowHandle window, MenuHandle bar) override;
  MenuHandle MenuBar(WindowHandle window) override {
    QtWindow* w = Find(window);
    return w ? w->bar : nullptr;
  }

  WindowHandle CreateDialog(const std::string& title, PixelSize client) override;
  WindowHandle CreateFileDialog(const std::string& title, const std::vector<std::string>& filters, bool save,
                                bool mustExist, const std::string& folder, const std::string& file) override;
  PixelSize DialogCharSize() override {
    const QFontMetrics m(QApplication::font());
    return {m.averageCharWidth(), m.height()};
  }
  int TextWidth(const std::string& text) override {
    return QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(text));
  }
  ControlHandle CreateControl(WindowHandle dialog, const ControlSpec& spec) override;
  void DestroyControl(ControlHandle control) override;
  ControlHandle FindControl(WindowHandle dialog, int32_t id) override {
    QtWindow* w = Find(dialog);
    if (!w) return nullptr;
    // Where several controls of a box have the same id, the one created first is found.
    for (const auto& c : w->controls)
      if (c->spec.id == id) return c.get();
    return nullptr;
  }
  void SetControlText(ControlHandle control, const std::string& text) override;
  std::string ControlText(ControlHandle control) override;
  void SetControlChecked(ControlHandle control, bool on) override {
    // For buttons, radio buttons and check boxes; other controls ignore it. setChecked sends no
    // clicked signal, the one CreateControl listens to, so the program's own change is not
    // reported back.
    if (QtControl* c = Control(control))
      if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) b->setChecked(on);
  }
  bool ControlChecked(ControlHandle control) override {
    QtControl* c = Control(control);
    auto* b = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
    return b && b->isChecked();
  }
  void EnableControl(ControlHandle control, bool on) override {
    if (QtControl* c = Control(control)) c->widget->setEnabled(on);
  }
  bool ControlEnabled(ControlHandle control) override {
    QtControl* c = Control(control);
    return c && c->widget->isEnabled();
  }
  void FocusControl(ControlHandle control) override {
    // Goes through MoveFocus and not straight to the widget, so that an edit field left this way
    // reports its change.
    if (QtControl* c = Control(control)) MoveFocus(*c->dialog, c);
  }
  ControlHandle FocusedControl(WindowHandle dialog) override {
    QtWindow* w = Find(dialog);
    return w ? w->focus : nullptr;
  }
  void SetDefaultButton(ControlHandle control, bool on) override {
    QtControl* c = Control(control);
    if (auto* b = c ? qobject_cast<QPushButton*>(c->widget) : nullptr) b->setDefault(on);
  }
  void SetScrollRange(ControlHandle control, int minimum, int maximum) override;
  void SetScrollPosition(ControlHandle control, int position) override;
  int ScrollPosition(ControlHandle control) override {
    QtControl* c = Control(control);
    auto* bar = c ? qobject_cast<QScrollBar*>(c->widget) : nullptr;
    return bar ? bar->value() : 0;
  }
  void InsertRow(ControlHandle control, int index, const std::string& text) override;
  void RemoveRow(ControlHandle control, int index) override;
  void ClearRows(ControlHandle control) override;
  std::vector<std::string> Rows(ControlHandle control) override;
  void SelectRow(ControlHandle control, int index, bool on) override;
  int CurrentRow(ControlHandle control) override;
  bool RowSelected(ControlHandle control, int index) override;
  void PresentControl(ControlHandle control, const Raster& raster) override;

  void Pump(int waitMs) override;
  void Inject(const NativeEvent& event) override;

  // From the widgets.
  void Report(const NativeEvent& e) { Post(e); }
  void FrameAreaResized(QtWindow& frame, QSize size);
  // Turns a handle into its record by searching, without reading through the handle first. A null
  // handle or one of a destroyed window therefore gives null, and the calls of the program can
  // return quietly on it.
  QtWindow* Find(WindowHandle window) const {
    if (!window) return nullptr;
    for (const auto& w : windows_)
      if (w.get() == window) return w.get();
    return nullptr;
  }

  // The focus moves to the control (none: out of the box's controls); an
  // edit field left says so.
  void MoveFocus(QtWindow& dialog, QtControl* to, bool fromSystem = false) {
    QtControl* from = dialog.focus;
    // Ends the recursion: setFocus below can bring a FocusIn to the ControlFilter, which calls
    // back here with the control that is already recorded.
    if (from == to) return;
    // Recorded before the widget gets the focus, so that the callback from the filter finds
    // nothing left to do.
    dialog.focus = to;
    // A move that came from the system has already happened in the toolkit; only one the program
    // asks for has to be carried out.
    if (to && !fromSystem) to->widget->setFocus();
    // An edit field the user changed says it was left.
    auto* edit = from ? qobject_cast<QLineEdit*>(from->widget) : nullptr;
    if (edit && edit->isModified()) {
      // Cleared before the report, so one change is reported once: leaving the field again without
      // typing says nothing. Text set by the program does not count either, since setText clears
      // the mark.
      edit->setModified(false);
      Report({native::kControl, &dialog, from->spec.id, 11});
    }
  }
  // Searches the controls of all windows, so a handle needs no box beside it and one that is gone
  // gives null.
  QtControl* Control(ControlHandle control) const {
    if (!control) return nullptr;
    for (const auto& w : windows_)
      for (const auto& c : w->controls)
        if (c.get() == control) return c.get();
    return nullptr;
  }

 private:
  // The widget that carries title, position and visibility: the sub-window of a document, the main
  // window of a window of its own, and for the frame and the boxes the widget itself. `widget`
  // stays the client area, so code that needs both has to keep them apart.
  static QWidget* Outer(QtWindow& w) {
    if (w.sub) return w.sub;
    if (w.top) return w.top;
    return w.widget;
  }
  QtMenu* FindMenu(MenuHandle menu) const {
    for (const auto& m : menus_)
      if (m.get() == menu) return m.get();
    return nullptr;
  }
  // The toolkit's menu bar that shows the window's bar: the frame's or its
  // own main window's; none for a document of the frame.
  static QMenuBar* ToolkitBar(QtWindow& w) {
    // The cast holds because CreateFrame gives the frame a QMainWindow as its widget.
    if (w.frame) return static_cast<QMainWindow*>(w.widget)->menuBar();
    return w.top ? w.top->menuBar() : nullptr;
  }
  // The widget that holds a menu's actions while they are shown.
  static QWidget* Holder(QtMenu& m) {
    // A popup has its holder from creation on. A bar has none until a window with a toolkit bar
    // shows it, and its entries then wait in `items` for ShowBar.
    if (!m.bar) return m.popup;
    return m.window ? ToolkitBar(*m.window) : nullptr;
  }
  // The window whose bar the menu stands in, none while it stands in none.
  static QtWindow* Owner(QtMenu* m) {
    while (m && m->parent) m = m->parent;
    // The climb ends at the topmost menu. Only a bar has a window, so a popup shown on its own
    // gives null and its events carry no window, just the menu.
    return m && m->bar ? m->window : nullptr;
  }
  void UserInDialog(QtWindow& w, const NativeEvent& e);
  // The toolkit's action of an entry, added to the widget that shows it.
  QAction* AddAction(QtMenu& menu, QWidget* holder, QtMenu::Item& item);
  static void ShowState(QAction* action, const MenuEntry& entry);
  // The bar's entries shown anew in the toolkit's bar of its window.
  void ShowBar(QtMenu& bar);
  // The first entry with the id in the menu and its popups, depth first: a
  // popup entry when `popup`, else a command.
  QtMenu::Item* FindEntry(QtMenu* menu, uint32_t id, bool popup);

  // The records own nothing of the toolkit's: DestroyWindow deletes the widgets itself, then takes
  // the record out.
  std::vector<std::unique_ptr<QtWindow>> windows_;
  std::vector<std::unique_ptr<QtMenu>> menus_;
  WindowHandle frame_ = nullptr;
  // The same record as frame_, typed; CreateFrame sets the two together and DestroyWindow clears
  // them together.
  QtWindow* frameWindow_ = nullptr;
  WindowHandle capture_ = nullptr;
  // The kind as the program gave it, not the toolkit's shape, so that CursorShape returns the same
  // number even for a kind shown as the plain arrow.
  int cursor_ = 0;
};

// The client area of a window: it paints the raster and reports the rest.
class RasterWidget : public QWidget {
 public:
  explicit RasterWidget(QtWindow& window) : window_(window) {
    // Strong focus lets a click as well as Tab give the widget the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, the toolkit would send moves only while a button is held.
    setMouseTracking(true);
    // Tells the toolkit that the widget fills all its pixels, so it does not clear the background
    // first. paintEvent keeps that promise with its white fill, which also covers what a raster
    // smaller than the window leaves free.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!window_.image.isNull()) painter.drawImage(0, 0, window_.image);
  }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(native::kMouseMove, e, Buttons(e->buttons())); }
  void mousePressEvent(QMouseEvent* e) override { Mouse(native::kButtonDown, e, Button(e->button())); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(native::kButtonUp, e, Button(e->button())); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(native::kDoubleClick, e, Button(e->button())); }
  void keyPressEvent(QKeyEvent* e) override { Key(native::kKeyDown, e); }
  void keyReleaseEvent(QKeyEvent* e) override {
    // A held key repeats as pairs of release and press. The repeated releases are dropped, so the
    // program sees a row of key downs and one key up at the end.
    if (!e->isAutoRepeat()) Key(native::kKeyUp, e);
  }
  void resizeEvent(QResizeEvent*) override { window_.system->Report({native::kResized, &window_, width(), height()}); }
  // Tab belongs to the program, not to the focus chain.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  // Press, release and double click pass a button number, a move passes the mask of held buttons;
  // both travel in the same field of the event, so the reader has to look at the code first.
  void Mouse(int32_t code, QMouseEvent* e, int buttons) {
    const QPoint p = e->position().toPoint();
    window_.system->Report({code, &window_, p.x(), p.y(), buttons, Modifiers(e->modifiers())});
  }
  void Key(int32_t code, QKeyEvent* e) {
    int vk = VirtualKey(e->key());
    const int ch = KeyCharacter(e);
    // A letter whose toolkit key is outside the known ones still gets a code from its character:
    // 'q' is 113, and 113 - 97 + 65 = 81, the code of the letter Q. A character that is no small
    // Latin letter goes out with code 0.
    if (!vk && ch >= 'a' && ch <= 'z') vk = ch - 'a' + 'A';
    if (!vk && !ch) return;  // a modifier alone
    window_.system->Report({code, &window_, vk, ch, Modifiers(e->modifiers())});
  }

  QtWindow& window_;
};

// The MDI sub-window's own moves and close requests.
class SubWindowFilter : public QObject {
 public:
  // The sub-window owns its filter.
  SubWindowFilter(QtWindow& window, QObject* owner) : QObject(owner), window_(window) {}

 protected:
  bool eventFilter(QObject* object, QEvent* e) override {
    // The filter is installed on the sub-window alone; the test keeps it to that object.
    if (object != window_.sub) return false;
    if (e->type() == QEvent::Close) {
      // The request is refused and swallowed, so the toolkit does not close anything. The document
      // goes when the program answers kClose with DestroyWindow.
      e->ignore();
      window_.system->Report({native::kClose, &window_});
      return true;
    }
    // The move is reported and then let through, since returning false leaves the toolkit to
    // handle it as usual.
    if (e->type() == QEvent::Move)
      window_.system->Report({native::kMoved, &window_, window_.sub->x(), window_.sub->y()});
    return false;
  }

 private:
  QtWindow& window_;
};

// The main window of a window of its own: its moves and close requests.
class OwnFrame : public QMainWindow {
 public:
  explicit OwnFrame(QtWindow& window) : window_(window) {}

 protected:
  // For a top-level window x() and y() count from the corner of the system's border, the same
  // point that move() sets in Inject, and not the corner of geometry() that Rect gives.
  void moveEvent(QMoveEvent*) override { window_.system->Report({native::kMoved, &window_, x(), y()}); }
  void closeEvent(QCloseEvent* e) override {
    // Refusing the event keeps the window open; the report leaves the decision to the program, as
    // for a document.
    e->ignore();
    window_.system->Report({native::kClose, &window_});
  }

 private:
  QtWindow& window_;
};

// The frame's document area. It lets the toolkit arrange its sub-windows first and then passes on
// the size of the viewport, which is the part documents can be seen in, to FrameAreaResized.
class FrameArea : public QMdiArea {
 public:
  explicit FrameArea(QtWindow& frame) : frame_(frame) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QMdiArea::resizeEvent(e);
    frame_.system->FrameAreaResized(frame_, viewport()->size());
  }

 private:
  QtWindow& frame_;
};

// The frame's main window: a close request is refused and reported. The change of state is also
// sent when the window is maximized or restored, so isMinimized picks out the one case that is
// reported.
class FrameWidget : public QMainWindow {
 public:
  explicit FrameWidget(QtWindow& frame) : frame_(frame) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    frame_.system->Report({native::kClose, &frame_});
  }
  void changeEvent(QEvent* e) override {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isMinimized()) frame_.system->Report({native::kMinimized, &frame_});
  }

 private:
  QtWindow& frame_;
};

// A dialog box: closing it (its close box, Escape) is the program's to answer.
class DialogWidget : public QDialog {
 public:
  DialogWidget(QtWindow& window, QWidget* owner) : QDialog(owner), window_(window) {}

  // The toolkit calls this for Escape. The base class is not called, which would hide the box, so
  // the box stays open until the program acts on the report.
  void reject() override { window_.system->Report({native::kClose, &window_}); }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The base class would turn a close into a call of reject; answering here keeps it to one
    // report.
    e->ignore();
    window_.system->Report({native::kClose, &window_});
  }

 private:
  QtWindow& window_;
};

// A panel or a swatch: the picture the program gave it; a swatch reports a click.
class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(QtControl& control, QWidget* parent) : QWidget(parent), control_(control) {
    // A swatch takes the keyboard like a button, so that the space bar can press it; a panel is a
    // picture and stays out of the focus chain.
    if (control.spec.type == ControlType::kSwatch) setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!control_.image.isNull()) painter.drawImage(0, 0, control_.image);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A click counts when the button is let go inside the swatch, so a press can be taken back by
    // dragging away first, as with a push button.
    if (control_.spec.type == ControlType::kSwatch && e->button() == Qt::LeftButton && rect().contains(e->pos()))
      control_.dialog->system->Report({native::kControl, control_.dialog, control_.spec.id, 0});
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (control_.spec.type == ControlType::kSwatch && e->key() == Qt::Key_Space)
      control_.dialog->system->Report({native::kControl, control_.dialog, control_.spec.id, 0});
    else
      QWidget::keyPressEvent(e);
  }

 private:
  QtControl& control_;
};

// A control's focus, and the keys an edit field reports: Enter and Escape.
class ControlFilter : public QObject {
 public:
  ControlFilter(QtControl& control, QObject* owner) : QObject(owner), control_(control) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    QtWindow& box = *control_.dialog;
    if (e->type() == QEvent::FocusIn) {
      // True marks a move that the toolkit has already made: the record follows and setFocus is
      // not called again. The event itself goes on to the widget, because the filter returns
      // false.
      box.system->MoveFocus(box, &control_, true);
    } else if (e->type() == QEvent::KeyPress && control_.spec.type == ControlType::kEdit) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        // Enter and Escape settle the field, so the mark of a change is cleared; otherwise leaving
        // the field afterwards would report it a second time with code 11.
        static_cast<QLineEdit*>(control_.widget)->setModified(false);
        // Code 10 is Enter and 12 is Escape.
        box.system->Report({native::kControl, &box, control_.spec.id, key == Qt::Key_Escape ? 12 : 10});
        // The key stops here. Passed on, it would reach the dialog, where Enter presses the
        // default button and Escape asks to close the box.
        return true;
      }
      // The third function key asks for the text last committed back.
      if (key == Qt::Key_F3) {
        box.system->Report({native::kControl, &box, control_.spec.id, native::kEditRestore});
        return true;
      }
    }
    return false;
  }

 private:
  QtControl& control_;
};

QtWindowSystem::QtWindowSystem() = default;

// Each pass takes out one window, so the loop ends; the front is taken once nothing but the frame
// is left. Menus go after the windows, and as DestroyMenu also destroys the popups below a menu,
// the front is looked up afresh each time.
QtWindowSystem::~QtWindowSystem() {
  while (!windows_.empty()) {
    // Documents before the frame that holds them.
    auto it = std::find_if(windows_.begin(), windows_.end(), [](const auto& w) { return !w->frame; });
    DestroyWindow(it != windows_.end() ? it->get() : windows_.front().get());
  }
  while (!menus_.empty()) DestroyMenu(menus_.front().get());
}

WindowHandle QtWindowSystem::CreateFrame(const std::string& title) {
  // There is one frame at a time: a second call returns the existing one and its title is not
  // used.
  if (frame_) return frame_;
  auto w = std::make_unique<QtWindow>();
  w->system = this;
  w->frame = true;
  auto* main = new FrameWidget(*w);
  auto* area = new FrameArea(*w);
  main->setCentralWidget(area);
  main->setWindowTitle(QString::fromStdString(title));
  w->widget = main;
  w->area = area;
  QtWindow* record = w.get();
  // The toolkit also signals with a null sub-window when none is active any more. The test of
  // x->sub keeps that from matching the windows that have no sub-window, which would report them
  // as activated.
  QObject::connect(area, &QMdiArea::subWindowActivated, [this](QMdiSubWindow* sub) {
    for (const auto& x : windows_)
      if (x->sub && x->sub == sub) Report({native::kActivated, x.get()});
  });
  frame_ = record;
  frameWindow_ = record;
  // The record is in the list before the window is shown, since showing it can already send resize
  // events that name it.
  windows_.push_back(std::move(w));
  // Most of the screen, as a main window opens.
  const PixelSize screen = ScreenSize();
  // A twentieth of the screen stays free on each side: on 1920 by 1080 the frame starts at 96, 54
  // and is 1728 by 972.
  main->setGeometry(screen.width / 20, screen.height / 20, screen.width * 9 / 10, screen.height * 9 / 10);
  main->show();
  // The size after showing becomes the base that later resizes are compared with.
  record->areaSize = {area->viewport()->width(), area->viewport()->height()};
  return record;
}

void QtWindowSystem::FrameAreaResized(QtWindow& frame, QSize size) {
  const PixelSize before = frame.areaSize;
  frame.areaSize = {size.width(), size.height()};
  // The toolkit may send a resize that leaves the viewport as it was; the program hears of real
  // changes only. The report has the new size in its first two numbers and the old size in the
  // next two.
  if (before == frame.areaSize) return;
  Report({native::kResized, &frame, size.width(), size.height(), before.width, before.height});
}

WindowHandle QtWindowSystem::CreateWindow(bool inFrame, const std::string& title) {
  auto w = std::make_unique<QtWindow>();
  w->system = this;
  auto* widget = new RasterWidget(*w);
  w->widget = widget;
  // Without a frame a window meant for it becomes a window of its own, so the call still gives a
  // usable handle.
  if (inFrame && frameWindow_) {
    w->sub = frameWindow_->area->addSubWindow(widget);
    // The sub-window must stay until DestroyWindow deletes it; deleted by the toolkit on a close,
    // it would leave the record with a dead pointer.
    w->sub->setAttribute(Qt::WA_DeleteOnClose, false);
    w->sub->installEventFilter(new SubWindowFilter(*w, w->sub));
    // Documents start hidden, like windows of their own, until the program calls Show.
    w->sub->hide();
  } else {
    // A main window of its own, so that it can show a menu bar.
    w->top = new OwnFrame(*w);
    w->top->setCentralWidget(widget);
  }
  Outer(*w)->setWindowTitle(QString::fromStdString(title));
  WindowHandle handle = w.get();
  windows_.push_back(std::move(w));
  return handle;
}

void QtWindowSystem::DestroyWindow(WindowHandle window) {
  QtWindow* w = Find(window);
  if (!w) return;
  // The mouse is released while the widget still exists, and capture_ does not keep the handle of
  // a window that is gone.
  if (capture_ == window) SetCapture(nullptr);
  // Events waiting in the queue name the window by its handle, which is about to mean nothing.
  DropEvents(window);
  if (w->frame) {
    frame_ = nullptr;
    frameWindow_ = nullptr;
  }
  // The toolkit's bar goes with the window; the popups stay the program's.
  if (w->bar) {
    // The actions belong to the toolkit's bar, which is deleted with the window. The bar's record
    // lives on and may be shown by another window, so it must not keep pointers to them.
    for (QtMenu::Item& item : w->bar->items) item.action = nullptr;
    w->bar->window = nullptr;
  }
  w->focus = nullptr;
  w->controls.clear();
  QWidget* outer = Outer(*w);
  outer->hide();
  // Deletes the client area too, as a child of the outer widget. This comes before the record is
  // erased, because the widgets and their filters hold references to the record.
  delete outer;
  windows_.erase(std::find_if(windows_.begin(), windows_.end(), [w](const auto& p) { return p.get() == w; }));
}

void QtWindowSystem::SetCursorShape(int kind) {
  // Kinds without a case of their own are remembered as they are and show the arrow.
  cursor_ = kind;
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (kind) {
    case 1:
      shape = Qt::CrossCursor;
      break;
    case 2:
      shape = Qt::SizeAllCursor;
      break;
    case 5:
      shape = Qt::WaitCursor;
      break;
    case 7:
      shape = Qt::SizeHorCursor;
      break;
    case 8:
      shape = Qt::SizeVerCursor;
      break;
    case 9:
      shape = Qt::SizeFDiagCursor;
      break;
    case 10:
      shape = Qt::SizeBDiagCursor;
      break;
    case 11:
      shape = Qt::IBeamCursor;
      break;
    default:
      break;
  }
  // Set on the client widgets, not on the frame, whose menu bar and document area keep the
  // toolkit's own cursor.
  for (const auto& w : windows_)
    if (!w->frame) w->widget->setCursor(shape);
}

// ---------------------------------------------------------------------------
// Menus

MenuHandle QtWindowSystem::CreateMenu(bool bar) {
  auto m = std::make_unique<QtMenu>();
  m->bar = bar;
  QtMenu* record = m.get();
  if (!bar) {
    m->popup = new QMenu();
    // The program sets the check marks and greys of a menu before it shows.
    QObject::connect(m->popup, &QMenu::aboutToShow, [this, record] {
      // Sent as an urgent event, from inside the toolkit's signal that comes just before the popup
      // is drawn. A mark or grey that the program set after the popup was on screen would come too
      // late for this opening.
      Urgent({native::kMenuInit, Owner(record), 0, 0, 0, 0, record});
    });
  }
  menus_.push_back(std::move(m));
  return record;
}

void QtWindowSystem::DestroyMenu(MenuHandle menu) {
  QtMenu* m = FindMenu(menu);
  if (!m) return;
  if (m->bar && m->window) {
    if (QMenuBar* shown = ToolkitBar(*m->window)) shown->clear();
    m->window->bar = nullptr;
    m->window = nullptr;
  }
  if (m->parent) {
    // Still an entry of another menu: the entry goes too.
    for (QtMenu::Item& item : m->parent->items)
      if (item.entry.popup == m) {
        item.entry.popup = nullptr;
        item.action = nullptr;
      }
  }
  // The handles are collected first, and each popup is cut from its parent before it is destroyed.
  // The nested call then does not reach back into the entries of the menu that is being taken
  // apart here.
  std::vector<MenuHandle> popups;
  for (const QtMenu::Item& item : m->items)
    if (item.entry.popup) popups.push_back(item.entry.popup);
  for (MenuHandle popup : popups) {
    if (QtMenu* child = FindMenu(popup)) child->parent = nullptr;
    DestroyMenu(popup);
  }
  // Null for a bar, where the delete does nothing.
  delete m->popup;
  // Searched anew, since destroying the popups has shifted the positions in the list.
  menus_.erase(std::find_if(menus_.begin(), menus_.end(), [m](const auto& p) { return p.get() == m; }));
}

void QtWindowSystem::ShowState(QAction* action, const MenuEntry& entry) {
  // An entry of a bar that no window shows has no action yet; its state waits in the entry and is
  // applied when AddAction makes one.
  if (!action || entry.separator) return;
  // An entry without a mark is not checkable at all, so a click on it cannot put one there. A
  // marked entry does toggle when clicked, and the handler in AddAction turns it back.
  action->setCheckable(entry.checked);
  action->setChecked(entry.checked);
  action->setEnabled(!entry.grayed);
}

// Makes what the toolkit shows for an entry, one of three kinds: a separator, a popup, or a
// command. Separators and commands are new actions owned by the holder. A popup uses the action
// that its own QMenu already has, which the holder does not own; RemoveMenuEntry relies on that
// difference.
QAction* QtWindowSystem::AddAction(QtMenu& menu, QWidget* holder, QtMenu::Item& item) {
  const MenuEntry& e = item.entry;
  QAction* action = nullptr;
  if (e.separator) {
    action = new QAction(holder);
    action->setSeparator(true);
  } else if (QtMenu* child = FindMenu(e.popup)) {
    child->parent = &menu;
    child->popup->setTitle(QString::fromStdString(e.label));
    action = child->popup->menuAction();
  } else {
    action = new QAction(QString::fromStdString(e.label), holder);
    // The id is copied and the menu is taken by its stable address. A reference to the item would
    // not last, as the entries sit in a vector that moves them when it grows.
    const uint32_t id = e.id;
    QtMenu* record = &menu;
    QObject::connect(action, &QAction::triggered, [this, record, id, action] {
      // The check mark is the program's to set: a checkable entry keeps it.
      if (action->isCheckable()) action->setChecked(!action->isChecked());
      Report({native::kMenuCommand, Owner(record), int32_t(id), 0, 0, 0, record});
    });
    // Hovering is reported like a choice but with its own code, so that the program can follow the
    // highlighted entry, for instance with a line of help.
    QObject::connect(action, &QAction::hovered, [this, record, id] {
      Report({native::kMenuSelect, Owner(record), int32_t(id), 0, 0, 0, record});
    });
  }
  ShowState(action, e);
  holder->addAction(action);
  // Kept so that later changes of state and a removal find the action again.
  item.action = action;
  return action;
}

void QtWindowSystem::ShowBar(QtMenu& bar) {
  QMenuBar* shown = bar.window ? ToolkitBar(*bar.window) : nullptr;
  if (!shown) return;
  // The toolkit's bar is emptied and filled again from the records, and each entry's action
  // pointer is replaced on the way, so old pointers do not stay behind.
  shown->clear();
  for (QtMenu::Item& item : bar.items) AddAction(bar, shown, item);
}

void QtWindowSystem::AppendMenuEntry(MenuHandle menu, const MenuEntry& entry) {
  QtMenu* m = FindMenu(menu);
  if (!m) return;
  // Recorded in any case; the action follows now if the menu has a holder, else when a window
  // shows the bar.
  m->items.push_back({entry, nullptr});
  if (QWidget* holder = Holder(*m)) AddAction(*m, holder, m->items.back());
}

void QtWindowSystem::RemoveMenuEntry(MenuHandle menu, int position) {
  QtMenu* m = FindMenu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return;
  QtMenu::Item& item = m->items[size_t(position)];
  // The popup lives on as a menu of its own and can be appended elsewhere; it only loses its place
  // below this menu.
  if (QtMenu* child = FindMenu(item.entry.popup)) child->parent = nullptr;
  if (QWidget* holder = Holder(*m); holder && item.action) {
    holder->removeAction(item.action);
    // A command or separator is owned by the holder and goes now. The action of a popup belongs to
    // the popup's QMenu, which still needs it, so it is merely taken out of the holder.
    if (item.action->parent() == holder) delete item.action;
  }
  m->items.erase(m->items.begin() + position);
}

void QtWindowSystem::SetMenuEntryState(MenuHandle menu, int position, bool checked, bool grayed) {
  QtMenu* m = FindMenu(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return;
  QtMenu::Item& item = m->items[size_t(position)];
  // The record is changed together with what is shown, so that a bar moved to another window later
  // gets the same marks.
  item.entry.checked = checked;
  item.entry.grayed = grayed;
  ShowState(item.action, item.entry);
}

std::vector<MenuEntry> QtWindowSystem::MenuEntries(MenuHandle menu) {
  std::vector<MenuEntry> entries;
  QtMenu* m = FindMenu(menu);
  if (!m) return entries;
  for (const QtMenu::Item& item : m->items) {
    MenuEntry e = item.entry;
    // A shown entry is read back from the toolkit, so the answer tells what the user sees; an
    // entry without an action gives what the program recorded. The id and the popup come from the
    // record in both cases.
    if (const QAction* a = item.action) {
      // What the toolkit shows.
      e.separator = a->isSeparator();
      if (!e.separator) {
        e.label = a->text().toStdString();
        e.checked = a->isCheckable() && a->isChecked();
        e.grayed = !a->isEnabled();
      }
    }
    entries.push_back(e);
  }
  return entries;
}

void QtWindowSystem::SetMenuBar(WindowHandle window, MenuHandle menu) {
  QtWindow* w = Find(window);
  if (!w) return;
  QtMenu* bar = FindMenu(menu);
  // A popup cannot serve as a bar and is treated like no bar.
  if (bar && !bar->bar) bar = nullptr;
  if (w->bar == bar) return;
  // Moving a bar from one window to another first empties the toolkit's bar of the old one. Its
  // actions need no reset here, because ShowBar below gives the entries new ones when the new
  // window has a toolkit bar.
  if (QtWindow* other = bar ? bar->window : nullptr) {
    // A bar is shown by one window at a time.
    other->bar = nullptr;
    if (QMenuBar* shown = ToolkitBar(*other)) shown->clear();
  }
  // The bar that was here is let go but not destroyed: it stays the program's and can be shown
  // again.
  if (w->bar) {
    for (QtMenu::Item& item : w->bar->items) item.action = nullptr;
    w->bar->window = nullptr;
  }
  w->bar = bar;
  if (bar) {
    bar->window = w;
    ShowBar(*bar);
  } else if (QMenuBar* shown = ToolkitBar(*w)) {
    shown->clear();
  }
}

QtMenu::Item* QtWindowSystem::FindEntry(QtMenu* menu, uint32_t id, bool popup) {
  if (!menu) return nullptr;
  for (QtMenu::Item& item : menu->items) {
    if (item.entry.separator) continue;
    // A popup and a command may have the same number, so both the id and the kind have to agree.
    // For example, a search for command 5 passes a popup entry with id 5 and goes on inside it.
    if (item.entry.id == id && (item.entry.popup != nullptr) == popup) return &item;
    if (item.entry.popup)
      if (QtMenu::Item* found = FindEntry(FindMenu(item.entry.popup), id, popup)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Dialog boxes

WindowHandle QtWindowSystem::CreateDialog(const std::string& title, PixelSize client) {
  auto w = std::make_unique<QtWindow>();
  w->system = this;
  w->dialog = true;
  QWidget* owner = frameWindow_ ? frameWindow_->widget : nullptr;
  auto* box = new DialogWidget(*w, owner);
  box->setWindowTitle(QString::fromStdString(title));
  box->setWindowModality(Qt::ApplicationModal);
  // The size given is that of the client area, without the title bar, and the user cannot change
  // it.
  box->setFixedSize(client.width, client.height);
  w->widget = box;
  WindowHandle handle = w.get();
  windows_.push_back(std::move(w));
  return handle;
}

WindowHandle QtWindowSystem::CreateFileDialog(const std::string& title, const std::vector<std::string>& filters,
                                              bool save, bool mustExist, const std::string& folder,
                                              const std::string& file) {
  auto w = std::make_unique<QtWindow>();
  w->system = this;
  w->dialog = true;
  QWidget* owner = frameWindow_ ? frameWindow_->widget : nullptr;
  auto* box = new QFileDialog(owner, QString::fromStdString(title), QString::fromStdString(folder));
  // The toolkit's own dialog is a widget in this process, which Inject can drive like the other
  // boxes; a dialog of the desktop could not be reached that way.
  box->setOption(QFileDialog::DontUseNativeDialog);
  // The toolkit does not ask before an existing file is chosen for saving; the file goes to the
  // program as it is.
  box->setOption(QFileDialog::DontConfirmOverwrite);
  box->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box->setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList list;
  for (const std::string& f : filters) list << QString::fromStdString(f);
  box->setNameFilters(list);
  if (!file.empty()) box->selectFile(QString::fromStdString(file));
  box->setWindowModality(Qt::ApplicationModal);
  QtWindow* record = w.get();
  // One signal covers both outcomes. An accepted box reports kControl with id 1 and the path as
  // text; a cancelled one, or one without a file, reports kClose like the close box of any window.
  // The first path is taken, since one file is asked for.
  QObject::connect(box, &QFileDialog::finished, [this, record, box](int result) {
    const QStringList chosen = box->selectedFiles();
    if (result == QDialog::Accepted && !chosen.isEmpty())
      Report({native::kControl, record, 1, 0, 0, 0, nullptr, chosen.front().toStdString()});
    else
      Report({native::kClose, record});
  });
  w->widget = box;
  windows_.push_back(std::move(w));
  return record;
}

ControlHandle QtWindowSystem::CreateControl(WindowHandle dialog, const ControlSpec& spec) {
  QtWindow* w = Find(dialog);
  // Controls stand in boxes only, so a document or the frame gives null.
  if (!w || !w->dialog) return nullptr;
  auto c = std::make_unique<QtControl>();
  c->dialog = w;
  // Copied before the widget is made: PictureWidget reads the type from the record in its
  // constructor.
  c->spec = spec;
  QtControl* record = c.get();
  QWidget* box = w->widget;
  const QString text = QString::fromStdString(spec.text);
  // The way from a widget's signal to the queue, shared by the controls below. It stays silent
  // while `setting` is up. The code tells what happened: 0 a click, 1 a row chosen, 3 a row
  // double-clicked, 5 a scroll bar moved, with the row or position as the value.
  auto report = [this, record](int32_t code, int32_t value) {
    if (!record->setting) Report({native::kControl, record->dialog, record->spec.id, code, value});
  };
  QWidget* widget = nullptr;
  switch (spec.type) {
    case ControlType::kPushButton: {
      auto* b = new QPushButton(text, box);
      // In a dialog the toolkit makes push buttons automatic defaults, so Enter would press
      // whichever has the focus. Switched off, the default is the button the program names.
      b->setAutoDefault(false);
      b->setDefault(spec.defaultButton);
      QObject::connect(b, &QPushButton::clicked, [report] { report(0, 0); });
      widget = b;
      break;
    }
    case ControlType::kRadioButton:
    case ControlType::kCheckBox: {
      QAbstractButton* b = spec.type == ControlType::kRadioButton
                               ? static_cast<QAbstractButton*>(new QRadioButton(text, box))
                               : new QCheckBox(text, box);
      // Radio buttons in one box would otherwise exclude each other: marking one would clear its
      // neighbours, and a marked one could not be cleared. The groups are the program's matter.
      b->setAutoExclusive(false);
      // The check mark is the program's to set: a click only reports.
      QObject::connect(b, &QAbstractButton::clicked, [b, report](bool checked) {
        // The toolkit has already toggled the mark when this runs, so it is put back. An empty box
        // clicked arrives here as true, is set to false again and reports code 0; the program then
        // marks it through SetControlChecked if it wants to.
        b->setChecked(!checked);
        report(0, 0);
      });
      widget = b;
      break;
    }
    case ControlType::kEdit:
      widget = new QLineEdit(text, box);
      break;
    case ControlType::kVScrollBar:
    case ControlType::kHScrollBar: {
      auto* bar = new QScrollBar(spec.type == ControlType::kVScrollBar ? Qt::Vertical : Qt::Horizontal, box);
      // An empty range until SetScrollRange is called, so the bar cannot be moved yet.
      bar->setRange(0, 0);
      QObject::connect(bar, &QScrollBar::valueChanged, [report](int value) { report(5, value); });
      widget = bar;
      break;
    }
    case ControlType::kListBox: {
      auto* list = new QListWidget(box);
      list->setSelectionMode(spec.multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
      QObject::connect(list, &QListWidget::currentRowChanged, [report](int row) { report(1, row); });
      QObject::connect(list, &QListWidget::itemDoubleClicked,
                       [list, report](QListWidgetItem* item) { report(3, list->row(item)); });
      widget = list;
      break;
    }
    case ControlType::kComboBox: {
      auto* combo = new QComboBox(box);
      // This signal comes from a choice by the user and not from setCurrentIndex, so filling or
      // selecting by the program is not taken for one.
      QObject::connect(combo, &QComboBox::activated, [report](int row) { report(1, row); });
      widget = combo;
      break;
    }
    case ControlType::kStatic: {
      auto* label = new QLabel(text, box);
      label->setAlignment(spec.align == 1   ? Qt::AlignHCenter | Qt::AlignVCenter
                          : spec.align == 2 ? Qt::AlignRight | Qt::AlignVCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter);
      widget = label;
      break;
    }
    case ControlType::kPanel:
    case ControlType::kSwatch:
      widget = new PictureWidget(*record, box);
      break;
  }
  widget->setGeometry(spec.rect.left, spec.rect.top, spec.rect.right - spec.rect.left,
                      spec.rect.bottom - spec.rect.top);
  // The filter is a child of the widget it watches and is deleted with it.
  widget->installEventFilter(new ControlFilter(*record, widget));
  widget->show();
  record->widget = widget;
  w->controls.push_back(std::move(c));
  return record;
}

void QtWindowSystem::DestroyControl(ControlHandle control) {
  QtControl* c = Control(control);
  if (!c) return;
  QtWindow& w = *c->dialog;
  // Cleared first, so that neither FocusedControl nor a later MoveFocus meets a control that is
  // gone.
  if (w.focus == c) w.focus = nullptr;
  // The widget goes before its record, because its filter and signal handlers refer to the record.
  delete c->widget;
  w.controls.erase(std::find_if(w.controls.begin(), w.controls.end(), [c](const auto& p) { return p.get() == c; }));
}

void QtWindowSystem::SetControlText(ControlHandle control, const std::string& text) {
  QtControl* c = Control(control);
  if (!c) return;
  c->setting = true;
  const QString t = QString::fromStdString(text);
  // The cast finds out what the widget is. A radio button, check box and push button share one
  // branch as QAbstractButton. List boxes, combo boxes, scroll bars and pictures have no text to
  // set and are passed over.
  if (auto* e = qobject_cast<QLineEdit*>(c->widget)) {
    // All of it selected: a character typed replaces it.
    e->setText(t);
    e->selectAll();
  } else if (auto* b = qobject_cast<QAbstractButton*>(c->widget))
    b->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(c->widget))
    l->setText(t);
  c->setting = false;
}

std::string QtWindowSystem::ControlText(ControlHandle control) {
  QtControl* c = Control(control);
  if (!c) return std::string();
  if (auto* e = qobject_cast<QLineEdit*>(c->widget)) return e->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(c->widget)) return l->text().toStdString();
  // For a combo box the text is that of the chosen row, and it is empty when none is chosen.
  if (auto* x = qobject_cast<QComboBox*>(c->widget)) return x->currentText().toStdString();
  return std::string();
}

void QtWindowSystem::SetScrollRange(ControlHandle control, int minimum, int maximum) {
  QtControl* c = Control(control);
  auto* bar = c ? qobject_cast<QScrollBar*>(c->widget) : nullptr;
  if (!bar) return;
  c->setting = true;
  // A maximum below the minimum gives a range of one position: 5 and 2 become 5 to 5. A new range
  // can push the current value inside it, and the toolkit signals that as a move, hence the flag
  // around the call.
  bar->setRange(minimum, std::max(minimum, maximum));
  c->setting = false;
}

void QtWindowSystem::SetScrollPosition(ControlHandle control, int position) {
  QtControl* c = Control(control);
  auto* bar = c ? qobject_cast<QScrollBar*>(c->widget) : nullptr;
  if (!bar) return;
  c->setting = true;
  // The toolkit holds the value inside the range, so a position beyond the end lands on the end,
  // and ScrollPosition then returns that one.
  bar->setValue(position);
  c->setting = false;
}

void QtWindowSystem::InsertRow(ControlHandle control, int index, const std::string& text) {
  QtControl* c = Control(control);
  if (!c) return;
  c->setting = true;
  const QString t = QString::fromStdString(text);
  // An index below 0 or past the end appends: with three rows, -1 and 7 both insert at 3. The flag
  // is up because an insertion can change the current row, which the toolkit signals like a
  // choice.
  if (auto* list = qobject_cast<QListWidget*>(c->widget))
    list->insertItem(index < 0 || index > list->count() ? list->count() : index, t);
  else if (auto* combo = qobject_cast<QComboBox*>(c->widget))
    combo->insertItem(index < 0 || index > combo->count() ? combo->count() : index, t);
  c->setting = false;
}

void QtWindowSystem::RemoveRow(ControlHandle control, int index) {
  QtControl* c = Control(control);
  if (!c) return;
  c->setting = true;
  if (auto* list = qobject_cast<QListWidget*>(c->widget)) {
    // takeItem hands the item over to the caller, so it has to be deleted here. An index outside
    // the rows changes nothing.
    if (index >= 0 && index < list->count()) delete list->takeItem(index);
  } else if (auto* combo = qobject_cast<QComboBox*>(c->widget)) {
    if (index >= 0 && index < combo->count()) combo->removeItem(index);
  }
  c->setting = false;
}

void QtWindowSystem::ClearRows(ControlHandle control) {
  QtControl* c = Control(control);
  if (!c) return;
  // Emptying a list also changes its current row, which without the flag would be reported as the
  // user choosing row -1.
  c->setting = true;
  if (auto* list = qobject_cast<QListWidget*>(c->widget))
    list->clear();
  else if (auto* combo = qobject_cast<QComboBox*>(c->widget))
    combo->clear();
  c->setting = false;
}

std::vector<std::string> QtWindowSystem::Rows(ControlHandle control) {
  std::vector<std::string> rows;
  QtControl* c = Control(control);
  if (!c) return rows;
  if (auto* list = qobject_cast<QListWidget*>(c->widget))
    for (int i = 0; i < list->count(); ++i) rows.push_back(list->item(i)->text().toStdString());
  else if (auto* combo = qobject_cast<QComboBox*>(c->widget))
    for (int i = 0; i < combo->count(); ++i) rows.push_back(combo->itemText(i).toStdString());
  return rows;
}

void QtWindowSystem::SelectRow(ControlHandle control, int index, bool on) {
  QtControl* c = Control(control);
  if (!c) return;
  c->setting = true;
  if (auto* list = qobject_cast<QListWidget*>(c->widget)) {
    QListWidgetItem* item = index >= 0 && index < list->count() ? list->item(index) : nullptr;
    // With multiple selection each row is switched by itself and the others keep their state.
    if (c->spec.multiple) {
      if (item) item->setSelected(on);
    } else if (item && on) {
      list->setCurrentRow(index);
    } else {
      // In a list with one choice, switching off or naming a row that does not exist leaves
      // nothing chosen, whichever row was chosen before. The current row goes to -1 as well, so
      // that CurrentRow agrees with the selection.
      list->clearSelection();
      list->setCurrentRow(-1);
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(c->widget)) {
    // Switching off or an index past the end leaves the combo box without a choice, and
    // ControlText is then empty.
    combo->setCurrentIndex(on && index < combo->count() ? index : -1);
  }
  c->setting = false;
}

int QtWindowSystem::CurrentRow(ControlHandle control) {
  QtControl* c = Control(control);
  if (!c) return -1;
  if (auto* list = qobject_cast<QListWidget*>(c->widget)) return list->currentRow();
  if (auto* combo = qobject_cast<QComboBox*>(c->widget)) return combo->currentIndex();
  return -1;
}

bool QtWindowSystem::RowSelected(ControlHandle control, int index) {
  QtControl* c = Control(control);
  auto* list = c ? qobject_cast<QListWidget*>(c->widget) : nullptr;
  // Asks a list box; a combo box answers false here, and its choice is read with CurrentRow.
  if (!list || index < 0 || index >= list->count()) return false;
  return list->item(index)->isSelected();
}

void QtWindowSystem::PresentControl(ControlHandle control, const Raster& raster) {
  QtControl* c = Control(control);
  if (!c) return;
  if (raster.Width() <= 0 || raster.Height() <= 0) {
    c->image = QImage();
  } else {
    QImage view(raster.Row(0), raster.Width(), raster.Height(), qsizetype(raster.Stride()), QImage::Format_RGB888);
    // A copy for the same reason as in Present: the control repaints later, when the raster may be
    // gone.
    c->image = view.copy();
  }
  c->widget->update();
}

namespace {

// The toolkit's key for a virtual-key code, or for the character typed.
int QtKeyOf(int32_t vk, const QString& text) {
  switch (vk) {
    case native::kVkBack:
      return Qt::Key_Backspace;
    case native::kVkTab:
      return Qt::Key_Tab;
    case native::kVkReturn:
      return Qt::Key_Return;
    case native::kVkEscape:
      return Qt::Key_Escape;
    case native::kVkSpace:
      return Qt::Key_Space;
    case native::kVkPageUp:
      return Qt::Key_PageUp;
    case native::kVkPageDown:
      return Qt::Key_PageDown;
    case native::kVkEnd:
      return Qt::Key_End;
    case native::kVkHome:
      return Qt::Key_Home;
    case native::kVkLeft:
      return Qt::Key_Left;
    case native::kVkUp:
      return Qt::Key_Up;
    case native::kVkRight:
      return Qt::Key_Right;
    case native::kVkDown:
      return Qt::Key_Down;
    case native::kVkInsert:
      return Qt::Key_Insert;
    case native::kVkDelete:
      return Qt::Key_Delete;
    case native::kVkF3:
      return Qt::Key_F3;
    default:
      // For letters, digits and common signs the toolkit's key code equals the character in upper
      // case: "a" becomes 'A', 65, which is Key_A. An empty text gives 0.
      return text.isEmpty() ? 0 : int(text.at(0).toUpper().unicode());
  }
}

}  // namespace

// What a user does in a box, through the widgets as their hands would.
void QtWindowSystem::UserInDialog(QtWindow& w, const NativeEvent& e) {
  QtControl* c = nullptr;
  // Several controls may carry the id, so the first one that is enabled and suits the kind of
  // action is taken. A greyed control is passed over, as a user could not operate it; when none is
  // left, the action has no effect.
  for (const auto& x : w.controls)
    if (x->spec.id == e.p1 && x->widget->isEnabled() && native::ControlSuits(x->spec.type, e.code)) {
      c = x.get();
      break;
    }
  if (!c) return;
  switch (e.code) {
    case native::kUserClick:
      if (auto* b = qobject_cast<QAbstractButton*>(c->widget)) {
        // A user's click takes the focus along, so an edit field left with a change reports that
        // before the click itself is reported.
        MoveFocus(w, c);
        b->click();
      } else if (c->spec.type == ControlType::kSwatch) {
        MoveFocus(w, c);
        // A swatch is no button of the toolkit and has no click to call, so the report its mouse
        // handler would make is sent here.
        Report({native::kControl, &w, c->spec.id, 0});
      }
      break;
    case native::kUserType:
      if (auto* edit = qobject_cast<QLineEdit*>(c->widget)) {
        MoveFocus(w, c);
        // Selected first, so that the insertion replaces the old text and does not add to it.
        edit->selectAll();
        edit->insert(QString::fromStdString(e.text));
        // Marks the change as the user's, so that MoveFocus reports the field when it is left.
        edit->setModified(true);
        // With a second number the text is committed at once: the Enter goes through
        // ControlFilter, which clears the mark and reports code 10.
        if (e.p2) {
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
          QCoreApplication::sendEvent(edit, &enter);
        }
      }
      break;
    case native::kUserSelect:
      if (auto* list = qobject_cast<QListWidget*>(c->widget)) {
        if (e.p2 < 0 || e.p2 >= list->count()) break;
        MoveFocus(w, c);
        if (c->spec.multiple) {
          // A click in a list with several choices toggles its row. That need not change the
          // current row, the signal CreateControl listens to, so the report is made by hand.
          list->item(e.p2)->setSelected(!list->item(e.p2)->isSelected());
          Report({native::kControl, &w, c->spec.id, 1, e.p2});
        } else if (list->currentRow() != e.p2) {
          // The list's own signal makes the report here. Choosing the row that is already current
          // is no change and reports nothing.
          list->setCurrentRow(e.p2);
        }
        // A third number makes it a double click: after the choice, the list's signal leads to a
        // report with code 3.
        if (e.p3) emit list->itemDoubleClicked(list->item(e.p2));
      } else if (auto* combo = qobject_cast<QComboBox*>(c->widget)) {
        if (e.p2 < 0 || e.p2 >= combo->count()) break;
        MoveFocus(w, c);
        combo->setCurrentIndex(e.p2);
        // setCurrentIndex does not send this signal, so it is sent here to make the report a
        // user's choice would cause.
        emit combo->activated(e.p2);
      }
      break;
    case native::kUserScroll:
      // `setting` is down here, so a move is reported as code 5. A position equal to the present
      // one changes nothing and stays silent.
      if (auto* bar = qobject_cast<QScrollBar*>(c->widget)) bar->setValue(e.p2);
      break;
    case native::kUserKey: {
      MoveFocus(w, c);
      // The key goes where the keyboard is: the combo box's open list while
      // it is shown, else the control.
      QWidget* target = c->widget;
      if (QWidget* popup = QApplication::activePopupWidget())
        target = popup->focusWidget() ? popup->focusWidget() : popup;
      const QString text = QString::fromStdString(e.text);
      const int key = QtKeyOf(e.p2, text);
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(target, &release);
      break;
    }
    default:
      break;
  }
}

// Handles what the toolkit has, which fills the event queue through the widgets, and returns at
// once if there is something in it or the wait is 0. A positive wait is limited by the timer; a
// negative one has no limit. The sleep ends with the first thing the toolkit handles, which need
// not make an event for the program, so the caller can come back to an empty queue before the time
// is up.
void QtWindowSystem::Pump(int waitMs) {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (!Queue().empty() || waitMs == 0) return;
  // Nothing yet: sleep in the toolkit until the system has something, or
  // the time is up.
  QTimer timer;
  timer.setSingleShot(true);
  if (waitMs > 0) timer.start(waitMs);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Plays an event as if the user had caused it. Most codes are turned back into events or calls of
// the toolkit, and the widgets then report them in the usual way, so the program sees what a real
// action would give. The fields are read in the order in which the widgets write them. An unknown
// window is ignored.
void QtWindowSystem::Inject(const NativeEvent& e) {
  QtWindow* w = Find(e.window);
  if (!w) return;
  switch (e.code) {
    case native::kMouseMove:
    case native::kButtonDown:
    case native::kButtonUp:
    case native::kDoubleClick: {
      const QPointF local(e.p1, e.p2);
      const QPointF global = w->widget->mapToGlobal(local);
      const Qt::MouseButton button = e.p3 == 2 ? Qt::RightButton : e.p3 == 1 ? Qt::LeftButton : Qt::NoButton;
      QEvent::Type type = e.code == native::kMouseMove    ? QEvent::MouseMove
                          : e.code == native::kButtonDown ? QEvent::MouseButtonPress
                          : e.code == native::kButtonUp   ? QEvent::MouseButtonRelease
                                                          : QEvent::MouseButtonDblClick;
      // On a release the button no longer counts as held, while on a press or a move it does.
      const Qt::MouseButtons held = e.code == native::kButtonUp ? Qt::NoButton : Qt::MouseButtons(button);
      // The toolkit's moves name no button as their cause; the held ones alone tell of a drag.
      QMouseEvent event(type, local, global, e.code == native::kMouseMove ? Qt::NoButton : button, held,
                        QtModifiers(e.p4));
      QCoreApplication::sendEvent(w->widget, &event);
      break;
    }
    case native::kKeyDown:
    case native::kKeyUp: {
      QString text;
      // A character of 0 means the key makes none, and the event then goes without text.
      if (e.p2 > 0) text = QString(QChar(e.p2));
      QKeyEvent event(e.code == native::kKeyDown ? QEvent::KeyPress : QEvent::KeyRelease, QtKey(e.p1),
                      QtModifiers(e.p3), text);
      QCoreApplication::sendEvent(w->widget, &event);
      break;
    }
    case native::kResized:
      if (w->frame) {
        // The frame's document area takes the size: the main window grows by the difference.
        const QSize area = w->area->viewport()->size();
        // With an area of 800 by 600 in a main window of 820 by 660, asking for 900 by 700 makes
        // the main window 920 by 760.
        w->widget->resize(w->widget->width() + e.p1 - area.width(), w->widget->height() + e.p2 - area.height());
      } else {
        const QSize client = w->widget->size();
        QWidget* outer = Outer(*w);
        // The same difference for the other windows, so that the client area gets the size asked
        // for and the title bar or menu bar around it keeps its own.
        outer->resize(outer->width() + e.p1 - client.width(), outer->height() + e.p2 - client.height());
      }
      break;
    case native::kMoved:
      Outer(*w)->move(e.p1, e.p2);
      break;
    case native::kClose:
      // A file dialog is the toolkit's own class and does not report close requests itself;
      // rejecting it sends its finished signal, which CreateFileDialog turns into kClose.
      if (auto* files = qobject_cast<QFileDialog*>(w->widget))
        files->reject();
      else
        Outer(*w)->close();
      break;
    case native::kControl:
      // The user answers a file dialog with the file.
      if (auto* files = qobject_cast<QFileDialog*>(w->widget)) {
        const QString file = QString::fromStdString(e.text);
        // A box that wants an existing file would not accept this one and would stay open, so the
        // answer is dropped before the box is touched.
        if (files->fileMode() == QFileDialog::ExistingFile && !QFileInfo(file).isFile()) break;
        files->selectFile(file);
        // As the user's Enter in the box: its default button accepts.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QCoreApplication::sendEvent(files, &enter);
      }
      break;
    case native::kUserClick:
    case native::kUserType:
    case native::kUserSelect:
    case native::kUserScroll:
    case native::kUserKey:
      if (w->dialog) UserInDialog(*w, e);
      break;
    case native::kMenuInit: {
      // The user opens the popup: the toolkit shows it, and it is closed again.
      QtMenu::Item* item = FindEntry(w->bar, uint32_t(e.p1), true);
      QtMenu* popup = item ? FindMenu(item->entry.popup) : nullptr;
      // A popup that is greyed or not shown in the bar could not be opened by a user either.
      if (!popup || !item->action || !item->action->isEnabled()) break;
      // Showing it sends aboutToShow, which raises kMenuInit and lets the program set its marks;
      // hiding it right away keeps the popup from holding the input.
      popup->popup->popup(Outer(*w)->mapToGlobal(QPoint(0, 0)));
      popup->popup->hide();
      break;
    }
    case native::kMenuSelect:
    case native::kMenuCommand: {
      QtMenu::Item* item = FindEntry(w->bar, uint32_t(e.p1), false);
      if (!item || !item->action) break;
      // Both go through the action, so the handlers connected in AddAction make the reports.
      if (e.code == native::kMenuCommand)
        item->action->trigger();
      else
        item->action->hover();
      break;
    }
    default:
      // Codes that no widget has a part in go straight into the queue.
      Post(e);
      break;
  }
  // Delivers what the actions above left for later inside the toolkit, so that its consequences
  // are reported before the call returns.
  QCoreApplication::sendPostedEvents();
}

// Messages of the toolkit stay out of the program's output; a fatal one
// ends the run as a display that cannot be used does.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) return;
  const std::string text = "terrax: the display cannot be used: " + message.toStdString() + "\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
  // Leaves without running exit handlers or static destructors, which would meet a toolkit that is
  // only half started.
  _exit(2);
}

// Whether the toolkit can start on the platform QT_QPA_PLATFORM names. The
// toolkit ends the process when its platform cannot start (an unknown name,
// a compositor or device that is not there), which would lose the user's
// model, so it is first started in a child process that only reports
// whether it could. The offscreen platform, and the default one that the
// display's answer has shown reachable, start as they are. Asked once.
bool ToolkitStarts() {
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  const std::string platform = variable ? variable : "";
  // The last test looks for a prefix: "offscreen:" with options after it passes, while a longer
  // name without the colon goes on to the trial.
  if (platform.empty() || platform == "offscreen" || platform.rfind("offscreen:", 0) == 0) return true;
  // A static initialised by the function: the trial runs at the first call that gets here, and
  // later calls reuse its answer.
  static const bool starts = [] {
    const pid_t child = ::fork();
    // Without a child the question stays open, and the answer is no, since a failed start in this
    // process would end it.
    if (child < 0) return false;
    if (child == 0) {
      // Nothing of the child reaches the run's output.
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
      }
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg) _exit(2);
      });
      int argc = 1;
      char name[] = "terrax";
      char* argv[] = {name, nullptr};
      { QApplication probe(argc, argv); }
      // _exit and not exit: the child has copies of the parent's output buffers and exit handlers,
      // and must not flush or run them a second time. It is reached after the probe has also been
      // taken down, so 0 stands for a full start and end.
      _exit(0);
    }
    // A platform still starting after a while is taken as one that cannot.
    int status = 0;
    // Up to 1000 looks with 10 milliseconds between them, about ten seconds. waitpid returns 0
    // while the child still runs, and an interrupted call just counts as one more look.
    for (int waited = 0; waited < 1000; ++waited) {
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      // A child ended by a signal has not exited normally and counts as a failure, like exit code
      // 2.
      if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (done < 0 && errno != EINTR) return false;
      ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    // Collects the killed child, so that it does not remain as a zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }();
  return starts;
}

}  // namespace

std::unique_ptr<WindowSystem> MakeQtWindowSystem() {
  // Without a display no window is opened, even where printing has made
  // the toolkit's application on the offscreen platform.
  if (!DisplayAvailable()) return nullptr;
  // The toolkit allows one application object in a process, so one that printing has already made
  // is used as it is, without a trial start.
  if (!QApplication::instance()) {
    if (!ToolkitStarts()) return nullptr;
    qInstallMessageHandler(QuietMessages);
    // Static because the application keeps referring to the argument count and list for as long as
    // it lives, which is past the end of this function.
    static int argc = 1;
    static char name[] = "terrax";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Closing the last window must not end the toolkit's loop; when the run ends is for the
    // program to decide.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  return std::make_unique<QtWindowSystem>();
}
