#pragma once
// The one exception of the recertification and activation flows: its text is
// the finished, translated message the caller shows unchanged.
#include <QString>

#include <stdexcept>

class RezedeificationException : public std::runtime_error {
public:
  explicit RezedeificationException(const QString& text) : std::runtime_error(text.toLocal8Bit().toStdString()) {}
};
