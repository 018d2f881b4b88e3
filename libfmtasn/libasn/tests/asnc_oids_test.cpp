// Object-identifier constants: every text parses, every object matches its
// text, and every constant that libcrypto knows by name has libcrypto's value.
#include <gtest/gtest.h>

#include <openssl/objects.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asnoids.h"

namespace {

// Constant → libcrypto's long name for the same identifier.
const struct {
    // Name of the constant as findConst looks it up in asnOidConstTable. An entry whose table name
    // ends in _TXT may be listed here without that ending. A name that the table lacks fails the
    // lookup test, so a renamed or removed constant has to be changed here as well.
    const char* name;
    // Has to be spelled exactly as libcrypto registers it, upper and lower case included, because
    // OBJ_txt2obj looks it up by name. The same name may stand in several rows when constants
    // share one identifier: OID_RSA_ENC and OID_rsaEncryption both map to rsaEncryption.
    const char* libcryptoName;
} kKnownByName[] = {
    {"OID_ACCESS_DESCR_CA_ISSUER", "CA Issuers"},
    {"OID_ACCESS_DESCR_CA_REPOSITORY", "CA Repository"},
    {"OID_ACCESS_DESCR_OCSP", "OCSP"},
    {"OID_ACCESS_DESCR_TIME_STAMPING", "AD Time Stamping"},
    {"OID_AES128_CBC", "aes-128-cbc"},
    {"OID_AES128_GCM", "aes-128-gcm"},
    {"OID_AES128_WRAP", "id-aes128-wrap"},
    {"OID_AES192_CBC", "aes-192-cbc"},
    {"OID_AES192_GCM", "aes-192-gcm"},
    {"OID_AES192_WRAP", "id-aes192-wrap"},
    {"OID_AES256_CBC", "aes-256-cbc"},
    {"OID_AES256_GCM", "aes-256-gcm"},
    {"OID_AES256_WRAP", "id-aes256-wrap"},
    {"OID_ALT_NAME_OTHER_NAME_PRINCIPAL_NAME", "Microsoft User Principal Name"},
    {"OID_ANY_POLICY", "X509v3 Any Policy"},
    {"OID_CHALLENGE_PASSWORD", "challengePassword"},
    {"OID_CMS_COMPRESSED_DATA", "id-smime-ct-compressedData"},
    {"OID_CT_TSTInfo", "id-smime-ct-TSTInfo"},
    {"OID_DES", "des-ecb"},
    {"OID_DES_CBC", "des-cbc"},
    {"OID_DES_EDE3_CBC", "des-ede3-cbc"},
    {"OID_DN_COMMON", "commonName"},
    {"OID_DN_COUNTRY", "countryName"},
    {"OID_DN_DESCRIPTION", "description"},
    {"OID_DN_GIVEN_NAME", "givenName"},
    {"OID_DN_HOUSE_IDENTIFIER", "houseIdentifier"},
    {"OID_DN_ISDN_PHONE_NUMBER", "internationaliSDNNumber"},
    {"OID_DN_LOCALITY", "localityName"},
    {"OID_DN_ORGANIZATION", "organizationName"},
    {"OID_DN_ORGANIZATIONAL_UNIT", "organizationalUnitName"},
    {"OID_DN_ORGANIZATION_IDENTIFIER", "organizationIdentifier"},
    {"OID_DN_PHONE_NUMBER", "telephoneNumber"},
    {"OID_DN_POSTAL_ADDRESS", "postalAddress"},
    {"OID_DN_PSEUDONYM", "pseudonym"},
    {"OID_DN_SERIAL_NUMBER", "serialNumber"},
    {"OID_DN_STATE", "stateOrProvinceName"},
    {"OID_DN_STREET_ADDRESS", "streetAddress"},
    {"OID_DN_SURNAME", "surname"},
    {"OID_DN_TITLE", "title"},
    {"OID_DN_UNIQUE_IDENTIFIER", "x500UniqueIdentifier"},
    {"OID_DOMAIN_COMPONENT", "domainComponent"},
    {"OID_DSA", "dsaEncryption"},
    {"OID_DSA_WITH_SHA1", "dsaWithSHA1"},
    {"OID_EKU_CLIENT_AUTH", "TLS Web Client Authentication"},
    {"OID_EKU_CLIENT_MICROSOFT_EFS", "Microsoft Encrypted File System"},
    {"OID_EKU_CLIENT_MICROSOFT_LOGON", "Microsoft Smartcard Login"},
    {"OID_EKU_CLIENT_SMIME", "E-mail Protection"},
    {"OID_EKU_MICROSOFT_TRUST_LIST_SIGN", "Microsoft Trust List Signing"},
    {"OID_EKU_SERVER_AUTH", "TLS Web Server Authentication"},
    {"OID_EKU_TIME_STAMPING", "Time Stamping"},
    {"OID_EMAIL_ADDRESS", "emailAddress"},
    {"OID_HMAC_SHA", "hmac-sha1"},
    {"OID_HMAC_WITH_SHA1", "hmacWithSHA1"},
    {"OID_HMAC_WITH_SHA224", "hmacWithSHA224"},
    {"OID_HMAC_WITH_SHA256", "hmacWithSHA256"},
    {"OID_HMAC_WITH_SHA384", "hmacWithSHA384"},
    {"OID_HMAC_WITH_SHA512", "hmacWithSHA512"},
    {"OID_IDEA_CBC", "idea-cbc"},
    {"OID_KP_TIME_STAMPING", "Time Stamping"},
    {"OID_MD2", "md2"},
    {"OID_MD2_WITH_RSA_ENC", "md2WithRSAEncryption"},
    {"OID_MD4", "md4"},
    {"OID_MD5", "md5"},
    {"OID_MD5_WITH_RSA_ENC", "md5WithRSAEncryption"},
    {"OID_PKCS10_CERT_EXT_REQUEST", "Extension Request"},
    {"OID_PKCS12_CERT_BAG", "certBag"},
    {"OID_PKCS12_KEY_BAG", "keyBag"},
    {"OID_PKCS12_SECRET_BAG", "secretBag"},
    {"OID_PKCS12_SHROUDED_KEY_BAG", "pkcs8ShroudedKeyBag"},
    {"OID_PKCS7_DATA", "pkcs7-data"},
    {"OID_PKCS7_DIGESTED_DATA", "pkcs7-digestData"},
    {"OID_PKCS7_ENCRYPTED_DATA", "pkcs7-encryptedData"},
    {"OID_PKCS7_ENVELOPED_AND_SIGNED_DATA", "pkcs7-signedAndEnvelopedData"},
    {"OID_PKCS7_ENVELOPED_DATA", "pkcs7-envelopedData"},
    {"OID_PKCS7_SIGNED_DATA", "pkcs7-signedData"},
    {"OID_PKCS9_CONTENT_TYPE", "contentType"},
    {"OID_PKCS9_IssuerAndSerialNumber", "id-smime-aa-encrypKeyPref"},
    {"OID_PKCS9_MESSAGE_DIGEST", "messageDigest"},
    {"OID_PKCS9_archiveTimeStamp", "id-smime-aa-ets-archiveTimeStamp"},
    {"OID_PKCS9_certValues", "id-smime-aa-ets-certValues"},
    {"OID_PKCS9_certificateRefs", "id-smime-aa-ets-CertificateRefs"},
    {"OID_PKCS9_commitmentType", "id-smime-aa-ets-commitmentType"},
    {"OID_PKCS9_contentHint", "id-smime-aa-contentHint"},
    {"OID_PKCS9_counterSignature", "countersignature"},
    {"OID_PKCS9_escTimeStamp", "id-smime-aa-ets-escTimeStamp"},
    {"OID_PKCS9_proofOfApproval", "id-smime-cti-ets-proofOfApproval"},
    {"OID_PKCS9_proofOfCreation", "id-smime-cti-ets-proofOfCreation"},
    {"OID_PKCS9_proofOfDelivery", "id-smime-cti-ets-proofOfDelivery"},
    {"OID_PKCS9_proofOfOrigin", "id-smime-cti-ets-proofOfOrigin"},
    {"OID_PKCS9_proofOfReceipt", "id-smime-cti-ets-proofOfReceipt"},
    {"OID_PKCS9_proofOfSender", "id-smime-cti-ets-proofOfSender"},
    {"OID_PKCS9_revocationRefs", "id-smime-aa-ets-RevocationRefs"},
    {"OID_PKCS9_revocationValues", "id-smime-aa-ets-revocationValues"},
    {"OID_PKCS9_sigTimeStampToken", "id-smime-aa-timeStampToken"},
    {"OID_PKCS9_signingCertificate", "id-smime-aa-signingCertificate"},
    {"OID_PKCS9_signingTime", "signingTime"},
    {"OID_PKIX_OCSP", "OCSP"},
    {"OID_PKIX_OCSP_BASIC", "Basic OCSP Response"},
    {"OID_PKIX_OCSP_NONCE", "OCSP Nonce"},
    {"OID_PKIX_POLICY_QUALIFIER_CPS", "Policy Qualifier CPS"},
    {"OID_PKIX_POLICY_QUALIFIER_UNOTICE", "Policy Qualifier User Notice"},
    {"OID_PKIX_PasswordBasedMac", "password based MAC"},
    {"OID_PKIX_regCtrl_regToken", "id-regCtrl-regToken"},
    {"OID_POSTAL_CODE", "postalCode"},
    {"OID_RC2_CBC", "rc2-cbc"},
    {"OID_RIPEMD160_WITH_RSA_ENC", "ripemd160WithRSA"},
    {"OID_RSA", "rsa"},
    {"OID_RSA_ENC", "rsaEncryption"},
    {"OID_SHA1", "sha1"},
    {"OID_SHA1_WITH_RSA_ENC", "sha1WithRSA"},
    {"OID_SHA1_WITH_RSA_ENC1", "sha1WithRSAEncryption"},
    {"OID_SHA224", "sha224"},
    {"OID_SHA224_WITH_RSA_ENC", "sha224WithRSAEncryption"},
    {"OID_SHA256", "sha256"},
    {"OID_SHA256_WITH_RSA_ENC", "sha256WithRSAEncryption"},
    {"OID_SHA384", "sha384"},
    {"OID_SHA384_WITH_RSA_ENC", "sha384WithRSAEncryption"},
    {"OID_SHA3_224", "sha3-224"},
    {"OID_SHA3_224_WITH_RSA_ENC", "RSA-SHA3-224"},
    {"OID_SHA3_256", "sha3-256"},
    {"OID_SHA3_256_WITH_RSA_ENC", "RSA-SHA3-256"},
    {"OID_SHA3_384", "sha3-384"},
    {"OID_SHA3_384_WITH_RSA_ENC", "RSA-SHA3-384"},
    {"OID_SHA3_512", "sha3-512"},
    {"OID_SHA3_512_WITH_RSA_ENC", "RSA-SHA3-512"},
    {"OID_SHA512", "sha512"},
    {"OID_SHA512_WITH_RSA_ENC", "sha512WithRSAEncryption"},
    {"OID_UNSTRUCTURED_ADDRESS", "unstructuredAddress"},
    {"OID_UNSTRUCTURED_NAME", "unstructuredName"},
    {"OID_ets_sigPolicyId", "id-smime-aa-ets-sigPolicyId"},
    {"OID_friendlyName", "friendlyName"},
    {"OID_localKeyID", "localKeyID"},
    {"OID_netscape_base_url", "Netscape Base Url"},
    {"OID_netscape_ca_policy_url", "Netscape CA Policy Url"},
    {"OID_netscape_ca_revocation_url", "Netscape CA Revocation Url"},
    {"OID_netscape_cert_renewal_url", "Netscape Renewal Url"},
    {"OID_netscape_cert_sequence", "Netscape Certificate Sequence"},
    {"OID_netscape_cert_type", "Netscape Cert Type"},
    {"OID_netscape_comment", "Netscape Comment"},
    {"OID_netscape_revocation_url", "Netscape Revocation Url"},
    {"OID_netscape_ssl_server_name", "Netscape SSL Server Name"},
    {"OID_pBKDF2", "PBKDF2"},
    {"OID_pbeWithMD2AndDES_CBC", "pbeWithMD2AndDES-CBC"},
    {"OID_pbeWithMD2AndRC2_CBC", "pbeWithMD2AndRC2-CBC"},
    {"OID_pbeWithMD5AndDES_CBC", "pbeWithMD5AndDES-CBC"},
    {"OID_pbeWithMD5AndRC2_CBC", "pbeWithMD5AndRC2-CBC"},
    {"OID_pbeWithSHA1AndDES_CBC", "pbeWithSHA1AndDES-CBC"},
    {"OID_pbeWithSHA1AndRC2_CBC", "pbeWithSHA1AndRC2-CBC"},
    {"OID_pbeWithSHAAnd128BitRC2_CBC", "pbeWithSHA1And128BitRC2-CBC"},
    {"OID_pbeWithSHAAnd128BitRC4_CBC", "pbeWithSHA1And128BitRC4"},
    {"OID_pbeWithSHAAnd2_KeyTripleDES_CBC", "pbeWithSHA1And2-KeyTripleDES-CBC"},
    {"OID_pbeWithSHAAnd3_KeyTripleDES_CBC", "pbeWithSHA1And3-KeyTripleDES-CBC"},
    {"OID_pbeWithSHAAnd40BitRC2_CBC", "pbeWithSHA1And40BitRC2-CBC"},
    {"OID_pbeWithSHAAnd40BitRC4", "pbeWithSHA1And40BitRC4"},
    {"OID_pkcs5PBES2", "PBES2"},
    {"OID_pkcs5PBMAC1", "PBMAC1"},
    {"OID_pkcs_12_pkcs_8ShroudedKeyBag", "pkcs8ShroudedKeyBag"},
    {"OID_rsaEncryption", "rsaEncryption"},
    {"OID_x509Certificate", "x509Certificate"},
    {"OID_ANSI_ECC_E2N_163_V1", "c2pnb163v1"},
    {"OID_ANSI_ECC_E2N_163_V2", "c2pnb163v2"},
    {"OID_ANSI_ECC_E2N_163_V3", "c2pnb163v3"},
    {"OID_ANSI_ECC_E2N_176_W1", "c2pnb176v1"},
    {"OID_ANSI_ECC_E2N_191_V1", "c2tnb191v1"},
    {"OID_ANSI_ECC_E2N_191_V2", "c2tnb191v2"},
    {"OID_ANSI_ECC_E2N_191_V3", "c2tnb191v3"},
    {"OID_ANSI_ECC_E2N_191_V4", "c2onb191v4"},
    {"OID_ANSI_ECC_E2N_191_V5", "c2onb191v5"},
    {"OID_ANSI_ECC_E2N_208_W1", "c2pnb208w1"},
    {"OID_ANSI_ECC_E2N_239_V1", "c2tnb239v1"},
    {"OID_ANSI_ECC_E2N_239_V2", "c2tnb239v2"},
    {"OID_ANSI_ECC_E2N_239_V3", "c2tnb239v3"},
    {"OID_ANSI_ECC_E2N_239_V4", "c2onb239v4"},
    {"OID_ANSI_ECC_E2N_239_V5", "c2onb239v5"},
    {"OID_ANSI_ECC_E2N_272_W1", "c2pnb272w1"},
    {"OID_ANSI_ECC_E2N_304_W1", "c2pnb304w1"},
    {"OID_ANSI_ECC_E2N_359_V1", "c2tnb359v1"},
    {"OID_ANSI_ECC_E2N_368_W1", "c2pnb368w1"},
    {"OID_ANSI_ECC_E2N_431_R1", "c2tnb431r1"},
    {"OID_ANSI_ECC_EP_192_V2", "prime192v2"},
    {"OID_ANSI_ECC_EP_192_V3", "prime192v3"},
    {"OID_ANSI_ECC_EP_239_V1", "prime239v1"},
    {"OID_ANSI_ECC_EP_239_V2", "prime239v2"},
    {"OID_ANSI_ECC_EP_239_V3", "prime239v3"},
    {"OID_AUTHORITY_INFO_ACCESS", "Authority Information Access"},
    {"OID_AUTHORITY_KEY_IDENTIFIER", "X509v3 Authority Key Identifier"},
    {"OID_BASIC_CONSTRAINTS", "X509v3 Basic Constraints"},
    {"OID_BRAINPOOL_ECC_EP_160_R1", "brainpoolP160r1"},
    {"OID_BRAINPOOL_ECC_EP_160_T1", "brainpoolP160t1"},
    {"OID_BRAINPOOL_ECC_EP_192_R1", "brainpoolP192r1"},
    {"OID_BRAINPOOL_ECC_EP_192_T1", "brainpoolP192t1"},
    {"OID_BRAINPOOL_ECC_EP_224_R1", "brainpoolP224r1"},
    {"OID_BRAINPOOL_ECC_EP_224_T1", "brainpoolP224t1"},
    {"OID_BRAINPOOL_ECC_EP_256_R1", "brainpoolP256r1"},
    {"OID_BRAINPOOL_ECC_EP_256_T1", "brainpoolP256t1"},
    {"OID_BRAINPOOL_ECC_EP_320_R1", "brainpoolP320r1"},
    {"OID_BRAINPOOL_ECC_EP_320_T1", "brainpoolP320t1"},
    {"OID_BRAINPOOL_ECC_EP_384_R1", "brainpoolP384r1"},
    {"OID_BRAINPOOL_ECC_EP_384_T1", "brainpoolP384t1"},
    {"OID_BRAINPOOL_ECC_EP_512_R1", "brainpoolP512r1"},
    {"OID_BRAINPOOL_ECC_EP_512_T1", "brainpoolP512t1"},
    {"OID_CERTICOM_ECC_E2N_113_R1", "sect113r1"},
    {"OID_CERTICOM_ECC_E2N_113_R2", "sect113r2"},
    {"OID_CERTICOM_ECC_E2N_131_R1", "sect131r1"},
    {"OID_CERTICOM_ECC_E2N_131_R2", "sect131r2"},
    {"OID_CERTICOM_ECC_E2N_163_K1", "sect163k1"},
    {"OID_CERTICOM_ECC_E2N_163_R1", "sect163r1"},
    {"OID_CERTICOM_ECC_E2N_163_R2", "sect163r2"},
    {"OID_CERTICOM_ECC_E2N_193_R1", "sect193r1"},
    {"OID_CERTICOM_ECC_E2N_193_R2", "sect193r2"},
    {"OID_CERTICOM_ECC_E2N_233_K1", "sect233k1"},
    {"OID_CERTICOM_ECC_E2N_233_R1", "sect233r1"},
    {"OID_CERTICOM_ECC_E2N_239_K1", "sect239k1"},
    {"OID_CERTICOM_ECC_E2N_283_K1", "sect283k1"},
    {"OID_CERTICOM_ECC_E2N_283_R1", "sect283r1"},
    {"OID_CERTICOM_ECC_E2N_409_K1", "sect409k1"},
    {"OID_CERTICOM_ECC_E2N_409_R1", "sect409r1"},
    {"OID_CERTICOM_ECC_E2N_571_K1", "sect571k1"},
    {"OID_CERTICOM_ECC_E2N_571_R1", "sect571r1"},
    {"OID_CERTICOM_ECC_EP_112_R1", "secp112r1"},
    {"OID_CERTICOM_ECC_EP_112_R2", "secp112r2"},
    {"OID_CERTICOM_ECC_EP_128_R1", "secp128r1"},
    {"OID_CERTICOM_ECC_EP_128_R2", "secp128r2"},
    {"OID_CERTICOM_ECC_EP_160_K1", "secp160k1"},
    {"OID_CERTICOM_ECC_EP_160_R1", "secp160r1"},
    {"OID_CERTICOM_ECC_EP_160_R2", "secp160r2"},
    {"OID_CERTICOM_ECC_EP_192_K1", "secp192k1"},
    {"OID_CERTICOM_ECC_EP_192_R1", "prime192v1"},
    {"OID_CERTICOM_ECC_EP_224_K1", "secp224k1"},
    {"OID_CERTICOM_ECC_EP_224_R1", "secp224r1"},
    {"OID_CERTICOM_ECC_EP_256_K1", "secp256k1"},
    {"OID_CERTICOM_ECC_EP_256_R1", "prime256v1"},
    {"OID_CERTICOM_ECC_EP_384_R1", "secp384r1"},
    {"OID_CERTICOM_ECC_EP_521_R1", "secp521r1"},
    {"OID_CERTIFICATE_ISSUER", "X509v3 Certificate Issuer"},
    {"OID_CERTIFICATE_POLICIES", "X509v3 Certificate Policies"},
    {"OID_CRL_DISTRIBUTION_POINT", "X509v3 CRL Distribution Points"},
    {"OID_CRL_NUMBER", "X509v3 CRL Number"},
    {"OID_DELTA_CRL_INDICATOR", "X509v3 Delta CRL Indicator"},
    {"OID_DHKEY_PKCS3", "dhKeyAgreement"},
    {"OID_DHKEY_SHA224_KDF", "dhSinglePass-stdDH-sha224kdf-scheme"},
    {"OID_DHKEY_SHA256_KDF", "dhSinglePass-stdDH-sha256kdf-scheme"},
    {"OID_DHKEY_SHA384_KDF", "dhSinglePass-stdDH-sha384kdf-scheme"},
    {"OID_DHKEY_SHA512_KDF", "dhSinglePass-stdDH-sha512kdf-scheme"},
    {"OID_DH_SHA3_224_KDF_TXT", "dhSinglePass-stdDH-sha224kdf-scheme"},
    {"OID_DH_SHA3_256_KDF_TXT", "dhSinglePass-stdDH-sha256kdf-scheme"},
    {"OID_DH_SHA3_384_KDF_TXT", "dhSinglePass-stdDH-sha384kdf-scheme"},
    {"OID_DH_SHA3_512_KDF_TXT", "dhSinglePass-stdDH-sha512kdf-scheme"},
    {"OID_DHKEY_X942", "X9.42 DH"},
    {"OID_DN_MAIL", "rfc822Mailbox"},
    {"OID_DN_QUALIFIER", "dnQualifier"},
    {"OID_DN_UID", "userId"},
    {"OID_ECDSA_WITH_RECOMMENDED", "ecdsa-with-Recommended"},
    {"OID_ECDSA_WITH_SHA1", "ecdsa-with-SHA1"},
    {"OID_ECDSA_WITH_SHA224", "ecdsa-with-SHA224"},
    {"OID_ECDSA_WITH_SHA256", "ecdsa-with-SHA256"},
    {"OID_ECDSA_WITH_SHA384", "ecdsa-with-SHA384"},
    {"OID_ECDSA_WITH_SHA3_224", "ecdsa_with_SHA3-224"},
    {"OID_ECDSA_WITH_SHA3_256", "ecdsa_with_SHA3-256"},
    {"OID_ECDSA_WITH_SHA3_384", "ecdsa_with_SHA3-384"},
    {"OID_ECDSA_WITH_SHA3_512", "ecdsa_with_SHA3-512"},
    {"OID_ECDSA_WITH_SHA512", "ecdsa-with-SHA512"},
    {"OID_ECDSA_WITH_SPECIFIED", "ecdsa-with-Specified"},
    {"OID_EC_E2N_FIELD", "characteristic-two-field"},
    {"OID_EC_E2N_NORMAL_BASIS", "onBasis"},
    {"OID_EC_E2N_PENTANOMIAL_BASIS", "ppBasis"},
    {"OID_EC_E2N_TRINOMIAL_BASIS", "tpBasis"},
    {"OID_EC_EP_FIELD", "prime-field"},
    {"OID_EC_PUBLIC_KEY", "id-ecPublicKey"},
    {"OID_EXT_KEY_USAGE", "X509v3 Extended Key Usage"},
    {"OID_FRESHEST_CRL", "X509v3 Freshest CRL"},
    {"OID_INHIBIT_ANY_POLICY", "X509v3 Inhibit Any Policy"},
    {"OID_INSTRUCTION_CODE", "Hold Instruction Code"},
    {"OID_INVALIDITY_DATE", "Invalidity Date"},
    {"OID_ISSUER_ALT_NAME", "X509v3 Issuer Alternative Name"},
    {"OID_ISSUING_DISTRIBUTION_POINT", "X509v3 Issuing Distribution Point"},
    {"OID_KEY_USAGE", "X509v3 Key Usage"},
    {"OID_MGF1", "mgf1"},
    {"OID_NAME_CONSTRAINTS", "X509v3 Name Constraints"},
    {"OID_OCSP_ARCHIVE_CUT_OFF", "OCSP Archive Cutoff"},
    {"OID_OCSP_NO_CHECK", "OCSP No Check"},
    {"OID_POLICY_CONSTRAINTS", "X509v3 Policy Constraints"},
    {"OID_POLICY_MAPPINGS", "X509v3 Policy Mappings"},
    {"OID_PRIVATE_KEY_USAGE_PERIOD", "X509v3 Private Key Usage Period"},
    {"OID_PSOURCE_SPECIFIED", "pSpecified"},
    {"OID_QC_PKIX_QC_SYNTAX_V1", "id-qcs-pkixQCSyntax-v1"},
    {"OID_QC_STATEMENTS", "qcStatements"},
    {"OID_REASON_CODE", "X509v3 CRL Reason Code"},
    {"OID_RSAES_OAEP", "rsaesOaep"},
    {"OID_RSASSA_PSS", "rsassaPss"},
    {"OID_SMIME_CAPABILITIES", "S/MIME Capabilities"},
    {"OID_SUBJECT_ALT_NAME", "X509v3 Subject Alternative Name"},
    {"OID_SUBJECT_DIRECTORY_ATTRIBUTES", "X509v3 Subject Directory Attributes"},
    {"OID_SUBJECT_INFO_ACCESS", "Subject Information Access"},
    {"OID_SUBJECT_KEY_IDENTIFIER", "X509v3 Subject Key Identifier"},
    {"OID_WTLS_ECC_E2N_1", "wap-wsg-idm-ecid-wtls1"},
    {"OID_WTLS_ECC_E2N_10", "wap-wsg-idm-ecid-wtls10"},
    {"OID_WTLS_ECC_E2N_11", "wap-wsg-idm-ecid-wtls11"},
    {"OID_WTLS_ECC_E2N_3", "wap-wsg-idm-ecid-wtls3"},
    {"OID_WTLS_ECC_E2N_4", "wap-wsg-idm-ecid-wtls4"},
    {"OID_WTLS_ECC_E2N_5", "wap-wsg-idm-ecid-wtls5"},
    {"OID_WTLS_ECC_EP_12", "wap-wsg-idm-ecid-wtls12"},
    {"OID_WTLS_ECC_EP_6", "wap-wsg-idm-ecid-wtls6"},
    {"OID_WTLS_ECC_EP_7", "wap-wsg-idm-ecid-wtls7"},
    {"OID_WTLS_ECC_EP_8", "wap-wsg-idm-ecid-wtls8"},
    {"OID_WTLS_ECC_EP_9", "wap-wsg-idm-ecid-wtls9"},
    {"OID_DN_POSTAL_CODE", "postalCode"},
    {"OID_ETSI_SIG_POLICY_UNOTICE", "id-smime-spq-ets-sqt-unotice"},
    {"OID_ETSI_SIG_POLICY_URI", "id-smime-spq-ets-sqt-uri"},
    {"OID_HOLD_INSTR_CALL_ISSUER", "Hold Instruction Call Issuer"},
    {"OID_HOLD_INSTR_NONE", "Hold Instruction None"},
    {"OID_HOLD_INSTR_REJECT", "Hold Instruction Reject"},
    {"OID_KP_OCSPSigning", "OCSP Signing"},
    {"OID_PKCS9_signingCertificateV2", "id-smime-aa-signingCertificateV2"},
    {"OID_QC_STATEMENTS_SYNTAX_V1", "id-qcs-pkixQCSyntax-v1"},
#ifdef SUITE_MODULE_BUILD
    {"OID_ANSI_ECC_EP_192_V1", "prime192v1"},
    {"OID_ANSI_ECC_EP_256_V1", "prime256v1"},
    {"OID_SHAKE128", "shake128"},
    {"OID_SHAKE256", "shake256"},
    {"OID_Ed25519", "ED25519"},
    {"OID_Ed448", "ED448"},
    {"OID_X25519", "X25519"},
    {"OID_X448", "X448"},
    {"OID_GOST2001", "GOST R 34.10-2001"},
    {"OID_GOST94", "GOST R 34.10-94"},
    {"OID_PKCS7_PASSWORD_RECIPIENT_INFO_KEY_ENCRYPTION_ALG", "id-alg-PWRI-KEK"},
#endif
};

std::vector<unsigned char> libcryptoDer(const char* text, int noName)
{
    std::vector<unsigned char> out;
    ASN1_OBJECT* o = OBJ_txt2obj(text, noName);
    if (o == nullptr)
        return out;
    int n = i2d_ASN1_OBJECT(o, nullptr);
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        // The encoder moves the pointer it is given past the last octet written. It therefore gets
        // a separate variable, as data() cannot be moved.
        unsigned char* p = out.data();
        i2d_ASN1_OBJECT(o, &p);
    }
    // Reached whether or not the encoding worked, so an object made from dotted text does not
    // leak. For a name, libcrypto may hand out an entry of its built-in table, which
    // ASN1_OBJECT_free leaves alone.
    ASN1_OBJECT_free(o);
    return out;
}

