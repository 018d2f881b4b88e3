// Code page of the core's Polish texts, small text utilities, whole-file
// operations and the digest-key text of the certificate database.
#ifndef LIBUT_NO_OOP_H
#define LIBUT_NO_OOP_H

#include <cstdio>
#include <string>

class GenericFile;

// 'U' UTF-8, 'L' ISO-8859-2, 'W' Windows-1250, 'B' ASCII with Polish letters
// replaced by their base letters; 0 when the locale text names none of them.
char readLanguageCode(const char* locale);
// Chooses the process-wide code page by name ("LATIN2", "WINDOWS", "UTF8",
// other: 'B') or, with null, from LANG, LANGUAGE, LC_MESSAGES, LC_ALL.
char plStandard(const char* name);
// The Windows-1250 text in the chosen code page.
std::string pl(const char* text);
char replaceNoPolish(char c);
wchar_t replaceNoPolish(wchar_t c);

// ASCII-only lower-casing, no locale.
int toLower(int c);
// Removes the spaces (0x20) at the start and end of the text, in place.
void removeSpaces(char* text);
// Copies `text` into `out`, writing `home` (one trailing "/" dropped) for every
// "~". Returns the octets needed with the terminating zero; when that is not
// smaller than `size` the output is cut to size - 1 octets and terminated.
int expandPath(const char* text, const char* home, char* out, int size);
// Two characters per octet, "0" plus each four-bit value (high first); no
// terminating zero. dstLen must be at least 2 * digestLen.
void codeDigest(char* dst, unsigned long dstLen, const unsigned char* digest, unsigned long digestLen);

// Copy `count` octets (0 or less: to the end). 1 success, -3 read failure,
// -4 write failure. Neither stream is closed.
int copyFile(FILE* from, FILE* to, long count);
int copyFile(GenericFile* from, GenericFile* to, long count);
// Whole-file copy (append). 1, -1 source not opened, -2 target not created,
// -3 read or source close failure, -4 write or target close failure.
int copyFile(const char* from, const char* to);
int appendFile(const char* from, const char* to);
// Creates the directories of a "/"-separated path of at most 254 characters;
// 1 when the whole path exists at the end, else 0. The flag has no effect.
int createDirectoryPath(const char* path, bool flag);

#endif
