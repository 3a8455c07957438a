// The program entry.
#include "player/app.h"

int main(int argc, char** argv) { return RunVidarnoPlayer(argc, argv); }
