// XmlSigParser: reading ds:SignedInfo and every reference of it, with the
// digests of what the references point at, and the canonical SignedInfo.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "File.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmlmisc.h"
#include "xmlsha1transform.h"
#include "xmlsignature.h"

namespace {

// The trailing space matters, because each use appends a bracketed detail straight after it, as in
// "(element ds:SignatureMethod)".
const char kMalformed[] = "błędny format podpisu XML ";

// Adds an error entry to the report of ctx. A null ctx means silence, which checkManifest relies
// on when it passes nullptr down to the shared readers.
void report(MRVctx* ctx, const std::string& detail)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << (std::string("Błąd podczas weryfikacji podpisu: ") + detail);
}

// Reports and throws. Only the report depends on ctx: with a null one the exception still leaves,
// so code after a call can count on the checked condition.
[[noreturn]] void fail(MRVctx* ctx, const std::string& detail, int code)
{
    report(ctx, detail);
    throw MrvApiException(code);
}

// Tells a missing attribute from an empty one: a missing one gives false and leaves value as it
// was, an empty one gives true and an empty string. xmlGetProp hands out an allocated copy, hence
// the xmlFree.
bool attribute(xmlNode* node, const char* name, std::string& value)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr)
        return false;
    value.assign(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return true;
}

// A reference's target that names a file of a folder by itself: no folder
// part, no "." or "..".
bool plainFileName(const std::string& name)
{
    // The embedded NUL is refused because the path is later passed on as a C string, which would
    // end at that byte and name another file. "a.txt" passes, while "x/a.txt" and ".." do not.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Whether `path` is a regular file: a folder, a pipe or a device named by a
// reference is no detached data (and a pipe could block the reading).
bool regularFile(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts as one. A path that cannot
    // be examined gives false, the same as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty list gives true: a reference without transforms is as acceptable for the signed
// properties or the key info as one that is only canonicalised.
bool onlyCanonicalisations(const std::vector<XmlTransformParameter>& parameters)
{
    for (const XmlTransformParameter& p : parameters)
        if (!xmlIsC14n(p.type))
            return false;
    return true;
}

}  // namespace

// With digest false the references are still read, classified and given their roles, but each
// record is marked notDigested. With skip true only detached data is left undigested.
XmlSigParser::XmlSigParser(MVxmlCtx* ctx, xmlNode* rootNode, MVxmlDocs& docs, bool digest, bool skip)
    : context(ctx), documents(docs), root(rootNode), digestReferences(digest), skipDetached(skip)
{
}

XmlSigParser::~XmlSigParser() = default;

// Keeps one entry per algorithm. Call it before processSignedInfoNode, which copies the list into
// combinedDigests and starts them once; an algorithm added later would miss the octets of the
// references.
void XmlSigParser::addDigestAlgorithm(LvHashAlgo algo)
{
    for (LvHashAlgo a : digestAlgorithms)
        if (a == algo)
            return;
    digestAlgorithms.push_back(algo);
}

// Walks the children of ds:SignedInfo strictly in order: canonicalisation method, signature
// method, then the references. Each reference is read, classified by its URI, digested through a
// transform chain or from detached data, and given a role. Results gather in references and
// referenceDigests, while combinedDigests runs over the octets of the references one after
// another. Any broken rule throws, leaving what was gathered so far in the members.
void XmlSigParser::processSignedInfoNode(MRVctx* ctx, xmlNode* signedInfo, MVxmlDocs& docs)
{
    ZIRIZ_ASSERT(signedInfo != NULL);
    signedInfoNode = signedInfo;
    // The signature element is needed below as the node to leave out of a whole-document digest. A
    // value set earlier is kept.
    if (signature == nullptr)
        signature = signedInfo->parent;
    // 1. The canonicalisation method.
    xmlNode* child = XmlGetNextElementNode(signedInfo->children);
    std::string algorithm;
    XmlTransformType c14n = XML_TRANSFORM_C14N;
    // The order of these tests counts: each one uses what the one before has established, and c14n
    // is only looked at after GetTransformType has filled it. A known transform that is no
    // canonicalisation, such as base64, is refused here too.
    if (child == nullptr || !XmlCheckNodeName(child, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG) ||
        !attribute(child, XML_ATTR_ALGORITHM, algorithm) || XmlTransform::GetTransformType(algorithm, c14n) != 0 ||
        !xmlIsC14n(c14n) ||
        xmlHashToLv(algorithm, nullptr))
        fail(ctx, std::string(kMalformed) + "(element ds:CanonicalizationMethod)", xmlcode::kInvMsg);
    signedInfoC14n = c14n;
    // Only the exclusive kinds take a prefix list, so a child element under an inclusive method is
    // not read.
    if (c14n == XML_TRANSFORM_EXC_C14N || c14n == XML_TRANSFORM_EXC_C14N_WC) {
        xmlNode* inclusive = XmlGetNextElementNode(child->children);
        if (inclusive != nullptr)
            processInclusiveNamespaces(ctx, inclusive, signedInfoPrefixes);
    }
    // 2. The signature method.
    child = XmlGetNextElementNode(child->next);
    algorithm.clear();
    const XmlSignatureAlgo* method = nullptr;
    // The lookup result is assigned inside the condition, so method is non-null once this check
    // has passed.
    if (child == nullptr || !XmlCheckNodeName(child, XML_NODE_SIGNATUREMETHOD, XML_NS_DSIG) ||
        !attribute(child, XML_ATTR_ALGORITHM, algorithm) ||
        (method = xmlFindSignatureAlgo(algorithm.c_str())) == nullptr)
        fail(ctx, std::string(kMalformed) + "(element ds:SignatureMethod)", xmlcode::kInvMsg);
    signatureMethod = algorithm;
    scheme = method->scheme;
    signatureHash = method->hash;
    // 3. The combined digests: every algorithm the properties need, and the profile's.
    for (LvHashAlgo a : digestAlgorithms)
        combinedDigests.addIfNotPresent(a);
    // Zero stands for no profile algorithm. addIfNotPresent keeps a profile algorithm that is
    // already in the list from being computed twice.
    if (profileHash != 0)
        combinedDigests.addIfNotPresent(profileHash);
    // Guards each later step on combinedDigests, which is initialised only when at least one
    // algorithm was asked for.
    const bool combined = !digestAlgorithms.empty() || profileHash != 0;
    if (combined)
        combinedDigests.init();
    // 4.-13. The references.
    bool applicationData = false;
    // The walk goes on from ds:SignatureMethod, which child still points at.
    for (child = XmlGetNextElementNode(child->next); child != nullptr; child = XmlGetNextElementNode(child->next)) {
        if (!XmlCheckNodeName(child, XML_NODE_REFERENCE, XML_NS_DSIG)) {
            // A foreign element fails either way. Once application data has been seen it fails
            // here; before that the loop ends with applicationData still false, and the check
            // after the loop throws.
            if (applicationData)
                fail(ctx, std::string(kMalformed) + "(element spoza schematu XML Signature)", xmlcode::kInvMsg);
            break;
        }
        XmlRef record;
        xmlNode* transforms = nullptr;
        std::string digest;
        processReference(ctx, child, record.digestAlgo, &transforms, record.uri, record.refType, digest);
        record.digestValue = digest;
        // An absent and an empty Type both leave refType empty and give 0. An unknown Type is
        // reported but tolerated as 0, so the reference is then judged by its URI alone.
        if (record.refType.empty()) {
            record.type = 0;
        } else if (record.refType == XML_REFERENCE_OBJECT) {
            record.type = 1;
        } else if (record.refType == XML_ETSI_SIGNED_PROP_V132 || record.refType == XML_ETSI_SIGNED_PROP_V111) {
            record.type = 3;
        } else if (record.refType == XML_ETSI_COUNTERSIGNATURE) {
            record.type = 4;
        } else if (record.refType == XML_REFERENCE_MANIFEST) {
            record.type = 5;
        } else {
            report(ctx, "Nierozpoznana wartość atrybutu Type elementu ds:Reference!");
            record.type = 0;
        }
        // Collected anew for each reference, because docs can grow inside this loop when a
        // detached file is opened.
        std::vector<std::string> supplied;
        for (MVxmlDoc* d : docs)
            for (MVxmlRef* r : d->references)
                if (r->externalDigest)
                    supplied.push_back(r->uri);
        std::string target;
        record.uriType = classifyReferenceUri(ctx, record.uri, supplied, target);
        // A recognised Type must come with a fragment URI. A reference typed as ds:Object with the
        // URI "data.txt" is classified 2 and refused. The test has to precede the handling of the
        // enveloped transform, which may change uriType from 1 to 0.
        if (record.type != 0 && record.uriType != 1)
            fail(ctx, std::string(kMalformed) + "(element ds:Reference atrybut URI)", xmlcode::kInvMsg);
        // Each reference gets its own digest context besides the combined one, started before any
        // octets arrive and holding just the algorithm of its ds:DigestMethod.
        auto refDigest = std::make_unique<MessageDigestXml>();
        refDigest->algo = record.digestAlgo;
        refDigest->expected = digest;
        refDigest->digests->addIfNotPresent(record.digestAlgo);
        refDigest->digests->init();
        std::vector<XmlTransformParameter> parameters;
        // The element a same-document reference digests.
        xmlNode* digested = nullptr;
        if (record.uriType == 0 || record.uriType == 1) {
            bool enveloped = false;
            if (transforms != nullptr)
                processTransforms(ctx, transforms, parameters, &enveloped);
            // An enveloped transform turns the reference into the whole-document form: the chain
            // then starts at the signature, and digested stays null, so the reference cannot be
            // taken for one that digests a particular element.
            if (enveloped)
                record.uriType = 0;
            XmlTransforms chain;
            xmlNode* start = nullptr;
            // Built even when digestReferences is false, because this is what finds the start
            // element that the role checks below compare.
            buildSameDocumentChain(root, signature, transforms, record.uriType, target, parameters, chain, &start);
            if (record.uriType == 1)
                digested = start;
            if (digestReferences) {
                // A canonicalisation that ends the chain feeds the digests as
                // it goes: the canonical form is never held whole.
                auto* last = dynamic_cast<XmlC14DocTransform*>(chain.list().GetTail());
                MessageDigestCtxList* own = refDigest->digests.get();
                if (last != nullptr) {
                    // The captures are by reference, which holds because execute runs while own,
                    // combined and the members are still in scope. Both digests are stepped with
                    // the same octets in the same order.
                    last->sink = [&](const unsigned char* data, unsigned long length) {
                        own->step(data, length, "reference");
                        if (combined)
                            combinedDigests.step(data, length, "reference");
                    };
                }
                try {
                    chain.execute(start, nullptr);
                } catch (const MrvApiException&) {
                    report(ctx, "błąd wykonania transformacji dla elementu wskazanego w ds:Reference");
                    throw;
                }
                // Without a sink the result lies in the output of the chain and is fed in one
                // piece. An empty result is an error here, so a transform that yields nothing
                // cannot pass as the digest of no data.
                if (last == nullptr) {
                    const unsigned char* data = chain.getOutputData();
                    unsigned long length = chain.getOutputDataLen();
                    if (data == nullptr || length == 0)
                        throw MrvApiException(xmlcode::kTransformFailed);
                    own->step(data, length, "reference");
                    if (combined)
                        combinedDigests.step(data, length, "reference");
                }
            }
        } else if (digestReferences) {
            // Detached data: a caller-supplied digest, a document named like
            // the target, or the one document that holds no signature.
            MVxmlDoc* selected = nullptr;
            bool done = false;
            // Documents are tried in list order, and within each its supplied digests come before
            // its name. The first hit of either sort ends the search.
            for (MVxmlDoc* d : docs) {
                for (MVxmlRef* r : d->references) {
                    // The supplied entry must carry the URI exactly as the reference writes it,
                    // not the target derived from it.
                    if (!r->externalDigest || r->uri != record.uri)
                        continue;
                    XmlB64MemoryTransform b64(true);
                    b64.execute(reinterpret_cast<const unsigned char*>(r->digestValue.c_str()), 0);
                    // Holds the decoded digest to 64 bytes, the length of a SHA-512 value, before
                    // it is stored. A longer one is not stored.
                    if (b64.output().size() <= 64) {
                        std::string value = b64.output();
                        refDigest->digests->setHash(record.digestAlgo,
                                                    reinterpret_cast<unsigned char*>(&value[0]),
                                                    static_cast<unsigned int>(value.size()));
                    }
                    // Marks that no octets were hashed here, which keeps finish() from being run
                    // on this context further down.
                    refDigest->supplied = true;
                    done = true;
                    break;
                }
                if (done)
                    break;
                if (!d->name.empty() && d->name == target) {
                    selected = d;
                    break;
                }
            }
            if (!done) {
                // Tried only when no given document matched by name and a folder is known. A
                // target such as "sub/a.txt" is not looked up, so the search stays within
                // detachedFolder itself.
                if (selected == nullptr && !skipDetached && !detachedFolder.empty() && plainFileName(target)) {
                    // The file of that name beside the signed file.
                    const std::string path = detachedFolder + "/" + target;
                    std::unique_ptr<File> file(new File());
                    if (regularFile(path) && file->open(path.c_str(), "rb") == 0) {
                        std::unique_ptr<MVxmlDoc> found(
                            new MVxmlDoc(context, XML_DOC_BINARY, file.get(), true, false, target.c_str()));
                        // Given up only after the constructor has returned: if that throws, the
                        // unique_ptr still closes over the file. The new document is handled the
                        // same way, being released only once AddTail is done.
                        file.release();
                        docs.AddTail(found.get());
                        selected = found.release();
                    }
                }
                if (selected == nullptr) {
                    // The fallback by elimination works only when exactly one document is not the
                    // signed one. With two such documents the choice would be a guess, so the
                    // reference fails.
                    int candidates = 0;
                    for (MVxmlDoc* d : docs)
                        if (!d->signedDocument) {
                            selected = d;
                            ++candidates;
                        }
                    if (candidates > 1)
                        fail(ctx, "błąd otwarcia odłączonego pliku", xmlcode::kDetachedMissing);
                    // With no candidate, missingDetachedUndigested decides between throwing and
                    // going on with a report entry and dataMissing set.
                    if (candidates == 0 && !skipDetached) {
                        if (!missingDetachedUndigested)
                            fail(ctx, "błąd otwarcia odłączonego pliku: " + target, xmlcode::kInvMsg);
                        report(ctx, "błąd otwarcia odłączonego pliku: " + target);
                        record.dataMissing = true;
                    }
                }
                // The transforms are read even if the data is absent or skipped, so a malformed
                // ds:Transforms still fails the signature. No enveloped flag is asked for, as
                // detached data does not contain this signature.
                if (transforms != nullptr)
                    processTransforms(ctx, transforms, parameters, nullptr);
                if (skipDetached || selected == nullptr) {
                    // Never counted as matching its DigestValue.
                    record.notDigested = true;
                } else {
                    XmlTransforms chain;
                    processDetachedReference(ctx, selected, refDigest->digests.get(),
                                             combined ? &combinedDigests : nullptr, parameters, &chain);
                }
            }
        } else {
            record.notDigested = true;
        }
        if (!digestReferences)
            record.notDigested = true;
        // A supplied digest is already final, having been set directly; the other contexts are
        // closed here, including those that received no octets.
        if (!refDigest->supplied)
            refDigest->digests->finish();
        // This push and the one into references at the end of the pass go in pairs, so equal
        // indexes in the two lists mean the same reference.
        referenceDigests.push_back(std::move(refDigest));
        // 12. The role of the reference.
        if (record.type == 3) {
            // Checked before the target is compared: once the properties are signed, any further
            // reference of this Type fails, wherever it points.
            if (signedPropertiesSigned)
                fail(ctx, std::string(kMalformed) +
                              "(element etsi:SignedProperties może być podpisany tylko raz)",
                     xmlcode::kInvMsg);
            // The reference signs the properties only when it digests the very
            // element the properties were read from, not another one that
            // carries the same identifier.
            const bool signsProperties = signedPropertiesNode != nullptr
                                             ? digested == signedPropertiesNode
                                             : !signedPropertiesId.empty() && target == signedPropertiesId;
            // A reference of this Type that points elsewhere sets nothing, and does not count as
            // application data either.
            if (signsProperties) {
                // Another transform could cut parts of the element out of the digest, so the
                // properties would count as signed without being covered whole.
                if (!onlyCanonicalisations(parameters))
                    fail(ctx, std::string(kMalformed) + "(niedozwolona transformacja dla elementu etsi:SignedProperties)",
                         xmlcode::kInvMsg);
                signedPropertiesSigned = true;
            }
        } else if (record.type == 1 || record.type == 4) {
            applicationData = true;
        } else if (record.type == 5) {
            // The Manifest's own digest is checked with every reference; its
            // references are checked here and reported each, and do not
            // decide the signature's validity.
            applicationData = true;
            // Without digesting, or when the target is not a ds:Manifest element, the inner
            // references are left alone and manifestReferences gets no entries.
            if (digestReferences && digested != nullptr && XmlCheckNodeName(digested, XML_NODE_MANIFEST, XML_NS_DSIG))
                checkManifest(ctx, digested);
        } else if (record.uriType == 1 && (keyInfoNode != nullptr ? digested == keyInfoNode
                                                                   : !keyInfoId.empty() && target == keyInfoId)) {
            // As with the properties, a second reference to the key info is refused and only
            // canonicalisations are allowed. Such a reference does not count as application data.
            if (keyInfoSigned)
                fail(ctx, std::string(kMalformed) + "(element ds:KeyInfo może być podpisany tylko raz)", xmlcode::kInvMsg);
            if (!onlyCanonicalisations(parameters))
                fail(ctx, std::string(kMalformed) + "(niedozwolona transformacja dla elementu ds:KeyInfo)",
                     xmlcode::kInvMsg);
            keyInfoSigned = true;
        } else {
            applicationData = true;
        }
        references.push_back(std::move(record));
    }
    // A signature that covers only its own properties or key info says nothing about any content,
    // so at least one reference has to take another role.
    if (!applicationData)
        fail(ctx, std::string(kMalformed) + "(brak elementów ds:Reference dla danych aplikacji)", xmlcode::kInvMsg);
}

// Needs processSignedInfoNode to have run, since that sets the node, the kind of canonicalisation
// and the prefixes. The octets land in canonicalSignedInfo.
void XmlSigParser::canonicaliseSignedInfo()
{
    ZIRIZ_ASSERT(signedInfoNode != NULL);
    // The constructor is given just the two inclusive 1.0 kinds; the exclusive and 1.1 kinds are
    // expressed by the flags set next. Exclusive C14N with comments, for example, starts as
    // XML_TRANSFORM_C14N and gets withComments and exclusive.
    XmlC14DocTransform c(signedInfoC14n == XML_TRANSFORM_C14N_WC ? XML_TRANSFORM_C14N_WC : XML_TRANSFORM_C14N);
    c.withComments = xmlC14nWithComments(signedInfoC14n);
    c.exclusive = xmlC14nExclusive(signedInfoC14n);
    c.version11 = xmlC14n11(signedInfoC14n);
    if (c.exclusive)
        c.prefixes = signedInfoPrefixes;
    c.execute(signedInfoNode);
    // The length is passed explicitly, and the copy outlives the transform, whose buffer belongs
    // to this call.
    canonicalSignedInfo.assign(reinterpret_cast<const char*>(c.getOutputData()), c.getOutputDataLen());
}

// Recomputes the digest of each same-document reference of the manifest and compares it with its
// DigestValue. An MrvApiException for one reference is caught within its pass, so the remaining
// references are still examined.
void XmlSigParser::checkManifest(MRVctx* ctx, xmlNode* manifest)
{
    ZIRIZ_ASSERT(manifest != NULL);
    for (xmlNode* ref = XmlGetNextElementNode(manifest->children); ref != nullptr;
         ref = XmlGetNextElementNode(ref->next)) {
        if (!XmlCheckNodeName(ref, XML_NODE_REFERENCE, XML_NS_DSIG))
            continue;
        ManifestReference result;
        // The readers' own report entries would read as the signature's
        // faults: each reference gets one entry of its own instead.
        try {
            LvHashAlgo algo = static_cast<LvHashAlgo>(0);
            xmlNode* transforms = nullptr;
            std::string type, expected;
            // The null context silences the reader, but its exceptions still arrive and lead to
            // the catch below.
            processReference(nullptr, ref, algo, &transforms, result.uri, type, expected);
            std::string target;
            // No supplied URIs are passed, so a URI with a scheme other than file throws here and
            // ends as not checked.
            int uriType = classifyReferenceUri(nullptr, result.uri, std::vector<std::string>(), target);
            // A detached reference, classified 2, skips this block: checked and matches keep their
            // initial values and nothing is opened.
            if (uriType == 0 || uriType == 1) {
                std::vector<XmlTransformParameter> parameters;
                bool enveloped = false;
                if (transforms != nullptr)
                    processTransforms(nullptr, transforms, parameters, &enveloped);
                if (enveloped)
                    uriType = 0;
                XmlTransforms chain;
                xmlNode* start = nullptr;
                buildSameDocumentChain(root, signature, transforms, uriType, target, parameters, chain, &start);
                MessageDigestCtx digest(algo);
                digest.init();
                auto* last = dynamic_cast<XmlC14DocTransform*>(chain.list().GetTail());
                if (last != nullptr)
                    last->sink = [&digest](const unsigned char* data, unsigned long length) {
                        digest.step(data, length, "manifest");
                    };
                chain.execute(start, nullptr);
                if (last == nullptr) {
                    const unsigned char* data = chain.getOutputData();
                    const unsigned long length = chain.getOutputDataLen();
                    if (data == nullptr || length == 0)
                        throw MrvApiException(xmlcode::kTransformFailed);
                    digest.step(data, length, "manifest");
                }
                digest.finish();
                std::string computed;
                // Both sides are raw digest bytes, as processReference has already decoded the
                // base64. matches can be true only together with checked.
                result.checked = digest.getHash(computed) == 1 && !computed.empty();
                result.matches = result.checked && computed == expected;
            }
        } catch (const MrvApiException&) {
            // Resets both flags, so a failure at any step reads as not checked rather than as a
            // mismatch.
            result.checked = false;
            result.matches = false;
        }
        if (ctx != nullptr) {
            // Only a match is informational. Both a mismatch and a reference that could not be
            // checked are warnings, told apart by their text.
            InfoFile::Tag tag(result.matches ? "I" : "W");
            const char* text = !result.checked  ? "Referencja elementu ds:Manifest nie została sprawdzona: "
                               : result.matches ? "Referencja elementu ds:Manifest zgodna ze skrótem: "
                                                : "Referencja elementu ds:Manifest niezgodna ze skrótem: ";
            ctx->report << tag << (std::string(text) + result.uri);
        }
        // Comes after the report entry, because the move takes the URI away from result.
        manifestReferences.push_back(std::move(result));
    }
}