// The counterpart of libcryptoDer for the library's own objects: it writes the identifier to a
// memory file and returns the octets, header included, so the two results can be compared
// directly. A write that returns 0 or an error gives an empty vector, which cannot equal the
// non-empty expectation of the caller.
std::vector<unsigned char> ourDer(const ASNobjectId& oid)
{
    MemFile m;
    if (oid.write(&m) <= 0)
        return {};
    // The octets are copied out, since m and its buffer are local to this function.
    return std::vector<unsigned char>(m.pBuf, m.pBuf + m.len);
}

// Searches the table from its start and returns the first match, or null when there is none. The
// pointer leads into the table itself, so the caller must not delete it. The search is linear for
// each name, which is enough for tables of this size.
const AsnOidConst* findConst(const std::string& name)
{
    for (std::size_t i = 0; i < asnOidConstCount; ++i) {
        const std::string n = asnOidConstTable[i].name;
        // The ending is only added, never removed. OID_DHKEY_X942 matches an entry of that name or
        // one called OID_DHKEY_X942_TXT, while a name given with _TXT, such as
        // OID_DH_SHA3_256_KDF_TXT, finds its entry through the first comparison.
        if (n == name || n == name + "_TXT")
            return &asnOidConstTable[i];
    }
    return nullptr;
}

