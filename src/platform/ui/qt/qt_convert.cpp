/*
 * Converts text between std::string and QString as UTF-8, and turns a Color's red, green and blue
 * into an opaque QColor.
 */
#include "platform/ui/qt/qt_convert.h"

namespace platform {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

std::string ToStdString(const QString& text) { return text.toStdString(); }

QColor ToQColor(Color c) { return QColor(c.r, c.g, c.b); }

}  // namespace platform
