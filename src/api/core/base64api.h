#pragma once
// Base64 (standard alphabet, "=" padding) into and out of new buffers of the
// C interface; the caller releases them with mrvDeleteBuffer.
//
// Results: 0 success, 20 invalid parameter (null or empty input, a null
// output, a negative line length, or input too large), 164 when the text
// decodes to nothing.

// Encodes `length` bytes into a new zero-terminated text; `*outLength` is its
// length without the zero. A line length above 0 (rounded up to a multiple of
// 4) puts CR LF after every full line, never after a final group carrying
// padding; 0 gives one line.
int mrvBase64EncodeMemAPI(const void* data, long length, char** out, long* outLength, long lineLength);
// Decodes `length` characters (CR, LF and blanks are skipped) into a new
// buffer of `*outLength` bytes.
int mrvBase64DecodeMemAPI(const char* text, long length, void** out, long* outLength);

// Files: the input opened "rb" (56), the output "wb" (57; also when it names
// the input file); 59 a read error, 62 a write error, 164 text that decodes
// to nothing. After a failure the output keeps what was written.
int mrvBase64DecodeFileAPI(const char* inPath, const char* outPath);
int mrvBase64EncodeFileAPI(const char* inPath, const char* outPath, long lineLength);

// The logged entry points.
extern "C" int mrvBase64EncodeMem(const void* data, long length, char** out, long* outLength, long lineLength) noexcept;
extern "C" int mrvBase64DecodeMem(const char* text, long length, void** out, long* outLength) noexcept;
