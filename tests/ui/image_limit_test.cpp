// Process-wide image settings, made once by the runtime at start-up.
#include <gtest/gtest.h>

#include <QImageReader>

namespace {

TEST(RuntimeImageLimit, SetAtStartUpToWhatADecodedPosterMayTake) {
  // The test runner's runtime has started and nothing has decoded a picture yet: the limit is
  // the runtime's, not Qt's default, and no worker thread has to write it first.
  EXPECT_EQ(QImageReader::allocationLimit(), 64);
}

}  // namespace
