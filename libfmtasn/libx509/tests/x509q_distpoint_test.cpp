// Distribution points, the issuing distribution point and access
// descriptions: extensions of a certificate and a CRL made by openssl read
// with their values and written back byte for byte; values we build read by
// libcrypto; the reading rules for context-tagged components.
#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "asnoids.h"
#include "distpoint.h"
#include "x509q_util.h"

using x509q::cat;
using x509q::der;
using x509q::hex;
using x509q::readDer;
using x509q::tlv;
using x509q::toHex;

namespace {

// The constructor argument is the tag octet of the list. Objects of both typedefs are made with
// 0x30, the constructed SEQUENCE that wraps the SEQUENCE OF in these extensions.
typedef ASNsequenceList<DistributionPoint> DistributionPoints;
typedef ASNsequenceList<AccessDescription> AccessDescriptions;

// CertificateExtensions repeats these addresses, reasons and access methods as literals and takes
// the three distribution points by index, so a changed value or order here must be changed there
// too. crldp1 and crldp2 name sections: the first carries reasons and an issuer, the second uses
// the relative name form.
const char* const kCertConf =
    "[req]\nprompt=no\ndistinguished_name=dn\nx509_extensions=ext\n"
    "[dn]\nCN=qcdp\n"
    "[ext]\n"
    "crlDistributionPoints=URI:http://crl.example.test/ca.crl, crldp1, crldp2\n"
    "freshestCRL=URI:http://delta.example.test/d.crl\n"
    "authorityInfoAccess=OCSP;URI:http://ocsp.example.test/, caIssuers;URI:http://ca.example.test/ca.crt\n"
    "subjectInfoAccess=caRepository;URI:http://repo.example.test/, 1.3.6.1.5.5.7.48.3;DNS:tsa.example.test\n"
    "[crldp1]\nfullname=URI:http://crl2.example.test/a.crl, URI:ldap://ldap.example.test/cn=ca\n"
    "reasons=keyCompromise, CACompromise, superseded\nCRLissuer=dirName:issuer_sect\n"
    "[crldp2]\nrelativename=rel_sect\n"
    "[rel_sect]\nCN=Partition 7\n"
    "[issuer_sect]\nC=PL\nO=Example\nCN=CRL Issuer\n";

// The file names are bare, so openssl must run in the directory that holds them. The idp section
// sets onlyuser and indirectCRL but not onlyCA, which gives the test one boolean left at its
// default beside two that are set.
const char* const kCaConf =
    "[ca]\ndefault_ca=CA_default\n"
    "[CA_default]\ndatabase=index.txt\ncrlnumber=crlnumber\ncertificate=cert.pem\nprivate_key=key.pem\n"
    "default_md=sha256\ndefault_crl_days=7\ncrl_extensions=crl_ext\n"
    "[crl_ext]\nissuingDistributionPoint=critical, @idp\n"
    "[idp]\nfullname=URI:http://crl.example.test/ca.crl\nonlyuser=TRUE\n"
    "onlysomereasons=keyCompromise, affiliationChanged\nindirectCRL=TRUE\n";

// FindIndex turns the index into a list position and GetAt turns that into a pointer to the
// element. The pointer refers to an element of the list, so the list must outlive it.
const GeneralName* nameAt(const ASNsequenceList<GeneralName>& list, int i)
{
    return list.GetAt(list.FindIndex(i));
}

TEST(X509qDistPointOracle, CertificateExtensions)
{
    x509q::TempDir dir;
    dir.write("c.cnf", kCertConf);
    // -nodes leaves the key unencrypted and prompt=no in the configuration takes the subject from
    // the dn section, so the command needs no terminal. The test stops here on failure because the
    // rest of it reads cert.pem.
    ASSERT_TRUE(dir.run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key.pem"
                        " -config c.cnf -days 5 -out cert.pem"))
        << dir.log();
    const std::string cert = dir.file("cert.pem");

