#pragma once

// The shuttle decoder's libav state, shared by its worker's files.

#include <unistd.h>

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <functional>
#include <map>
#include <queue>
#include <vector>

#include "platform/ui/shuttle_decoder.h"

namespace platform {

// A libswscale converter set up as the forward player sets up its own (its filter, flags, chroma
// positions and colours), made again when the setup changes.
class Scaler {
 public:
  struct Setup {
    int src_w = 0, src_h = 0, src_format = -1;
    int dst_w = 0, dst_h = 0, dst_format = -1;
    int flags = 0;
    int src_chroma_x = 0, src_chroma_y = 0, dst_chroma_x = 0, dst_chroma_y = 0;
    int matrix = 0;
    bool src_full = false, dst_full = false;
    bool operator==(const Setup&) const = default;
  };
  Scaler() = default;
  ~Scaler() { Reset(); }
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;
  // The converter for `setup`; nil when libswscale cannot make it.
  SwsContext* For(const Setup& setup);
  void Reset();

 private:
  SwsContext* sws_ = nullptr;
  Setup setup_;
};

// How the forward player reads a decoded picture's colours: the film's matrix and range where
// it tags them, else a guess from the picture's size.
FrameColour ColourOf(const AVFrame& frame);

// The planes a frame shown at width × height is kept in, for a film of the given size and pixel
// format: the film's own size where it is shown at least that large (scaled when shown), else
// the size shown.
PlaneLayout KeptLayout(int width, int height, int source_width, int source_height, int source_format);

struct ShuttleDecoder::Av {
  // The film, read through the decoder's own reader (libavformat opens no file itself), which
  // gives up once the decoder's stop flag is set.
  int fd = -1;
  const std::atomic<bool>* stop = nullptr;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;  // open only while a plan runs
  const AVCodec* codec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  Scaler scaler;
  int stream = -1;
  double tb = 0;      // seconds per tick of the stream's time base
  int64_t start = 0;  // the timestamp of frame 0, the stream's earliest picture
  // Where each keyframe's packet begins in the file, by frame number. Transport and program
  // streams are sought there: their seeks by time search the packets' decoding times and stop on
  // whatever packet comes first, seldom the keyframe itself.
  std::map<int64_t, int64_t> key_pos;
  bool by_byte = false;
  // A container that keeps decoding times only (AVI): the decoder stamps its pictures with the
  // times of whichever packets they come out after, which differ after a seek. The pictures take
  // the times of the packets sent, smallest first, as they come out in display order.
  bool dts_only = false;
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> dts_queue;
  int64_t dts_floor = 0;  // the time of the picture to come next at the earliest
  int64_t last_ts = 0;    // the time of the picture decoded last
  bool eof = false;
  // Frames below this one are wanted only for the frames they lead to: those that no other frame
  // refers to are not decoded at all.
  int64_t skip_below = -1;
  // At fast rates only every `grid_stride`-th frame counting down from `grid_from` is kept: the
  // frames between are likewise decoded only where other frames refer to them.
  int64_t grid_from = 0, grid_stride = 1;
  int64_t packets = 0;  // sent to the decoder, skipped or not: the measure of decoding speed
  void CloseFilm() {
    avformat_close_input(&fmt);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    if (fd >= 0) close(fd);
    fd = -1;
  }
  ~Av() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    CloseFilm();
  }
};

// The film's keyframes and its earliest and latest picture times, gathered from its video packets
// in decoding order.
struct ShuttleDecoder::IndexScan {
  struct Key {
    int64_t ts, pos;
    bool dts_only;
  };
  std::vector<Key> keys;
  int64_t first = INT64_MAX, last = INT64_MIN;
  bool leading = false;  // after a keyframe of decoding times only, before its next reference
  void Add(int64_t pts, int64_t dts, int64_t pos, bool key);
};

// Scales and converts a decoded picture into the planes of a kept frame laid out as `layout`
// says (its chroma planes' size gives 4:2:0, 4:2:2 or 4:4:4), in dst (layout.Bytes() bytes,
// aligned to PlaneLayout::kAlign), with the chroma positions and colours of `kept`. False when
// it could not convert.
bool ScaleToPlanes(Scaler* scaler, const AVFrame& src, const PlaneLayout& layout, const FrameColour& kept,
                   uint8_t* dst);

}  // namespace platform
