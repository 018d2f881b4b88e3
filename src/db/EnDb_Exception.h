#pragma once
// Configuration error of the certificate database (missing or invalid parameter).
// Header-only, so that the lower layers that report missing configuration (the HTTP
// client) can raise it without linking the database library.
#include <stdexcept>
#include <string>

class EnDb_Exception : public std::runtime_error {
public:
  explicit EnDb_Exception(const std::string& message) : std::runtime_error(message) {}
  explicit EnDb_Exception(const char* message) : std::runtime_error(message ? message : "") {}
};
