#pragma once
// A PDF file made of the given objects (numbered 1, 2, ... in order; object 1
// is the catalogue) with a classic cross-reference table, for tests and
// benchmarks that need documents of a known structure.
#include <cstdio>
#include <string>
#include <vector>

namespace suitetest {

inline std::string pdfFromObjects(const std::vector<std::string>& objects,
                                  const std::string& header = "%PDF-1.4\n")
{
  std::string out = header;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace suitetest
