/*
 * Collects the header values of a record and writes them as big-endian bytes for the AEAD cipher;
 * setAAD has to come first, or getAADToBuff writes nothing.
 */
#include "src/src/tls/aeadaad.h"

namespace TLSAPI {

int AeadAAD::setAAD(uint64_t seq, uint8_t type, const VarLenInt<2>& ver, std::size_t len)
{
    sequenceNumber = seq;
    contentType = type;
    version = ver;
    length = static_cast<uint16_t>(len & 0xFFFF);
    isSet = true;
    return 1;
}

bool AeadAAD::getAADToBuff(OutputBuffer& out) const
{
    if (!isSet)
        return false;
    unsigned char b[SIZE];
    // Most significant byte first: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(sequenceNumber >> (56 - 8 * i));
    b[8] = contentType;
    b[9] = static_cast<unsigned char>(version.value >> 8);
    b[10] = static_cast<unsigned char>(version.value);
    b[11] = static_cast<unsigned char>(length >> 8);
    b[12] = static_cast<unsigned char>(length);
    out.data.clear();
    out.write_fragment(b, SIZE);
    return true;
}

}  // namespace TLSAPI
