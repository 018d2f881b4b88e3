/*
 * Maps file extensions to MIME types for office documents and XML. Three constant tables feed one
 * map, which the constructor fills when getInstance is first called; two of the tables hold only
 * the end of the type and get their family prefix at that point. Lookups then only read the map,
 * and an extension it does not hold yields the general binary type.
 */
#include "fileextmime.h"

namespace {

// In kEntries type is the complete MIME type; in the two family tables it is only the part after
// the shared prefix.
struct Entry {
  const char* extension;
  const char* type;
};

// Both prefixes end in a dot because the suffix is appended directly: "odt" with "text" becomes
// "application/vnd.oasis.opendocument.text".
constexpr const char kOpenDocument[] = "application/vnd.oasis.opendocument.";
constexpr const char kSunXml[] = "application/vnd.sun.xml.";

// Extensions are written in lower case and without a dot, and new rows should keep that form.
constexpr Entry kEntries[] = {
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"xlt", "application/vnd.ms-excel"},
    {"xla", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"ppa", "application/vnd.ms-powerpoint"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"potx", "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {"ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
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
    {"xml", "text/xml"},
    // No extension: no type either.
    {"", ""},
};

// Families whose types share a prefix.
constexpr Entry kOpenDocumentEntries[] = {
    {"odb", "database"},        {"odc", "chart"},
    {"odf", "formula"},         {"odg", "graphics"},
    {"odi", "image"},           {"odm", "text-master"},
    {"odp", "presentation"},    {"ods", "spreadsheet"},
    {"odt", "text"},            {"otg", "graphics-template"},
    {"oth", "text-web"},        {"otp", "presentation-template"},
    {"ots", "spreadsheet-template"}, {"ott", "text-template"},
};

constexpr Entry kSunXmlEntries[] = {
    {"stc", "calc.template"}, {"std", "draw.template"}, {"sti", "impress.template"},
    {"stw", "writer.template"}, {"sxc", "calc"},        {"sxd", "draw"},
    {"sxg", "writer.global"}, {"sxi", "impress"},       {"sxm", "math"},
    {"sxw", "writer"},
};

}  // namespace

// No extension occurs twice across the three tables, so the order of the loops has no effect.
FileExtMimeTypeMap::FileExtMimeTypeMap()
{
  for (const Entry& e : kEntries)
    m_types.emplace(e.extension, e.type);
  for (const Entry& e : kOpenDocumentEntries)
    m_types.emplace(e.extension, std::string(kOpenDocument) + e.type);
  for (const Entry& e : kSunXmlEntries)
    m_types.emplace(e.extension, std::string(kSunXml) + e.type);
}

FileExtMimeTypeMap& FileExtMimeTypeMap::getInstance()
{
  // Built on the first call; since C++11 the language guarantees a single construction even when
  // threads arrive together.
  static FileExtMimeTypeMap instance;
  return instance;
}

// The extension is looked up as passed, with no dot removed and no case changed here, so ".doc" is
// not found. An empty extension has its own entry and gives an empty type, not
// "application/octet-stream".
void FileExtMimeTypeMap::getMimeType(std::string extension, std::string& mimeType) const
{
  const auto it = m_types.find(extension);
  mimeType = it == m_types.end() ? "application/octet-stream" : it->second;
}
