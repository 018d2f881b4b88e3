// Helpers shared by the key and domain structures (RSA, DSA, Diffie-Hellman):
// reading, writing, measuring and digesting a fixed run of fields, component
// presence and size, and the conversion of crypto-library failures (raised
// again, or as the "invalid" result of a signature check).
// Internal to this library.
#ifndef LIBX509_KEYFIELDS_H
#define LIBX509_KEYFIELDS_H

#include <cstddef>
#include <exception>

#include "LvException.h"
#include "ZirizException.h"
#include "asnbase.h"
#include "asnint.h"

namespace keyfields {

// Reads `count` fields in order, each limited to what is left of `length`
// and with the holder's flag byte as read flags. A field read giving 0 or
// less ends the read with that value; afterwards 1 when the fields filled
// exactly `length` octets, else 0. `consumed` (optional) receives the octets used.
long readFields(const ASNobject& holder, GenericFile* file, long length, ASNobject* const* fields, int count,
                long* consumed = nullptr);
// Reads one field with the holder's flags from what is left; the octets used
// are added to `consumed`. The field's read result (0 or less when it failed).
long readField(const ASNobject& holder, GenericFile* file, long length, ASNobject& field, long& consumed);

long writeFields(GenericFile* file, const ASNobject* const* fields, int count);
long lengthOfFields(const ASNobject* const* fields, int count);
void digestFields(LvHash* hash, const ASNobject* const* fields, int count);

// Contents octets of an integer (null for an empty one) and their count.
const unsigned char* octetsOf(const ASNinteger& v);
unsigned int countOf(const ASNinteger& v);
// Octets without the leading zero octets (0 for an empty or zero value).
std::size_t significantOctets(const ASNinteger& v);
// A component is present when it has a non-zero octet.
inline bool present(const ASNinteger& v) { return significantOctets(v) != 0; }

// Identical stored octets (a leading 00 octet counts).
bool sameOctets(const ASNinteger& a, const ASNinteger& b);

// Copies the value; false when memory runs out.
bool copyInteger(ASNinteger& to, const ASNinteger& from);

// Raises the crypto library's failure as ZirizException with its text.
[[noreturn]] void rethrow(const LvException& e);

// Runs the crypto-library part of a signature check and returns its result.
// Whatever the library raises there (its own exceptions, or std::exception
// from its arithmetic, e.g. a DigestInfo longer than a short modulus) means
// that the signature does not verify with this key: `invalid` instead. The
// checks of the caller's arguments stay outside, so that their documented
// exceptions still reach the caller.
template <class Check>
int verifyOrInvalid(int invalid, Check&& check)
{
    try {
        return check();
    } catch (const std::exception&) {
        return invalid;
    }
}

}  // namespace keyfields

#endif
