// The standard security handler: RC4 and AES against published vectors and
// libcrypto, the object keys, unescaping, and the checks of the file key.
#include "pdf_docutil.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

using namespace pdftest;

namespace {

// Runs one libcrypto cipher over the whole of `in` as the independent side of the AES checks. Key
// and IV go in without lengths, so both must have the sizes `c` expects. With `pad` false the
// input has to be whole 16-byte blocks. A failed final step gives the text "<failed>", which then
// shows up in the caller's comparison.
std::string sslCipher(const EVP_CIPHER* c, bool enc, const std::string& key, const std::string& iv,
                      const std::string& in, bool pad = true)
{
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(in.size() + 32, '\0');
  int n = 0;
  int m = 0;
  EVP_CipherInit_ex(ctx, c, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                    reinterpret_cast<const unsigned char*>(iv.data()), enc ? 1 : 0);
  // Padding is a setting of the initialised context, so it comes after the init and before any
  // data.
  EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n, reinterpret_cast<const unsigned char*>(in.data()),
                   static_cast<int>(in.size()));
  // The last block goes in behind the `n` bytes already written; when decrypting with padding on,
  // this is also the step that rejects a wrong padding.
  const int ok = EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n]), &m);
  EVP_CIPHER_CTX_free(ctx);
  if (ok != 1) return "<failed>";
  out.resize(static_cast<std::size_t>(n + m));
  return out;
}

std::string md5Of(const std::string& s)
{
  unsigned char d[16];
  unsigned int n = 0;
  EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(d), 16);
}

// Puts a ready file key into the document without going through makeFileKey. The copy is not
// bounded here: the longest key the tests pass is 32 bytes.
void setKey(PdfDocument& doc, int cipher, const std::string& key)
{
  doc.cipher = cipher;
  doc.fileKeyLength = static_cast<int>(key.size());
  std::memcpy(doc.fileKey, key.data(), key.size());
}

TEST(PdfSecurity, Rc4PublishedVectors)
{
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const Case& c : cases) {
    // A fresh state for each key: decrypting a byte changes the state and both indices, which
    // therefore carry over from byte to byte within one case.
    unsigned char state[256];
    rc4InitKey(reinterpret_cast<const unsigned char*>(c.key), static_cast<int>(std::strlen(c.key)), state);
    unsigned char i = 0;
    unsigned char j = 0;
    std::string out;
    for (const char* p = c.plain; *p; ++p)
      out.push_back(static_cast<char>(rc4DecryptByte(state, &i, &j, static_cast<unsigned char>(*p))));
    EXPECT_EQ(hexOf(out), c.cipher) << c.key;
  }
}

TEST(PdfSecurity, ObjectKeys)
{
  const std::string key16("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16);
  // Low-order bytes first, three of the object number and two of the generation. The explicit
  // length 5 is needed because the zero bytes would end a C string early.
  const std::string tail("\x34\x12\x00\x02\x00", 5);  // object 0x1234, generation 2
  struct Case {
    int cipher;
    std::string fileKey;
    std::string expect;
  };
  // The digest is cut to the key length plus 5, at most 16: a 5-byte key gives 10 bytes, a 16-byte
  // key would give 21 and keeps all 16. Cipher 1 hashes "sAlT" after the tail, and cipher 2 uses
  // the file key itself, whatever the object.
  const Case cases[] = {
      {0, key16.substr(0, 5), md5Of(key16.substr(0, 5) + tail).substr(0, 10)},
      {0, key16, md5Of(key16 + tail)},
      {1, key16, md5Of(key16 + tail + "sAlT")},
      {2, key16 + key16, key16 + key16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    PdfDocument doc;
    setKey(doc, c.cipher, c.fileKey);
    unsigned char buf[48] = {};
    int len = 0;
    generateStreamKey(&doc, 0x1234, 2, buf, &len);
    EXPECT_EQ(hexOf(std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len))), hexOf(c.expect));
  }
}

TEST(PdfSecurity, AesAgainstLibcrypto)
{
  const std::string plain(32, 'p');
  struct Case {
    int cipher;
    std::string fileKey;
    const EVP_CIPHER* evp;
  };
  const std::string k16("0123456789abcdef");
  const Case cases[] = {{1, k16, EVP_aes_128_cbc()}, {2, k16 + k16, EVP_aes_256_cbc()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cipher);
    PdfDocument doc;
    setKey(doc, c.cipher, c.fileKey);
    unsigned char key[48];
    int keyLen = 0;
    generateStreamKey(&doc, 7, 0, key, &keyLen);
    const std::string objectKey(reinterpret_cast<const char*>(key), static_cast<std::size_t>(keyLen));

    // 32 bytes: the IV and three blocks, the last all padding.
    std::string sealed;
    ASSERT_TRUE(encryptBuffer(&doc, plain.data(), static_cast<long>(plain.size()), &sealed, 7, 0));
    ASSERT_EQ(sealed.size(), 64u);
    // Libcrypto takes the first 16 bytes as the IV and the rest as ciphertext, which pins the
    // layout and not just a round trip through our own code.
    EXPECT_EQ(sslCipher(c.evp, false, objectKey, sealed.substr(0, 16), sealed.substr(16)), plain);
    std::string opened;
    ASSERT_TRUE(decryptStream(&doc, sealed.data(), static_cast<long>(sealed.size()), &opened, 7, 0));
    EXPECT_EQ(opened, plain);
    // Two encryptions draw different IVs.
    std::string again;
    encryptBuffer(&doc, plain.data(), static_cast<long>(plain.size()), &again, 7, 0);
    EXPECT_NE(again.substr(0, 16), sealed.substr(0, 16));

    // Data libcrypto encrypted, deflated first, come out through decompress.
    const std::string iv(16, '\x5a');
    const std::string text = "stream contents";
    const std::string wire = iv + sslCipher(c.evp, true, objectKey, iv, zlibDeflate(text));
    std::string out;
    decompress(wire, out, &doc, 7, 0);
    EXPECT_EQ(out, text);

    // Short data, broken blocks and bad padding cannot decrypt.
    const std::string broken[] = {std::string(15, 'x'), std::string(), wire.substr(0, wire.size() - 1),
                                  iv + sslCipher(c.evp, true, objectKey, iv, std::string(16, '\x20'), false)};
    // In order: 15 bytes, less than an IV; nothing at all; a last block one byte short; and a
    // block of 0x20 sealed without padding, whose last byte reads as a padding of 32, more than a
    // block holds.
    for (const std::string& b : broken) {
      try {
        decompress(b, out, &doc, 7, 0);
        ADD_FAILURE() << "decrypted " << b.size() << " bytes";
      } catch (const PdfFmtException& e) {
        EXPECT_STREQ(e.what(), "Cannot decrypt stream");
      }
    }
  }
  // A cipher number outside the ones above is refused by a false return rather than an exception,
  // and encryptBuffer leaves the output as it was.
  PdfDocument unknown;
  setKey(unknown, 3, k16);
  std::string out = "kept";
  EXPECT_FALSE(encryptBuffer(&unknown, "x", 1, &out, 1, 0));
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(decryptStream(&unknown, "x", 1, &out, 1, 0));
}

