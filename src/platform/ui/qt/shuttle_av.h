#pragma once

// The shuttle decoder's libav state, shared by its worker's files.

#include <unistd.h>

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/ui/shuttle_decoder.h"

namespace platform {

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
  SwsContext* sws = nullptr;
  int stream = -1;
  double tb = 0;      // seconds per tick of the stream's time base
  int64_t start = 0;  // the stream's first timestamp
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
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    if (fd >= 0) close(fd);
  }
};

// Scales and converts a decoded picture into the planes of a kept frame laid out as `layout`
// says, in dst (layout.Bytes() bytes, aligned to PlaneLayout::kAlign). *sws is the converter,
// made or remade for the sizes as needed. False when it could not convert.
bool ScaleToPlanes(SwsContext** sws, const AVFrame& src, const PlaneLayout& layout, uint8_t* dst);

}  // namespace platform
