// The file-extension MIME map: every entry, and what is not an entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/mime/mimetypes.h"

using mime::FileExtMimeTypeMap;

namespace {

// The result starts as "unset", a value that no test expects, so a lookup that left its output
// untouched would show up as a mismatch instead of passing by luck.
std::string typeOf(const std::string& ext)
{
  std::string t = "unset";
  FileExtMimeTypeMap::getInstance().getMimeType(ext, t);
  return t;
}

TEST(FileExtMimeTypes, EveryEntry)
{
  // The three prefixes end in a dot so that a table row adds just the tail: odf + "text" gives
  // application/vnd.oasis.opendocument.text.
  const std::string ms = "application/vnd.openxmlformats-officedocument.";
  const std::string odf = "application/vnd.oasis.opendocument.";
  const std::string sun = "application/vnd.sun.xml.";
  // Pairs of extension and expected type. Several extensions may share a type, as doc and dot do.
  // The last row expects the empty extension to overwrite "unset" with an empty string, which sets
  // it apart from an unknown extension.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"doc", "application/msword"},
      {"dot", "application/msword"},
      {"xls", "application/vnd.ms-excel"},
      {"xlt", "application/vnd.ms-excel"},
      {"xla", "application/vnd.ms-excel"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pot", "application/vnd.ms-powerpoint"},
      {"pps", "application/vnd.ms-powerpoint"},
      {"ppa", "application/vnd.ms-powerpoint"},
      {"docx", ms + "wordprocessingml.document"},
      {"dotx", ms + "wordprocessingml.template"},
      {"xlsx", ms + "spreadsheetml.sheet"},
      {"xltx", ms + "spreadsheetml.template"},
      {"pptx", ms + "presentationml.presentation"},
      {"potx", ms + "presentationml.template"},
      {"ppsx", ms + "presentationml.slideshow"},
      {"docm", "application/vnd.ms-word.document.macroEnabled.12"},
      {"dotm", "application/vnd.ms-word.template.macroEnabled.12"},
      {"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
      {"xltm", "application/vnd.ms-excel.template.macroEnabled.12"},
      {"xlam", "application/vnd.ms-excel.addin.macroEnabled.12"},
      {"xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
      {"ppam", "application/vnd.ms-powerpoint.addin.macroEnabled.12"},
      {"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
      {"potm", "application/vnd.ms-powerpoint.template.macroEnabled.12"},
      {"ppsm", "application/vnd.ms-powerpoint.slideshow.macroEnabled.12"},
      {"odb", odf + "database"},
      {"odc", odf + "chart"},
      {"odf", odf + "formula"},
      {"odg", odf + "graphics"},
      {"odi", odf + "image"},
      {"odm", odf + "text-master"},
      {"odp", odf + "presentation"},
      {"ods", odf + "spreadsheet"},
      {"odt", odf + "text"},
      {"otg", odf + "graphics-template"},
      {"oth", odf + "text-web"},
      {"otp", odf + "presentation-template"},
      {"ots", odf + "spreadsheet-template"},
      {"ott", odf + "text-template"},
      {"stc", sun + "calc.template"},
      {"std", sun + "draw.template"},
      {"sti", sun + "impress.template"},
      {"stw", sun + "writer.template"},
      {"sxc", sun + "calc"},
      {"sxd", sun + "draw"},
      {"sxg", sun + "writer.global"},
      {"sxi", sun + "impress"},
      {"sxm", sun + "math"},
      {"sxw", sun + "writer"},
      {"xml", "text/xml"},
      {"", ""},
  };
  // EXPECT_EQ lets the loop go on, so one run reports all wrong rows. The quotes in the message
  // keep the empty extension visible.
  for (const auto& e : entries)
    EXPECT_EQ(typeOf(e.first), e.second) << "extension '" << e.first << "'";
}

// A near miss must yield the general type application/octet-stream, neither an empty string nor
// the untouched "unset". "docx " with its trailing blank shows that the key is not trimmed.
TEST(FileExtMimeTypes, OnlyExactKeys)
{
  // Case matters, the dot is not part of the key, and there is no entry for
  // PDF or plain text.
  for (const char* ext : {"DOCX", "Docx", ".docx", "docx ", "pdf", "txt", "eml", "x"})
    EXPECT_EQ(typeOf(ext), "application/octet-stream") << ext;
  // The explicit length 4 keeps the zero byte in the string. Without it the constructor would stop
  // at the terminator and look up "doc", which is an entry.
  EXPECT_EQ(typeOf(std::string("doc\0", 4)), "application/octet-stream");
}

}  // namespace

// The same rules seen through the free function getMimeTypeForFileExtension, with a sample of
// entries in place of the whole table. The types are spelled out in full here, independent of the
// prefixes used above.
TEST(MimeTypes, ExtensionLookupOfThePathHelpers)
{
  const struct {
    const char* extension;
    const char* type;
  } cases[] = {
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
      {"oth", "application/vnd.oasis.opendocument.text-web"},
      {"odt", "application/vnd.oasis.opendocument.text"},
      {"ott", "application/vnd.oasis.opendocument.text-template"},
      {"sxg", "application/vnd.sun.xml.writer.global"},
      {"std", "application/vnd.sun.xml.draw.template"},
      {"xlsb", "application/vnd.ms-excel.sheet.binary.macroEnabled.12"},
      {"ppa", "application/vnd.ms-powerpoint"},
      {"dot", "application/msword"},
      {"xml", "text/xml"},
      // Exact keys only: no case folding, no dot, no PDF or plain text entry.
      {"DOCX", "application/octet-stream"},
      {".docx", "application/octet-stream"},
      {"pdf", "application/octet-stream"},
      {"txt", "application/octet-stream"},
      {"docx ", "application/octet-stream"},
      // No extension, no type.
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // A value left from earlier use must be replaced in all cases, including the empty extension,
    // where "stale" has to become "".
    std::string type = "stale";
    // True does not mean that the extension is known: "pdf" and "" return true as well, so a
    // caller has to look at the type to tell them apart.
    EXPECT_TRUE(getMimeTypeForFileExtension(c.extension, type));
    // One side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(type, c.type);
  }
  // One instance for the process.
  EXPECT_EQ(&mime::FileExtMimeTypeMap::getInstance(), &mime::FileExtMimeTypeMap::getInstance());
}
