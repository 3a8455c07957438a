#include "platform/ui/shuttle_decoder.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "platform/ui/film_orientation.h"
#include "platform/ui/qt/shuttle_av.h"

// libav's part of the decoder: opening and indexing the film, decoding from a keyframe, and
// converting kept frames.

namespace platform {

bool ShuttleDecoder::OpenAndIndex() {
  Av& av = *av_;
  if (!OpenFilm()) return false;
  if (avformat_find_stream_info(av.fmt, nullptr) < 0) return false;
  const AVCodec* codec = nullptr;
  av.stream = av_find_best_stream(av.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (av.stream < 0 || !codec) return false;
  AVStream* st = av.fmt->streams[av.stream];
  if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
  // A picture turned by a quarter is left to the forward player, which turns it; a mirrored
  // one (a half turn is both mirrors) is mirrored as it is kept.
  if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
    const Orientation o = Orientation::FromMatrix(reinterpret_cast<const int32_t*>(m));
    if (o.transpose) return false;
    mirror_x_ = o.mirror_x;
    mirror_y_ = o.mirror_y;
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
  IndexScan scan;
  const IndexRead read = ReadIndex(&scan);
  if (read == IndexRead::kSpoilt) {
    // What was read already is not the film's start any more: begin again on a fresh opening.
    scan = {};
    av.CloseFilm();
    if (stop_ || !OpenFilm() || avformat_find_stream_info(av.fmt, nullptr) < 0 ||
        av.stream >= int(av.fmt->nb_streams))
      return false;
    st = av.fmt->streams[av.stream];
    for (unsigned i = 0; i < av.fmt->nb_streams; ++i)
      if (int(i) != av.stream) av.fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  if (read != IndexRead::kDone) {
    while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
      if (av.pkt->stream_index == av.stream)
        scan.Add(av.pkt->pts, av.pkt->dts, av.pkt->pos, av.pkt->flags & AV_PKT_FLAG_KEY);
      av_packet_unref(av.pkt);
    }
  }
  const std::vector<IndexScan::Key>& keys = scan.keys;
  const int64_t first = scan.first, last = scan.last;
  if (stop_ || keys.empty()) return false;
  av.start = first;
  av.dts_only = keys.front().dts_only;
  std::vector<int64_t> frames;
  for (const IndexScan::Key& k : keys) {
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
    source_width_ = st->codecpar->width;
    source_height_ = st->codecpar->height;
    source_format_ = st->codecpar->format;
    if (width_ == 0) {
      width_ = std::max(1, st->codecpar->width);
      height_ = std::max(1, st->codecpar->height);
    }
  }
  return true;
}

void ShuttleDecoder::IndexScan::Add(int64_t pts, int64_t dts, int64_t pos, bool key) {
  const int64_t ts = pts != AV_NOPTS_VALUE ? pts : dts;
  if (ts == AV_NOPTS_VALUE) return;
  first = std::min(first, ts);
  last = std::max(last, ts);
  // Where only decoding times are kept, the B-frames right after a keyframe (those with a time of
  // their own) are shown before it: the keyframe's picture comes after them.
  if (leading && pts != AV_NOPTS_VALUE && !key)
    keys.back().ts = std::max(keys.back().ts, dts);
  else
    leading = false;
  if (key) {
    keys.push_back({ts, pos, pts == AV_NOPTS_VALUE});
    leading = keys.back().dts_only;
  }
}

ShuttleDecoder::IndexRead ShuttleDecoder::ReadIndex(IndexScan* scan) {
  Av& av = *av_;
  AVStream* st = av.fmt->streams[av.stream];
  // An MP4 or QuickTime film lists every packet of its stream at open, in decoding order, with
  // its decoding time and whether it is a place to start decoding (its sync samples); the packets
  // come out with these times, unless a parser splits or joins them. Their keyframe flags may be
  // a parser's reading of the pictures, which agrees with the list in the films muxers write:
  // where the two part on a packet read here, the film is scanned whole; for the packets not read,
  // the list's word is taken (decoding can start at any sync sample). A codec whose every picture
  // is a keyframe is left to the scan. A fragmented film lists its fragments' packets only as it
  // reaches them (its count of frames at open does not match; where it does, the packets beyond
  // the list end this read).
  const AVCodecParserContext* parser = av_stream_get_parser(st);
  if (std::string_view(av.fmt->iformat->name).substr(0, 3) != "mov" ||
      (parser && !(parser->flags & PARSER_FLAG_COMPLETE_FRAMES)))
    return IndexRead::kNone;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(st->codecpar->codec_id);
  if (!desc || (desc->props & AV_CODEC_PROP_INTRA_ONLY)) return IndexRead::kNone;
  const int n = avformat_index_get_entries_count(st);
  if (n <= 0 || st->nb_frames != n) return IndexRead::kNone;
  std::vector<int64_t> dts(static_cast<size_t>(n));
  std::vector<bool> key(static_cast<size_t>(n));
  std::vector<int64_t> pos(static_cast<size_t>(n));
  int last_key = -1;
  for (int i = 0; i < n; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    if (!e || (i > 0 && e->timestamp <= dts[size_t(i) - 1])) return IndexRead::kNone;
    dts[size_t(i)] = e->timestamp;
    key[size_t(i)] = e->flags & AVINDEX_KEYFRAME;
    pos[size_t(i)] = e->pos;
    if (key[size_t(i)]) last_key = i;
  }
  if (last_key < 0) return IndexRead::kNone;

  // The packets read, by their place in the list.
  struct Read {
    int64_t pts, dts, pos;
    bool key;
  };
  std::map<int, Read> got;
  int64_t earliest = INT64_MAX;
  int cursor = 0;  // the place of the packet to come next
  // Reads the stream's next packet: its place in the list, -1 when it is not there as listed.
  auto next = [&]() -> int {
    while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
      const AVPacket& p = *av.pkt;
      if (p.stream_index != av.stream) {
        av_packet_unref(av.pkt);
        continue;
      }
      const auto at = std::lower_bound(dts.begin(), dts.end(), p.dts);
      const int i = at != dts.end() && *at == p.dts ? int(at - dts.begin()) : -1;
      const bool listed = i >= 0 && p.pts != AV_NOPTS_VALUE && p.pts >= p.dts &&
                          bool(p.flags & AV_PKT_FLAG_KEY) == key[size_t(i)];
      if (listed) {
        got[i] = {p.pts, p.dts, p.pos, key[size_t(i)]};
        earliest = std::min(earliest, p.pts);
        cursor = i + 1;
      }
      av_packet_unref(av.pkt);
      return listed ? i : -1;
    }
    return -1;
  };
  // libavformat seeks these films by a picture time less a constant of its own, searching the
  // decoding times for the keyframe at or before: the constant is learnt from where it lands.
  int64_t shift = 0;
  int misses = 0;
  auto reach = [&](int k) {
    for (;;) {
      if (av_seek_frame(av.fmt, av.stream, dts[size_t(k)] + shift, AVSEEK_FLAG_BACKWARD) < 0) return false;
      const int at = next();
      if (at < 0 || !key[size_t(at)]) return false;
      if (at == k) return true;
      // Landed on another keyframe: the constant is at most what makes this one land there.
      if (++misses > 16) return false;
      shift += dts[size_t(k)] - dts[size_t(at)];
    }
  };

  // The earliest picture: no picture is shown before it is decoded, so once the decoding times
  // pass the earliest time seen, no packet after can come earlier.
  int i = 0;
  while (i < n && (i == 0 || dts[size_t(i)] <= earliest))
    if (next() != i++) return IndexRead::kSpoilt;
  // Each keyframe's own time, from its packet alone. Where the keyframe lies close ahead, the
  // packets up to it are read rather than skipped: on a disk or over a network a seek costs as
  // much as reading on a little.
  constexpr int64_t kReadOn = int64_t(1) << 20;
  auto close_ahead = [&](int k) {
    return cursor <= k && pos[size_t(k)] >= pos[size_t(cursor)] &&
           pos[size_t(k)] - pos[size_t(cursor)] < kReadOn;
  };
  auto read_on = [&](int k) {
    while (cursor <= k)
      if (const int want = cursor; next() != want) return false;
    return true;
  };
  const int tail = std::max(i, last_key);
  for (int k = i; k < tail; ++k)
    if (key[size_t(k)] && !got.count(k) && !(close_ahead(k) ? read_on(k) : reach(k)))
      return IndexRead::kSpoilt;
  // The latest picture lies after the last keyframe: a picture decoded before a keyframe is shown
  // before it. The packets from there on are read to the film's end, which is to hold no more.
  if (tail < n && !(close_ahead(tail) ? read_on(tail) : reach(tail))) return IndexRead::kSpoilt;
  for (int k = tail + 1; k < n; ++k)
    if (next() != k) return IndexRead::kSpoilt;
  while (!stop_ && av_read_frame(av.fmt, av.pkt) >= 0) {
    const bool more = av.pkt->stream_index == av.stream;
    av_packet_unref(av.pkt);
    if (more) return IndexRead::kSpoilt;
  }
  if (stop_) return IndexRead::kSpoilt;
  for (const auto& [place, r] : got) scan->Add(r.pts, r.dts, r.pos, r.key);
  return IndexRead::kDone;
}

bool ShuttleDecoder::OpenFilm() {
  Av& av = *av_;
  // A film is one regular file. A pipe is refused: its data would go to one reader only (it is
  // mpv's), and a pipe whose writer stalls would keep the worker (and the decoder's end) waiting
  // in the kernel, where nothing reaches it. Opened without waiting, since opening a pipe with
  // no writer would wait too.
  av.fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (av.fd < 0) return false;
  struct stat st {};
  if (fstat(av.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fcntl(av.fd, F_SETFL, fcntl(av.fd, F_GETFL) & ~O_NONBLOCK);

  // The film's bytes come through this reader, which gives up as soon as the decoder stops. It
  // reaches the file through the libav state, which outlives every call libavformat makes.
  av.stop = &stop_;
  auto read = [](void* opaque, uint8_t* buf, int size) -> int {
    const Av& a = *static_cast<const Av*>(opaque);
    for (;;) {
      if (*a.stop) return AVERROR_EXIT;
      const ssize_t n = ::read(a.fd, buf, size_t(size));
      if (n > 0) return int(n);
      if (n == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  };
  auto seek = [](void* opaque, int64_t offset, int whence) -> int64_t {
    const int fd = static_cast<const Av*>(opaque)->fd;
    if (whence & AVSEEK_SIZE) {
      struct stat s {};
      return fstat(fd, &s) == 0 ? int64_t(s.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
  };
  constexpr int kBufferBytes = 32 << 10;  // libavformat's own for files
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (!buffer) return false;
  av.io = avio_alloc_context(buffer, kBufferBytes, 0, &av, read, nullptr, seek);
  if (!av.io) {
    av_free(buffer);
    return false;
  }
  av.fmt = avformat_alloc_context();
  if (!av.fmt) return false;
  av.fmt->pb = av.io;
  // libavformat's own waits (probing, reading ahead) end when the decoder stops.
  av.fmt->interrupt_callback.callback = [](void* opaque) -> int {
    return *static_cast<const Av*>(opaque)->stop ? 1 : 0;
  };
  av.fmt->interrupt_callback.opaque = &av;
  // Nothing but the film itself is read: a whitelist naming no protocol refuses every file or
  // address the container names (a playlist's segments, a concatenation list's files, external
  // references), also in the demuxers those would open in turn, which inherit it.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  const int opened = avformat_open_input(&av.fmt, path_.c_str(), nullptr, &options);
  av_dict_free(&options);
  return opened >= 0;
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
  av.scaler.Reset();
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

namespace {

// What libswscale takes for a decoded format: the full-range "J" formats as their plain twins
// (their range comes with the colours).
AVPixelFormat Plain(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

// The format of a kept frame's planes, from the size of its chroma planes.
AVPixelFormat KeptFormat(const PlaneLayout& l) {
  if (l.chroma_height < l.height) return AV_PIX_FMT_YUV420P;
  return l.chroma_width < l.width ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV444P;
}

// mpv gives its RGB output the chroma location "center", which libswscale takes as these.
constexpr int kRgbChroma = 128;

}  // namespace

SwsContext* Scaler::For(const Setup& s) {
  if (sws_ && s == setup_) return sws_;
  Reset();
  sws_ = sws_alloc_context();
  if (!sws_) return nullptr;
  av_opt_set_int(sws_, "sws_flags", s.flags, 0);
  av_opt_set_int(sws_, "srcw", s.src_w, 0);
  av_opt_set_int(sws_, "srch", s.src_h, 0);
  av_opt_set_int(sws_, "src_format", s.src_format, 0);
  av_opt_set_int(sws_, "dstw", s.dst_w, 0);
  av_opt_set_int(sws_, "dsth", s.dst_h, 0);
  av_opt_set_int(sws_, "dst_format", s.dst_format, 0);
  av_opt_set_int(sws_, "src_h_chr_pos", s.src_chroma_x, 0);
  av_opt_set_int(sws_, "src_v_chr_pos", s.src_chroma_y, 0);
  av_opt_set_int(sws_, "dst_h_chr_pos", s.dst_chroma_x, 0);
  av_opt_set_int(sws_, "dst_v_chr_pos", s.dst_chroma_y, 0);
  const int* coefficients = sws_getCoefficients(s.matrix);
  sws_setColorspaceDetails(sws_, coefficients, s.src_full, coefficients, s.dst_full, 0, 1 << 16, 1 << 16);
  // mpv hands libswscale its (neutral) default filter; the filters it builds depend on that.
  SwsFilter* filter = sws_getDefaultFilter(0, 0, 0, 0, 0, 0, 0);
  const int r = sws_init_context(sws_, filter, nullptr);
  sws_freeFilter(filter);
  if (r < 0) {
    Reset();
    return nullptr;
  }
  setup_ = s;
  return sws_;
}

void Scaler::Reset() {
  sws_freeContext(sws_);
  sws_ = nullptr;
}

FrameColour ColourOf(const AVFrame& frame) {
  FrameColour c;
  switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_YCOCG: c.matrix = frame.colorspace; break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: c.matrix = SWS_CS_ITU601; break;
    default:
      // Untagged: HD by its size.
      c.matrix = frame.width >= 1280 || frame.height > 576 ? SWS_CS_ITU709 : SWS_CS_ITU601;
      break;
  }
  const auto format = AVPixelFormat(frame.format);
  c.full_range = frame.color_range == AVCOL_RANGE_JPEG || Plain(format) != format;
  AVChromaLocation loc = frame.chroma_location;
  if (loc == AVCHROMA_LOC_UNSPECIFIED) loc = c.full_range ? AVCHROMA_LOC_CENTER : AVCHROMA_LOC_LEFT;
  int x, y;
  if (avcodec_enum_to_chroma_pos(&x, &y, loc) >= 0) {
    c.chroma_x = x;
    c.chroma_y = y;
  }
  c.as_decoded = Plain(format) == AV_PIX_FMT_YUV420P;
  return c;
}

PlaneLayout KeptLayout(int width, int height, int source_width, int source_height, int source_format) {
  if (source_width <= 0 || source_height <= 0) return PlaneLayout::For(width, height);
  if (width >= source_width && height >= source_height) return PlaneLayout::For(source_width, source_height);
  // The forward player scales into RGB through chroma of every line, and of every column where
  // the picture's width is odd or the film's chroma is not subsampled.
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(source_format));
  const bool full = (width & 1) || (d && d->log2_chroma_w == 0 && d->log2_chroma_h == 0);
  return PlaneLayout::For(width, height, full ? width : (width + 1) / 2, height);
}

bool ScaleToPlanes(Scaler* scaler, const AVFrame& src, const PlaneLayout& layout, const FrameColour& kept,
                   uint8_t* dst) {
  const FrameColour from = ColourOf(src);
  Scaler::Setup s;
  s.src_w = src.width;
  s.src_h = src.height;
  s.src_format = Plain(AVPixelFormat(src.format));
  s.dst_w = layout.width;
  s.dst_h = layout.height;
  s.dst_format = KeptFormat(layout);
  s.flags = SWS_BILINEAR | SWS_ACCURATE_RND;
  s.src_chroma_x = from.chroma_x;
  s.src_chroma_y = from.chroma_y;
  s.dst_chroma_x = kept.chroma_x;
  s.dst_chroma_y = kept.chroma_y;
  // YUV stays YUV: the same matrix and range on both sides, nothing converted.
  s.matrix = from.matrix;
  s.src_full = s.dst_full = from.full_range;
  SwsContext* sws = scaler->For(s);
  if (!sws || !dst) return false;
  uint8_t* planes[4] = {dst, dst + layout.U(), dst + layout.V(), nullptr};
  int lines[4] = {int(layout.luma_stride), int(layout.chroma_stride), int(layout.chroma_stride), 0};
  return sws_scale(sws, src.data, src.linesize, 0, src.height, planes, lines) == layout.height;
}

std::shared_ptr<ShuttleFrame> ShuttleDecoder::Convert(int64_t index) {
  Av& av = *av_;
  int w, h;
  {
    std::lock_guard lock(mu_);
    w = width_;
    h = height_;
  }
  const AVFrame& src = *av.frame;
  const PlaneLayout layout = KeptLayout(w, h, src.width, src.height, src.format);
  FrameColour colour = ColourOf(src);
  if (layout.width != src.width || layout.height != src.height || layout.chroma_height == layout.height) {
    // Scaled here: the chroma samples lie where the forward player's scaler puts them for RGB.
    colour.as_decoded = false;
    colour.chroma_x = colour.chroma_y = kRgbChroma;
  }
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
  f->colour = colour;
  if (!ScaleToPlanes(&av.scaler, src, layout, colour, f->planes.data())) return nullptr;
  return f;
}

bool ShuttleDecoder::ToBgrx(const ShuttleFrame& frame, uint8_t* dst) {
  // One converter per thread, reused while the setup stays.
  thread_local Scaler scaler;
  const PlaneLayout& l = frame.layout;
  const int w = frame.width, h = frame.height;
  if (!dst || w <= 0 || h <= 0 || l.width <= 0 || l.height <= 0 || frame.planes.size() < l.Bytes())
    return false;
  const FrameColour& c = frame.colour;
  Scaler::Setup s;
  s.src_w = l.width;
  s.src_h = l.height;
  s.src_format = KeptFormat(l);
  s.dst_w = w;
  s.dst_h = h;
  s.dst_format = AV_PIX_FMT_BGR0;
  // The forward player's scaler and flags. Planes scaled here already are converted without
  // libswscale's shortcut for unscaled pictures, which takes 4:2:2 chroma from every other line.
  s.flags = c.as_decoded ? SWS_BILINEAR : SWS_BILINEAR | SWS_ACCURATE_RND;
  s.src_chroma_x = c.chroma_x;
  s.src_chroma_y = c.chroma_y;
  s.dst_chroma_x = s.dst_chroma_y = kRgbChroma;
  s.matrix = c.matrix;
  s.src_full = c.full_range;
  s.dst_full = true;
  SwsContext* sws = scaler.For(s);
  if (!sws) return false;
  const uint8_t* base = frame.planes.data();
  const uint8_t* src[4] = {base, base + l.U(), base + l.V(), nullptr};
  int src_lines[4] = {int(l.luma_stride), int(l.chroma_stride), int(l.chroma_stride), 0};
  uint8_t* out[4] = {dst, nullptr, nullptr, nullptr};
  int out_lines[4] = {int(PlaneLayout::BgrxStride(w)), 0, 0, 0};
  return sws_scale(sws, src, src_lines, 0, l.height, out, out_lines) == h;
}

}  // namespace platform
