// Test support: a long table test split into parts that CTest runs side by
// side, each in a process of its own. SUITE_TEST_PART="I/N" (0 <= I < N)
// keeps the rows whose running number is I modulo N; without it every row
// runs. A malformed value throws, so that the test fails instead of running
// nothing.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace suitetest {

class TestPart {
public:
  TestPart()
  {
    const char* v = std::getenv("SUITE_TEST_PART");
    if (v == nullptr || *v == '\0')
      return;
    const std::string text(v);
    const size_t slash = text.find('/');
    size_t endIndex = 0;
    size_t endCount = 0;
    try {
      if (slash == std::string::npos)
        throw std::invalid_argument("no slash");
      index_ = std::stoul(text.substr(0, slash), &endIndex);
      count_ = std::stoul(text.substr(slash + 1), &endCount);
    } catch (const std::exception&) {
      throw std::invalid_argument("SUITE_TEST_PART is not I/N: " + text);
    }
    if (endIndex != slash || endCount != text.size() - slash - 1 || count_ == 0 || index_ >= count_)
      throw std::invalid_argument("SUITE_TEST_PART is not I/N with I < N: " + text);
  }

  // Whether the next row belongs to this part; counts the row.
  bool next() { return row_++ % count_ == index_; }

private:
  unsigned long index_ = 0;
  unsigned long count_ = 1;
  unsigned long row_ = 0;
};

}  // namespace suitetest
