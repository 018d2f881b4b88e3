// The key manager's trusted CA certificates (the user's list in the
// configuration record, the roots trusted for the context alone, the built-in
// list and the roots file of the profile), the CA certificates of the key
// store and the token kept for path building only, and the checks it applies
// to certificates of its own: CA certificates, key usage and the key-usage
// filter of token selection.
#include "src/src/keys/keymgr.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "File.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "WideString.h"
#include "ZirizException.h"
#include "asnbase.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "src/src/config/pcfgfile.h"
#include "pfx.h"
#include "src/api/core/mrvctx.h"
#include "x509ext.h"

namespace {

// KMRet codes of this unit.
constexpr int KM_WRONG_LOCATION = 3;
constexpr int KM_MEMORY = 4;
constexpr int KM_CANNOT_OPEN = 6;
constexpr int KM_CANNOT_WRITE = 7;
constexpr int KM_STORE_FORMAT = 8;
constexpr int KM_STORE_DAMAGED = 12;
constexpr int KM_NOT_A_CA = 15;
constexpr int KM_NOT_VERIFIED = 17;
constexpr int KM_BAD_KEY_USAGE = 19;
constexpr int KM_NOTHING_TO_DELETE = 38;
constexpr int KM_ALREADY_TRUSTED = 39;
// Saving the roots turns this code into 50, while reading them carries on despite it.
constexpr int KM_NO_STORED_PIN = 41;
constexpr int KM_NO_ROOTS_PASSWORD = 50;
constexpr int KM_WRONG_ROOTS_PASSWORD = 52;

constexpr int PIN_KIND_ROOTS = 8;
constexpr int ROOTS_SALT_BYTES = 20;

// Bit numbers of the X.509 KeyUsage bit string, used as indexes into an ASNbitstr. In the filter
// flags bit n is the value 1 << n, so key agreement (4) is 0x10 there.
constexpr long KU_DIGITAL_SIGNATURE = 0;
constexpr long KU_NON_REPUDIATION = 1;
constexpr long KU_KEY_ENCIPHERMENT = 2;
constexpr long KU_DATA_ENCIPHERMENT = 3;
constexpr long KU_KEY_AGREEMENT = 4;
// Nine bits, 0 to 8, which is the width of each half of the flags that checkUsage takes apart.
constexpr unsigned KU_FILTER_BITS = 0x1FF;

// The built-in trusted CA certificates (DER), ended by an entry of length 0.
struct StaticCert {
    const unsigned char* der;
    long length;
};
// Holds just the terminator, so the loop over it ends at once and no built-in certificate is
// added.
constexpr StaticCert staticNonQalifiedCerts[] = {{nullptr, 0}};

// A wide copy of a password, cleared over its whole buffer when it goes.
struct WidePassword {
    std::wstring text;
    ~WidePassword()
    {
        // Growing to the capacity needs no reallocation and brings the tail behind the current
        // text into the range that is cleared. Wiping only size() characters could leave the rest
        // of a longer earlier value in the buffer.
        text.resize(text.capacity());
        ZeroizeMemory(&text[0], text.size() * sizeof(wchar_t));
        text.clear();
    }
};

// False when the password is not UTF-8.
bool toUnicode(const char* utf8, WidePassword& out)
{
    try {
        // A null password is taken as the empty one.
        out.text = Utf8ToUnicode(utf8 != nullptr ? utf8 : "");
    } catch (const std::range_error&) {
        return false;
    }
    return true;
}

// Whether an equal certificate is in the list.
bool listed(const ASNsequenceList<SignedCertificate>& list, const SignedCertificate& cert)
{
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
        if (*list.GetNext(p) == cert)
            return true;
    return false;
}

// The location is part of an entry's identity: the same certificate may stand once in the user's
// list and once in the roots store. The subjects are compared before the whole certificates, and
// an entry without a certificate matches nothing.
bool sameEntry(const KeyManager::SignedCertificateWithDesc& entry, const SignedCertificate& cert,
               KeyManager::KMLocation location)
{
    return entry.location == location && entry.cert &&
           entry.cert->tbsCertificate.subject == cert.tbsCertificate.subject && *entry.cert == cert;
}

// Reads a PKCS#12 from the file's position to its end: 0, or 4, 8, 12.
int readPfx(GenericFile& file, Pfx& pfx)
{
    // Only what lies behind the current position counts: with a length of 1000 and a position of
    // 200, the PFX must take up exactly 800 bytes. An empty remainder, a failed length or position
    // query, or a size above the ASN.1 limit gives 12.
    const std::int64_t length = file.length();
    const std::int64_t pos = file.get_pos();
    if (length < 0 || pos < 0 || length - pos <= 0 || length - pos > ASN_MAX_DEFINITE_LENGTH)
        return KM_STORE_DAMAGED;
    const long r = pfx.read(&file, static_cast<long>(length - pos), 0);
    if (r > 0)
        return r == length - pos ? 0 : KM_STORE_DAMAGED;  // the PFX fills the file
    if (r == EASN_MEM)
        return KM_MEMORY;
    if (r == EASN_FILE)
        return KM_STORE_FORMAT;
    return KM_STORE_DAMAGED;
}

// Opens the contents with the password: 0, 4, 12, or 52 for a wrong password.
int openPfx(const Pfx& pfx, const char* password, ASNsequenceList<SignedCertificate>& certs,
            ASNsequenceList<SafeBag>& others)
{
    // A password that cannot be converted cannot open the contents, so it is reported like a wrong
    // one and not as a separate error.
    WidePassword wide;
    if (!toUnicode(password, wide))
        return KM_WRONG_ROOTS_PASSWORD;
    // getContents wants a list for private keys too; whatever lands in it is dropped on return.
    ASNsequenceList<PrivateKeyInfo> keys;
    const int r = pfx.getContents(keys, certs, others, wide.text);
    if (r > 0)
        return 0;
    switch (r) {
    case 0: return KM_WRONG_ROOTS_PASSWORD;
    case -3: return KM_MEMORY;
    default: return KM_STORE_DAMAGED;
    }
}

}  // namespace