// Ties each table entry to an independent reading of its text. libcrypto parses the dotted text,
// and where the entry has an object, that object must encode to the same octets and print as the
// same text. This anchors the texts for the next test, which compares texts alone with libcrypto's
// names.
TEST(AsncOidConstTable, EveryObjectMatchesItsTextAndLibcrypto)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < asnOidConstCount; ++i) {
        const AsnOidConst& c = asnOidConstTable[i];
        SCOPED_TRACE(c.name);
        // insert reports in second whether the name was new. A repeated name would make findConst
        // return the first of the two entries and hide the other.
        EXPECT_TRUE(names.insert(c.name).second) << "duplicate name";
        // The table holds a pointer to each constant's text pointer, so the text is reached by one
        // more step. It must not be null, because the next line parses it.
        ASSERT_NE(*c.text, nullptr);
        // Dotted form only: a constant whose text were a name such as sha256 must fail here and
        // not be resolved by libcrypto.
        std::vector<unsigned char> expected = libcryptoDer(*c.text, 1);
        // Stops at a text that does not parse. If an empty result went on, an object that could
        // not be written would give an empty vector too and would pass as equal.
        ASSERT_FALSE(expected.empty()) << *c.text;
        // Entries without an object have only a text, and for those the parse above is the whole
        // check.
        if (c.object != nullptr) {
            EXPECT_EQ(ourDer(*c.object), expected);
            std::string back;
            ASSERT_TRUE(c.object->convToString(back));
            // The octets already agree, so this tests the other direction, from the object back to
            // text. It also requires the constant to be spelled the way convToString prints it,
            // dot for dot.
            EXPECT_EQ(back, *c.text);
        }
    }
}

