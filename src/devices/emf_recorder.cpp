/*
 * Turns each drawing call into metafile records that, on playback, repeat the drawing. The
 * constructor writes a provisional header and the mapping; a Record method then calls the Sync
 * methods it needs, which compare the context with the settings last recorded and write only the
 * differences. Every record is built at the end of out_ between Begin and End, and End may pass
 * the buffer to the file through Drain. Touch gathers the bounds of the visible drawing on the
 * way. Finish must come last, because it closes the record stream and puts the completed header
 * over the provisional one.
 */
#include "devices/emf_recorder.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace {

// Stock objects, selected while a slot of the handle table is replaced.
constexpr uint32_t kWhiteBrush = 0x80000000;
constexpr uint32_t kNullBrush = 0x80000005;
constexpr uint32_t kBlackPen = 0x80000007;
constexpr uint32_t kNullPen = 0x80000008;
constexpr uint32_t kSystemFont = 0x8000000D;
// Slot 0 is reserved by the format, so three objects need a table of four.
constexpr uint32_t kPenSlot = 1, kBrushSlot = 2, kFontSlot = 3, kSlots = 4;

constexpr uint32_t kIsotropic = 7;
constexpr uint32_t kAlternate = 1;
constexpr uint32_t kTransparent = 1, kOpaque = 2;
constexpr uint32_t kRgnCopy = 5;
constexpr uint32_t kEtoOpaque = 2;
constexpr uint32_t kCompatibleMode = 1;

// What is written at once; the records wait in memory until then.
constexpr size_t kChunk = 1 << 16;

// Saturates instead of wrapping, so a coordinate far outside the 32-bit range keeps its side of
// the surface.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

uint32_t Rop2(RasterOp op) { return op == RasterOp::kXor ? 7 : op == RasterOp::kMerge ? 15 : 13; }

// The two parts use separate bits and can be joined: baseline with centre gives 24 | 6 = 30, top
// with left gives 0.
uint32_t Alignment(TextVAlign v, TextHAlign h) {
  const uint32_t vertical = v == TextVAlign::kBaseline ? 24 : v == TextVAlign::kBottom ? 8 : 0;
  const uint32_t horizontal = h == TextHAlign::kCenter ? 6 : h == TextHAlign::kRight ? 2 : 0;
  return vertical | horizontal;
}

// Two absent pens are equal whatever colour and width they carry, which saves pointless records.
bool SamePen(const RasterPen& a, const RasterPen& b) {
  return a.none == b.none && (a.none || (a.color == b.color && a.width == b.width));
}
bool SameBrush(const RasterBrush& a, const RasterBrush& b) {
  return a.hollow == b.hollow && (a.hollow || a.color == b.color);
}

}  // namespace

// The header has to be the first record, even though its totals are still zero, because Finish
// later overwrites exactly these bytes.
EmfRecorder::EmfRecorder(PixelSize size, const std::string& description, int fd) : size_(size), fd_(fd) {
  // The cast to unsigned keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9
  // and not 0xFFE9.
  for (char ch : description) description_ += char16_t(static_cast<unsigned char>(ch));
  // The description ends with two zero characters.
  description_ += u'\0';
  description_ += u'\0';
  Header(0, 0);
  // The mode comes before the extents, since fixed mapping modes ignore them, and in the isotropic
  // mode the window extent must precede the viewport extent.
  Simple(emf::kSetMapMode, kIsotropic);
  Simple2(emf::kSetWindowExtEx, 1, 1);
  Simple2(emf::kSetViewportExtEx, 1, 1);
  Simple2(emf::kSetViewportOrgEx, 0, 0);
  Simple(emf::kSetPolyFillMode, kAlternate);
}

// Remembers where the record starts and leaves a zero in place of its size, which is known only in
// End. Records can't be nested, as there is a single start position.
void EmfRecorder::Begin(uint32_t type) {
  recordStart_ = out_.size();
  U32(type);
  U32(0);
}

void EmfRecorder::U32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out_.insert(out_.end(), b, b + 4);
}

void EmfRecorder::Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
  I32(l);
  I32(t);
  I32(r);
  I32(b);
}

