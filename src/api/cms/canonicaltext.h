#pragma once
// The canonical form of the text a clear-signed S/MIME message signs
// (RFC 5751 3.1.1), made as the peers make it: every line ends in CR LF; the
// CRs directly before a line end and those that end the text are dropped
// (they cannot be told from a line end's own CR); a CR inside a line stays.
// Fed in pieces: CRs that may still come before a line end wait for the next
// piece, and those still waiting when the text ends are dropped.
#include <cstddef>
#include <string>

class CanonicalText {
public:
  void reset() { m_pendingCr = 0; }

  // Appends the canonical form of the `n` octets at `p` to `out`.
  void feed(const char* p, std::size_t n, std::string& out)
  {
    out.reserve(out.size() + n + n / 32 + 2);
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c != '\r' && c != '\n')
        continue;
      flushPlain(p + from, i - from, out);
      from = i + 1;
      if (c == '\r') {
        ++m_pendingCr;
      } else {
        m_pendingCr = 0;
        out += "\r\n";
      }
    }
    flushPlain(p + from, n - from, out);
  }

private:
  // Octets other than CR and LF: the CRs before them were inside a line.
  void flushPlain(const char* p, std::size_t n, std::string& out)
  {
    if (n == 0)
      return;
    out.append(m_pendingCr, '\r');
    m_pendingCr = 0;
    out.append(p, n);
  }

  std::size_t m_pendingCr = 0;
};
