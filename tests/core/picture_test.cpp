#include "platform/core/picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "support/hostile_jpeg.h"
#include "support/test_support.h"

using namespace platform;

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(testsupport::Fixture(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Alpha(uint32_t argb) { return argb >> 24; }
uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
uint32_t Green(uint32_t argb) { return (argb >> 8) & 0xFF; }
uint32_t Blue(uint32_t argb) { return argb & 0xFF; }

// The JPEG with the size in its frame header replaced, as a hostile server might send it.
std::string WithClaimedSize(std::string jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(Picture, NewPictureIsTransparentOrNil) {
  const auto p = NewPicture(20, 10);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 20);
  EXPECT_EQ(p->Height(), 10);
  EXPECT_EQ(p->Depth(), 32);
  EXPECT_EQ(p->PixelAt(0, 0), 0u);
  EXPECT_EQ(p->PixelAt(19, 9), 0u);
  EXPECT_EQ(p->PixelAt(20, 0), 0u);  // outside

  struct Size {
    int32_t w, h;
  } bad[] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {40000, 1}, {1, 40000}, {20000, 20000}};
  for (const auto& s : bad) EXPECT_EQ(NewPicture(s.w, s.h), nullptr) << s.w << "x" << s.h;
  EXPECT_TRUE(NewPicture(1, 1));
}

TEST(Picture, DecodesJpegFixtures) {
  struct Case {
    const char* file;
    int32_t w, h;
  } cases[] = {{"poster-301x151.jpg", 301, 151}, {"poster-640x480.jpg", 640, 480}};
  for (const auto& c : cases) {
    const auto p = DecodeJPEG(ReadFixture(c.file));
    ASSERT_TRUE(p) << c.file;
    EXPECT_EQ(p->Width(), c.w);
    EXPECT_EQ(p->Height(), c.h);
    EXPECT_EQ(Alpha(p->PixelAt(c.w / 2, c.h / 2)), 255u);
  }
  const auto blue = DecodeJPEG(ReadFixture("poster-301x151.jpg"));
  EXPECT_GT(Blue(blue->PixelAt(10, 10)), 240u);
  EXPECT_LT(Red(blue->PixelAt(10, 10)), 16u);
}

TEST(Picture, DecodesGreyAndCmykJpegsToOpaqueRgb) {
  // Grey 118 (from rgb(200,100,50)); cyan in CMYK inks, no black.
  struct Case {
    const char* file;
    uint32_t r, g, b;
  } cases[] = {{"poster-gray-16x8.jpg", 118, 118, 118}, {"poster-cmyk-16x8.jpg", 0, 255, 255}};
  for (const auto& c : cases) {
    const auto p = DecodeJPEG(ReadFixture(c.file));
    ASSERT_TRUE(p) << c.file;
    EXPECT_EQ(p->Width(), 16);
    EXPECT_EQ(p->Height(), 8);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 7}}) {
      const uint32_t px = p->PixelAt(x, y);
      EXPECT_EQ(Alpha(px), 255u) << c.file;
      EXPECT_NEAR(Red(px), c.r, 2) << c.file;
      EXPECT_NEAR(Green(px), c.g, 2) << c.file;
      EXPECT_NEAR(Blue(px), c.b, 2) << c.file;
    }
  }
}

TEST(Picture, RefusesProgressiveJpegsWithTooManyScans) {
  // 16 megapixels bound one pass over the picture, but each scan of a progressive JPEG is another
  // pass, a few bytes long. A real progressive picture has about ten scans and decodes; one
  // with thousands is refused after at most 500 instead of taking the decoder a minute.
  const auto few = DecodeJPEG(testsupport::HostileProgressiveJpeg(10));
  ASSERT_TRUE(few);
  EXPECT_EQ(few->Width(), 16000);
  EXPECT_EQ(few->Height(), 1000);
  EXPECT_EQ(few->PixelAt(15999, 999), 0xFF808080u) << "every coefficient is zero: mid grey";

  for (int repeats : {501, 10000}) {
    EXPECT_EQ(DecodeJPEG(testsupport::HostileProgressiveJpeg(repeats)), nullptr) << repeats << " scans";
  }
}

