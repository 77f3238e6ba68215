// Text between the shell (UTF-8 std::string) and Qt (QString).
#pragma once

#include <QString>

#include <string>

namespace resonote::app {

inline QString toQt(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace resonote::app
