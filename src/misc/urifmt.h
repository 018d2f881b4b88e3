// URI splitting and normalisation, log and HTTP dates, hexadecimal and
// quoted-printable text, path helpers and big-endian numbers as decimal text.
#ifndef MISC_URIFMT_H
#define MISC_URIFMT_H

#include <ctime>
#include <string>
#include <vector>

class InfoFile;

bool analyseURI(const char* uri, std::string& scheme, std::string& host, bool& hasPort, unsigned int& port,
                std::string& path, bool& hasUser, std::string& user, std::string& password, InfoFile* report);
int normalizeURI(const char* uri, std::string& out, const char* defaultScheme);
void DateToLogString(tm* time, std::string& out);
int DateToHttpString(std::string& out);
void Bin2HexString(const char* data, unsigned long length, std::string& out);
std::string vectorChar2HexString(const std::vector<char>& bytes);
void QuotedPrintableCode(const std::string& in, std::string& out);
void MakeSystemPath(std::string& path);
void TrimRight(std::string& text);
void CorrectSystemPath(std::string& path);
int hexToDec(unsigned char* number, long count, char* out, long size);

#endif
