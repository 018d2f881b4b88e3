#pragma once
// Text edits of the cloud-token configuration file. The graphical programs
// never rewrite the file from a parsed document: each edit changes a few
// lines of the current text and keeps every other byte, so that comments,
// the module's own tables and the order of the file survive. Every value is
// written as a TOML basic string; every edited text must parse with the
// module's parser and give back exactly the intended document before it
// replaces the file (through a private temporary file, flushed and renamed).
// Built with the model, in TolvoConfig.cpp, so that every program that
// compiles the model gets them.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cpptoml {
class table;
}

namespace tolvofile {

// [begin, end) of a configuration text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// One table header line: [begin, end) covers the line with its line break;
// `name` is the key as written between the brackets (blanks trimmed);
// `array` for "[[...]]".
struct HeaderLine {
  size_t begin;
  size_t end;
  std::string name;
  bool array;
};

// The header lines of `text`: lines whose first non-blank character is '['
// outside any string, comment, array or inline table, so that a bracket in a
// multi-line string or array never counts as a header.
std::vector<HeaderLine> headerLines(const std::string& text);

// True when a header's key names `table` (bare or quoted).
bool namesTable(const std::string& headerName, const std::string& table);

// The first (non-array) table `name`: from its header to the next header line
// or the end. False when the file has no such table.
bool findTable(const std::string& text, const std::string& name, Span& table);

// The entries of the array of tables `name`, in file order, each from its
// header to the next header line or the end.
std::vector<Span> arrayEntries(const std::string& text, const std::string& name);

// The characters between the quotes of `key = "..."` on a line of `within`;
// false when no such line holds a one-line basic string.
bool findStringValue(const std::string& text, const Span& within, const std::string& key, Span& value);

// Appends `line` (without a line break) to the table: after its last line
// when the table's text ends with a line feed, else after a new line feed.
std::string appendToTable(const std::string& text, const Span& table, const std::string& line);

// Where new tables go: the very beginning, unless keys of the root table come
// first (a header before them would take them over); then before the first
// header, or at the end of a file of root keys alone.
std::string insertAtStart(const std::string& text, const std::string& block);

// A TOML basic string holding exactly `s`: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string basicString(const std::string& s);
// True when `s` holds no quote, backslash or control character, so that a
// reader taking the text between two quotes gets it back unchanged.
bool isPlainValue(const std::string& s);
// True for well-formed UTF-8 without surrogates or overlong forms.
bool isUtf8(const std::string& s);
// Every backslash of a path written as "/".
std::string slashPath(std::string path);

// The Base64 body of the first certificate of a DUD text, joined into one
// line (line breaks, CR and blanks dropped). False when an armour line is
// missing or the body holds anything but the Base64 alphabet.
bool certificateBody(const std::string& dud, std::string& body);

// Overwrites a text that may hold a password before it is freed.
void wipe(std::string& s);

// The whole file; false when it cannot be read or is larger than the module
// accepts. A missing file reads as empty with `exists` false.
bool readWhole(const std::string& path, std::string& text, bool& exists);

// Replaces the file at `path` by `data` through a temporary file in the same
// folder (the core's OutputFile): a link keeps naming the file it named, the
// owner stays, the file is its owner's alone (mode 0600: it may hold the
// proxy password), the data is flushed before the rename, and the old file
// stays when anything fails.
bool replaceFile(const std::string& path, const std::string& data);

// Under an exclusive lock on the file, reads it again and replaces it by
// `newText` only when it still holds `oldText`: a rewrite by another program
// (the PKCS#11 module, another window) since `oldText` was read is never
// lost. False, with the file untouched, when it changed (`changed` set: the
// caller may read it again and recompute), cannot be read or locked, or
// cannot be replaced.
bool replaceIfUnchanged(const std::string& path, const std::string& oldText, const std::string& newText,
                        bool* changed);

// Parses `newText` and checks it against the parsed `oldText` changed by
// `expect` (both rendered by the module's writer); then replaces the file
// through replaceIfUnchanged. False, with the file untouched, when either
// text does not parse, the two documents differ, the file changed since
// `oldText` was read (`changed` set) or it cannot be replaced.
bool commitEdit(const std::string& path, const std::string& oldText, const std::string& newText,
                const std::function<void(cpptoml::table&)>& expect, bool* changed = nullptr);

}  // namespace tolvofile
