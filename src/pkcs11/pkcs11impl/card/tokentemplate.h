// Token-initialisation templates: the keywords of PIN values and character
// sets, the sections of a template, the lookup rule and the small readers the
// checks, the PIN generator and the output PIN file share. The template
// itself is a CfgSectionList read by the INI reader; the SCardManager
// statics over it are declared in scardmgr.h.
#ifndef PKCS11IMPL_TOKENTEMPLATE_H
#define PKCS11IMPL_TOKENTEMPLATE_H

#include <cstdint>
#include <string>
#include <vector>

class CfgSection;
class CfgSectionList;

enum class PinValueOperation { Explicit = 0, Random = 1, None = 2, NotInitialized = 3, Blocked = 4 };

PinValueOperation get_pin_operation_from_pin_value(const char* text);
// The ordered character set a character-set key names (the text itself for
// any other value); never null.
const char* get_pin_random_chars(const char* text);
bool get_bool_value(const char* text, bool defaultValue);

namespace tokentemplate {

extern const char* const kDigits;
extern const char* const kDefaultTokenLineFormat;
extern const char* const kDefaultCardLineFormat;

// Missing, empty or "<default>" in any case.
bool IsDefaultValue(const char* text);
// An unsigned number, base from its prefix, filling the whole text.
bool ParseNumber(const char* text, unsigned long& out);

const CfgSection* GlobalSection(const CfgSectionList* list);
CfgSection* GlobalSection(CfgSectionList* list);
bool IsTokenSectionName(const char* name);
int TokenCount(const CfgSectionList* list);
const CfgSection* TokenSection(const CfgSectionList* list, int index);
CfgSection* TokenSection(CfgSectionList* list, int index);

// The string value of a key by the lookup rule (global, then the token's
// section; a token value replaces the global one), or null when neither holds
// one. `globalOnly` skips the token section.
const char* LookupString(const CfgSectionList* list, int index, const char* name, bool globalOnly);

// The characters of a set: Unicode code points when the set is valid UTF-8
// holding a multi-octet character (`multiOctet` true), else its octets.
void SplitCharSet(const char* set, std::vector<std::uint32_t>& out, bool& multiOctet);
// Appends the UTF-8 form of a code point; answers its length in octets.
unsigned EncodeUtf8(std::uint32_t cp, std::string& out);

// Clears a string that may hold a PIN before it is dropped.
void Wipe(std::string& s);

// Opens a file for appending without following a link in its place; a file
// created here is readable and writable by its owner only. -1 with errno set.
int OpenForAppend(const char* path);

}  // namespace tokentemplate

#endif
