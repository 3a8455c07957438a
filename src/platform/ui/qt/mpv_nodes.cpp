/*
 * Reads values out of mpv_node trees by key and by kind, falling back to empty, zero or false when
 * either does not match. It builds on that to pick a video track from mpv's track list and work
 * out the size the track is shown at. It also formats seconds with std::to_chars, which ignores
 * the C locale, and folds the case of text byte by byte.
 */
#include "platform/ui/qt/mpv_nodes.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform {

const mpv_node* MapGet(const mpv_node& map, const char* key) {
  if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
  for (int i = 0; i < map.u.list->num; ++i) {
    if (std::strcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
  }
  return nullptr;
}

std::string NodeString(const mpv_node* n) {
  return n && n->format == MPV_FORMAT_STRING ? std::string(n->u.string) : std::string();
}

double NodeNumber(const mpv_node* n) {
  if (!n) return 0;
  if (n->format == MPV_FORMAT_INT64) return double(n->u.int64);
  if (n->format == MPV_FORMAT_DOUBLE) return n->u.double_;
  return 0;
}

bool NodeFlag(const mpv_node* n) { return n && n->format == MPV_FORMAT_FLAG && n->u.flag; }

const mpv_node* VideoTrack(const mpv_node& list, bool selected_only) {
  if (list.format != MPV_FORMAT_NODE_ARRAY) return nullptr;
  for (int i = 0; i < list.u.list->num; ++i) {
    const mpv_node& t = list.u.list->values[i];
    if (NodeString(MapGet(t, "type")) != "video" || NodeFlag(MapGet(t, "albumart"))) continue;
    if (selected_only && !NodeFlag(MapGet(t, "selected"))) continue;
    return &t;
  }
  return nullptr;
}

int Rotation(const mpv_node* track) {
  const int r = int(NodeNumber(MapGet(*track, "demux-rotation")));
  // Folds any angle into 0 to 359: -90 gives ((-90 % 360) + 360) % 360 = 270, and 450 gives 90.
  return ((r % 360) + 360) % 360;
}

void TrackDisplaySize(const mpv_node* track, int32_t* width, int32_t* height) {
  double w = NodeNumber(MapGet(*track, "demux-w"));
  double h = NodeNumber(MapGet(*track, "demux-h"));
  const double par = NodeNumber(MapGet(*track, "demux-par"));
  // mpv's rule for non-square pixels: stretch one side, never shrink the other.
  if (par > 0 && std::fabs(par - 1) > 1e-6) {
    // A 720 × 480 track with par 1.5 becomes 1080 × 480; with par 0.9 it becomes 720 × 533 after
    // rounding.
    if (par > 1)
      w = w * par;
    else
      h = h / par;
  }
  const int rot = Rotation(track);
  // The quarter-turn swap comes after the aspect stretch, so that 1080 × 480 rotated by 90 is
  // shown as 480 × 1080.
  if (rot == 90 || rot == 270) std::swap(w, h);
  *width = int32_t(std::lround(w));
  *height = int32_t(std::lround(h));
}

std::string SecondsText(double s) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed, 6);
  // Fixed notation with six decimals, so 1.5 becomes "1.500000"; a value too long for the buffer
  // comes out as "0".
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Capitalised(std::string s) {
  if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace platform
