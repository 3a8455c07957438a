// A program of the movie records alone: whatever of the records it uses, it links without
// naming the settings they read.
#include <cstdio>

#include "records/vodmovie.h"

int main() {
  VODMovie movie;
  movie.id = "Heidi";
  std::printf("%s\n%s\n", VODMovie::CoverURL(movie.id).c_str(), movie.StreamURL().c_str());
  return movie.HTMLInfo().empty() ? 1 : 0;
}
