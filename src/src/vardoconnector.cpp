// The remote-seal client without its SOAP runtime (vardoconnector.h).
#include "vardoconnector.h"

#include <cctype>
#include <cstring>
#include <stdexcept>

const char* const HTTP_PREFIX = "http://";
const char* const HTTPS_PREFIX = "https://";

const std::map<int, VardoServerError> vardoErrorCodesMap = {
    {0, VSE_SIGN_ERROR},          {1, VSE_KEY_ERROR},
    {2, VSE_NO_SIGN_CONTEXT},     {3, VSE_NO_KEY_TO_SIGN},
    {4, VSE_KEY_CONTEXT_EXPIRED}, {5, VSE_WRONG_PSWD},
    {6, VSE_INTERNAL_ERROR},      {7, VSE_KEY_ID_NOT_FOUND},
    {8, VSE_AUTH_TOKEN_IS_EMPTY}, {9, VSE_AUTH_TOKEN_IS_EMPTY},
    {10, VSE_AUTH_TOKEN_IS_EMPTY}, {11, VSE_AUTH_TOKEN_IS_EMPTY},
    {12, VSE_AUTH_TOKEN_IS_EMPTY}, {13, VSE_WRONG_KEY_TYPE},
    {14, VSE_OUT_OF_BANDWIDTH},   {15, VSE_WRONG_KEY_USAGE_TIME},
    {16, VSE_KEY_NOT_LOADED},     {17, VSE_KEY_CRT_EXPIRED},
    {18, VSE_INCORRECT_KEY_CRT_STATUS},
};

VardoServerError vardoErrorFromCode(int code)
{
  const auto it = vardoErrorCodesMap.find(code);
  return it != vardoErrorCodesMap.end() ? it->second : VSE_INTERNAL_ERROR;
}

std::string vardoNormalizeUrl(const std::string& url, bool& tls)
{
  tls = false;
  const size_t prefix = std::strlen(HTTPS_PREFIX);
  if (url.size() < prefix || url.compare(0, prefix, HTTPS_PREFIX) != 0)
    return url;
  std::string out = HTTP_PREFIX + url.substr(prefix);
  tls = true;
  // The host part runs from after "//" to the slash that starts the path; a
  // service address always has a path.
  const size_t hostStart = std::strlen(HTTP_PREFIX);
  const size_t hostEnd = out.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos || out[hostEnd] != '/')
    throw std::runtime_error("invalid address");
  // A port is a colon followed by one or more digits right before that
  // slash (a colon inside brackets belongs to an IPv6 literal).
  size_t i = hostEnd;
  while (i > hostStart && std::isdigit(static_cast<unsigned char>(out[i - 1])))
    --i;
  const bool hasPort = i < hostEnd && i > hostStart && out[i - 1] == ':';
  if (!hasPort)
    out.insert(hostEnd, ":443");
  return out;
}