// Pads the record to a multiple of four, then stores the size, low byte first, over the zero left
// at offset 4. A record with 10 bytes of content after type and size goes from 18 to 20 bytes.
// Draining has to wait until the size is in place, because written bytes can't be patched here.
void EmfRecorder::End() {
  while ((out_.size() - recordStart_) % 4) out_.push_back(0);
  const uint32_t size = uint32_t(out_.size() - recordStart_);
  for (int i = 0; i < 4; ++i) out_[recordStart_ + 4 + size_t(i)] = uint8_t(size >> (8 * i));
  ++records_;
  Drain(false);
}

void EmfRecorder::Simple(uint32_t type, uint32_t value) {
  Begin(type);
  U32(value);
  End();
}

void EmfRecorder::Simple2(uint32_t type, int32_t a, int32_t b) {
  Begin(type);
  I32(a);
  I32(b);
  End();
}

// The header, first with what is known at the start and at the end again
// with the size, the record count and the bounds.
void EmfRecorder::Header(uint32_t bytes, uint32_t records) {
  Begin(emf::kHeader);
  // The bounds are kept with right and bottom outside, but the header wants them inside, hence the
  // - 1. Empty bounds are written as 0, 0, -1, -1.
  if (boundsLeft_ < boundsRight_ && boundsTop_ < boundsBottom_)
    Rect(Clamp32(boundsLeft_), Clamp32(boundsTop_), Clamp32(boundsRight_ - 1), Clamp32(boundsBottom_ - 1));
  else
    Rect(0, 0, -1, -1);
  // The frame: the whole surface in hundredths of a millimetre, 96 units an inch.
  auto hundredths = [](int32_t units) { return Clamp32((int64_t(units) * 2540 + 48) / 96); };
  // Adding half the divisor rounds to the nearest unit: 100 units give (254000 + 48) / 96 = 2646.
  // The multiplication is done in 64 bits so that large surfaces don't overflow.
  Rect(0, 0, hundredths(size_.width), hundredths(size_.height));
  U32(emf::kSignature);
  U32(0x10000);
  U32(bytes);
  U32(records);
  U32(kSlots);  // handles (16 bits) and the reserved 16 bits
  // Counted in 16-bit characters, not bytes, and including the two closing zeros.
  U32(uint32_t(description_.size()));
  // The text follows the fixed fields directly, so its offset equals their size. Adding a field
  // above would move it.
  U32(emf::kHeaderSize);
  U32(0);  // palette entries
  I32(size_.width);
  I32(size_.height);
  auto millimetres = [](int32_t units) { return Clamp32((int64_t(units) * 254 + 480) / 960); };
  I32(millimetres(size_.width));
  I32(millimetres(size_.height));
  U32(0);  // no pixel format
  U32(0);
  U32(0);  // no OpenGL records
  auto micrometres = [](int32_t units) { return Clamp32((int64_t(units) * 25400 + 48) / 96); };
  I32(micrometres(size_.width));
  I32(micrometres(size_.height));
  for (char16_t ch : description_) {
    out_.push_back(uint8_t(ch));
    out_.push_back(uint8_t(ch >> 8));
  }
  End();
}

// Without a descriptor everything stays in out_. After a failed write nothing more is written, but
// the buffer is still emptied and counted, so memory stays bounded and Finish reports the failure.
// Call it only between records, since it resets recordStart_.
void EmfRecorder::Drain(bool all) {
  if (fd_ < 0 || (!all && out_.size() < kChunk)) return;
  if (!failed_ && !RawWrite(fd_, out_.data(), out_.size())) failed_ = true;
  written_ += out_.size();
  out_.clear();
  recordStart_ = 0;
}

bool EmfRecorder::Finish() {
  // Type and size take 8 bytes and the three fields 12, which makes the 20 stored in the last one.
  Begin(emf::kEof);
  U32(0);   // palette entries
  U32(16);  // where they would begin
  U32(20);  // this record's size, last
  End();
  // Both totals are taken now: Drain moves bytes from out_ to written_, and the second Header call
  // raises records_ once more, although it replaces a record already counted.
  const uint64_t total = written_ + out_.size();
  const uint32_t count = records_;
  Drain(true);
  // The header again, now complete, over the first one (of the same size).
  std::vector<uint8_t> records;
  // Leaves out_ empty so that Header builds its record alone. With a file, records is empty too,
  // as Drain has just written everything.
  records.swap(out_);
  Header(uint32_t(std::min<uint64_t>(total, UINT32_MAX)), count);
  std::vector<uint8_t> header;
  header.swap(out_);
  if (fd_ < 0) {
    // In memory the new header replaces the first bytes of the stream, and the swap makes Bytes
    // return the whole metafile.
    std::copy(header.begin(), header.end(), records.begin());
    out_.swap(records);
    return true;
  }
  if (!failed_ && (RawSeek(fd_, 0) != 0 || !RawWrite(fd_, header.data(), header.size()))) failed_ = true;
  // A metafile counts its size in 32 bits.
  return !failed_ && total <= UINT32_MAX;
}

