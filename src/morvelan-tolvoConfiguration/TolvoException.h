#pragma once
// The exceptions of the remote-signing configuration program. Each carries a
// message that is ready to show; the windows catch TolvoException before
// std::runtime_error and show its text without a prefix.
#include <stdexcept>
#include <string>

class MrvGuiException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TolvoException : public MrvGuiException {
public:
  using MrvGuiException::MrvGuiException;
};
