// PKCS15Object: the shape of every object directory entry: common object
// attributes, class attributes, optional subclass attributes [0] and the type
// attributes [1]. [0] and [1] are written explicitly unless they were read in
// their implicit form, which is then kept until clean() or the next reading.
#ifndef LIBPKCS15_ASNPKCS15OBJECT_H
#define LIBPKCS15_ASNPKCS15OBJECT_H

#include "asnpkcs15commonobjectattributes.h"
#include "asnpkcs15util.h"

template <class ClassAttributes, class SubClassAttributes, class TypeAttributes>
class ASNPkcs15Object : public ASNsequenceF {
public:
    explicit ASNPkcs15Object(unsigned char tag = 0x30)
        : ASNsequenceF(tag), commonObjectAttributes(0x30), classAttributes(0x30), subClassAttributes(0xA0),
          typeAttributes(0xA1), wasSubClassAttributes(false)
    {
        flags |= ASN_FLAG_CONSTRUCTED;
        subClassAttributes.setExplicitTagsOn();
        typeAttributes.setExplicitTagsOn();
    }
    ~ASNPkcs15Object() override = default;

    void clean() override
    {
        commonObjectAttributes.clean();
        classAttributes.clean();
        subClassAttributes.clean();
        typeAttributes.clean();
        subClassAttributes.setExplicitTagsOn();
        typeAttributes.setExplicitTagsOn();
        wasSubClassAttributes = false;
    }

    long read_contents(GenericFile* file, long length) override
    {
        Pkcs15Cursor cur(file, length);
        long r;
        if ((r = cur.readMember(commonObjectAttributes)) < 1 || (r = cur.readMember(classAttributes)) < 1)
            return r;
        wasSubClassAttributes = false;
        subClassAttributes.setExplicitTagsOn();
        typeAttributes.setExplicitTagsOn();
        if (cur.done())
            return EASN_NOMATCH;  // the type attributes are mandatory
        bool typeRead = false;
        for (int n = 0; n < 2 && !cur.done(); ++n) {
            ASNany e(TAG_ANY);
            if ((r = cur.readElement(e)) < 1)
                return r;
            const unsigned char t = e.tag & ~0x20;
            int rr;
            if (t == 0x80) {
                if (wasSubClassAttributes || typeRead)
                    return EASN_NOMATCH;
                rr = readTagged(subClassAttributes, e);
                wasSubClassAttributes = true;
            } else if (t == 0x81) {
                if (typeRead)
                    return EASN_NOMATCH;
                rr = readTagged(typeAttributes, e);
                typeRead = true;
            } else {
                return EASN_NOMATCH;
            }
            if (rr != 1)
                return rr;
        }
        return typeRead ? cur.result() : EASN_NOMATCH;
    }

    long write_contents(GenericFile* file) const override
    {
        long r;
        if ((r = pkcs15Write(commonObjectAttributes, true, file)) <= 0 ||
            (r = pkcs15Write(classAttributes, true, file)) <= 0 ||
            (r = pkcs15Write(subClassAttributes, wasSubClassAttributes, file)) <= 0 ||
            (r = pkcs15Write(typeAttributes, true, file)) <= 0)
            return r;
        return 1;
    }

    long lenOfBody() const override
    {
        return commonObjectAttributes.getLength() + classAttributes.getLength() +
               pkcs15Len(subClassAttributes, wasSubClassAttributes) + typeAttributes.getLength();
    }

    void digestOfBody(LvHash* hash) const override
    {
        commonObjectAttributes.computeDigest(hash);
        classAttributes.computeDigest(hash);
        if (wasSubClassAttributes)
            subClassAttributes.computeDigest(hash);
        typeAttributes.computeDigest(hash);
    }

    // Through the encoding, so that the copy keeps the tagging forms read;
    // a value's indirectDataPointer is not copied. std::bad_alloc on failure.
    ASNPkcs15Object& operator=(const ASNPkcs15Object& other)
    {
        pkcs15Assign(*this, other);
        return *this;
    }

    ASNPkcs15CommonObjectAttributes commonObjectAttributes;
    ClassAttributes classAttributes;
    SubClassAttributes subClassAttributes;
    TypeAttributes typeAttributes;
    bool wasSubClassAttributes;

private:
    // Explicit first; on a mismatch the implicit form. The element must be
    // written back exactly as it came.
    static int readTagged(ASNobject& m, const ASNany& e)
    {
        m.setExplicitTagsOn();
        int r = m.readAny(&e);
        // A tagged CHOICE has only the explicit form.
        if (r == EASN_NOMATCH && dynamic_cast<ASNchoice*>(&m) == nullptr) {
            m.setExplicitTagsOff();
            r = m.readAny(&e);
            if (r != 1)
                m.setExplicitTagsOn();
        }
        if (r == 1 && m.getLength() != e.getLength())
            r = EASN_NOMATCH;
        return r;
    }
};

#endif
