#pragma once

// The one place where the program's texts and colours become Qt's and back. Texts are UTF-8
// on the program's side.

#include <QColor>
#include <QString>

#include <string>

#include "platform/ui/color.h"

namespace platform {

QString ToQString(const std::string& text);
std::string ToStdString(const QString& text);
QColor ToQColor(Color c);

}  // namespace platform