    const std::vector<char> cdp = x509q::certExtension(cert, "2.5.29.31");
    DistributionPoints dps(0x30);
    // readDer returns the number of octets it consumed. Equality with the size of the extension
    // value shows that nothing was left unread at the end.
    ASSERT_EQ(readDer(dps, cdp), static_cast<long>(cdp.size()));
    // Comparing octets catches what a comparison of values would miss, such as a different tag or
    // length form, or a default written out.
    EXPECT_EQ(der(dps), cdp);
    // The count is asserted before elements are taken by index, because the pointers below are
    // dereferenced without a null check.
    ASSERT_EQ(dps.GetCount(), 3);
    const DistributionPoint* dp1 = dps.GetAt(dps.FindIndex(0));
    ASSERT_TRUE(dp1->distributionPointPresent);
    EXPECT_FALSE(dp1->reasonsPresent);
    EXPECT_FALSE(dp1->cRLIssuerPresent);
    // The distribution point name is a CHOICE. getChosen gives the address of the member in use,
    // so comparing it with &fullName tells which alternative was read.
    ASSERT_EQ(dp1->distributionPoint.getChosen(), &dp1->distributionPoint.fullName);
    EXPECT_EQ(nameAt(dp1->distributionPoint.fullName, 0)->toSimpleString(), "http://crl.example.test/ca.crl");

    const DistributionPoint* dp2 = dps.GetAt(dps.FindIndex(1));
    // This is the point from section crldp1, the one entry of the three in the configuration that
    // has all the optional components.
    ASSERT_TRUE(dp2->distributionPointPresent && dp2->reasonsPresent && dp2->cRLIssuerPresent);
    ASSERT_EQ(dp2->distributionPoint.fullName.GetCount(), 2);
    EXPECT_EQ(nameAt(dp2->distributionPoint.fullName, 1)->toSimpleString(), "ldap://ldap.example.test/cn=ca");
    // keyCompromise (1), cACompromise (2), superseded (4).
    for (int bit = 0; bit < 9; ++bit)
        EXPECT_EQ(dp2->reasons[bit], bit == 1 || bit == 2 || bit == 4 ? 1 : 0) << bit;
    ASSERT_EQ(dp2->cRLIssuer.GetCount(), 1);
    // dirName:issuer_sect in the configuration becomes a whole directory name, so the test looks
    // at the kind of the name and not at a simple string.
    EXPECT_EQ(nameAt(dp2->cRLIssuer, 0)->getChosenType(), GeneralName::directoryName);

    const DistributionPoint* dp3 = dps.GetAt(dps.FindIndex(2));
    // The third point uses the other alternative. Its value is a single relative distinguished
    // name, here a set with the one attribute CN from rel_sect.
    ASSERT_EQ(dp3->distributionPoint.getChosen(), &dp3->distributionPoint.nameRelativeToCRLIssuer);
    ASSERT_EQ(dp3->distributionPoint.nameRelativeToCRLIssuer.GetCount(), 1);
    const AttributeValue* cn = dp3->distributionPoint.nameRelativeToCRLIssuer.findAttribute(OID_DN_COMMON);
    ASSERT_NE(cn, nullptr);

    // Copies write the same octets.
    DistributionPoints copy(0x30);
    // The target is built with its own tag and then assigned, so the comparison covers the nested
    // lists, the chosen alternatives and the presence flags together.
    copy = dps;
    EXPECT_EQ(der(copy), cdp);

    // The freshest CRL extension has the same syntax as the CRL distribution points, so the same
    // list type reads it.
    const std::vector<char> fresh = x509q::certExtension(cert, "2.5.29.46");
    DistributionPoints freshest(0x30);
    ASSERT_EQ(readDer(freshest, fresh), static_cast<long>(fresh.size()));
    EXPECT_EQ(der(freshest), fresh);

