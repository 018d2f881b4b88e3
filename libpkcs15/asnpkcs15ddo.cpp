#define ASN_UNIT "libpkcs15/asnpkcs15ddo"
#include "asnpkcs15ddo.h"

#include "asnpkcs15util.h"

ASNPkcs15DDO::ASNPkcs15DDO(unsigned char tag)
    : ASNsequenceF(tag), oid(0), odfPath(0x30), tokenInfoPath(0x80), unusedPath(0x81), aid(0x4F), wasOid(false),
      wasOdfPath(false), wasTokenInfoPath(false), wasUnusedPath(false), wasAid(false),
      unusedPathFirst(false)
{
}

ASNPkcs15DDO::ASNPkcs15DDO(const ASNPkcs15DDO& other, unsigned char tag) : ASNPkcs15DDO(tag) { *this = other; }

ASNPkcs15DDO::~ASNPkcs15DDO() = default;

void ASNPkcs15DDO::clean()
{
    oid.clean();
    odfPath.clean();
    tokenInfoPath.clean();
    unusedPath.clean();
    aid.clean();
    wasOid = wasOdfPath = wasTokenInfoPath = wasUnusedPath = wasAid = false;
    unusedPathFirst = false;
}

long ASNPkcs15DDO::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    const unsigned char own = tag;
    long r = ASNsequenceF::read(file, maxLen, readFlags);
    if (r > 0 && ((tag ^ own) & ~0x20) != 0) {
        // Another element: what was read of it is not kept.
        resetAfterFailedRead();
        tag = own;
        return EASN_NOMATCH;
    }
    return r;
}

long ASNPkcs15DDO::read_contents(GenericFile* file, long length)
{
    wasOid = wasOdfPath = wasTokenInfoPath = wasUnusedPath = wasAid = false;
    unusedPathFirst = false;
    Pkcs15Cursor cur(file, length);
    // Rank of each member in the order of the record; the two context-tagged
    // paths share a rank and may come in either order.
    struct Member {
        unsigned char tag;
        int rank;
        ASNobject* object;
        bool* was;
    } members[] = {
        {0x06, 0, &oid, &wasOid},
        {0x30, 1, &odfPath, &wasOdfPath},
        {0xA0, 2, &tokenInfoPath, &wasTokenInfoPath},
        {0xA1, 2, &unusedPath, &wasUnusedPath},
        {0x4F, 3, &aid, &wasAid},
    };
    int lastRank = -1;
    for (int n = 0; n < 5 && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        long r = cur.readElement(e);
        if (r < 1)
            return r;
        Member* m = nullptr;
        for (Member& c : members)
            if (e.tag == c.tag || (c.rank == 2 && e.tag == (c.tag & ~0x20)))
                m = &c;
        if (m == nullptr || *m->was || m->rank < lastRank || (m->rank == lastRank && m->rank != 2))
            return EASN_NOMATCH;
        int rr = pkcs15ReadAny(*m->object, e, false);
        if (rr != 1)
            return rr;
        if (m->object->getLength() != r)
            return EASN_NOMATCH;
        if (m->object == &unusedPath && !wasTokenInfoPath)
            unusedPathFirst = true;
        *m->was = true;
        lastRank = m->rank;
    }
    return cur.result();
}

long ASNPkcs15DDO::write_contents(GenericFile* file) const
{
    long r;
    const ASNPkcs15Path& first = unusedPathFirst ? unusedPath : tokenInfoPath;
    const ASNPkcs15Path& second = unusedPathFirst ? tokenInfoPath : unusedPath;
    const bool wasFirst = unusedPathFirst ? wasUnusedPath : wasTokenInfoPath;
    const bool wasSecond = unusedPathFirst ? wasTokenInfoPath : wasUnusedPath;
    if ((r = pkcs15Write(oid, wasOid, file)) <= 0 || (r = pkcs15Write(odfPath, wasOdfPath, file)) <= 0 ||
        (r = pkcs15Write(first, wasFirst, file)) <= 0 || (r = pkcs15Write(second, wasSecond, file)) <= 0 ||
        (r = pkcs15Write(aid, wasAid, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15DDO::lenOfBody() const
{
    return pkcs15Len(oid, wasOid) + pkcs15Len(odfPath, wasOdfPath) + pkcs15Len(tokenInfoPath, wasTokenInfoPath) +
           pkcs15Len(unusedPath, wasUnusedPath) + pkcs15Len(aid, wasAid);
}

void ASNPkcs15DDO::digestOfBody(LvHash* hash) const
{
    if (wasOid)
        oid.computeDigest(hash);
    if (wasOdfPath)
        odfPath.computeDigest(hash);
    if (wasTokenInfoPath && !unusedPathFirst)
        tokenInfoPath.computeDigest(hash);
    if (wasUnusedPath)
        unusedPath.computeDigest(hash);
    if (wasTokenInfoPath && unusedPathFirst)
        tokenInfoPath.computeDigest(hash);
    if (wasAid)
        aid.computeDigest(hash);
}

ASNPkcs15DDO& ASNPkcs15DDO::operator=(const ASNPkcs15DDO& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    wasOid = other.wasOid;
    wasOdfPath = other.wasOdfPath;
    wasTokenInfoPath = other.wasTokenInfoPath;
    wasUnusedPath = other.wasUnusedPath;
    wasAid = other.wasAid;
    unusedPathFirst = other.unusedPathFirst;
    if (wasOid)
        oid = other.oid;
    if (wasOdfPath)
        odfPath = other.odfPath;
    if (wasTokenInfoPath)
        tokenInfoPath = other.tokenInfoPath;
    if (wasUnusedPath)
        unusedPath = other.unusedPath;
    if (wasAid)
        aid = other.aid;
    return *this;
}
