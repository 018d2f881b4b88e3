// Small helpers shared by the module front and the card layer.
#ifndef PKCS11IMPL_SCUTILS_H
#define PKCS11IMPL_SCUTILS_H

#include <cstddef>

class SCUtils {
public:
  // Longest text or pattern that MatchWildcard looks at; longer ones never match.
  static constexpr std::size_t kMaxWildcardLength = 1024;

  // The score with which `pattern` matches `text`, or -1. A pattern without
  // '*' and '?' must equal the text (ignoring case when asked) and scores
  // twice the text's length. Otherwise case is compared exactly: a literal
  // character scores 2, '?' takes any one character and scores 1, and a run
  // of '*' lets the rest of the pattern match from the first text position,
  // left to right, where it can.
  static int MatchWildcard(const char* text, const char* pattern, bool ignoreCase);

  // Heap strings owned through a char* (malloc/free). AllocString replaces
  // *dst by a copy of src (null for null); AppendString adds src to *dst.
  // Both return false only for a null dst; on an allocation failure *dst is
  // left as it was and false is returned.
  static bool AllocString(char** dst, const char* src);
  static bool AppendString(char** dst, const char* src);
};

#endif