    const std::vector<char> aia = x509q::certExtension(cert, "1.3.6.1.5.5.7.1.1");
    AccessDescriptions ads(0x30);
    ASSERT_EQ(readDer(ads, aia), static_cast<long>(aia.size()));
    EXPECT_EQ(der(ads), aia);
    ASSERT_EQ(ads.GetCount(), 2);
    const AccessDescription* ocsp = ads.GetAt(ads.FindIndex(0));
    // Entries keep the order of the configuration line: OCSP comes first, the CA issuer second.
    EXPECT_TRUE(ocsp->accessMethod == OID_ACCESS_DESCR_OCSP);
    EXPECT_EQ(ocsp->accessLocation.toSimpleString(), "http://ocsp.example.test/");
    const AccessDescription* issuer = ads.GetAt(ads.FindIndex(1));
    EXPECT_TRUE(issuer->accessMethod == OID_ACCESS_DESCR_CA_ISSUER);
    EXPECT_EQ(issuer->accessLocation.toSimpleString(), "http://ca.example.test/ca.crt");

    // Subject information access shares the AccessDescription syntax with authority information
    // access and differs in the methods it carries.
    const std::vector<char> sia = x509q::certExtension(cert, "1.3.6.1.5.5.7.1.11");
    AccessDescriptions sads(0x30);
    ASSERT_EQ(readDer(sads, sia), static_cast<long>(sia.size()));
    EXPECT_EQ(der(sads), sia);
    ASSERT_EQ(sads.GetCount(), 2);
    EXPECT_TRUE(sads.GetAt(sads.FindIndex(0))->accessMethod == OID_ACCESS_DESCR_CA_REPOSITORY);
    // The configuration gives this method as the dotted number 1.3.6.1.5.5.7.48.3, and the library
    // constant must stand for the same identifier.
    EXPECT_TRUE(sads.GetAt(sads.FindIndex(1))->accessMethod == OID_ACCESS_DESCR_TIME_STAMPING);
    // The location was written as DNS: and not URI:, which shows that the kind of the name comes
    // from its tag and not from the method.
    EXPECT_EQ(sads.GetAt(sads.FindIndex(1))->accessLocation.getChosenType(), GeneralName::dNSName);
}

TEST(X509qDistPointOracle, CrlIssuingDistributionPoint)
{
    x509q::TempDir dir;
    // The certificate must be made before openssl ca runs, because kCaConf names cert.pem and
    // key.pem as the CA certificate and its key.
    ASSERT_TRUE(x509q::makeCert(dir, {}));
    dir.write("ca.cnf", kCaConf);
    // openssl ca opens the database and the CRL number file named in the configuration, so both
    // are written before the command runs.
    dir.write("index.txt", "");
    dir.write("crlnumber", "01\n");
    ASSERT_TRUE(dir.run("openssl ca -config ca.cnf -gencrl -out crl.pem")) << dir.log();
    const std::vector<char> v = x509q::crlExtension(dir.file("crl.pem"), "2.5.29.28");
    IssuingDistributionPoint idp;
    ASSERT_EQ(readDer(idp, v), static_cast<long>(v.size()));
    EXPECT_EQ(der(idp), v);
    ASSERT_TRUE(idp.distributionPointPresent);
    EXPECT_EQ(nameAt(idp.distributionPoint.fullName, 0)->toSimpleString(), "http://crl.example.test/ca.crl");
    // The booleans of this extension have DEFAULT FALSE, so isDefault_ is true while the value is
    // FALSE. onlyuser=TRUE makes the first one false; onlyCACerts is not in the configuration and
    // stays at its default.
    EXPECT_FALSE(idp.isDefault_onlyUserCerts());
    EXPECT_TRUE(idp.isDefault_onlyCACerts());
    EXPECT_FALSE(idp.isDefault_indirectCRL());
    ASSERT_TRUE(idp.onlySomeReasonsPresent);
    // keyCompromise (1), affiliationChanged (3).
    EXPECT_EQ(idp.onlySomeReasons[1], 1);
    EXPECT_EQ(idp.onlySomeReasons[3], 1);
    // Bit 2 lies between the two set bits, so a shift by one position in the bit numbering would
    // show here.
    EXPECT_EQ(idp.onlySomeReasons[2], 0);
}

