/*
 * Encodes raster pictures as Motion-JPEG and writes them into an AVI file, calling FFmpeg through
 * a table of function pointers filled at run time. Open fills the table, starts a temporary file
 * and has StartStream set up the encoder; AddFrame then converts, encodes and writes one picture
 * at a time, and Close writes the trailer and commits the file to its name. A set coder_ marks the
 * movie as open; Close and Abandon both clear it. Negative FFmpeg codes end up as text in the
 * caller's error string.
 */
#include "devices/avi_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include "base/file.h"

namespace {

// FFmpeg's functions that the movies call, each with its library.
#define TERRAX_AV_FUNCTIONS(X)               \
  X(kUtil, av_strerror)                      \
  X(kUtil, av_log_set_level)                 \
  X(kUtil, av_frame_alloc)                   \
  X(kUtil, av_frame_free)                    \
  X(kUtil, av_frame_get_buffer)              \
  X(kUtil, av_frame_make_writable)           \
  X(kScale, sws_getContext)                  \
  X(kScale, sws_freeContext)                 \
  X(kScale, sws_scale)                       \
  X(kCodec, av_packet_alloc)                 \
  X(kCodec, av_packet_free)                  \
  X(kCodec, av_packet_rescale_ts)            \
  X(kCodec, av_packet_unref)                 \
  X(kCodec, avcodec_alloc_context3)          \
  X(kCodec, avcodec_find_encoder)            \
  X(kCodec, avcodec_free_context)            \
  X(kCodec, avcodec_open2)                   \
  X(kCodec, avcodec_parameters_from_context) \
  X(kCodec, avcodec_receive_packet)          \
  X(kCodec, avcodec_send_frame)              \
  X(kFormat, av_write_frame)                 \
  X(kFormat, av_write_trailer)               \
  X(kFormat, avformat_alloc_output_context2) \
  X(kFormat, avformat_free_context)          \
  X(kFormat, avformat_new_stream)            \
  X(kFormat, avformat_write_header)          \
  X(kFormat, avio_closep)                    \
  X(kFormat, avio_flush)                     \
  X(kFormat, avio_open)

// FFmpeg is loaded with the first movie, not with the program: its
// libraries and theirs are some 130 shared libraries, which cost every start
// of the program about a quarter of a second. The libraries are those of
// the headers the program was built with, and stay loaded.
struct AvLibrary {
// Each member has the name and exact type of the FFmpeg function it stands for. decltype does not
// evaluate its operand, so the program needs no link to the libraries.
#define TERRAX_AV_POINTER(library, name) decltype(&::name) name = nullptr;
  TERRAX_AV_FUNCTIONS(TERRAX_AV_POINTER)
#undef TERRAX_AV_POINTER
};

// These values index both kNames and handles, so their order must match the list of names.
enum AvPart { kUtil, kScale, kCodec, kFormat, kAvParts };

const AvLibrary* LoadAvLibrary() {
  // The static is initialised once, so a failed load is remembered too and later movies get null
  // without another try.
  static const AvLibrary* const loaded = []() -> const AvLibrary* {
    static AvLibrary lib;
    static const char* const kNames[kAvParts] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
                                                 "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
                                                 "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                                 "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
    void* handles[kAvParts] = {};
    for (int i = 0; i < kAvParts; ++i)
      if (!(handles[i] = dlopen(kNames[i], RTLD_NOW | RTLD_LOCAL))) return nullptr;
    // One missing function clears found and skips the remaining lookups; the table is handed out
    // only when it is complete.
    bool found = true;
#define TERRAX_AV_RESOLVE(library, name) \
  found = found && (lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handles[library], #name)));
    TERRAX_AV_FUNCTIONS(TERRAX_AV_RESOLVE)
#undef TERRAX_AV_RESOLVE
    return found ? &lib : nullptr;
  }();
  return loaded;
}

// The loaded library: only code that runs after a movie opened calls it.
const AvLibrary& Lib() { return *LoadAvLibrary(); }

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Lib().av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// What FFmpeg holds for one movie.
struct AviWriter::Coder {
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scale = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  // Also runs on a half-built coder: the free functions accept null, and format is tested before
  // its pb is read. The output has to be closed separately because avformat_free_context leaves it
  // open.
  ~Coder() {
    Lib().sws_freeContext(scale);
    Lib().av_frame_free(&frame);
    Lib().av_packet_free(&packet);
    Lib().avcodec_free_context(&codec);
    if (format) {
      if (format->pb) Lib().avio_closep(&format->pb);
      Lib().avformat_free_context(format);
    }
  }
};

// A movie still open is completed here, not dropped, and a failure has nowhere to be reported.
// Code that wants the file gone must call Abandon first.
AviWriter::~AviWriter() {
  std::string ignored;
  if (coder_) Close(ignored);
}

std::unique_ptr<AviWriter> AviWriter::Open(const std::string& path, int periodMs, PixelSize size, std::string& error) {
  if (!LoadAvLibrary()) {
    error = "the FFmpeg libraries cannot be loaded";
    return nullptr;
  }
  // The library's messages would go to standard error, past the program's
  // output: its answers are reported through `error` instead.
  Lib().av_log_set_level(AV_LOG_QUIET);
  std::unique_ptr<AviWriter> writer(new AviWriter);
  writer->path_ = path;
  writer->period_ = periodMs;
  writer->replacement_ = std::make_unique<FileReplacement>(String(path));
  std::string temporary;
  try {
    temporary = writer->replacement_->Begin().str();
  } catch (const File::FileExcept&) {
    error = "its folder cannot be written";
    return nullptr;
  }
  writer->coder_ = std::make_unique<Coder>();
  Coder& c = *writer->coder_;
  // The container is named outright, so it does not depend on how the temporary name ends.
  int code = Lib().avformat_alloc_output_context2(&c.format, nullptr, "avi", temporary.c_str());
  if (code >= 0) code = Lib().avio_open(&c.format->pb, temporary.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    error = AvError(code);
    writer->Abandon();
    return nullptr;
  }
  // Both failure paths call Abandon before the writer is destroyed; otherwise the destructor would
  // call Close and write a trailer to a file that may have no header.
  if (!writer->StartStream(size.width, size.height, error)) {
    writer->Abandon();
    return nullptr;
  }
  return writer;
}

bool AviWriter::StartStream(int width, int height, std::string& error) {
  Coder& c = *coder_;
  const AVCodec* mjpeg = Lib().avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!mjpeg) {
    error = "no Motion-JPEG coder";
    return false;
  }
  c.stream = Lib().avformat_new_stream(c.format, nullptr);
  c.codec = Lib().avcodec_alloc_context3(mjpeg);
  c.frame = Lib().av_frame_alloc();
  c.packet = Lib().av_packet_alloc();
  if (!c.stream || !c.codec || !c.frame || !c.packet) {
    error = "out of memory";
    return false;
  }
  c.codec->width = width;
  c.codec->height = height;
  // Full colour resolution: the thin coloured lines of a plot keep their colour.
  c.codec->pix_fmt = AV_PIX_FMT_YUVJ444P;
  c.codec->color_range = AVCOL_RANGE_JPEG;
  // One tick is one frame: a period of 100 gives a time base of 100/1000 s and a rate of 1000/100,
  // ten frames a second, so the frame with pts 25 is shown at 2.5 s.
  c.codec->time_base = AVRational{period_, 1000};
  c.codec->framerate = AVRational{1000, period_};
  // Asks for a constant quantiser of 2 in place of a target bit rate; FF_QP2LAMBDA converts it to
  // the encoder's lambda units.
  c.codec->flags |= AV_CODEC_FLAG_QSCALE;
  c.codec->global_quality = FF_QP2LAMBDA * 2;
  int code = Lib().avcodec_open2(c.codec, mjpeg, nullptr);
  if (code >= 0) code = Lib().avcodec_parameters_from_context(c.stream->codecpar, c.codec);
  if (code >= 0) {
    // Only a request: writing the header may replace the stream's time base, which is why AddFrame
    // rescales each packet.
    c.stream->time_base = c.codec->time_base;
    code = Lib().avformat_write_header(c.format, nullptr);
  }
  if (code >= 0) {
    // av_frame_get_buffer works out the planes from the format and size, so these are set before
    // it.
    c.frame->format = c.codec->pix_fmt;
    c.frame->width = width;
    c.frame->height = height;
    code = Lib().av_frame_get_buffer(c.frame, 0);
  }
  if (code < 0) {
    error = AvError(code);
    return false;
  }
  // Source and target sizes are equal, so only the colour format changes.
  c.scale = Lib().sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUVJ444P, SWS_POINT,
                                 nullptr, nullptr, nullptr);
  if (!c.scale) {
    error = "no colour conversion for the frame";
    return false;
  }
  size_ = {width, height};
  return true;
}

