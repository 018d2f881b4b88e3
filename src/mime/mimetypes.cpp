// The file-extension table of document MIME types.
#include "src/mime/mimetypes.h"

namespace mime {

namespace {

// Four constant tables feed one map from extension to type: one table holds complete types, the
// other three hold endings that the constructor appends to a shared prefix. The map is filled when
// getInstance first runs, and getMimeType answers from it by exact match with a generic fallback.
// The free function at the end forwards to that instance.
struct ExtType {
  const char* ext;
  const char* type;
};

// The three prefixes end in a dot, so an ending must not start with one: "odt" with the ending
// "text" becomes "application/vnd.oasis.opendocument.text".
constexpr const char kOoxml[] = "application/vnd.openxmlformats-officedocument.";
constexpr const char kOdf[] = "application/vnd.oasis.opendocument.";
constexpr const char kSunXml[] = "application/vnd.sun.xml.";

// Complete types.
constexpr ExtType kPlain[] = {
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"xlt", "application/vnd.ms-excel"},
    {"xla", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"ppa", "application/vnd.ms-powerpoint"},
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
    {"", ""},
};

// Types built from a common prefix.
constexpr ExtType kOoxmlTypes[] = {
    {"docx", "wordprocessingml.document"},
    {"dotx", "wordprocessingml.template"},
    {"xlsx", "spreadsheetml.sheet"},
    {"xltx", "spreadsheetml.template"},
    {"pptx", "presentationml.presentation"},
    {"potx", "presentationml.template"},
    {"ppsx", "presentationml.slideshow"},
};
constexpr ExtType kOdfTypes[] = {
    {"odb", "database"},
    {"odc", "chart"},
    {"odf", "formula"},
    {"odg", "graphics"},
    {"odi", "image"},
    {"odm", "text-master"},
    {"odp", "presentation"},
    {"ods", "spreadsheet"},
    {"odt", "text"},
    {"otg", "graphics-template"},
    {"oth", "text-web"},
    {"otp", "presentation-template"},
    {"ots", "spreadsheet-template"},
    {"ott", "text-template"},
};
constexpr ExtType kSunXmlTypes[] = {
    {"stc", "calc.template"},
    {"std", "draw.template"},
    {"sti", "impress.template"},
    {"stw", "writer.template"},
    {"sxc", "calc"},
    {"sxd", "draw"},
    {"sxg", "writer.global"},
    {"sxi", "impress"},
    {"sxm", "math"},
    {"sxw", "writer"},
};

}  // namespace

FileExtMimeTypeMap::FileExtMimeTypeMap()
{
  // emplace keeps the entry already present, so if an extension were listed twice, the earlier row
  // would win, and kPlain comes before the prefixed tables.
  for (const ExtType& e : kPlain)
    types_.emplace(e.ext, e.type);
  for (const ExtType& e : kOoxmlTypes)
    types_.emplace(e.ext, std::string(kOoxml) + e.type);
  for (const ExtType& e : kOdfTypes)
    types_.emplace(e.ext, std::string(kOdf) + e.type);
  for (const ExtType& e : kSunXmlTypes)
    types_.emplace(e.ext, std::string(kSunXml) + e.type);
}

FileExtMimeTypeMap& FileExtMimeTypeMap::getInstance()
{
  // The language runs this initialisation once even when several threads arrive together; later
  // calls just return the finished object.
  static FileExtMimeTypeMap instance;
  return instance;
}

void FileExtMimeTypeMap::getMimeType(std::string extension, std::string& mimeType) const
{
  // find leaves the map unchanged, which a const lookup shared between threads depends on. Neither
  // "DOCX" nor ".docx" matches the key "docx"; both get the fallback.
  const auto it = types_.find(extension);
  // The empty extension is a key of its own in kPlain, so it yields an empty type and not the
  // fallback. Whatever mimeType held before is replaced in both cases.
  mimeType = it != types_.end() ? it->second : "application/octet-stream";
}

}  // namespace mime

bool getMimeTypeForFileExtension(std::string extension, std::string& mimeType)
{
  mime::FileExtMimeTypeMap::getInstance().getMimeType(std::move(extension), mimeType);
  // The result does not tell a known extension from an unknown one; a caller that needs to know
  // must look at mimeType.
  return true;
}
