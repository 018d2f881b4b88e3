// Walking DER and indefinite-length BER encodings in place. Every helper
// takes the end of the buffer that holds the element and throws
// LvAccessException instead of reading past it.
#ifndef LV_DER_H
#define LV_DER_H

// Past the identifier octets.
const unsigned char *leaveI(const unsigned char *p, const unsigned char *end);
// The first length octet (same as leaveI).
const unsigned char *getL(const unsigned char *p, const unsigned char *end);
// Number of identifier octets.
unsigned int getLengthI(const unsigned char *p, const unsigned char *end);
// The contents: past identifier and length octets.
const unsigned char *leaveIL(const unsigned char *p, const unsigned char *end);
const unsigned char *getC(const unsigned char *p, const unsigned char *end);
// Contents length (0 for the indefinite form); the contents must fit the buffer.
unsigned int getLengthC(const unsigned char *p, const unsigned char *end);
// Identifier + length + contents octets (indefinite form: identifier and one length octet).
unsigned int getLengthILC(const unsigned char *p, const unsigned char *end);
// True for the indefinite length form.
bool isReallyConstructed(const unsigned char *p, const unsigned char *end);
// Past the whole element, end-of-contents octets included.
const unsigned char *leaveILC(const unsigned char *p, const unsigned char *end);
const unsigned char *getNext(const unsigned char *p, const unsigned char *end);

// DER length octets of n; returns their number (1 to 5).
unsigned int writeL(unsigned int n, unsigned char *out);
unsigned int getLengthCodingOctets(unsigned int n);

#endif
