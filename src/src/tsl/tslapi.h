#pragma once
// The C interface of the process-wide trusted-list manager. These functions
// take no context: there is one manager per process. Results are the codes of
// the interface's error table (0 success, 20 invalid parameter, 170 malformed
// list, 189 EU list not loaded, 191 PL list not loaded, ...).

extern "C" {

int mrvInitTSLManagerAPI(const void* seed, long seedLength, const char* dbDir);
// `filename` must have room for a full path.
int mrvGetTSLFilenameAPI(const char* countryCode, char* filename);
int mrvEnumerateTSLAPI(const char** countryCode, const char** url, int* state, long* age);
int mrvRemoveTSLAPI(const char* countryCode);
int mrvLoadAllTSLAPI();
int mrvInstallTSLAPI(const char* path);
int mrvNetGetTSLAPI(const char* countryCode);
int mrvDownloadTSLAPI();
int mrvStopDownloadingTSLAPI();

// The logged entry points.
int mrvInitTSLManager(const void* seed, long seedLength, const char* dbDir) noexcept;
int mrvGetTSLFilename(const char* countryCode, char* filename) noexcept;
int mrvEnumerateTSL(const char** countryCode, const char** url, int* state, long* age) noexcept;
int mrvRemoveTSL(const char* countryCode) noexcept;
int mrvLoadAllTSL() noexcept;
int mrvInstallTSL(const char* path) noexcept;
int mrvNetGetTSL(const char* countryCode) noexcept;
int mrvDownloadTSL() noexcept;
int mrvStopDownloadingTSL() noexcept;
}