// Writes a temporary file beside the target and renames it over the path, so a reader sees either
// the old file or the complete new one. Being in the same directory keeps the rename within one
// file system. On failure before or at the rename, the old file stays as it was and the temporary
// one is removed.
int kmReplacePfxFile(const std::string& path, const Pfx& pfx)
{
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the X characters in place, so from here on tmp holds the real name that the
    // rename and the unlink need.
    const int fd = ::mkstemp(&tmp[0]);
    if (fd < 0)
        return KM_CANNOT_OPEN;
    int rc = 0;
    {
        // Encoded in memory and written at once: the encoder's many small
        // writes would each be a system call on the file.
        MemFile image(0L, 1);
        const long w = pfx.write(&image);
        // The encoder's result must agree with the bytes the memory file holds; a mismatch would
        // mean an incomplete image and is treated as a write error.
        if (w == EASN_MEM)
            rc = KM_MEMORY;
        else if (w <= 0 || image.len != w)
            rc = KM_CANNOT_WRITE;
        // write may accept fewer bytes than asked: for an image of 1000 bytes, a first call taking
        // 600 leaves done at 600 and the next asks for 400. An interrupted call is repeated, and a
        // return of 0 counts as an error so that the loop cannot spin.
        for (std::int64_t done = 0; rc == 0 && done < image.len;) {
            const ssize_t n = ::write(fd, image.pBuf + done, static_cast<std::size_t>(image.len - done));
            if (n > 0)
                done += n;
            else if (!(n < 0 && errno == EINTR))
                rc = KM_CANNOT_WRITE;
        }
        // Must come before the rename, or a crash could leave the path naming a file whose data
        // never reached the disk.
        if (rc == 0 && ::fsync(fd) != 0)
            rc = KM_CANNOT_WRITE;
        // The descriptor is closed on failure too, but an error found earlier keeps its own code.
        if (::close(fd) != 0 && rc == 0)
            rc = KM_CANNOT_WRITE;
    }
    if (rc == 0 && ::rename(tmp.c_str(), path.c_str()) != 0)
        rc = KM_CANNOT_WRITE;
    if (rc != 0) {
        ::unlink(tmp.c_str());
        return rc;
    }
    // The file's own sync above keeps a crash from leaving a short file under
    // the path; the directory is not synced: either file that a crash may
    // leave is complete, and nothing depends on the new one having replaced
    // the old on disk before the call returns.
    return 0;
}

