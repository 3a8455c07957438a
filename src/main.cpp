// The program entry: starts the framework and runs the event loop.
#include <string>
#include <vector>

#include "platform/ui/eventloop.h"

int main(int argc, char** argv) {
  platform::Runtime runtime(argc, argv);
  std::vector<std::string> files(argv + 1, argv + argc);
  (void)files;
  return 0;
}
