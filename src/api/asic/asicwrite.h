#pragma once
// Writing ASiC-S containers of XAdES signatures: the zip archive with the
// "mimetype" entry first (stored, uncompressed, so that the container type
// shows at a fixed offset), the signed data documents, "META-INF/" and the
// signature as "META-INF/signatures.xml".
#include <string>

#include "src/xml/libxmlsignature/xmlsignature.h"

class GenericFile;

// Writes the container into the empty stream `out` from the signature file
// `signaturePath` and the documents of the XML signature context (each its
// stream from the start, under its name). 0; 57 an entry's source cannot be
// made, 56 the signature file cannot be read, 62 the archive cannot be
// written, 89 the archive cannot be opened, 20 for a null stream.
int zipXadesSignature(GenericFile* out, const std::string& signaturePath, MVxmlDocs& docs);
