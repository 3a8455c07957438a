#pragma once

// The shuttle decoder's libav state, shared by its worker's files.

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

struct ShuttleDecoder::Av {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;  // open only while a plan runs
  const AVCodec* codec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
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
  ~Av() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
  }
};

// Scales and converts a decoded picture into the planes of a kept frame laid out as `layout`
// says, in dst (layout.Bytes() bytes, aligned to PlaneLayout::kAlign). *sws is the converter,
// made or remade for the sizes as needed. False when it could not convert.
bool ScaleToPlanes(SwsContext** sws, const AVFrame& src, const PlaneLayout& layout, uint8_t* dst);

}  // namespace platform