// ---------------------------------------------------------------------------
// Settings

void EmfRecorder::SyncPen(const RasterContext& c) {
  const RasterPen& pen = c.Pen();
  if (pen_ && SamePen(*pen_, pen)) return;
  const bool slotUsed = pen_ && !pen_->none;
  // An object can't be deleted while it is selected, so a stock pen takes its place first. After
  // an absent pen the slot is already free and nothing needs deleting.
  if (slotUsed) {
    Simple(emf::kSelectObject, kBlackPen);
    Simple(emf::kDeleteObject, kPenSlot);
  }
  if (pen.none) {
    Simple(emf::kSelectObject, kNullPen);
  } else {
    Begin(emf::kCreatePen);
    U32(kPenSlot);
    U32(0);  // solid
    // The width is stored as a point, of which only x counts; y is written as 0.
    I32(pen.width);
    I32(0);
    U32(pen.color & 0xFFFFFF);
    End();
    Simple(emf::kSelectObject, kPenSlot);
  }
  pen_ = pen;
}

void EmfRecorder::SyncBrush(const RasterContext& c) {
  const RasterBrush& brush = c.Brush();
  if (brush_ && SameBrush(*brush_, brush)) return;
  if (brush_ && !brush_->hollow) {
    Simple(emf::kSelectObject, kWhiteBrush);
    Simple(emf::kDeleteObject, kBrushSlot);
  }
  if (brush.hollow) {
    Simple(emf::kSelectObject, kNullBrush);
  } else {
    Begin(emf::kCreateBrushIndirect);
    U32(kBrushSlot);
    U32(0);  // solid
    U32(brush.color & 0xFFFFFF);
    U32(0);
    End();
    Simple(emf::kSelectObject, kBrushSlot);
  }
  brush_ = brush;
}

// Intersecting can only shrink the clip region. Without the reset, going from a box 50 wide to one
// 100 wide would leave the clip at 50.
void EmfRecorder::SyncClip(const RasterContext& c) {
  const PixelBox& box = c.ClipBox();
  if (clip_ && clip_->left == box.left && clip_->top == box.top && clip_->right == box.right &&
      clip_->bottom == box.bottom)
    return;
  // Back to no clipping, then the box (it lies inside the surface).
  Begin(emf::kExtSelectClipRgn);
  U32(0);
  U32(kRgnCopy);
  End();
  Begin(emf::kIntersectClipRect);
  Rect(Clamp32(box.left), Clamp32(box.top), Clamp32(box.right), Clamp32(box.bottom));
  End();
  clip_ = box;
}

// The initial op_ matches the mixing mode in which playback starts, so plain copying needs no
// record. The text settings in SyncText start from playback defaults in the same way.
void EmfRecorder::SyncRop(const RasterContext& c) {
  if (c.Op() == op_) return;
  op_ = c.Op();
  Simple(emf::kSetRop2, Rop2(op_));
}

