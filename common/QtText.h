// Text between the standard library and Qt: UTF-8 both ways.
#pragma once

#include <QString>
#include <string>

namespace talmik7 {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace talmik7