// Checks that ca may act as a CA and that its signature verifies against issuer; passing the same
// certificate twice checks a self-signed root, as addTrustedCA does.
int KeyManager::verifyCACrt(SignedCertificate& ca, SignedCertificate& issuer)
{
    // The encoded version 2 means X.509 v3. Earlier versions have no extensions, so for them only
    // the signature decides.
    if (ca.tbsCertificate.getVersion() == 2) {
        const Extension* ext = ca.tbsCertificate.extensions.inner.findExtension(OID_BASIC_CONSTRAINTS);
        if (ext == nullptr)
            return KM_NOT_A_CA;
        BasicConstraints bc;
        const long r = bc.readFromOctStr(&ext->extnValue, 0);
        if (r == EASN_MEM)
            return KM_MEMORY;
        // The value must decode to its last byte. cA defaults to FALSE, so a field left at its
        // default means the certificate is not a CA.
        if (r <= 0 || r != ext->extnValue.lenOfBody() || bc.isDefault_cA())
            return KM_NOT_A_CA;
    }
    const int v = ca.verify(issuer);
    if (v == 1)
        return 0;
    return v == 0 ? KM_MEMORY : KM_NOT_VERIFIED;
}

// Adds a self-signed CA to the working list certsWithDesc under the given location. A user-list
// certificate also goes into trustedCAs and the configuration record; one for the roots store
// reaches its file only through saveRoots.
int KeyManager::addTrustedCA(std::shared_ptr<SignedCertificate> cert, KMLocation location)
{
    if (location != KML_USER_LIST && location != KML_TOKEN && location != KML_ROOTS_STORE)
        return KM_WRONG_LOCATION;
    // A null pointer and a certificate issued by another name give the same code. This comparison
    // comes before the costlier signature check.
    if (!cert || !(cert->tbsCertificate.subject == cert->tbsCertificate.issuer))
        return KM_NOT_A_CA;
    const int verified = verifyCACrt(*cert, *cert);
    if (verified != 0)
        return verified;
    for (const SignedCertificateWithDesc& entry : certsWithDesc)
        if (sameEntry(entry, *cert, location))
            return KM_ALREADY_TRUSTED;
    // The roots store can take an entry only when the configuration names a place for it, either a
    // file or the registry.
    if (location == KML_ROOTS_STORE &&
        (mrvCtx == nullptr || (!mrvCtx->cfgManager.isRootsFile() && !mrvCtx->cfgManager.isRootsReg())))
        return KM_WRONG_LOCATION;
    try {
        if (location == KML_USER_LIST) {
            // trustedCAs owns its elements, so it gets a copy of its own; the shared pointer goes
            // to certsWithDesc below.
            trustedCAs.AddTail(new SignedCertificate(*cert));
            // The record takes the whole list, not just the new element. If that fails, the
            // element is taken off again so that the list does not run ahead of the record.
            if (mrvCtx != nullptr && mrvCtx->cfgManager.getCfgFile().setTrustedCAs(trustedCAs) != 1) {
                trustedCAs.DeleteTail();
                return KM_MEMORY;
            }
        }
        certsWithDesc.push_back({std::move(cert), location});
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }
    return 0;
}

// Works on a copy, so the entry that is stored shares nothing with the caller's object and does
// not depend on its lifetime.
int KeyManager::addTrustedCA(SignedCertificate& cert, KMLocation location)
{
    std::shared_ptr<SignedCertificate> copy;
    try {
        copy = std::make_shared<SignedCertificate>(cert);
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }
    return addTrustedCA(std::move(copy), location);
}

// A certificate already in the list counts as success and is not added twice.
int KeyManager::addIntermediateCA(const SignedCertificate& cert)
{
    for (__ListPosition* p = intermediateCAs.GetHeadPosition(); p != nullptr;)
        if (*intermediateCAs.GetNext(p) == cert)
            return 0;
    try {
        // The pointer keeps the copy until the list has taken it, so an allocation failure inside
        // AddTail does not leak it.
        std::unique_ptr<SignedCertificate> copy(new SignedCertificate(cert));
        intermediateCAs.AddTail(copy.get());
        copy.release();
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }
    return 0;
}

