// The IA5 character check shared by the ASN.1 string types and the X.509 names.
#ifndef LIBX509_IA5STRING_H
#define LIBX509_IA5STRING_H

// True when each of the first `length` octets is below 0x80 (`length` -1: up to
// the NUL). Empty and null text with no octets to check are valid.
inline bool isValidIA5String(const char* text, int length)
{
    if (text == nullptr)
        return length <= 0;
    if (length < 0) {
        for (const char* p = text; *p != 0; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80)
                return false;
        return true;
    }
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

#endif