// What we build, libcrypto reads with the same values.
TEST(X509qDistPointOracle, BuiltValuesReadByLibcrypto)
{
    DistributionPoints dps(0x30);
    DistributionPoint* dp = dps.AddNewTail();
    // The length argument is -1 here, and the whole literal is expected back from libcrypto below.
    dp->distributionPoint.fullName.AddNewTail()->build(GeneralName::uniformResourceIdentifier,
                                                       "http://built.example.test/x.crl", -1);
    // Filling the list, choosing the alternative and setting the presence flag are three separate
    // steps, and all are done before the value is written.
    dp->distributionPoint.setChosen(&dp->distributionPoint.fullName);
    dp->distributionPointPresent = 1;
    // Bit n of the mask stands for named bit n: 0x02 is 1 << 1 and 0x40 is 1 << 6, the two bits
    // tested through libcrypto below.
    ASSERT_NE(dp->reasons.build(0x02UL | 0x40UL), 0);  // keyCompromise, certificateHold
    // DER drops trailing zero bits from a named bit list. With bits 1 and 6 set the contents are
    // one octet, 0100 0010 or 42, with one unused bit.
    dp->reasons.normalize();
    dp->reasonsPresent = 1;
    const std::vector<char> d = der(dps);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(d.data());
    // d2i moves the pointer it is given past the octets it read, so it gets p and not the start of
    // the buffer. With nullptr as first argument it allocates the result, which is freed below.
    CRL_DIST_POINTS* cdp = d2i_CRL_DIST_POINTS(nullptr, &p, static_cast<long>(d.size()));
    ASSERT_NE(cdp, nullptr) << toHex(d);
    ASSERT_EQ(sk_DIST_POINT_num(cdp), 1);
    DIST_POINT* x = sk_DIST_POINT_value(cdp, 0);
    ASSERT_NE(x->distpoint, nullptr);
    // Type 0 is fullName and 1 the relative name. The name member is a union, so the type must be
    // checked before name.fullname is read.
    ASSERT_EQ(x->distpoint->type, 0);
    GENERAL_NAME* gn = sk_GENERAL_NAME_value(x->distpoint->name.fullname, 0);
    ASSERT_EQ(gn->type, GEN_URI);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(gn->d.uniformResourceIdentifier))),
              "http://built.example.test/x.crl");
    ASSERT_NE(x->reasons, nullptr);
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(x->reasons, 1), 1);
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(x->reasons, 6), 1);
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(x->reasons, 2), 0);
    // libcrypto writes the same octets again.
    unsigned char* out = nullptr;
    // Since out is null, i2d allocates the buffer itself. It returns the length, and the buffer
    // has to be released with OPENSSL_free.
    const int n = i2d_CRL_DIST_POINTS(cdp, &out);
    EXPECT_EQ(toHex(std::vector<char>(reinterpret_cast<char*>(out), reinterpret_cast<char*>(out) + n)), toHex(d));
    OPENSSL_free(out);
    CRL_DIST_POINTS_free(cdp);

    IssuingDistributionPoint idp;
    idp.onlyContainsCACerts = 1;
    idp.indirectCRL = 1;
    const std::vector<char> id = der(idp);
    // TRUE values alone are written, each under its own context tag: 82 01 FF for [2] and 84 01 FF
    // for [4]. Two elements of three octets give the length 06.
    EXPECT_EQ(toHex(id), "30 06 82 01 FF 84 01 FF");
    p = reinterpret_cast<const unsigned char*>(id.data());
    ISSUING_DIST_POINT* xi = d2i_ISSUING_DIST_POINT(nullptr, &p, static_cast<long>(id.size()));
    ASSERT_NE(xi, nullptr);
    EXPECT_EQ(xi->onlyuser, 0);
    // libcrypto keeps the contents octet of a boolean, so TRUE reads as FF and not as 1; hence the
    // comparison with zero.
    EXPECT_NE(xi->onlyCA, 0);
    EXPECT_NE(xi->indirectCRL, 0);
    EXPECT_EQ(xi->onlyattr, 0);
    ISSUING_DIST_POINT_free(xi);

    IssuingDistributionPoint attributes;
    attributes.onlyContainsAttributeCerts = 1;
    EXPECT_FALSE(attributes.isDefault_onlyAttributeCerts());
    const std::vector<char> attr = der(attributes);
    // Attribute certificates have tag [5], hence 85. The components left at FALSE add no octets.
    EXPECT_EQ(toHex(attr), "30 03 85 01 FF");
    p = reinterpret_cast<const unsigned char*>(attr.data());
    xi = d2i_ISSUING_DIST_POINT(nullptr, &p, static_cast<long>(attr.size()));
    ASSERT_NE(xi, nullptr);
    EXPECT_NE(xi->onlyattr, 0);
    EXPECT_EQ(xi->onlyCA, 0);
    ISSUING_DIST_POINT_free(xi);

    AccessDescriptions ads(0x30);
    AccessDescription* ad = ads.AddNewTail();
    ad->accessMethod = OID_ACCESS_DESCR_OCSP;
    ad->accessLocation.build(GeneralName::uniformResourceIdentifier, "http://ocsp.built.test", -1);
    const std::vector<char> a = der(ads);
    p = reinterpret_cast<const unsigned char*>(a.data());
    AUTHORITY_INFO_ACCESS* aia = d2i_AUTHORITY_INFO_ACCESS(nullptr, &p, static_cast<long>(a.size()));
    ASSERT_NE(aia, nullptr);
    ASSERT_EQ(sk_ACCESS_DESCRIPTION_num(aia), 1);
    ACCESS_DESCRIPTION* xa = sk_ACCESS_DESCRIPTION_value(aia, 0);
    // The object identifier is compared through libcrypto's own table, independently of the
    // library constant that was used to build it.
    EXPECT_EQ(OBJ_obj2nid(xa->method), NID_ad_OCSP);
    EXPECT_EQ(xa->location->type, GEN_URI);
    AUTHORITY_INFO_ACCESS_free(aia);
}

