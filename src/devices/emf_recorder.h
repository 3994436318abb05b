// An enhanced metafile written record by record while a context draws: the
// header record, the mapping set-up (one metafile unit per unit of the
// surface), then for every drawing call the records of the settings that
// changed since the last call (pen, brush, font, colours, background mode,
// mixing, text alignment, clip rectangle) and the call's own record, and at
// the end the end-of-file record. The header is written again at the end
// with the file's size, the record count and the bounds of what was drawn.
//
// Records are little-endian, each a type, a size in bytes (a multiple of
// four) and its fields. Objects live in three slots of the handle table:
// 1 the pen, 2 the brush, 3 the font; stock objects stand in while a slot is
// replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster_context.h"

// Record types.
namespace emf {
constexpr uint32_t kHeader = 1;
constexpr uint32_t kPolygon = 3;
constexpr uint32_t kPolyline = 4;
constexpr uint32_t kSetWindowExtEx = 9;
constexpr uint32_t kSetViewportExtEx = 11;
constexpr uint32_t kSetViewportOrgEx = 12;
constexpr uint32_t kEof = 14;
constexpr uint32_t kSetMapMode = 17;
constexpr uint32_t kSetBkMode = 18;
constexpr uint32_t kSetPolyFillMode = 19;
constexpr uint32_t kSetRop2 = 20;
constexpr uint32_t kSetTextAlign = 22;
constexpr uint32_t kSetTextColor = 24;
constexpr uint32_t kSetBkColor = 25;
constexpr uint32_t kMoveToEx = 27;
constexpr uint32_t kIntersectClipRect = 30;
constexpr uint32_t kSelectObject = 37;
constexpr uint32_t kCreatePen = 38;
constexpr uint32_t kCreateBrushIndirect = 39;
constexpr uint32_t kDeleteObject = 40;
constexpr uint32_t kEllipse = 42;
constexpr uint32_t kLineTo = 54;
constexpr uint32_t kExtSelectClipRgn = 75;
constexpr uint32_t kExtCreateFontIndirectW = 82;
constexpr uint32_t kExtTextOutW = 84;

constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kHeaderSize = 108;
}  // namespace emf

class EmfRecorder : public RasterRecorder {
 public:
  // A metafile of a surface of `size` units, described by `description`;
  // its records go to the open descriptor `fd` (written from its start), or
  // stay in memory when `fd` is -1.
  EmfRecorder(PixelSize size, const std::string& description, int fd);

  // Writes the end-of-file record and the final header; false when a write
  // to the file failed, now or before.
  bool Finish();
  // The records kept in memory.
  const std::vector<uint8_t>& Bytes() const { return out_; }

  void RecordLine(const RasterContext& c, PixelPoint from, PixelPoint to) override;
  void RecordPolyline(const RasterContext& c, const PixelPoint* points, int count) override;
  void RecordPolygon(const RasterContext& c, const PixelPoint* points, int count) override;
  void RecordEllipse(const RasterContext& c, int64_t left, int64_t top, int64_t right, int64_t bottom) override;
  void RecordFillRect(const RasterContext& c, const PixelRect& rect, uint32_t color) override;
  void RecordText(const RasterContext& c, int32_t x, int32_t y, const char* text, size_t length) override;

 private:
  // Records under construction: Begin, fields, End (which fills in the size).
  void Begin(uint32_t type);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(uint32_t(v)); }
  void Rect(int32_t l, int32_t t, int32_t r, int32_t b);
  void End();
  void Simple(uint32_t type, uint32_t value);
  void Simple2(uint32_t type, int32_t a, int32_t b);
  void Header(uint32_t bytes, uint32_t records);
  void Points(uint32_t type, const PixelPoint* points, int count);
  void Drain(bool all);

  void SyncPen(const RasterContext& c);
  void SyncBrush(const RasterContext& c);
  void SyncClip(const RasterContext& c);
  void SyncRop(const RasterContext& c);
  void SyncText(const RasterContext& c);
  // Adds the box (right and bottom outside it), cut to the clip box, to the bounds.
  void Touch(const RasterContext& c, int64_t left, int64_t top, int64_t right, int64_t bottom);
  void TouchPoints(const RasterContext& c, const PixelPoint* points, int count, int64_t pad);

  PixelSize size_;
  std::u16string description_;
  int fd_;
  bool failed_ = false;
  std::vector<uint8_t> out_;
  size_t recordStart_ = 0;
  uint64_t written_ = 0;  // bytes already handed to the file
  uint32_t records_ = 0;
  // The bounds of what was drawn: right and bottom outside, empty at first.
  int64_t boundsLeft_ = 0, boundsTop_ = 0, boundsRight_ = 0, boundsBottom_ = 0;

  // What the records have set so far.
  std::optional<RasterPen> pen_;
  std::optional<RasterBrush> brush_;
  uint32_t fontHandle_ = 0;
  uint32_t textColor_ = 0;
  uint32_t backColor_ = 0xFFFFFF;
  bool opaque_ = true;
  RasterOp op_ = RasterOp::kCopy;
  uint32_t align_ = 0;
  std::optional<PixelBox> clip_;
  std::optional<PixelPoint> position_;
};
