#pragma once

// Reading mpv's answers (its property nodes and error codes) and writing the values it reads.

#include <mpv/client.h>

#include <cstdint>
#include <string>

namespace platform {

// A map node's value under key; nil when the node is no map or has no such key.
const mpv_node* MapGet(const mpv_node& map, const char* key);
// The node's text, number or flag; empty, 0 or false when it is nil or of another kind.
std::string NodeString(const mpv_node* n);
double NodeNumber(const mpv_node* n);
bool NodeFlag(const mpv_node* n);

// The picture track mpv plays: the selected video track that is not a cover picture, or
// before selection (while the file is preloaded) the first such track.
const mpv_node* VideoTrack(const mpv_node& list, bool selected_only);
// The track's rotation in degrees, 0 ≤ r < 360.
int Rotation(const mpv_node* track);
// The size the track is shown at: pixel aspect and rotation applied.
void TrackDisplaySize(const mpv_node* track, int32_t* width, int32_t* height);

// Seconds as mpv reads them, whatever the process's numeric locale.
std::string SecondsText(double s);

std::string Lower(std::string s);
std::string Capitalised(std::string s);

}  // namespace platform
