#pragma once
// Base64 (standard alphabet, "=" padding) into and out of new buffers of the
// C interface; the caller releases them with mrvDeleteBuffer.
//
// Results: 0 success, 20 invalid parameter (null or empty input, a null
// output, a negative line length, or input too large), 164 when the text
// decodes to nothing.

// Encodes `length` bytes into a new zero-terminated text; `*outLength` is its
// length without the zero. A line length above 0 puts CR LF after every full
// line of that many characters (never after the last); 0 gives one line.
int mrvBase64EncodeMemAPI(const void* data, long length, char** out, long* outLength, long lineLength);
// Decodes `length` characters (CR, LF and blanks are skipped) into a new
// buffer of `*outLength` bytes.
int mrvBase64DecodeMemAPI(const char* text, long length, void** out, long* outLength);

// The logged entry points.
int mrvBase64EncodeMem(const void* data, long length, char** out, long* outLength, long lineLength) noexcept;
int mrvBase64DecodeMem(const char* text, long length, void** out, long* outLength) noexcept;