// A false return leaves the coder open. AviDevice::Fail therefore calls Abandon, since destroying
// the writer alone would complete the file.
bool AviWriter::AddFrame(const Raster& image, std::string& error) {
  if (!coder_) {
    error = "the movie is closed";
    return false;
  }
  Coder& c = *coder_;
  if (image.Width() != size_.width || image.Height() != size_.height) {
    error = "the frame size differs from the movie's";
    return false;
  }
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // its own copy in that case.
  int code = Lib().av_frame_make_writable(c.frame);
  if (code < 0) {
    error = AvError(code);
    return false;
  }
  const uint8_t* rows[1] = {image.Row(0)};
  const int strides[1] = {int(image.Stride())};
  Lib().sws_scale(c.scale, rows, strides, 0, image.Height(), c.frame->data, c.frame->linesize);
  c.frame->pts = frames_;
  c.frame->quality = c.codec->global_quality;
  code = Lib().avcodec_send_frame(c.codec, c.frame);
  while (code >= 0) {
    code = Lib().avcodec_receive_packet(c.codec, c.packet);
    // EAGAIN means the encoder wants another picture, the normal end of this loop, so it is turned
    // into success.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
      code = 0;
      break;
    }
    if (code < 0) break;
    Lib().av_packet_rescale_ts(c.packet, c.codec->time_base, c.stream->time_base);
    c.packet->stream_index = c.stream->index;
    c.packet->flags |= AV_PKT_FLAG_KEY;
    code = Lib().av_write_frame(c.format, c.packet);
    // av_write_frame leaves the packet with the caller, so it is released whether or not the write
    // succeeded.
    Lib().av_packet_unref(c.packet);
  }
  // A full disk shows when the frame is pushed out of the library's buffer.
  if (code >= 0) {
    Lib().avio_flush(c.format->pb);
    // avio_flush returns nothing; a failed write is found only in the context's error field.
    code = c.format->pb->error;
  }
  if (code < 0) {
    error = AvError(code);
    return false;
  }
  // Counted only after success, so pts values run 0, 1, 2 without gaps.
  ++frames_;
  return true;
}

bool AviWriter::Close(std::string& error) {
  // Closing again, or after Abandon, does nothing and reports success.
  if (!coder_) return true;
  Coder& c = *coder_;
  int code = Lib().av_write_trailer(c.format);
  if (code >= 0) {
    Lib().avio_flush(c.format->pb);
    code = c.format->pb->error;
  }
  // avio_closep also nulls pb, so the Coder destructor does not close it a second time.
  if (code >= 0) code = Lib().avio_closep(&c.format->pb);
  if (code < 0) {
    error = AvError(code);
    Abandon();
    return false;
  }
  // The coder is released before the commit, so FFmpeg no longer holds the file when it takes its
  // final name.
  coder_.reset();
  try {
    replacement_->Commit();
  } catch (const File::FileExcept&) {
    error = "it could not take its name";
    Abandon();
    return false;
  }
  replacement_.reset();
  return true;
}

// The coder goes first because its destructor closes the temporary file. Calling this twice is
// harmless.
void AviWriter::Abandon() {
  coder_.reset();
  // The temporary file goes with its replacement.
  replacement_.reset();
}