// Only entries of the user's list and of the roots store can be removed; token and built-in ones
// are refused with 3. The match includes the location, so the same certificate held under another
// location stays.
int KeyManager::delTrustedCA(SignedCertificate& cert, KMLocation location)
{
    if (location != KML_USER_LIST && location != KML_ROOTS_STORE)
        return KM_WRONG_LOCATION;
    if (certsWithDesc.empty())
        return KM_NOTHING_TO_DELETE;
    bool removed = false;
    for (auto it = certsWithDesc.begin(); it != certsWithDesc.end();) {
        if (!sameEntry(*it, cert, location)) {
            ++it;
            continue;
        }
        // A user-list entry exists twice, in trustedCAs and in certsWithDesc, and both have to go.
        // Finding it in just one means the two lists have drifted apart, which is raised as an
        // assertion.
        if (location == KML_USER_LIST) {
            __ListPosition* found = nullptr;
            for (__ListPosition* p = trustedCAs.GetHeadPosition(); p != nullptr && found == nullptr;) {
                // GetNext moves p on to the following element, so the position of the one being
                // compared has to be kept beforehand for RemoveAt.
                __ListPosition* here = p;
                if (*trustedCAs.GetNext(p) == cert)
                    found = here;
            }
            if (found == nullptr)
                throw ZirizException("Assertion foundOnUserList failed in src/src/keymgr");
            // RemoveAt only unlinks the element; freeing it is left to the caller.
            delete static_cast<SignedCertificate*>(trustedCAs.RemoveAt(found));
            if (mrvCtx != nullptr && mrvCtx->cfgManager.getCfgFile().setTrustedCAs(trustedCAs) != 1)
                return KM_MEMORY;
        } else if (mrvCtx == nullptr ||
                   (!mrvCtx->cfgManager.isRootsFile() && !mrvCtx->cfgManager.isRootsReg())) {
            return KM_WRONG_LOCATION;
        }
        // erase invalidates the iterator and returns the one after it, which is why the loop
        // header does no increment.
        it = certsWithDesc.erase(it);
        removed = true;
    }
    return removed ? 0 : KM_NOTHING_TO_DELETE;
}

// Empties certsWithDesc entirely before adding the built-in certificates, so it has to run before
// copyUserUnqualifiedTrustedCA and readAdditionalTrustedCA, whose entries it would otherwise
// discard. A built-in certificate that does not decode is skipped silently.
void KeyManager::readStaticNonQualifiedTrustedCA()
{
    certsWithDesc.clear();
    for (const StaticCert* entry = staticNonQalifiedCerts; entry->length != 0; ++entry) {
        auto cert = std::make_shared<SignedCertificate>();
        if (cert->readFromBuff(reinterpret_cast<const char*>(entry->der), entry->length, 0) > 0)
            certsWithDesc.push_back({std::move(cert), KML_BUILT_IN});
    }
}

// Appends a copy of each certificate in trustedCAs without looking for duplicates, so a second run
// without clearing certsWithDesc would list them twice.
void KeyManager::copyUserUnqualifiedTrustedCA()
{
    for (__ListPosition* p = trustedCAs.GetHeadPosition(); p != nullptr;)
        certsWithDesc.push_back({std::make_shared<SignedCertificate>(*trustedCAs.GetNext(p)), KML_USER_LIST});
}

// Tests the password by really opening the contents and then dropping them. The file is read from
// its current position, which moves, so a caller wanting to read it afterwards must reposition or
// reopen it.
int KeyManager::checkPasswdGF(GenericFile& file, const char* password)
{
    Pfx pfx;
    const int r = readPfx(file, pfx);
    if (r != 0)
        return r;
    ASNsequenceList<SignedCertificate> certs;
    ASNsequenceList<SafeBag> others;
    return openPfx(pfx, password, certs, others);
}

