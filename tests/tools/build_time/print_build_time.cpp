// Prints the build time that the settings carry, in seconds since 1970-01-01 UTC.
#include <cstdio>

#include "settings/settings.h"

int main() {
  std::printf("%lld\n", settings::kBuildTime);
  return 0;
}