// 0x86 is context tag [6], primitive: the URI form of a GeneralName. The text has 15 octets, so
// the element starts 86 0F and takes 17 octets in all.
const std::vector<char> kUri = tlv(0x86, std::string("http://a.test/c"));

TEST(X509qDistPoint, ReadingRules)
{
    // The outer A0 is distributionPoint [0] and the inner A0 is fullName [0]. A CHOICE cannot be
    // tagged implicitly, so both layers are present: A0 13 A0 11, then the 17 octets of kUri.
    const std::vector<char> full = tlv(0xA0, tlv(0xA0, kUri));
    // Tag [1] with two contents octets: 05 is the number of unused bits, and 60 is 0110 0000, so
    // bits 1 and 2 are set.
    const std::vector<char> reasons = hex("81 02 05 60");
    const std::vector<char> issuer = tlv(0xA2, tlv(0x82, std::string("ca.test")));
    // The reader takes the three components in any order but each at most once, while the writer
    // puts them in tag order. That is why written differs from contents in the two reordered rows:
    // A2 then A0 comes back as A0 then A2. The overrun row declares five contents octets where two
    // follow.
    struct Case {
        const char* name;
        std::vector<char> contents;
        long ok;  // 1 read, 0 refused
        std::vector<char> written;  // contents written back, when read
    } cases[] = {
        {"fullName only", full, 1, full},
        {"all three", cat({full, reasons, issuer}), 1, cat({full, reasons, issuer})},
        {"cRLIssuer before distributionPoint", cat({issuer, full}), 1, cat({full, issuer})},
        {"reasons, issuer, name", cat({reasons, issuer, full}), 1, cat({full, reasons, issuer})},
        {"empty", {}, 1, {}},
        {"two reasons", cat({reasons, reasons}), 0, {}},
        {"two names", cat({full, full}), 0, {}},
        {"universal element", cat({full, hex("04 01 00")}), 0, {}},
        {"application class", hex("41 01 00"), 0, {}},
        {"tag number 3", hex("83 01 00"), 0, {}},
        {"primitive [0]", tlv(0x80, kUri), 0, {}},
        {"fourth element", cat({full, reasons, issuer, reasons}), 0, {}},
        {"name not a GeneralNames", tlv(0xA0, tlv(0xA0, hex("04 01 00"))), 0, {}},
        {"element overruns", hex("81 05 05 60"), 0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<char> in = tlv(0x30, c.contents);
        // A new object for each row keeps presence flags from an earlier row out of the result.
        DistributionPoint dp;
        const long r = readDer(dp, in);
        // A refusal may come back as zero or as a negative value, so both count as 0. The message
        // prints the raw result.
        EXPECT_EQ(r > 0 ? 1 : 0, c.ok) << c.name << ": " << r;
        if (r <= 0)
            continue;
        EXPECT_EQ(toHex(der(dp)), toHex(tlv(0x30, c.written))) << c.name;
        DistributionPoint copy;
        copy = dp;
        EXPECT_EQ(toHex(der(copy)), toHex(tlv(0x30, c.written))) << c.name;
    }
}

TEST(X509qDistPoint, NameWithOctetsOutsideIA5WritesBackAsRead)
{
    // A URI with an octet outside IA5 that was read is written back unchanged.
    const std::vector<char> bad = tlv(0x30, tlv(0xA0, tlv(0xA0, tlv(0x86, std::string("http://\xC4\x85.test")))));
    DistributionPoint dp;
    ASSERT_EQ(readDer(dp, bad), static_cast<long>(bad.size()));
    MemFile m;
    // The object is written straight to a MemFile here, so the returned count can be checked along
    // with the octets.
    EXPECT_EQ(dp.write(&m), static_cast<long>(bad.size()));
    EXPECT_EQ(std::vector<char>(m.pBuf, m.pBuf + m.len), bad);

    // The identifier is 1.3.6.1.5.5.7.48.1 and the location is a URI of the single octet FF, which
    // no IA5String may hold.
    const std::vector<char> ad = tlv(0x30, cat({hex("06 08 2B 06 01 05 05 07 30 01"), tlv(0x86, std::string("\xFF"))}));
    AccessDescription a;
    ASSERT_EQ(readDer(a, ad), static_cast<long>(ad.size()));
    MemFile m2;
    EXPECT_EQ(a.write(&m2), static_cast<long>(ad.size()));
    EXPECT_EQ(std::vector<char>(m2.pBuf, m2.pBuf + m2.len), ad);
}

TEST(X509qIssuingDistPoint, ReadingRules)
{
    const std::vector<char> full = tlv(0xA0, tlv(0xA0, kUri));
    // The context tags are 81 user, 82 CA, 83 reasons, 84 indirect and 85 attribute certificates.
    // A repeated boolean is refused after TRUE but not after FALSE: "81 01 00 81 01 FF" reads as
    // TRUE. Seven FALSE elements are still refused, one more than the six components of the type.
    // The last three columns give the expected isDefault_ results and are not looked at in refused
    // rows.
    struct Case {
        const char* name;
        const char* contents;
        long ok;
        const char* written;
        bool defUser, defCA, defIndirect;
    } cases[] = {
        {"only CA certs", "82 01 FF", 1, "82 01 FF", true, false, true},
        {"explicit FALSE user certs", "81 01 00", 1, "", true, true, true},
        {"FALSE then TRUE", "81 01 00 81 01 FF", 1, "81 01 FF", false, true, true},
        {"TRUE twice", "81 01 FF 81 01 FF", 0, "", true, true, true},
        {"all booleans out of order", "84 01 FF 81 01 FF 82 01 FF", 1, "81 01 FF 82 01 FF 84 01 FF", false, false, false},
        {"reasons", "83 02 07 80", 1, "83 02 07 80", true, true, true},
        {"reasons twice", "83 02 07 80 83 02 07 80", 0, "", true, true, true},
        {"attribute certs [5]", "85 01 FF", 1, "85 01 FF", true, true, true},
        {"attribute certs after indirect", "85 01 FF 84 01 FF", 1, "84 01 FF 85 01 FF", true, true, false},
        {"attribute certs twice", "85 01 FF 85 01 FF", 0, "", true, true, true},
        {"tag number 6", "86 01 FF", 0, "", true, true, true},
        {"universal element", "01 01 FF", 0, "", true, true, true},
        {"empty", "", 1, "", true, true, true},
        {"seventh element", "81 01 00 81 01 00 81 01 00 81 01 00 81 01 00 81 01 00 81 01 00", 0, "", true, true, true},
    };
    for (const Case& c : cases) {
        const std::vector<char> in = tlv(0x30, hex(c.contents));
        IssuingDistributionPoint idp;
        const long r = readDer(idp, in);
        EXPECT_EQ(r > 0 ? 1 : 0, c.ok) << c.name << ": " << r;
        if (r <= 0)
            continue;
        EXPECT_EQ(toHex(der(idp)), toHex(tlv(0x30, hex(c.written)))) << c.name;
        // The attribute certificate flag has no column of its own; the comparison of octets above
        // covers it.
        EXPECT_EQ(idp.isDefault_onlyUserCerts(), c.defUser) << c.name;
        EXPECT_EQ(idp.isDefault_onlyCACerts(), c.defCA) << c.name;
        EXPECT_EQ(idp.isDefault_indirectCRL(), c.defIndirect) << c.name;
    }

    // The distribution point name, and once only.
    IssuingDistributionPoint named;
    const std::vector<char> in = tlv(0x30, cat({full, hex("82 01 FF")}));
    ASSERT_EQ(readDer(named, in), static_cast<long>(in.size()));
    EXPECT_EQ(der(named), in);
    IssuingDistributionPoint twice;
    // The second name is refused although it equals the first.
    EXPECT_EQ(readDer(twice, tlv(0x30, cat({full, full}))), 0);

    // A copy into a fresh object keeps the booleans and the components.
    IssuingDistributionPoint src;
    // The source carries a name, a boolean and a bit string, so the copy has to bring over three
    // kinds of component.
    ASSERT_GT(readDer(src, tlv(0x30, cat({full, hex("81 01 FF 83 02 07 80")}))), 0);
    IssuingDistributionPoint copy;
    copy = src;
    EXPECT_FALSE(copy.isDefault_onlyUserCerts());
    EXPECT_EQ(der(copy), der(src));
}

TEST(X509qAccessDescription, EqualityAndReading)
{
    AccessDescription a, b, c;
    a.accessMethod = OID_ACCESS_DESCR_OCSP;
    a.accessLocation.build(GeneralName::uniformResourceIdentifier, "http://o.test", -1);
    // b comes from the encoding of a, so the comparison sets a decoded object against a built one.
    ASSERT_EQ(readDer(b, der(a)), static_cast<long>(der(a).size()));
    EXPECT_TRUE(a == b);
    c = a;
    c.accessMethod = OID_ACCESS_DESCR_CA_ISSUER;
    EXPECT_FALSE(a == c);
    // The location survived the assignment, so the inequality above comes from the method alone.
    EXPECT_TRUE(c.accessLocation == a.accessLocation);
    AccessDescription d;
    d = a;
    // Building over a copied location replaces it in d. If d shared the location with a, the two
    // would still compare equal.
    d.accessLocation.build(GeneralName::uniformResourceIdentifier, "http://p.test", -1);
    EXPECT_FALSE(a == d);

    // Both components are mandatory and nothing may follow them, so every row breaks one of these
    // rules or has a wrong type in second place.
    struct Case {
        const char* name;
        std::vector<char> contents;
    } refused[] = {
        {"method only", hex("06 08 2B 06 01 05 05 07 30 01")},
        {"location only", kUri},
        {"trailing element", cat({hex("06 08 2B 06 01 05 05 07 30 01"), kUri, kUri})},
        {"location not a GeneralName", cat({hex("06 08 2B 06 01 05 05 07 30 01"), hex("04 01 00")})},
        {"empty", {}},
    };
    for (const Case& r : refused) {
        AccessDescription x;
        EXPECT_LE(readDer(x, tlv(0x30, r.contents)), 0) << r.name;
    }
}

}  // namespace