int KeyManager::readCAsFromFileGF(GenericFile& file, const char* password,
                                  ASNsequenceList<SignedCertificate>& qualified,
                                  ASNsequenceList<SignedCertificate>& trusted)
{
    // Both results are emptied first, so nothing from an earlier call survives, even when this one
    // fails.
    qualified.clean();
    trusted.clean();
    Pfx pfx;
    int r = readPfx(file, pfx);
    if (r != 0)
        return r;
    ASNsequenceList<SignedCertificate> certs;
    ASNsequenceList<SafeBag> others;
    r = openPfx(pfx, password, certs, others);
    if (r != 0)
        return r;

    // Filled from the bags marked with the configuration OID; other bags are passed over. A file
    // without such a bag is no error, and then only its certificate bags supply roots.
    MRVCfgFile record;
    bool recordRead = false;
    for (__ListPosition* p = others.GetHeadPosition(); p != nullptr;) {
        const SafeBag* bag = others.GetNext(p);
        if (!(bag->bagId == OID_MRV_SAFE_BAG_CONFIG))
            continue;
        std::vector<char> der;
        // The bag's value is encoded again into a buffer because the record is decoded from bytes.
        if (bag->bagValue.inner.writeToVector(der) <= 0)
            return KM_MEMORY;
        const long read = record.readFromVector(der, 0);
        if (read == EASN_FILE)
            return KM_STORE_DAMAGED;
        if (read <= 0)
            return KM_MEMORY;
        recordRead = true;
    }
    if (recordRead) {
        const int t = record.getTrustedCAs(trusted);
        // If the first list fails, the second is not asked for and q takes over the same code. So
        // t = -2 ends as 4, and any other value of t but 1 ends as 12.
        const int q = t == 1 ? record.getQualifiedTrustedCAs(qualified) : t;
        if (t == -2 || q == -2)
            return KM_MEMORY;
        if (t != 1 || q != 1)
            return KM_STORE_DAMAGED;
    }
    // CA certificates carried in certificate bags count when they sign themselves.
    for (__ListPosition* p = certs.GetHeadPosition(); p != nullptr;) {
        SignedCertificate* cert = certs.GetNext(p);
        // These come on top of the roots taken from the record, so a certificate present in both
        // places can appear twice; saveRoots filters such repeats when it writes.
        if (cert->isCaCrt() && cert->autoVerify() == 1)
            trusted.AddTail(new SignedCertificate(*cert));
    }
    return 0;
}

// Appends the roots of the profile's store to certsWithDesc. Having no context or no configured
// store is normal and returns 0, whereas having both kinds configured at once is an assertion.
int KeyManager::readAdditionalTrustedCA()
{
    if (mrvCtx == nullptr)
        return 0;
    ConfigurationManager& cfg = mrvCtx->cfgManager;
    if (cfg.isRootsFile() && cfg.isRootsReg())
        throw ZirizException(
            "Assertion !(mrvCtx->cfgManager.isRootsFile && mrvCtx->cfgManager.isRootsReg) failed in src/src/keymgr");
    if (!cfg.isRootsFile() && !cfg.isRootsReg())
        return 0;
    KMPin password;
    KMPinGuard wipe(&password);
    bool external = false;
    // A missing stored password (41) does not stop the reading; whether the file opens is then
    // decided by readCAsFromFileGF. Any other failure is an assertion.
    const int pin = mrvCtx->getPIN(PIN_KIND_ROOTS, password, &external, false);
    if (pin != 0 && pin != KM_NO_STORED_PIN)
        throw ZirizException("Assertion rc == 0 || rc == 41 failed in src/src/keymgr");

    // The reader fills two lists, but only the trusted one is used below.
    ASNsequenceList<SignedCertificate> qualified;
    ASNsequenceList<SignedCertificate> trusted;
    if (cfg.isRootsFile()) {
        File in;
        if (in.open(cfg.getRootsFile().c_str(), "rb") != 0)
            return KM_CANNOT_OPEN;
        const int r = readCAsFromFileGF(in, password.c_str(), qualified, trusted);
        if (r != 0)
            return r;
    }
    try {
        for (__ListPosition* p = trusted.GetHeadPosition(); p != nullptr;)
            certsWithDesc.push_back({std::make_shared<SignedCertificate>(*trusted.GetNext(p)), KML_ROOTS_STORE});
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }
    // Tells saveRoots that certsWithDesc already holds what the file contains, so it need not read
    // the file again and merge it. It is set only after every root was added.
    rootsFileRead = true;
    return 0;
}

