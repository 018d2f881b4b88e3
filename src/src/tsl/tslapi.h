#pragma once
// The C interface of the process-wide trusted-list manager. These functions
// take no context: there is one manager per process. Results are the codes of
// the interface's error table (0 success, 20 invalid parameter, 170 malformed
// list, 189 EU list not loaded, 191 PL list not loaded, ...).
#include "src/api/core/mrvcapi.h"

extern "C" {

// Feeds the seed, sets the database directory and reads the manager's settings
// from that directory's configuration store (TSLManager::loadSettings); 24
// when they cannot be used, the allowed EU list signers then being none.
int mrvInitTSLManagerAPI(const void* seed, long seedLength, const char* dbDir);
// The file that holds a country's trusted list, zero-terminated. The caller's
// buffer is written up to MRV_TSL_FILENAME_MAX (4096) bytes with the zero; a
// longer name answers 120 (buffer too short) and writes nothing. Prefer the
// sized form.
int mrvGetTSLFilenameAPI(const char* countryCode, char* filename);
// The same into `filename` of `filenameLen` bytes: 20 for a null buffer or a
// length below 1, 120 (buffer too short) when the name and its zero do not
// fit, nothing written then.
int mrvGetTSLFilenameExAPI(const char* countryCode, char* filename, long filenameLen);
int mrvEnumerateTSLAPI(const char** countryCode, const char** url, int* state, long* age);
int mrvRemoveTSLAPI(const char* countryCode);
int mrvLoadAllTSLAPI();
int mrvInstallTSLAPI(const char* path);
int mrvNetGetTSLAPI(const char* countryCode);
int mrvDownloadTSLAPI();
int mrvStopDownloadingTSLAPI();
// The certificates allowed to sign the EU list, as the SHA-256 digests of
// their DER encodings: 64 hexadecimal digits each (pairs may be separated by
// ":"), the digests separated by ";" (blank items are passed over). An empty
// text empties the set, so that every EU list is refused. A text with any
// other item changes nothing (20).
int mrvSetEuTSLSignersAPI(const char* sha256Digests);
// The set in force in the same form (capital digits, no ":"), a new buffer
// with a terminating zero that `length` does not count; the caller frees it
// with mrvDeleteBuffer.
int mrvGetEuTSLSignersAPI(char** sha256Digests, long* length);

// The logged entry points.
int mrvInitTSLManager(const void* seed, long seedLength, const char* dbDir) noexcept;
int mrvGetTSLFilename(const char* countryCode, char* filename) noexcept;
int mrvGetTSLFilenameEx(const char* countryCode, char* filename, long filenameLen) noexcept;
int mrvEnumerateTSL(const char** countryCode, const char** url, int* state, long* age) noexcept;
int mrvRemoveTSL(const char* countryCode) noexcept;
int mrvLoadAllTSL() noexcept;
int mrvInstallTSL(const char* path) noexcept;
int mrvNetGetTSL(const char* countryCode) noexcept;
int mrvDownloadTSL() noexcept;
int mrvStopDownloadingTSL() noexcept;
int mrvSetEuTSLSigners(const char* sha256Digests) noexcept;
int mrvGetEuTSLSigners(char** sha256Digests, long* length) noexcept;
}
