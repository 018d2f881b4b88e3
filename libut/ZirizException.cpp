#include "ZirizException.h"

ZirizException::ZirizException(const std::string& text, int line)
    : std::runtime_error(text + ":" + std::to_string(line))
{
}

ZirizException::ZirizException(const char* text) : std::runtime_error(text) {}

ZirizException::~ZirizException() = default;