// Writes the roots store anew from the entries of certsWithDesc with that location, together with
// the file's earlier roots if this object has not read them yet. For example, with three roots in
// an unread file and one added since, four are written. Unless skipPasswordCheck is set, the
// existing file must open with the stored password.
int KeyManager::saveRoots(bool skipPasswordCheck)
{
    if (mrvCtx == nullptr)
        return 0;
    ConfigurationManager& cfg = mrvCtx->cfgManager;
    if (cfg.isRootsFile() && cfg.isRootsReg())
        throw ZirizException(
            "Assertion !(mrvCtx->cfgManager.isRootsFile && mrvCtx->cfgManager.isRootsReg) failed in src/src/keymgr");
    if (!cfg.isRootsFile() && !cfg.isRootsReg())
        return 0;
    KMPin password;
    KMPinGuard wipe(&password);
    bool external = false;
    const int pin = mrvCtx->getPIN(PIN_KIND_ROOTS, password, &external, false);
    // Unlike reading, saving cannot go on without a stored password, since the new file is
    // encrypted with it.
    if (pin == KM_NO_STORED_PIN)
        return KM_NO_ROOTS_PASSWORD;
    if (pin != 0)
        throw ZirizException("Assertion rc == 0 failed in src/src/keymgr");

    // The roots saved earlier: a context that never read the file (the card
    // check does not) holds only the roots installed since, and
    // writing those alone would drop the others. They are kept in the file,
    // not trusted here.
    ASNsequenceList<SignedCertificate> earlier;
    if (cfg.isRootsFile() && !rootsFileRead) {
        File in;
        // A file that does not exist yet leaves the earlier list empty. Any other reason for not
        // opening it ends the save, because its roots could not be carried over. errno is read
        // right after the failed open, so no call may come between them.
        if (in.open(cfg.getRootsFile().c_str(), "rb") == 0) {
            ASNsequenceList<SignedCertificate> qualified;
            const int r = readCAsFromFileGF(in, password.c_str(), qualified, earlier);
            // A file that does not read is not replaced.
            if (r != 0)
                return r;
        } else if (errno != ENOENT) {
            return KM_CANNOT_OPEN;
        }
    }

    Pfx pfx;
    try {
        ASNsequenceList<SignedCertificate> roots;
        // Earlier roots come first and keep their order; listed drops repeats both within them and
        // against the entries added next.
        for (__ListPosition* p = earlier.GetHeadPosition(); p != nullptr;) {
            const SignedCertificate* c = earlier.GetNext(p);
            if (!listed(roots, *c))
                roots.AddTail(new SignedCertificate(*c));
        }
        for (const SignedCertificateWithDesc& entry : certsWithDesc)
            if (entry.location == KML_ROOTS_STORE && entry.cert && !listed(roots, *entry.cert))
                roots.AddTail(new SignedCertificate(*entry.cert));
        MRVCfgFile record;
        ASNsequenceList<SignedCertificate> none;
        if (record.setTrustedCAs(roots) != 1 || record.setQualifiedTrustedCAs(none) != 1)
            return KM_MEMORY;
        pfx.init();
        // Stored under the same OID that readCAsFromFileGF looks for; the two must stay in step or
        // saved roots would not be found again.
        if (pfx.update(record, OID_MRV_SAFE_BAG_CONFIG) == nullptr)
            return KM_MEMORY;
    } catch (const std::bad_alloc&) {
        return KM_MEMORY;
    }
    unsigned char salt[ROOTS_SALT_BYTES];
    KMStackDataBufferGuard wipeSalt(salt, sizeof salt);
    // Each save draws a new random salt, and a failure of the generator is passed on with its own
    // code.
    const int rbg = rbgFill(salt, sizeof salt);
    if (rbg != 0)
        return rbg;
    {
        // The inner block ends the life of the wide password as soon as the PFX is finished, so it
        // is cleared before any file work starts.
        WidePassword wide;
        if (!toUnicode(password.c_str(), wide))
            return KM_WRONG_ROOTS_PASSWORD;
        if (pfx.final(LV_BC_ALGO_TDES, wide.text, reinterpret_cast<const char*>(salt), sizeof salt) != 1)
            return KM_MEMORY;
    }

    if (!cfg.isRootsFile())
        return 0;
    const std::string& path = cfg.getRootsFile();
    // Keeps a file protected with a different password from being overwritten: a mismatch returns
    // 52 before anything is replaced. The check needs an existing file, so the first save to a new
    // path has to be made with skipPasswordCheck set.
    if (!skipPasswordCheck) {
        File old;
        if (old.open(path.c_str(), "rb") != 0)
            return KM_CANNOT_OPEN;
        const int r = checkPasswdGF(old, password.c_str());
        if (r != 0)
            return r;
    }
    return kmReplacePfxFile(path, pfx);
}

