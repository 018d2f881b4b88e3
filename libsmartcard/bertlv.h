// BER-TLV and COMPACT-TLV codecs for card data.
//
// Works in place on caller-owned buffers, allocates nothing and never throws.
// A tag is the unsigned value of its encoded bytes, most significant first
// (5F 2D is 0x5F2D), at most 4 bytes; 0 is no tag. A length is 64-bit, with
// SC_TLV_INDEFINITE (all ones) for the indefinite form. Every function returns a
// length, a pointer or a flag, and 0 (or null) means malformed input or too small
// a buffer. Output pointers may be null unless a function says otherwise.
#ifndef LIBSMARTCARD_BERTLV_H
#define LIBSMARTCARD_BERTLV_H

#include <cstddef>
#include <cstdint>

constexpr uint64_t SC_TLV_INDEFINITE = ~static_cast<uint64_t>(0);

// ---- BER-TLV reading ----
size_t asnBerTlvReadTag(const unsigned char* buffer, size_t length, unsigned int* tag);
size_t asnBerTlvReadLength(const unsigned char* buffer, size_t length, uint64_t* value);
size_t asnBerTlvReadHeader(const unsigned char* buffer, size_t length, unsigned int* tag, uint64_t* value);
size_t asnBerTlvReadEndOfContents(const unsigned char* buffer, size_t length);
// Total length of the first object (header, contents, end-of-contents bytes).
size_t asnBerTlvGetObjectInfo(const unsigned char* buffer, size_t length, unsigned int* tag,
                              size_t* headerLength, size_t* contentLength, size_t* endLength);
size_t asnBerTlvReadObject(const unsigned char* buffer, size_t length, unsigned int* tag,
                           const unsigned char** contents, size_t* contentLength);
// The object's contents, reassembled from the elements of a constructed string.
// `size` is in-out: capacity on entry, contents length on return. Returns the
// encoded length of the object, or 1 when the capacity was too small.
size_t asnBerTlvReadObjectContents(const unsigned char* buffer, size_t length, unsigned int* tag,
                                   unsigned char* destination, size_t* size);
// First object with the wanted class and tag number, searching `depth` levels of
// constructed objects below the top level, depth first in document order.
const unsigned char* asnBerTlvFindObject(const unsigned char* buffer, size_t length, unsigned int tag,
                                         size_t* headerLength, size_t* contentLength, size_t* endLength,
                                         unsigned int depth);
size_t asnBerTlvReadInteger(const unsigned char* buffer, size_t length, unsigned int* tag,
                            const unsigned char** contents, size_t* contentLength);
size_t asnBerTlvReadBitString(const unsigned char* buffer, size_t length, unsigned int* tag,
                              const unsigned char** contents, size_t* contentLength, unsigned int* unusedBits);

// ---- BER-TLV writing (a null destination measures only) ----
size_t asnBerTlvWriteTag(unsigned int tag, unsigned char* destination, size_t size);
size_t asnBerTlvWriteLength(uint64_t value, unsigned char* destination, size_t size);
size_t asnBerTlvWriteHeader(unsigned int tag, uint64_t value, unsigned char* destination, size_t size);
size_t asnBerTlvWriteObject(unsigned int tag, const unsigned char* contents, uint64_t contentLength,
                            unsigned char* destination, size_t size);
size_t asnBerTlvWriteEndOfContents(unsigned char* destination, size_t size);
size_t asnBerTlvWriteInteger(unsigned int tag, const unsigned char* magnitude, size_t length,
                             unsigned char* destination, size_t size);
size_t asnBerTlvWriteBitString(unsigned int tag, const unsigned char* bytes, size_t length, unsigned int unusedBits,
                               unsigned char* destination, size_t size);

// ---- Measuring and inspecting tags ----
size_t asnBerTlvGetLengthOfTag(unsigned int tag);
size_t asnBerTlvGetLengthOfLength(uint64_t value);
size_t asnBerTlvGetLengthOfHeader(unsigned int tag, uint64_t value);
size_t asnBerTlvGetLengthOfObject(unsigned int tag, uint64_t value);
unsigned int asnBerTlvGetTagClass(unsigned int tag);
bool asnBerTlvIsTagConstructed(unsigned int tag);
unsigned int asnBerTlvGetTagNumber(unsigned int tag);
unsigned int asnBerTlvBuildTag(unsigned int number, unsigned int tagClass, bool constructed);

// ---- COMPACT-TLV (historical bytes, card identification data) ----
size_t asnCompactTlvReadHeader(const unsigned char* buffer, size_t length, unsigned int* tag, size_t* valueLength);
size_t asnCompactTlvReadObject(const unsigned char* buffer, size_t length, unsigned int* tag,
                               const unsigned char** value, size_t* valueLength);
const unsigned char* asnCompactTlvFindObject(const unsigned char* buffer, size_t length, unsigned int tag,
                                             size_t* valueLength);
size_t asnCompactTlvWriteHeader(unsigned int tag, size_t valueLength, unsigned char* destination, size_t size);
size_t asnCompactTlvWriteObject(unsigned int tag, const unsigned char* value, size_t valueLength,
                                unsigned char* destination, size_t size);
unsigned int asnCompactTlvConvertToBerTlvTag(unsigned int tag);
int asnCompactTlvConvertFromBerTlvTag(unsigned int tag);

#endif
