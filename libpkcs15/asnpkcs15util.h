// Shared reading steps of the PKCS#15 SEQUENCE types: a bounded cursor over a
// value's contents and the member-selection loop for optional members, which
// enforces definition order, at most one element per member and exact length.
#ifndef LIBPKCS15_ASNPKCS15UTIL_H
#define LIBPKCS15_ASNPKCS15UTIL_H

#include <functional>

#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnassert.h"
#include "libfmtasn/libasn/asnbase.h"
#include "libfmtasn/libasn/asnchoice.h"
#include "libfmtasn/libasn/asnseql.h"

// Setters refuse a value kept as received from the card.
#define PKCS15_ASSERT_NOT_CONST() ASN_ASSERT_AS(!(flags & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )")

// SEQUENCE OF T for card data, which is DER: an indefinite length is refused.
template <class T>
class ASNPkcs15DerList : public ASNsequenceList<T> {
public:
    explicit ASNPkcs15DerList(unsigned char tag = 0) : ASNsequenceList<T>(tag) {}
    long read_ndfl_contents(GenericFile*, long) override { return EASN_NOMATCH; }
    using ASNsequenceList<T>::operator=;
};

// Contents of one value: what was given and what has been consumed so far.
struct Pkcs15Cursor {
    GenericFile* file;
    long length;
    long consumed = 0;

    Pkcs15Cursor(GenericFile* f, long len) : file(f), length(len) {}
    long remaining() const { return length - consumed; }
    bool done() const { return consumed >= length; }
    long result() const { return consumed == length ? 1 : 0; }
    // Reads one whole member TLV; its result as the ASN.1 layer gives it.
    long readMember(ASNobject& m);
    // Reads the next element, whatever its tag, into `e`.
    long readElement(ASNany& e);
};

// Interprets an element as `m`: implicitly tagged first and, when allowed and
// that is a mismatch, explicitly tagged. The form that succeeded stays set.
int pkcs15ReadAny(ASNobject& m, const ASNany& e, bool tryExplicit);

// One optional member of a SEQUENCE, in definition order.
struct Pkcs15Optional {
    unsigned char tag;      // tag on the wire
    unsigned char altTag;   // a second accepted identifier (0: none)
    ASNobject* object;
    bool* was;
    bool tryExplicit;
    // Replaces the plain interpretation when set (result as readAny).
    std::function<int(const ASNany&)> interpret;
    // Called for a second element of the member just read; 1 skips it (it
    // counts as an element), anything else is returned as the result.
    std::function<int(const ASNany&)> repeat;
};

// Reads the optional members after the mandatory ones: at most `maxElements`
// elements, each selecting a member by tag in definition order. 1 when the
// contents are used up exactly, 0 on a mismatch, or a negative read result.
long pkcs15ReadOptionals(Pkcs15Cursor& cur, Pkcs15Optional* members, int count, int maxElements);

// Card data is DER: whether a value read keeps no indefinite or non-minimal
// length anywhere inside (constructed strings and opaque elements keep the
// form they came in, which a copy or a rebuilt value would not reproduce).
bool pkcs15KeepsDerForm(const ASNobject& m);

// Reads a CHOICE strictly: only an element whose tag names an alternative is
// tried, and the value read must be in DER. The CHOICE's read result.
long pkcs15ReadChoice(ASNchoice& choice, GenericFile* file, long maxLen, unsigned char readFlags);

// Whether the next identifier octet names an alternative of an untagged
// CHOICE (constructed bit ignored), without consuming it. The CHOICE base
// otherwise tries every alternative on an unknown tag, and a context-tagged
// alternative would take an element of another tag number. A tagged CHOICE
// answers true: its outer header is checked by the base.
bool pkcs15ChoicePeekMatches(const ASNchoice& choice, GenericFile* file);

// Copies a value through its encoding, so that a value read from a card keeps
// its received octets (a BIT STRING's padding bits, say) in the copy;
// std::bad_alloc when that fails.
void pkcs15Assign(ASNobject& dst, const ASNobject& src);

// Total length of a member when present.
inline long pkcs15Len(const ASNobject& m, bool present) { return present ? m.getLength() : 0; }

// Writes a member when present; 1 or the first failing result.
inline long pkcs15Write(const ASNobject& m, bool present, GenericFile* f)
{
    if (!present)
        return 1;
    long r = m.write(f);
    return r <= 0 ? r : 1;
}

#endif