TEST(Picture, RefusesWhatIsNotADecodableJpeg) {
  const std::string jpeg = ReadFixture("poster-301x151.jpg");
  ASSERT_GT(jpeg.size(), 100u);
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string inputs[] = {
      "",
      "\xff\xd8",
      std::string("\xff\xd8\xff", 3),
      "<html>Not Found</html>",
      png,
      jpeg.substr(1),                                 // no start-of-image marker
      jpeg.substr(0, 40),                             // cut off in the headers
      WithClaimedSize(jpeg, 65000, 65000),            // more than a side may have
      WithClaimedSize(jpeg, 30000, 30000),            // gigabytes in all
      WithClaimedSize(jpeg, 8000, 8000),              // 256 MB: far more than any poster
      WithClaimedSize(jpeg, 4097, 4096),              // just past the 16 megapixels
      WithClaimedSize(jpeg, 16385, 16),               // a side too long for a picture this small
      ReadFixture("poster-fatal-after-warning.jpg"),  // damaged, then an undefined table
  };
  for (const auto& bytes : inputs) EXPECT_EQ(DecodeJPEG(bytes), nullptr) << bytes.size() << " bytes";
}

TEST(Picture, DecodesUpToTheCeilingForDownloadedPictures) {
  // A few kilobytes that claim a large picture decode to that size (the missing data is grey),
  // up to 16 megapixels and 16384 pixels a side.
  const std::string jpeg = ReadFixture("poster-640x480.jpg");
  struct Case {
    uint16_t w, h;
  } cases[] = {{4096, 4096}, {16384, 1024}, {1, 16384}};
  for (const auto& c : cases) {
    const auto p = DecodeJPEG(WithClaimedSize(jpeg, c.w, c.h));
    ASSERT_TRUE(p) << c.w << "x" << c.h;
    EXPECT_EQ(p->Width(), c.w);
    EXPECT_EQ(p->Height(), c.h);
    EXPECT_EQ(Alpha(p->PixelAt(c.w - 1, c.h - 1)), 255u);
  }
}

TEST(Picture, DecodesOnWorkerThreads) {
  const std::string jpeg = ReadFixture("poster-640x480.jpg");
  int32_t widths[4] = {};
  std::thread workers[4];
  for (int i = 0; i < 4; ++i) {
    workers[i] = std::thread([&, i] {
      const auto p = DecodeJPEG(jpeg);
      if (p) {
        // Drawing on the worker thread too, as the poster placement does.
        auto scaled = NewPicture(64, 48);
        scaled->Graphics().DrawPicture(*p, 0, 0, 64, 48, 0, 0, p->Width(), p->Height());
        widths[i] = Alpha(scaled->PixelAt(32, 24)) == 255 ? p->Width() : -1;
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int32_t w : widths) EXPECT_EQ(w, 640);
}

TEST(Picture, DrawPictureScalesTheSourceRectangleIntoTheDestination) {
  const auto blue = DecodeJPEG(ReadFixture("poster-301x151.jpg"));
  ASSERT_TRUE(blue);
  const auto target = NewPicture(40, 20);
  target->Graphics().DrawPicture(*blue, 10, 5, 20, 10, 0, 0, 301, 151);
  EXPECT_EQ(target->PixelAt(5, 5), 0u);    // left of the destination: untouched
  EXPECT_EQ(target->PixelAt(35, 10), 0u);  // right of it
  EXPECT_EQ(target->PixelAt(20, 2), 0u);   // above it
  EXPECT_EQ(Alpha(target->PixelAt(10, 5)), 255u);
  EXPECT_EQ(Alpha(target->PixelAt(29, 14)), 255u);
  EXPECT_GT(Blue(target->PixelAt(20, 10)), 240u);

  // Drawing a picture onto itself reads the picture as it was.
  target->Graphics().DrawPicture(*target, 0, 0, 20, 10, 10, 5, 20, 10);
  EXPECT_GT(Blue(target->PixelAt(5, 5)), 240u);
  EXPECT_EQ(target->PixelAt(35, 10), 0u);

  // Empty rectangles draw nothing.
  const auto untouched = NewPicture(4, 4);
  untouched->Graphics().DrawPicture(*blue, 0, 0, 0, 4, 0, 0, 10, 10);
  untouched->Graphics().DrawPicture(*blue, 0, 0, 4, 4, 0, 0, 0, 10);
  EXPECT_EQ(untouched->PixelAt(1, 1), 0u);
}

}  // namespace
