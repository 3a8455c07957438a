// Compiled with the include directories of a layer outside src/platform (the program's layers
// reach Qt only through the platform), this file must not compile: Qt's headers are not there.
#include <QString>

int BoundaryProbe() { return QString().size(); }
