#pragma once
// Result codes of the MIME header reader, the parameter lookup and the body
// decoders, and their mapping onto the API result codes.

namespace mime {

// A plain integer enumeration: the values are the interface, and the body
// decoders (DecodeBase) report the same numbers as int.
enum MIMEErrorCode : int {
  MIME_OK = 0,
  // Success with a kind number (reserved); mimeErrToMrvErr hands it back.
  MIME_OK_KIND1 = 1,
  MIME_OK_KIND2 = 2,
  MIME_OK_KIND3 = 3,
  // The current chunk of input ended before the operation completed; not an
  // error for streamed input.
  MIME_NEED_MORE = 4,
  MIME_ERR_SIGNATURE = 100,
  MIME_ERR_READ_INPUT = 101,
  MIME_ERR_READ = 102,
  MIME_ERR_WRITE = 103,
  // A header block above 100,000 bytes.
  MIME_ERR_HEADER_TOO_LONG = 104,
  // A logical header line above 50,000 characters.
  MIME_ERR_LINE_TOO_LONG = 105,
  MIME_ERR_SYNTAX = 106,
  // A malformed quoted-printable or Base64 body.
  MIME_ERR_ENCODING = 107,
  MIME_ERR_MEMORY = 108,
  MIME_ERR_DIGEST_ALGO = 112,
};

// The API result code of a MIME result; `kind` receives the kind number of
// the reserved success codes 1 to 3 and 0 otherwise. Takes int so that the
// decoders' results map without a cast.
int mimeErrToMrvErr(int& kind, int code);

}  // namespace mime
