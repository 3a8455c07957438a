#include "platform/ui/film_orientation.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

namespace platform {

std::string Orientation::Filter() const {
  if (transpose) {
    // libavfilter's transpose: a plain transposition, or a quarter turn either way, or both.
    const char* dir = mirror_x ? (mirror_y ? "clock_flip" : "clock") : (mirror_y ? "cclock" : "cclock_flip");
    return std::string("lavfi=[transpose=") + dir + "]";
  }
  if (mirror_x && mirror_y) return "lavfi=[hflip,vflip]";
  if (mirror_x) return "lavfi=[hflip]";
  if (mirror_y) return "lavfi=[vflip]";
  return "";
}

Orientation Orientation::FromMatrix(const int32_t matrix[9]) {
  const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
  // Tolerance for the rounding of 16.16 values of a turn written as sines and cosines.
  const double eps = 0.01 * 65536;
  Orientation o;
  if (std::fabs(b) < eps && std::fabs(c) < eps && std::fabs(a) >= eps && std::fabs(d) >= eps) {
    o.mirror_x = a < 0;
    o.mirror_y = d < 0;
  } else if (std::fabs(a) < eps && std::fabs(d) < eps && std::fabs(b) >= eps && std::fabs(c) >= eps) {
    // Shown at (c·y, b·x): transposed, then mirrored where the sign says.
    o.transpose = true;
    o.mirror_x = c < 0;
    o.mirror_y = b < 0;
  }
  return o;
}

Orientation Orientation::FromRotation(int degrees) {
  Orientation o;
  switch (((degrees % 360) + 360) % 360) {
    case 90: o.transpose = o.mirror_x = true; break;
    case 180: o.mirror_x = o.mirror_y = true; break;
    case 270: o.transpose = o.mirror_y = true; break;
    default: break;
  }
  return o;
}

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

class BoxReader {
 public:
  explicit BoxReader(FILE* f) : f_(f) {}

  struct Box {
    uint64_t body = 0, end = 0;
    char type[5] = {};
  };

  // The box at `at`, which must end by `limit`.
  bool At(uint64_t at, uint64_t limit, Box* box) {
    uint8_t h[16];
    if (at + 8 > limit || !Read(at, h, 8)) return false;
    uint64_t size = Be(h, 4);
    box->body = at + 8;
    if (size == 1) {
      if (!Read(at + 8, h + 8, 8)) return false;
      size = Be(h + 8, 8);
      box->body = at + 16;
    } else if (size == 0) {
      size = limit - at;  // up to the end of what holds it
    }
    for (int i = 0; i < 4; ++i) {
      if (!std::isprint(h[4 + i])) return false;
      box->type[i] = char(h[4 + i]);
    }
    if (size < box->body - at || size > limit - at) return false;
    box->end = at + size;
    return true;
  }

  // The first box of the type in [from, to); false when there is none.
  bool Find(uint64_t from, uint64_t to, const char* type, Box* box) {
    for (int n = 0; n < 256 && from < to; ++n) {
      if (!At(from, to, box)) return false;
      if (std::string(box->type) == type) return true;
      from = box->end;
    }
    return false;
  }

  bool Read(uint64_t at, uint8_t* dst, size_t n) {
    return fseeko(f_, off_t(at), SEEK_SET) == 0 && std::fread(dst, 1, n, f_) == n;
  }
  // Nine values of a matrix at `at`.
  bool Matrix(uint64_t at, double m[9]) {
    uint8_t raw[36];
    if (!Read(at, raw, sizeof raw)) return false;
    for (size_t i = 0; i < 9; ++i) {
      const auto v = int32_t(uint32_t(Be(raw + 4 * i, 4)));
      // 16.16, but the third column 2.30.
      m[i] = double(v) / (i % 3 == 2 ? double(1 << 30) : 65536.0);
    }
    return true;
  }

  static uint64_t Be(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
  }

 private:
  FILE* f_;
};

}  // namespace

bool ReadMp4Orientation(const std::string& path, Orientation* out) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f || fseeko(f.get(), 0, SEEK_END) != 0) return false;
  const off_t file_size = ftello(f.get());
  if (file_size <= 0) return false;
  BoxReader r(f.get());
  BoxReader::Box moov, box;
  if (!r.Find(0, uint64_t(file_size), "moov", &moov)) return false;

  // The movie's matrix applies after each track's, as libavformat applies it.
  double movie[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint8_t version = 0;
  if (r.Find(moov.body, moov.end, "mvhd", &box) && r.Read(box.body, &version, 1))
    r.Matrix(box.body + (version == 1 ? 48 : 36), movie);

  for (uint64_t at = moov.body; r.Find(at, moov.end, "trak", &box); at = box.end) {
    const BoxReader::Box trak = box;
    BoxReader::Box mdia, hdlr, tkhd;
    uint8_t handler[4];
    if (!r.Find(trak.body, trak.end, "mdia", &mdia) || !r.Find(mdia.body, mdia.end, "hdlr", &hdlr) ||
        !r.Read(hdlr.body + 8, handler, 4) || std::string(reinterpret_cast<char*>(handler), 4) != "vide")
      continue;
    double track[9];
    if (!r.Find(trak.body, trak.end, "tkhd", &tkhd) || !r.Read(tkhd.body, &version, 1) ||
        !r.Matrix(tkhd.body + (version == 1 ? 52 : 40), track))
      return false;
    int32_t m[9];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        for (int e = 0; e < 3; ++e) v += track[i * 3 + e] * movie[e * 3 + j];
        m[i * 3 + j] = int32_t(std::lround(v * (j == 2 ? double(1 << 30) : 65536.0)));
      }
    }
    *out = Orientation::FromMatrix(m);
    return true;
  }
  return false;
}

}  // namespace platform
