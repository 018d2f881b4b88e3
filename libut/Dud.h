// DUD text envelopes (RFC 7468: BEGIN/END lines around Base64), conversion of
// DUD text to DER, the loader of the operating system's trust anchors and the
// PKCS#1 v1.5 block type 1 and 2 helpers.
#ifndef LIBUT_DUD_H
#define LIBUT_DUD_H

#include <cstddef>
#include <dirent.h>
#include <string>
#include <vector>

// A DER object and a list of them, in the order found; empty: nothing found.
using DerObject = std::vector<unsigned char>;
using DerObjectList = std::vector<DerObject>;

// Copies the bytes between the first `begin` marker and the first `end` marker
// after it (both lying within the first `length` bytes) into `out`; 1, or 0
// with `out` unchanged when a marker is missing.
int removeHeaders(const char* text, int length, const char* begin, const char* end, std::vector<unsigned char>& out);

// Decodes the Base64 text between the markers in place, from the start of
// `buffer` (white space skipped); 1, or 0 when a marker is missing.
int removeB64Envelop(char* buffer, int length, const char* begin, const char* end);

// Writes header, the Base64 of `count` bytes in lines of 64 characters joined
// by CR LF, footer and a terminating zero into `out`, which holds `capacity`
// bytes. Returns the length without the zero, or -1 (nothing written) when it
// does not fit.
int addB64Envelop(char* out, std::size_t capacity, const char* header, const unsigned char* data, int count,
                  const char* footer);

class ASNobject;
// Writes the object's encoding as a Base64 text envelope (header, lines, footer)
// to a new or truncated file. 1 on success, -1 when the file cannot be opened, 0
// when the object cannot be encoded or the text buffer cannot be obtained, -2
// when writing or closing fails. Implemented beside the ASN.1 object model, so
// callers link the ASN.1 library.
int saveTxtToFile(const char* path, const char* header, const ASNobject* object, const char* footer);

// Type-1 block 00 01 FF.. 00 data; 1, or 0 without writing when the data
// leave no room for at least one 0xFF byte.
int mic_pad(unsigned char* block, int blockLength, const unsigned char* data, int dataLength);
// Type-2 block 00 02 random (zero bytes replaced by 01) 00 data; as mic_pad.
int dek_pad(unsigned char* block, int blockLength, const unsigned char* random, const unsigned char* data,
            int dataLength);
// Offset of the data in a type-1 (type-2) block of `blockLength` bytes; 0 when
// the block is not one.
int mic_unpad(const unsigned char* block, int blockLength);
int dek_unpad(const unsigned char* block, int blockLength);

namespace ZUDAVARUVO {

// DER bytes of the first DUD block of the text (LF or CR LF line ends); empty
// when there is none or it does not decode.
DerObject dudToDer(const std::string& text);
// DER objects of the "*.pem" files listed by the directory stream, read from
// "/etc/ssl/certs/".
DerObjectList loadCertsFromDir(DIR* directory);
// DER objects of the blocks of a DUD bundle file, one entry per END line
// (empty for a block that does not decode).
DerObjectList loadCertsFromBundle(const std::string& path);

}  // namespace ZUDAVARUVO

// The system trust anchors: the "*.pem" files of "/etc/ssl/certs", else the
// bundles "/etc/ssl/cert.pem", "/etc/ssl/certs/ca-bundle.trust.crt" and
// "/etc/ssl/certs/ca-certificates.crt", the first that gives any.
DerObjectList getSystemCertificates();

#endif
