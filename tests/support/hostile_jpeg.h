#pragma once

// A progressive JPEG built to keep a decoder busy: a grey picture of 16000 × 1000 pixels (one
// component, 250 000 blocks) whose AC scan, 25 bytes that skip every block with end-of-band
// runs, is repeated `repeats` times. Each repeat costs the decoder a pass over all the blocks;
// a decoder without a scan limit takes seconds per thousand repeats. Made here rather than
// committed: 10 000 repeats are a quarter of a megabyte.

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string HostileProgressiveJpeg(int repeats, int width = 16000, int height = 1000) {
  std::string out;
  const auto byte = [&out](int b) { out.push_back(static_cast<char>(b & 0xFF)); };
  const auto word = [&byte](int w) {
    byte(w >> 8);
    byte(w);
  };
  // Entropy-coded bits, most significant first, with the 0xFF stuffing and a padding of ones.
  struct Bits {
    std::string& out;
    uint32_t acc = 0;
    int count = 0;
    void Put(uint32_t value, int n) {
      for (int i = n - 1; i >= 0; --i) {
        acc = (acc << 1) | ((value >> i) & 1);
        if (++count == 8) Flush();
      }
    }
    void Flush() {
      out.push_back(static_cast<char>(acc));
      if ((acc & 0xFF) == 0xFF) out.push_back('\0');
      acc = 0;
      count = 0;
    }
    void End() {
      while (count != 0) Put(1, 1);
    }
  };

  word(0xFFD8);
  word(0xFFDB);  // one quantisation table, all ones
  word(67);
  byte(0x00);
  for (int i = 0; i < 64; ++i) byte(1);
  word(0xFFC2);  // progressive frame, 8 bits, one component
  word(11);
  byte(8);
  word(height);
  word(width);
  byte(1);
  byte(1);
  byte(0x11);
  byte(0);
  // DC table: one code, "0", for a difference of nothing. AC table: one code, "0", for an
  // end-of-band run of 2^14 blocks plus 14 more bits.
  word(0xFFC4);
  word(20);
  byte(0x00);
  byte(1);
  for (int i = 1; i < 16; ++i) byte(0);
  byte(0x00);
  word(0xFFC4);
  word(20);
  byte(0x10);
  byte(1);
  for (int i = 1; i < 16; ++i) byte(0);
  byte(0xE0);

  const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
  const auto scan_header = [&](int ss, int se) {
    word(0xFFDA);
    word(8);
    byte(1);
    byte(1);
    byte(0x00);
    byte(ss);
    byte(se);
    byte(0x00);
  };
  {
    scan_header(0, 0);  // every block's DC difference: nothing
    Bits bits{out};
    for (int i = 0; i < blocks; ++i) bits.Put(0, 1);
    bits.End();
  }
  for (int r = 0; r < repeats; ++r) {
    scan_header(1, 63);  // every block's AC band ends at once, in runs of 32767 blocks
    Bits bits{out};
    for (int left = blocks; left > 0; left -= 32767) {
      bits.Put(0, 1);
      bits.Put(0x3FFF, 14);
    }
    bits.End();
  }
  word(0xFFD9);
  return out;
}

}  // namespace testsupport
