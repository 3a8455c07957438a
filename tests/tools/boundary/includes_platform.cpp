// The same layer's own headers compile: a failure of includes_qt.cpp is about Qt alone.
#include "platform/core/text.h"
#include "records/vodmovie.h"
#include "settings/settings.h"

int BoundaryProbe() { return platform::TextEquals("a", "A") ? 0 : 1; }