// Appends copies of the user certificates that are not CA certificates; what the caller's vector
// already holds stays in it.
void KeyManager::getAllCerts(std::vector<std::shared_ptr<SignedCertificate>>& certs)
{
    for (__ListPosition* p = userCerts.GetHeadPosition(); p != nullptr;) {
        const SignedCertificate* cert = userCerts.GetNext(p);
        if (!cert->isCaCrt())
            certs.push_back(std::make_shared<SignedCertificate>(*cert));
    }
}

// Reduces the key usage to two bits: 1 for signing and 2 for encryption. A certificate with
// digital signature and key encipherment gives 1 | 2 = 3.
int KeyManager::getCrtKeyUsage(SignedCertificate& cert, int& usage)
{
    // Set before any check, so usage is 0 whenever an error code is returned.
    usage = 0;
    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
    if (ext == nullptr) {
        // Without the extension the key is not restricted, so both uses are allowed, subject to
        // the PSS rule below.
        usage = 3;
    } else {
        const ASNoctstr& value = ext->extnValue;
        // 0x03 is the DER tag of a BIT STRING; an empty value or another type is refused before
        // decoding.
        if (value.lenOfBody() <= 0 || value.getMemory() == nullptr ||
            static_cast<unsigned char>(value.getMemory()[0]) != 0x03)
            return KM_BAD_KEY_USAGE;
        ASNbitstr bits;
        const long r = bits.readFromOctStr(&value, 0);
        if (r <= 0)
            return KM_MEMORY;
        // Bytes behind the bit string, or a bit string without bits, make the extension invalid.
        if (r != value.lenOfBody() || bits.getBitCount() == 0)
            return KM_BAD_KEY_USAGE;
        if (bits[KU_DIGITAL_SIGNATURE] != 0 || bits[KU_NON_REPUDIATION] != 0)
            usage |= 1;
        if (bits[KU_KEY_ENCIPHERMENT] != 0 || bits[KU_DATA_ENCIPHERMENT] != 0)
            usage |= 2;
        // An EC key decrypts by key agreement (ECDH recipients).
        if (bits[KU_KEY_AGREEMENT] != 0 &&
            cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm == OID_EC_PUBLIC_KEY)
            usage |= 2;
    }
    // An RSASSA-PSS key signs only.
    if (cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm == OID_RSASSA_PSS)
        usage &= ~2;
    return 0;
}

// The upper half of flags selects the key-usage bits to look at and the lower half gives the value
// each must have. With 0x00030001, bit 0 must be set and bit 1 clear; bits 2 to 8 do not matter.
// An empty selection accepts everything.
bool KeyManager::checkUsage(const ASNbitstr& keyUsage, unsigned flags, bool ignoreZedeificate)
{
    const unsigned mask = (flags >> 16) & KU_FILTER_BITS;
    const unsigned wanted = flags & KU_FILTER_BITS;
    // Here keyUsage is not consulted and the answer is the one a certificate with all nine bits
    // set would get. A filter that wants some bit clear therefore fails: for 0x00030001, 3 & ~1 =
    // 2, which gives false.
    if (ignoreZedeificate)
        return (mask & ~wanted) == 0;
    for (long bit = 0; bit <= 8; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        const bool set = keyUsage[bit] != 0;
        // Both directions count: a selected bit that is set but unwanted fails just like one that
        // is wanted but missing.
        if (set != ((wanted & (1u << bit)) != 0))
            return false;
    }
    return true;
}
