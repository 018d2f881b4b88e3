#pragma once
// Wildcard patterns of the certificate search: "?" one character, "*" any run,
// "[...]" a set (negated by a leading "!" or "^", ranges in either order), and a
// backslash that makes the next character literal. A pattern covers the whole text.

// Results of matche and matche_after_star.
enum {
  MATCH_VALID = 1,    // the pattern matches the text
  MATCH_END = 2,      // the pattern ended before the text
  MATCH_ABORT = 3,    // the text ended before the pattern
  MATCH_RANGE = 4,    // a character is not in a set, or is in a negated set
  MATCH_LITERAL = 5,  // a character differs from a literal
  MATCH_PATTERN = 6   // the pattern is malformed
};

// Error values of is_valid_pattern.
enum {
  PATTERN_VALID = 0,
  PATTERN_ESC = -1,    // a backslash at the end of the pattern or of a set
  PATTERN_RANGE = -2,  // a range without its upper bound
  PATTERN_CLOSE = -3,  // a set that is not closed
  PATTERN_EMPTY = -4   // "[]"
};

// 1 when the text holds "*", "?", "[" or a backslash, else 0.
int is_pattern(const char* text);
// 1 for a well-formed pattern, else 0; *error gets one of the PATTERN_ values.
int is_valid_pattern(const char* pattern, int* error);
// One of the MATCH_ values.
int matche(const char* pattern, const char* text);
// The same, for a pattern that starts at a "*" (or "?") run.
int matche_after_star(const char* pattern, const char* text);
// True when matche gives MATCH_VALID.
bool match(const char* pattern, const char* text);
