#include "platform/ui/shuttle_decoder.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include "platform/ui/qt/shuttle_av.h"

// libav's part of the decoder: opening and indexing the film, decoding from a keyframe, and
// converting kept frames.

namespace platform {

bool ShuttleDecoder::OpenAndIndex() {
  Av& av = *av_;
  if (avformat_open_input(&av.fmt, path_.c_str(), nullptr, nullptr) < 0) return false;
  if (avformat_find_stream_info(av.fmt, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  av.stream = av_find_best_stream(av.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (av.stream < 0 || !codec) return false;
  AVStream* st = av.fmt->streams[av.stream];
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
  // A turned picture is left to the forward player, which turns it.
  if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
    const double r = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (!std::isnan(r) && std::fabs(r) > 0.5) return false;
  }
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return false;
  fps_ = av_q2d(rate);
  av.tb = av_q2d(st->time_base);
  for (unsigned i = 0; i < av.fmt->nb_streams; ++i)
    if (int(i) != av.stream) av.fmt->streams[i]->discard = AVDISCARD_ALL;
  av.by_byte = (av.fmt->iformat->flags & AVFMT_TS_DISCONT) && !(av.fmt->iformat->flags & AVFMT_NO_BYTE_SEEK);
  seeks_by_position_ = av.by_byte;

  // The keyframes, from the packets' flags: reading without decoding. Frame 0 is the earliest
  // picture, also one that lies before the stream's start (the frames an edit list puts before
  // it, which the forward player shows at negative times).
  av.pkt = av_packet_alloc();
  av.frame = av_frame_alloc();
  if (!av.pkt || !av.frame) return false;
  struct Key {
    int64_t ts, pos;
    bool dts_only;
  };
  std::vector<Key> keys;
  int64_t first = INT64_MAX, last = INT64_MIN;
  bool leading = false;  // after a keyframe of decoding times only, before its next reference
  while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
    if (av.pkt->stream_index == av.stream) {
      const int64_t ts = av.pkt->pts != AV_NOPTS_VALUE ? av.pkt->pts : av.pkt->dts;
      if (ts != AV_NOPTS_VALUE) {
        first = std::min(first, ts);
        last = std::max(last, ts);
        // Where only decoding times are kept, the B-frames right after a keyframe (those with
        // a time of their own) are shown before it: the keyframe's picture comes after them.
        if (leading && av.pkt->pts != AV_NOPTS_VALUE && !(av.pkt->flags & AV_PKT_FLAG_KEY))
          keys.back().ts = std::max(keys.back().ts, av.pkt->dts);
        else
          leading = false;
        if (av.pkt->flags & AV_PKT_FLAG_KEY) {
          keys.push_back({ts, av.pkt->pos, av.pkt->pts == AV_NOPTS_VALUE});
          leading = keys.back().dts_only;
        }
      }
    }
    av_packet_unref(av.pkt);
  }
  if (stop_ || keys.empty()) return false;
  av.start = first;
  av.dts_only = keys.front().dts_only;
  std::vector<int64_t> frames;
  for (const Key& k : keys) {
    const int64_t idx = std::llround(double(k.ts - av.start) * av.tb * fps_);
    frames.push_back(idx);
    av.key_pos.emplace(idx, k.pos);
  }
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  keyframes_ = std::move(frames);
  frame_count_ = std::llround(double(last - first) * av.tb * fps_) + 1;

  av.codec = codec;
  if (!OpenDecoder()) return false;
  CloseDecoder();
  {
    std::lock_guard lock(mu_);
    if (width_ == 0) {
      width_ = std::max(2, st->codecpar->width & ~1);
      height_ = std::max(2, st->codecpar->height & ~1);
    }
  }
  return true;
}

bool ShuttleDecoder::OpenDecoder() {
  Av& av = *av_;
  if (av.dec) return true;
  av.dec = avcodec_alloc_context3(av.codec);
  if (!av.dec || avcodec_parameters_to_context(av.dec, av.fmt->streams[av.stream]->codecpar) < 0)
    return false;
  av.dec->thread_count = std::max(1, options_.threads);
  av.dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  return avcodec_open2(av.dec, av.codec, nullptr) >= 0;
}

void ShuttleDecoder::CloseDecoder() {
  Av& av = *av_;
  avcodec_free_context(&av.dec);
  sws_freeContext(av.sws);
  av.sws = nullptr;
  // The decoder's pictures were many and large: give their pages back now.
  malloc_trim(0);
}

bool ShuttleDecoder::SeekTo(int64_t keyframe) {
  Av& av = *av_;
  avcodec_flush_buffers(av.dec);
  av.eof = false;
  av.skip_below = -1;
  av.grid_stride = 1;
  av.dts_queue = {};
  av.dts_floor = av.start + std::llround(double(keyframe) / fps_ / av.tb);
  if (auto it = av.key_pos.find(keyframe); av.by_byte && it != av.key_pos.end() && it->second >= 0)
    return av_seek_frame(av.fmt, av.stream, it->second, AVSEEK_FLAG_BYTE) >= 0;
  const int64_t ts = av.start + std::llround(double(keyframe) / fps_ / av.tb);
  return av_seek_frame(av.fmt, av.stream, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

int64_t ShuttleDecoder::Decode() {
  Av& av = *av_;
  while (!stop_) {
    const int r = avcodec_receive_frame(av.dec, av.frame);
    if (r == 0) {
      int64_t ts = av.frame->best_effort_timestamp;
      if (ts == AV_NOPTS_VALUE) ts = av.frame->pts;
      if (av.dts_only) {
        // The B-frames shown before the keyframe sought are not decoded without the frames
        // before it: their times go unused.
        while (!av.dts_queue.empty() && av.dts_queue.top() < av.dts_floor) av.dts_queue.pop();
        if (!av.dts_queue.empty()) {
          ts = av.dts_queue.top();
          av.dts_queue.pop();
        } else {
          ts = av.dts_floor;
        }
        av.dts_floor = ts + 1;
      }
      ++decoded_;
      av.last_ts = ts;
      return ts == AV_NOPTS_VALUE ? -1 : std::llround(double(ts - av.start) * av.tb * fps_);
    }
    if (r != AVERROR(EAGAIN) || av.eof) return -1;
    if (av_read_frame(av.fmt, av.pkt) < 0) {
      av.eof = true;
      avcodec_send_packet(av.dec, nullptr);  // drain what the decoder holds
      continue;
    }
    if (av.pkt->stream_index == av.stream) {
      const int64_t ts = av.pkt->pts != AV_NOPTS_VALUE ? av.pkt->pts : av.pkt->dts;
      const int64_t idx = ts == AV_NOPTS_VALUE ? -1 : std::llround(double(ts - av.start) * av.tb * fps_);
      const bool off_grid = av.grid_stride > 1 && (av.grid_from - idx) % av.grid_stride != 0;
      // Pictures numbered by their packets' order cannot be left out: every one takes a number.
      const bool passing = ts != AV_NOPTS_VALUE && (idx < av.skip_below || off_grid) && !av.dts_only;
      av.dec->skip_frame = passing ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
      if (av.dts_only && av.pkt->dts != AV_NOPTS_VALUE) av.dts_queue.push(av.pkt->dts);
      // The pictures an edit list puts before the start are frames of the film here.
      av.pkt->flags &= ~AV_PKT_FLAG_DISCARD;
      avcodec_send_packet(av.dec, av.pkt);
      ++av.packets;
    }
    av_packet_unref(av.pkt);
  }
  return -1;
}

int64_t ShuttleDecoder::DecodeAlone(int64_t keyframe) {
  Av& av = *av_;
  if (!SeekTo(keyframe)) return -1;
  while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
    const bool ours = av.pkt->stream_index == av.stream;
    av.pkt->flags &= ~AV_PKT_FLAG_DISCARD;
    if (ours && av.dts_only && av.pkt->dts != AV_NOPTS_VALUE) av.dts_queue.push(av.pkt->dts);
    if (ours) avcodec_send_packet(av.dec, av.pkt);
    av_packet_unref(av.pkt);
    if (ours) break;
  }
  av.eof = true;
  avcodec_send_packet(av.dec, nullptr);
  return Decode();
}

bool ScaleToPlanes(SwsContext** sws, const AVFrame& src, const PlaneLayout& layout, uint8_t* dst) {
  *sws = sws_getCachedContext(*sws, src.width, src.height, AVPixelFormat(src.format), layout.width,
                              layout.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!*sws || !dst) return false;
  uint8_t* planes[4] = {dst, dst + layout.U(), dst + layout.V(), nullptr};
  int lines[4] = {int(layout.luma_stride), int(layout.chroma_stride), int(layout.chroma_stride), 0};
  return sws_scale(*sws, src.data, src.linesize, 0, src.height, planes, lines) == layout.height;
}

std::shared_ptr<ShuttleFrame> ShuttleDecoder::Convert(int64_t index) {
  Av& av = *av_;
  int w, h;
  {
    std::lock_guard lock(mu_);
    w = width_;
    h = height_;
  }
  const PlaneLayout layout = PlaneLayout::For(w, h);
  std::shared_ptr<ShuttleFrame> f;
  try {
    f = std::make_shared<ShuttleFrame>();
    f->planes = FrameBytes(layout.Bytes());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  f->index = index;
  f->seconds = origin_ + double(av.last_ts - av.start) * av.tb;
  f->width = w;
  f->height = h;
  f->layout = layout;
  if (!ScaleToPlanes(&av.sws, *av.frame, layout, f->planes.data())) return nullptr;
  return f;
}

bool ShuttleDecoder::ToBgrx(const ShuttleFrame& frame, uint8_t* dst) {
  // One converter per thread, reused while the size stays.
  struct Converter {
    SwsContext* sws = nullptr;
    ~Converter() { sws_freeContext(sws); }
  };
  thread_local Converter converter;
  SwsContext*& sws = converter.sws;
  const PlaneLayout& layout = frame.layout;
  const int w = frame.width, h = frame.height;
  if (!dst || w <= 0 || h <= 0 || layout.width != w || layout.height != h ||
      frame.planes.size() < layout.Bytes())
    return false;
  sws = sws_getCachedContext(sws, w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                             nullptr, nullptr);
  if (!sws) return false;
  // The forward player takes pictures of HD size as BT.709 and smaller ones as BT.601.
  const int* coef = sws_getCoefficients(h >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  int src_range, dst_range, bright, contrast, sat;
  int *inv, *table;
  if (sws_getColorspaceDetails(sws, &inv, &src_range, &table, &dst_range, &bright, &contrast, &sat) >= 0)
    sws_setColorspaceDetails(sws, coef, 0, coef, 1, bright, contrast, sat);
  const uint8_t* base = frame.planes.data();
  const uint8_t* src[4] = {base, base + layout.U(), base + layout.V(), nullptr};
  int src_lines[4] = {int(layout.luma_stride), int(layout.chroma_stride), int(layout.chroma_stride), 0};
  uint8_t* out[4] = {dst, nullptr, nullptr, nullptr};
  int out_lines[4] = {int(PlaneLayout::BgrxStride(w)), 0, 0, 0};
  return sws_scale(sws, src, src_lines, 0, h, out, out_lines) == h;
}

}  // namespace platform