TEST(PdfSecurity, Unescaping)
{
  struct Case {
    std::string in;
    std::string out;
  };
  // An octal escape takes at most three digits, so \1011 is "A" and a literal 1, and \53x stops at
  // the x: octal 53 is 43, "+". \777 is 511, of which the low eight bits, 0xff, stay. A backslash
  // before a line end drops both, CR LF counting as one end, while a lone backslash at the end is
  // kept.
  const Case cases[] = {
      {"\\(x\\)", "(x)"},
      {"a\\\\b", "a\\b"},
      {"\\101", "A"},
      {"\\1011", "A1"},
      {"\\7", "\x07"},
      {"\\53x", "+x"},
      {"\\0", std::string(1, '\0')},
      {"\\n\\r\\t\\b\\f", "\n\r\t\b\f"},
      {"line\\\ncontinued", "linecontinued"},
      {"line\\\r\ncontinued", "linecontinued"},
      {"\\q", "q"},
      {"end\\", "end\\"},
      {"\\777", "\xff"},
  };
  // Compared as hex so that zero and control bytes show in a failure message.
  for (const Case& c : cases) EXPECT_EQ(hexOf(stringFromEscaped(c.in)), hexOf(c.out)) << c.in;
  // Spaces between hex digits are skipped, and the odd last digit counts as if followed by 0: 4
  // becomes 0x40, "@".
  EXPECT_EQ(pdfStringBytes("<41 42 4>"), "AB@");
  EXPECT_EQ(pdfStringBytes("(a\\)b)"), "a)b");
}

TEST(PdfSecurity, FileKeyInputsAreChecked)
{
  const std::string s32(32, 'a');
  const std::string s48(48, 'a');
  struct Case {
    const char* name;
    int version;
    int keyLength;
    std::string O;
    std::string U;
    bool withE;
    std::string E;
  };
  // The first six rows each break one length rule. The last two have acceptable lengths, but their
  // O and U are filler that the empty password does not match, so the refusal comes from the
  // password check.
  const Case cases[] = {
      {"key of 4 bytes", 2, 4, s32, s32, false, ""},
      {"key of 17 bytes", 2, 17, s32, s32, false, ""},
      {"O of 31 bytes", 2, 16, s32.substr(1), s32, false, ""},
      {"U of 40 bytes", 2, 16, s32, s48.substr(8), false, ""},
      {"256-bit key of 16 bytes", 5, 16, s48, s48, true, s32},
      {"256-bit O of 32 bytes", 5, 32, s32, s48, true, s32},
      {"no password empty", 5, 32, s48, s48, true, s32},
      {"non-empty user password", 2, 16, s32, s32, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfDocument doc;
    doc.fileKeyLength = c.keyLength;
    std::string e = c.E;
    std::string id = "0123456789abcdef";
    unsigned char key[32];
    EXPECT_THROW(doc.makeFileKey(c.version, 3, c.O, c.U, c.withE ? &e : nullptr, c.withE ? &e : nullptr, &id, key, true),
                 PdfFmtException);
  }
}

// Files whose user password is not empty are refused as encrypted, saying
// that the password would open them.
TEST(PdfSecurity, UserPasswordIsAClearError)
{
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("base.pdf"), baseDocument());
  // Each entry is spliced in after the two passwords, key length first, so the loop covers 40-bit,
  // 128-bit without and with AES, and 256-bit encryption.
  const char* modes[] = {"40", "128 --use-aes=n", "128 --use-aes=y", "256"};
  for (const char* m : modes) {
    SCOPED_TRACE(m);
    std::string out;
    // qpdf declines to write the RC4 modes unless --allow-weak-crypto is given.
    ASSERT_TRUE(suitetest::run(dir, std::string("qpdf --allow-weak-crypto --encrypt user owner ") + m +
                                         " -- base.pdf out.pdf",
                               out))
        << out;
    try {
      OpenDoc od(suitetest::readFile<std::string>(dir.file("out.pdf")));
      ADD_FAILURE() << "opened";
    } catch (const PdfFmtException& e) {
      EXPECT_STREQ("The document is protected with a user password; only that password opens it", e.what());
      EXPECT_EQ(kPdfEncryptedCode, e.code);
    }
  }
}

}  // namespace