// Compares values through libcrypto's own name table, which catches a constant whose text is well
// formed but belongs to another algorithm or attribute; the test before it cannot notice that, as
// there text and object would agree with each other. Only texts are compared here, and objects are
// covered through their agreement with the text.
TEST(AsncOidConstTable, ConstantsKnownToLibcryptoHaveItsValue)
{
    for (const auto& k : kKnownByName) {
        SCOPED_TRACE(k.name);
        const AsnOidConst* c = findConst(k.name);
        // A null result means that the constant is in neither form in the table. The assertion
        // ends the whole test, so rows after it are not checked until the name is put right; the
        // trace shows which row it was.
        ASSERT_NE(c, nullptr);
        // 0 allows names, unlike the call for the constant's text below. OBJ_txt2obj looks for a
        // registered short or long name before it tries to read the text as dotted numbers.
        std::vector<unsigned char> theirs = libcryptoDer(k.libcryptoName, 0);
        // Empty when the libcrypto in use does not register this name. It is asserted separately
        // so that a missing name is not reported as a wrong value.
        ASSERT_FALSE(theirs.empty()) << k.libcryptoName;
        EXPECT_EQ(libcryptoDer(*c->text, 1), theirs);
    }
}

// Guards against constants that vanish from the table, or enter it, unnoticed. The expected number
// depends on the build, so adding or removing an object means changing the number for each build
// that has it.
TEST(AsncOidConstTable, CountsOfTheBuild)
{
    std::size_t objects = 0, texts = 0;
    for (std::size_t i = 0; i < asnOidConstCount; ++i) {
        if (asnOidConstTable[i].object != nullptr)
            ++objects;
        // An entry counts as a text when its name contains _TXT or when it has an object, since an
        // object comes with a text. texts is thus the number of objects plus the entries that have
        // only a text and carry _TXT in their name.
        if (std::strstr(asnOidConstTable[i].name, "_TXT") != nullptr ||
            asnOidConstTable[i].object != nullptr)
            ++texts;
    }
#ifdef SUITE_MODULE_BUILD
    // This build compiles a larger set of objects, 537 against 465, so the two numbers are kept up
    // separately.
    EXPECT_EQ(objects, 537u);
#else
    // 464 objects with their own text, plus one built from another's text.
    EXPECT_EQ(objects, 465u);
#endif
    // The number of texts is left open upwards: constants with a text alone can be added without
    // touching this test, while a new object changes the exact count above.
    EXPECT_GE(texts, objects);
}

