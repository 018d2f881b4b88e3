#pragma once
// The canonical form of the text a clear-signed S/MIME message signs
// (RFC 5751 3.1.1), made as the peers make it: every line ends in CR LF; the
// CRs directly before a line end and those that end the text are dropped
// (they cannot be told from a line end's own CR); a CR inside a line stays.
// Fed in pieces: CRs that may still come before a line end wait for the next
// piece, and those still waiting when the text ends are dropped.
#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The whole 64-octet blocks of p[i, n) in which every LF directly follows a
// CR and every CR is followed by an LF, `crBefore` telling whether the octet
// before i is a CR: advances i past them and updates `crBefore`; false at the
// first block that breaks the rule (i then at that block). With AVX2 where
// the processor has it.
bool canonicalTextBlocks(const char* p, std::size_t& i, std::size_t n, bool& crBefore);
// The same in SSE2, which every x86-64 processor has.
bool canonicalTextBlocksSse2(const char* p, std::size_t& i, std::size_t n, bool& crBefore);

class CanonicalText {
public:
  void reset() { m_pendingCr = 0; }

  // Appends the canonical form of the `n` octets at `p` to `out`. Text that
  // is canonical already (lines ending in one CR LF) is copied in runs as
  // long as the piece: a CR LF inside a run stays as it is.
  void feed(const char* p, std::size_t n, std::string& out)
  {
    out.reserve(out.size() + n + n / 32 + 2);
    std::size_t from = 0;
    std::size_t i = 0;
    while ((i = nextLineOctet(p, i, n)) < n) {
      // One CR directly before its LF: canonical as it stands, unless CRs
      // held back from before would have to be dropped with it.
      if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' && (i > from || m_pendingCr == 0)) {
        i += 2;
        continue;
      }
      flushPlain(p + from, i - from, out);
      from = i + 1;
      if (p[i] == '\r') {
        ++m_pendingCr;
      } else {
        m_pendingCr = 0;
        out += "\r\n";
      }
      ++i;
    }
    flushPlain(p + from, n - from, out);
  }

  // Whether the `n` octets at `p` are their own canonical form here (no CR
  // held back, every CR and LF in a CR LF pair, no CR at the end): then they
  // count as fed, and the caller uses them where they lie. Otherwise nothing
  // changes and they are to be fed.
  bool passesUnchanged(const char* p, std::size_t n) const
  {
    if (m_pendingCr != 0)
      return false;
    // `crBefore`: the octet before position i is a CR, so an LF must be at i.
    bool crBefore = false;
    std::size_t i = 0;
    // Sixty-four octets at a time, then sixteen: the LFs must be exactly the
    // octets after the CRs.
    if (!canonicalTextBlocks(p, i, n, crBefore))
      return false;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
      const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
      if ((((crs << 1) | (crBefore ? 1u : 0u)) & 0xFFFFu) != lfs)
        return false;
      crBefore = (crs >> 15) != 0;
    }
#endif
    for (; i < n; ++i) {
      if ((p[i] == '\n') != crBefore)
        return false;
      crBefore = p[i] == '\r';
    }
    return !crBefore;
  }

private:
  // The first CR or LF at or after `i` (`n` when none is left).
  static std::size_t nextLineOctet(const char* p, std::size_t i, std::size_t n)
  {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      if (mask != 0)
        return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < n; ++i)
      if (p[i] == '\r' || p[i] == '\n')
        return i;
    return n;
  }

  // Octets from the last line octet handled on: the CRs held back before
  // them were inside a line and come first.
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
