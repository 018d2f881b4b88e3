#pragma once
// The role of a configured network server, with its stored text form.

enum ServerUsage : int {
  SU_CRT = 1,   // certificate server, "CRT"
  SU_CRL = 2,   // CRL server, "CRL"
  SU_DAT = 3,   // time-stamp server, "DAT"
  SU_OCSP = 4,  // OCSP responder, "OCSP"
  SU_ARCH = 5   // archive server, "ARCH"
};

// The stored text of a usage, or null for a value outside 1..5.
constexpr const char* serverUsageText(int usage)
{
  switch (usage) {
  case SU_CRT: return "CRT";
  case SU_CRL: return "CRL";
  case SU_DAT: return "DAT";
  case SU_OCSP: return "OCSP";
  case SU_ARCH: return "ARCH";
  default: return nullptr;
  }
}