// Some identifiers are reachable under several names. The test pins down that such names stay
// equal, so that code comparing against one of them also recognises a value built from the other.
// A change to one name of a pair has to be made to its twin.
TEST(AsncOidConstTable, AliasesAndTwinsCompareEqual)
{
#ifndef SUITE_MODULE_BUILD
    // The three triple DES names stand for one identifier in this build, and the two comparisons
    // together cover all three.
    EXPECT_TRUE(OID_TDES == OID_3DES);
    EXPECT_TRUE(OID_TDES == OID_DES_EDE3);
    // EXPECT_EQ on C strings compares addresses and not characters. It therefore asks for more
    // than equal text: the alias must refer to the very same string.
    EXPECT_EQ(OID_TDES_TXT, OID_DES_EDE3_TXT);
    EXPECT_EQ(OID_3DES_TXT, OID_DES_EDE3_TXT);
#endif
    // From here on the comparison is between objects, so it is the identifier that counts and not
    // the name. Both of these are also listed above with libcrypto's rsaEncryption.
    EXPECT_TRUE(OID_RSA_ENC == OID_rsaEncryption);
    EXPECT_TRUE(OID_EKU_TIME_STAMPING == OID_KP_TIME_STAMPING);
    EXPECT_TRUE(OID_ACCESS_DESCR_OCSP == OID_PKIX_OCSP);
    EXPECT_TRUE(OID_DN_POSTAL_CODE == OID_POSTAL_CODE);
    EXPECT_TRUE(OID_ANY_CONTENT_TYPE == OID_ID_CT_ANY_CONTENT_TYPE);
    EXPECT_TRUE(OID_ETSI_QC_SEMANTICSID_NATURAL == OID_QC_STATEMENT_NATURAL_PERSON);
    // Together with the line before, this makes three names equal; the first and the last need no
    // comparison of their own.
    EXPECT_TRUE(OID_QC_STATEMENT_NATURAL_PERSON == OID_QC_STATEMENT_QC_SEMANTICSID_NATURAL);
    // An object can also be compared with dotted text directly, here for a constant that has no
    // row in the list of libcrypto names above.
    EXPECT_TRUE(OID_pbeWithSHAAnd128BitRC2 == "1.2.840.113549.1.12.1.5");
    // EXPECT_STREQ compares the characters, so this pins the text itself, wherever the string is
    // stored.
    EXPECT_STREQ(OID_DH_SHA3_256_KDF_TXT, "1.3.132.1.11.1");
    // The one pair that must differ. Without it, a comparison that answered true for everything
    // would pass this test.
    EXPECT_FALSE(OID_SHA1 == OID_SHA256);
}