void EmfRecorder::SyncText(const RasterContext& c) {
  const RasterFont& font = c.Font();
  // Fonts are compared by handle, not by their fields as pens and brushes are. A zero fontHandle_
  // means that the slot holds nothing to delete.
  if (font.handle != fontHandle_) {
    if (fontHandle_) {
      Simple(emf::kSelectObject, kSystemFont);
      Simple(emf::kDeleteObject, kFontSlot);
    }
    Begin(emf::kExtCreateFontIndirectW);
    U32(kFontSlot);
    I32(font.height);
    I32(font.averageWidth);
    I32(0);  // escapement
    I32(0);  // orientation
    I32(font.weight);
    const uint8_t flags[8] = {uint8_t(font.italic), 0, 0, 0, 0, 0, 0, uint8_t(font.fixedPitch ? 1 : 2)};
    out_.insert(out_.end(), flags, flags + 8);
    char16_t face[32] = {};
    // Stops at 31 characters so that the fixed field of 32 always ends with a zero.
    for (size_t i = 0; i < 31 && font.faceName[i]; ++i)
      face[i] = char16_t(static_cast<unsigned char>(font.faceName[i]));
    for (char16_t ch : face) {
      out_.push_back(uint8_t(ch));
      out_.push_back(uint8_t(ch >> 8));
    }
    End();
    Simple(emf::kSelectObject, kFontSlot);
    fontHandle_ = font.handle;
  }
  if (c.TextColor() != textColor_) Simple(emf::kSetTextColor, textColor_ = c.TextColor());
  if (c.BackColor() != backColor_) Simple(emf::kSetBkColor, backColor_ = c.BackColor());
  if (c.IsOpaque() != opaque_) Simple(emf::kSetBkMode, (opaque_ = c.IsOpaque()) ? kOpaque : kTransparent);
  const uint32_t align = Alignment(c.VerticalAlign(), c.HorizontalAlign());
  if (align != align_) Simple(emf::kSetTextAlign, align_ = align);
}

void EmfRecorder::Touch(const RasterContext& c, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const PixelBox& clip = c.ClipBox();
  left = std::max(left, clip.left);
  top = std::max(top, clip.top);
  right = std::min(right, clip.right);
  bottom = std::min(bottom, clip.bottom);
  // Drawing that is wholly clipped away must not widen the bounds.
  if (left >= right || top >= bottom) return;
  // The first box replaces the empty bounds instead of being merged with them; otherwise the
  // initial zeros would pull the surface's origin into every result.
  if (boundsLeft_ >= boundsRight_ || boundsTop_ >= boundsBottom_) {
    boundsLeft_ = left, boundsTop_ = top, boundsRight_ = right, boundsBottom_ = bottom;
    return;
  }
  boundsLeft_ = std::min(boundsLeft_, left);
  boundsTop_ = std::min(boundsTop_, top);
  boundsRight_ = std::max(boundsRight_, right);
  boundsBottom_ = std::max(boundsBottom_, bottom);
}

void EmfRecorder::TouchPoints(const RasterContext& c, const PixelPoint* points, int count, int64_t pad) {
  if (count <= 0) return;
  int64_t l = points[0].x, t = points[0].y, r = l, b = t;
  for (int i = 1; i < count; ++i) {
    l = std::min<int64_t>(l, points[i].x);
    r = std::max<int64_t>(r, points[i].x);
    t = std::min<int64_t>(t, points[i].y);
    b = std::max<int64_t>(b, points[i].y);
  }
  // Points are pixels inside the box, so right and bottom need one more. For x from 10 to 20 and a
  // pen 3 wide, pad is 1 and the box runs from 9 to 22.
  Touch(c, l - pad, t - pad, r + pad + 1, b + pad + 1);
}

// ---------------------------------------------------------------------------
// Drawing

void EmfRecorder::RecordLine(const RasterContext& c, PixelPoint from, PixelPoint to) {
  SyncClip(c);
  SyncRop(c);
  SyncPen(c);
  // Playback keeps a current position that each line moves to its end, so a line starting where
  // the last one ended needs no move. Two joined lines take one move and two line records.
  if (!position_ || *position_ != from) Simple2(emf::kMoveToEx, from.x, from.y);
  Simple2(emf::kLineTo, to.x, to.y);
  position_ = to;
  if (!c.Pen().none) {
    const PixelPoint ends[2] = {from, to};
    TouchPoints(c, ends, 2, c.Pen().width / 2);
  }
}

// A record of points with their bounds (right and bottom inside).
void EmfRecorder::Points(uint32_t type, const PixelPoint* points, int count) {
  // Needs at least one point, as the first is read before the loop.
  int32_t l = points[0].x, t = points[0].y, r = l, b = t;
  for (int i = 1; i < count; ++i) {
    l = std::min(l, points[i].x);
    r = std::max(r, points[i].x);
    t = std::min(t, points[i].y);
    b = std::max(b, points[i].y);
  }
  Begin(type);
  Rect(l, t, r, b);
  U32(uint32_t(count));
  for (int i = 0; i < count; ++i) {
    I32(points[i].x);
    I32(points[i].y);
  }
  End();
}