// Checks the identifiers under one private arc: an object printed as dotted text, two texts on
// either side of a gap in the numbering, and the gap itself.
TEST(AsncOidConstTable, SuiteArcPrintsAsDotted)
{
    std::string s;
    ASSERT_TRUE(OID_MRV_CONFIG_SYM_ALGO.convToString(s));
    EXPECT_EQ(s, "1.3.6.1.4.1.32473.2.5.3");
    // 2.5.34 is not assigned: 33 is followed by 35.
    EXPECT_STREQ(OID_MRV_CONFIG_NEW_ARL_NEEDED_TXT, "1.3.6.1.4.1.32473.2.5.33");
    // The number after the gap is fixed as well, so closing the gap by renumbering would show
    // here.
    EXPECT_STREQ(OID_MRV_CONFIG_COMMITMENT_TYPE_INDICATION_TXT, "1.3.6.1.4.1.32473.2.5.35");
    // Goes through the whole table, including entries that have only a text, so that the free
    // number is not taken under any name. The texts are compared by characters, because equal text
    // may be stored at different addresses.
    for (std::size_t i = 0; i < asnOidConstCount; ++i)
        EXPECT_STRNE(*asnOidConstTable[i].text, "1.3.6.1.4.1.32473.2.5.34");
}

}  // namespace