void EmfRecorder::RecordPolyline(const RasterContext& c, const PixelPoint* points, int count) {
  SyncClip(c);
  SyncRop(c);
  SyncPen(c);
  Points(emf::kPolyline, points, count);
  TouchPoints(c, points, count, c.Pen().width / 2);
}

void EmfRecorder::RecordPolygon(const RasterContext& c, const PixelPoint* points, int count) {
  SyncClip(c);
  SyncRop(c);
  SyncPen(c);
  SyncBrush(c);
  Points(emf::kPolygon, points, count);
  TouchPoints(c, points, count, c.Pen().none ? 0 : c.Pen().width / 2);
}

void EmfRecorder::RecordEllipse(const RasterContext& c, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  SyncClip(c);
  SyncRop(c);
  SyncPen(c);
  SyncBrush(c);
  Begin(emf::kEllipse);
  Rect(Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom));
  End();
  const int64_t pad = c.Pen().none ? 0 : c.Pen().width / 2;
  // The corners may come in either order, so they are sorted before the pen's half width is added.
  Touch(c, std::min(left, right) - pad, std::min(top, bottom) - pad, std::max(left, right) + pad,
        std::max(top, bottom) + pad);
}

// A rectangle of one colour: an empty text on an opaque box of that
// background colour, which fills exactly the box whatever the pen and brush.
void EmfRecorder::RecordFillRect(const RasterContext& c, const PixelRect& rect, uint32_t color) {
  if (rect.IsEmpty()) return;
  SyncClip(c);
  // backColor_ is shared with SyncText, so the next text finds the difference and sets its own
  // background again.
  if (color != backColor_) Simple(emf::kSetBkColor, backColor_ = color);
  Begin(emf::kExtTextOutW);
  // The bounds have right and bottom inside, while the box to fill, written further down, has them
  // outside.
  Rect(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
  U32(kCompatibleMode);
  U32(0);  // x and y scales (floats 0.0)
  U32(0);
  I32(rect.left);  // reference point
  I32(rect.top);
  U32(0);   // characters
  U32(76);  // where they would begin
  U32(kEtoOpaque);
  Rect(rect.left, rect.top, rect.right, rect.bottom);
  U32(0);  // no advances
  End();
  Touch(c, rect.left, rect.top, rect.right, rect.bottom);
}

void EmfRecorder::RecordText(const RasterContext& c, int32_t x, int32_t y, const char* text, size_t length) {
  SyncClip(c);
  SyncText(c);
  const RasterFont& font = c.Font();
  const int64_t width = c.TextWidth(text, length);
  // Works back from the reference point to the text's box. With y = 100, ascent 12 and descent 3,
  // baseline text covers 88 up to, not including, 103.
  int64_t left = x;
  if (c.HorizontalAlign() == TextHAlign::kCenter) left -= width / 2;
  if (c.HorizontalAlign() == TextHAlign::kRight) left -= width;
  int64_t top = y;
  if (c.VerticalAlign() == TextVAlign::kBaseline) top -= font.ascent;
  if (c.VerticalAlign() == TextVAlign::kBottom) top -= font.ascent + font.descent;
  const int64_t bottom = top + font.ascent + font.descent;
  const uint32_t chars = uint32_t(length);
  // Two bytes a character, rounded up to a multiple of four: 5 characters take 10 bytes, padded to
  // 12, so the advances begin at 76 + 12 = 88. The padding loop below must agree with this.
  const uint32_t textBytes = (chars * 2 + 3) / 4 * 4;
  Begin(emf::kExtTextOutW);
  Rect(Clamp32(left), Clamp32(top), Clamp32(left + width - 1), Clamp32(bottom - 1));
  U32(kCompatibleMode);
  U32(0);
  U32(0);
  I32(x);
  I32(y);
  U32(chars);
  U32(76);
  U32(0);  // no options
  Rect(0, 0, -1, -1);
  U32(76 + textBytes);
  for (size_t i = 0; i < length; ++i) {
    out_.push_back(static_cast<uint8_t>(text[i]));
    out_.push_back(0);
  }
  while ((out_.size() - recordStart_) % 4) out_.push_back(0);
  // Explicit advances fix the spacing, so playback with a substituted font keeps each character's
  // place.
  for (size_t i = 0; i < length; ++i) U32(uint32_t(GlyphAdvance(font, static_cast<unsigned char>(text[i]))));
  End();
  Touch(c, left, top, left + width, bottom);
}
