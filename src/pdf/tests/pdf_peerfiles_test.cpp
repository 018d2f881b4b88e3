// Files in the forms other producers write, made by qpdf or by a short
// script over the base document: each is signed and checked by qpdf (no
// warning), pdfsig and openssl, and its page text is the same before and
// after; the few that must be refused are refused without output.
#include "pdf_sign_util.h"

#include "File.h"

#include <sys/statvfs.h>

namespace {

using pdfsigntest::SignFixture;

// Adds nothing to SignFixture; it gives these tests a suite name of their own. The scratch
// directory, the signing context, the key material and the helpers signBytes and checkSigned are
// all used through the base.
class PdfPeerFiles : public SignFixture {};

// Helpers for the producers' scripts: a byte patch of a file with a table
// is followed by a new table and startxref; an xref stream is written in a
// chosen encoding over the objects of base.pdf.
const char kTools[] = R"PY(import re, sys, zlib

def relink(data):
    cut = data.rfind(b'\nxref\n') + 1
    body = data[:cut]
    offs = {}
    for m in re.finditer(rb'(?m)^(\d+) 0 obj', body):
        offs[int(m.group(1))] = m.start() - data.find(b'%PDF-')
    size = max(offs) + 1
    t = re.search(rb'trailer\s*(<<.*>>)\s*startxref', data[cut:], re.S).group(1)
    t = re.sub(rb'/Size \d+', b'/Size %d' % size, t)
    x = b'xref\n0 %d\n0000000000 65535 f \n' % size
    for n in range(1, size):
        x += (b'%010d 00000 n \n' % offs[n]) if n in offs else b'0000000000 00000 f \n'
    return body + x + b'trailer\n' + t + b'\nstartxref\n%d\n%%%%EOF\n' % (cut - data.find(b'%PDF-'))

def patch(src, old, new, count=1):
    d = open(src, 'rb').read()
    assert d.count(old) >= count, (old, d.count(old))
    open('out.pdf', 'wb').write(relink(d.replace(old, new)))

def xrefstream(mode):
    d = open('base.pdf', 'rb').read()
    out = d[:d.find(b'1 0 obj')]
    offs = {}
    for m in re.finditer(rb'(\d+) 0 obj.*?endobj\n', d, re.S):
        offs[int(m.group(1))] = len(out)
        out += m.group(0)
    n = max(offs) + 1
    offs[n] = len(out)
    w = [1, 8, 2] if mode == 'wide' else [1, 4, 2]
    rows = b''
    for i in range(n + 1):
        kind, a, b = (0, 0, 65535) if i not in offs else (1, offs[i], 0)
        rows += bytes([kind]) + a.to_bytes(w[1], 'big') + b.to_bytes(w[2], 'big')
    cols = sum(w)
    if mode == 'null':
        enc, data = b'/Filter null/DecodeParms null', rows
    elif mode == 'tiff':
        pred = b''
        for r in range(0, len(rows), cols):
            row = rows[r:r + cols]
            pred += bytes([row[0]] + [(row[i] - row[i - 1]) & 255 for i in range(1, cols)])
        enc, data = b'/Filter /FlateDecode/DecodeParms <</Predictor 2/Columns %d>>' % cols, zlib.compress(pred)
    elif mode == 'lzw':
        enc, data = b'/Filter /LZWDecode', rows
    else:
        enc, data = b'/Filter [/FlateDecode]', zlib.compress(rows)
    out += (b'%d 0 obj\n<</Type /XRef/Size %d/W [%d %d %d]/Root 1 0 R/Info 6 0 R' % (n, n + 1, w[0], w[1], w[2]) +
            b'/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]' + enc +
            b'/Length %d>>\nstream\n' % len(data) + data + b'\nendstream\nendobj\n')
    out += b'startxref\n%d\n%%%%EOF\n' % offs[n]
    open('out.pdf', 'wb').write(out)

def unsigned_p(src):
    d = open(src, 'rb').read()
    m = re.search(rb'/P (-\d+)', d)
    patch(src, m.group(0), b'/P %d' % (int(m.group(1)) + 2 ** 32))

cmd = sys.argv[1]
if cmd == 'patch':
    patch(sys.argv[2], sys.argv[3].encode('latin-1'), sys.argv[4].encode('latin-1'))
elif cmd == 'xref':
    xrefstream(sys.argv[2])
elif cmd == 'unsigned-p':
    unsigned_p(sys.argv[2])
elif cmd == 'long-ou':
    d = open(sys.argv[2], 'rb').read()
    for k in (b'/O', b'/U'):
        m = re.search(k + rb' <([0-9a-f]{96})>', d)
        d = d.replace(m.group(0), k + b' <' + m.group(1) + b'00' * 79 + b'>')
    open('long.pdf', 'wb').write(d)
    patch('long.pdf', b'/Filter /Standard', b'/Filter /Standard')
elif cmd == 'prefix':
    open('out.pdf', 'wb').write(b'Content-Type: application/pdf\r\n\r\n' + open('base.pdf', 'rb').read())
)PY";

// One row of the table below. The name labels failures through SCOPED_TRACE and checkSigned. The
// check text is a grep basic regular expression placed between single quotes in a shell command,
// so it cannot hold a single quote itself, and literal brackets need a backslash.
struct Case {
  const char* name;
  const char* command;  // run in the scratch directory beside tools.py and base.pdf; writes out.pdf
  const char* check;    // what the producer made, checked before signing (grep -a -q), or null
};

// Each case runs in one fixed order: make out.pdf, prove it has the intended form, prove qpdf
// accepts it, take its page text, sign, verify, and compare the text again. The checks before
// signing matter as much as those after it: without them a tool that stopped producing the special
// form would leave a case that passes on an ordinary file.
TEST_F(PdfPeerFiles, ReaderFormsSignAndKeepTheirPage)
{
  SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  // The numbers sit just past the limits they test. 4294967297 is 2^32 + 1 and would become 1 if
  // cut to 32 bits, -2147483649 is one below the smallest 32-bit integer, and 8589934592 is 2^33.
  // An unsigned /P is the negative value plus 2^32, so -4 becomes 4294967292; every value from
  // -967296 to -1 then starts with 4294, which is what the check looks for. The long /O and /U are
  // 48 bytes (96 hex digits) followed by 79 zero bytes, 127 in all. The generation 65536 replaces
  // five digits with five, so no offset moves and no new table is needed.
  const Case cases[] = {
      {"object streams without /Filter",
       "qpdf --object-streams=generate --compress-streams=n --decode-level=generalized base.pdf out.pdf",
       "/Type /ObjStm /Length [0-9]* /N"},
      {"xref stream with /Filter null", "/usr/bin/python3 tools.py xref null", "/Filter null"},
      {"xref stream with the TIFF predictor", "/usr/bin/python3 tools.py xref tiff", "/Predictor 2"},
      {"xref stream with 8-byte offsets", "/usr/bin/python3 tools.py xref wide", "/W \\[1 8 2\\]"},
      {"AES-256 R6 with /O and /U of 127 bytes",
       "qpdf --encrypt '' o 256 -- base.pdf r6.pdf && /usr/bin/python3 tools.py long-ou r6.pdf", "/R 6"},
      {"/P written unsigned (AES-128)",
       "qpdf --encrypt '' o 128 --use-aes=y --print=none -- base.pdf e.pdf && /usr/bin/python3 tools.py unsigned-p e.pdf",
       "/P 4294"},
      {"/P written unsigned (R6)",
       "qpdf --encrypt '' o 256 -- base.pdf e.pdf && /usr/bin/python3 tools.py unsigned-p e.pdf", "/P 4294"},
      {"integers beyond 32 bits in an unused array",
       "/usr/bin/python3 tools.py patch base.pdf '/Title' '/Junk [4294967297 -2147483649 9223372036854775807]/Title'",
       "9223372036854775807"},
      {"integer beyond 32 bits in the catalog", "/usr/bin/python3 tools.py patch base.pdf '/Type /Catalog' "
       "'/Big 8589934592/Type /Catalog'", "8589934592"},
      {"free-list head of generation 65536",
       "/usr/bin/python3 -c \"d=open('base.pdf','rb').read(); "
       "open('out.pdf','wb').write(d.replace(b'0000000000 65535 f', b'0000000000 65536 f'))\"",
       "65536 f"},
      {"text before the header", "/usr/bin/python3 tools.py prefix", "^Content-Type"},
  };
  // Written once, as no command changes it. In its TIFF mode each byte of a row except the first
  // is stored as the difference from its left neighbour modulo 256: the row 01 00 00 02 1F 00 00
  // becomes 01 FF 00 02 1D E1 00. A reader has to add the bytes up again row by row, starting
  // afresh at each row of 7 bytes.
  suitetest::writeFile(scratch.file("tools.py"), std::string(kTools));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts again from the same bytes, so the order of the table does not matter.
    suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
    std::string out;
    // Removing out.pdf first keeps a command that writes nothing from passing on the file of the
    // case before it.
    ASSERT_TRUE(suitetest::run(scratch, std::string("rm -f out.pdf && ") + c.command, out)) << out;
    // The -a makes grep search a binary file as text, and with -q only its exit status counts. For
    // the object streams the pattern wants /N directly after the length, so a /Filter written
    // between the two would fail here.
    ASSERT_TRUE(suitetest::run(scratch, std::string("grep -a -q '") + c.check + "' out.pdf", out))
        << "the producer did not make the form";
    ASSERT_TRUE(suitetest::run(scratch, "qpdf --check out.pdf", out)) << out;
    // The input must be free of warnings before signing; only then can a warning about the signed
    // file be put down to the signing.
    ASSERT_EQ(std::string::npos, out.find("WARNING")) << "the fixture itself is not clean: " << out;
    ASSERT_TRUE(suitetest::run(scratch, "pdftotext out.pdf before.txt", out)) << out;
    const std::string input = suitetest::readFile<std::string>(scratch.file("out.pdf"));

    std::string signedPdf;
    ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf)) << ctxtest::reportOf(ctx);
    checkSigned(input, signedPdf, c.name);
    // signed.pdf is the scratch copy of the result left by the signing and checking helpers, so
    // this has to come after them.
    ASSERT_TRUE(suitetest::run(scratch, "pdftotext signed.pdf after.txt", out)) << out;
    const std::string before = suitetest::readFile<std::string>(scratch.file("before.txt"));
    // Two empty texts would compare equal below. Finding the page's own word proves that pdftotext
    // really extracted something.
    EXPECT_NE(std::string::npos, before.find("Hello"));
    EXPECT_EQ(before, suitetest::readFile<std::string>(scratch.file("after.txt")));
    // A fatal assertion inside checkSigned returns only from that helper, not from this test, so
    // the loop has to ask for it and stop.
    if (HasFatalFailure())
      return;
  }
}

// A name that spells NUL cannot be written back: the document is refused as
// damaged and nothing is written; our own writer never writes "#00".
TEST_F(PdfPeerFiles, NameWithNulIsRefused)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(scratch.file("tools.py"), std::string(kTools));
  suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
  std::string out;
  // The patch also rebuilds the table, so the offsets stay right and the name is the only thing
  // left to object to. Read back, #00 is a zero byte in the middle of the key.
  ASSERT_TRUE(suitetest::run(scratch, "/usr/bin/python3 tools.py patch base.pdf '/Type /Catalog' "
                                      "'/Na#00me 1/Type /Catalog'",
                             out))
      << out;
  const std::string input = suitetest::readFile<std::string>(scratch.file("out.pdf"));
  std::string signedPdf;
  // 233 is the code for a damaged document, the same one the damaged files in
  // RefusalsNameTheirCause expect.
  EXPECT_EQ(233, signBytes(ctx, input, nullptr, signedPdf));
  EXPECT_TRUE(signedPdf.empty());

  // The length 4 is needed: built from the literal alone, the string would end at the zero byte
  // and hold just "/a", a name that can be written.
  PdfName name(std::string("/a\0b", 4));
  MemFile mem;
  // Checks the writer by itself, apart from the signer: it throws instead of writing such a name.
  EXPECT_THROW(name.write(&mem), PdfWriteException);
}

// A certification made with openssl cms over base.pdf: an update with the
// signature dictionary (DocMDP with the given /P, or none), its field and the
// catalog's /Perms. Arguments: P (or "none"), signer certificate, key.
const char kCertify[] = R"PY(import re, subprocess, sys
P, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
d = open('base.pdf', 'rb').read()
params = b'' if P == 'none' else b'/P ' + P.encode()
objs = {
    1: b'<</AcroForm <</Fields [8 0 R]/SigFlags 3>>/Pages 2 0 R/Perms <</DocMDP 7 0 R>>/Type /Catalog>>',
    7: b'<</Type /Sig/Filter /Adobe.PPKLite/SubFilter /adbe.pkcs7.detached/M (D:20270104120000Z)'
       b'/Reference [<</Type /SigRef/TransformMethod /DocMDP/TransformParams <</Type /TransformParams' + params +
       b'/V /1.2>>>>]/ByteRange [0000000000 0000000000 0000000000 0000000000]/Contents <' + b'0' * 16384 + b'>>>',
    8: b'<</FT /Sig/T (Certification)/V 7 0 R/Type /Annot/Subtype /Widget/Rect [0 0 0 0]/F 132/P 3 0 R>>',
}
out = d
offs = {}
for n, body in objs.items():
    offs[n] = len(out)
    out += b'%d 0 obj\n' % n + body + b'\nendobj\n'
x = len(out)
out += b'xref\n'
for n in sorted(offs):
    out += b'%d 1\n%010d 00000 n \n' % (n, offs[n])
prev = int(re.findall(rb'startxref\s+(\d+)', d)[-1])
out += (b'trailer\n<</ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]/Info 6 0 R'
        b'/Prev %d/Root 1 0 R/Size 9>>\nstartxref\n%d\n%%%%EOF\n' % (prev, x))
a = out.index(b'/Contents <', offs[7]) + 10
b = a + 16386
rng = b'[%010d %010d %010d %010d]' % (0, a, b, len(out) - b)
at = out.index(b'[0000000000 0000000000', offs[7])
out = out[:at] + rng + out[at + len(rng):]
open('ranges.bin', 'wb').write(out[:a] + out[b:])
subprocess.run(['openssl', 'cms', '-sign', '-binary', '-md', 'sha256', '-outform', 'DER', '-in', 'ranges.bin',
                '-signer', cert, '-inkey', key, '-out', 'cert.der'], check=True)
h = open('cert.der', 'rb').read().hex().encode()
out = out[:a + 1] + h + out[a + 1 + len(h):]
open('out.pdf', 'wb').write(out)
)PY";

// A certified document: DocMDP P 1 refuses any signature with its own code
// and writes nothing; P 2, P 3 and a DocMDP without /P (2) are signed, and
// the certification and the new signature both verify.
TEST_F(PdfPeerFiles, CertificationPermissionsAreRespected)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  // The script writes the signature in three steps whose order matters. It first reserves 16384
  // zero digits for /Contents and numbers of ten digits for /ByteRange. Then it fills in the real
  // ranges, which leave out the digits and their two angle brackets, 16386 bytes, and signs what
  // remains. Last it writes the signature's hex over the first zeros. Because nothing changes
  // length, the offsets in the table stay valid, and because the ranges are filled in before
  // signing, they are covered by the signature.
  suitetest::writeFile(scratch.file("certify.py"), std::string(kCertify));
  // The value p goes to the script as an argument; "none" leaves /P out, which has to behave like
  // 2.
  const struct {
    const char* p;
    int rc;
  } cases[] = {{"1", kPdfCertifiedCode}, {"2", 0}, {"3", 0}, {"none", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("P ") + c.p);
    suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
    std::string out;
    ASSERT_TRUE(suitetest::run(scratch, std::string("/usr/bin/python3 certify.py ") + c.p + " " +
                                            material_->dir.file("soft.pem") + " " + material_->dir.file("soft.key"),
                               out))
        << out;
    // The peer reads the fixture as one valid certification.
    suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " out.pdf", out);
    // Only the text printed by pdfsig decides here; the exit status of the call is not looked at.
    ASSERT_NE(std::string::npos, out.find("Signature is Valid.")) << out;
    const std::string input = suitetest::readFile<std::string>(scratch.file("out.pdf"));
    std::string signedPdf;
    ASSERT_EQ(c.rc, signBytes(ctx, input, nullptr, signedPdf)) << ctxtest::reportOf(ctx);
    // A refused document has no output to verify, so the case ends after the empty result and the
    // named cause have been checked.
    if (c.rc != 0) {
      EXPECT_TRUE(signedPdf.empty()) << "something was written";
      EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("DocMDP")) << ctxtest::reportOf(ctx);
      continue;
    }
    // Two signatures are expected this time, the certification already in the input and the one
    // just added.
    checkSigned(input, signedPdf, c.p, 2);
  }
}

// Each refusal has its own code and the report names its cause: encrypted
// (and whether a password opens it), a feature not supported, damaged with
// what was found where. Nothing is written.
TEST_F(PdfPeerFiles, RefusalsNameTheirCause)
{
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  // The cause is searched for as a plain substring of the report. The last one stops before the
  // byte number, so it does not depend on where the object lies. Both encryption cases share one
  // code, and only the text tells whether a password would help. The stream labeled LZWDecode
  // holds plain rows, so the refusal has to come from the filter's name and not from a failed
  // decoding.
  const struct {
    const char* name;
    const char* command;
    int rc;
    const char* cause;
  } cases[] = {
      {"user password", "qpdf --encrypt user owner 256 -- base.pdf out.pdf", kPdfEncryptedCode,
       "protected with a user password; only that password opens it"},
      {"another security handler",
       "qpdf --encrypt '' o 128 --use-aes=y -- base.pdf e.pdf && "
       "/usr/bin/python3 tools.py patch e.pdf '/Filter /Standard' '/Filter /Other.Handler'",
       kPdfEncryptedCode, "security handler /Other.Handler, which no password opens here"},
      {"unsupported filter", "/usr/bin/python3 tools.py xref lzw", kPdfUnsupportedCode,
       "Unsupported filter of a cross-reference stream: /LZWDecode"},
      {"startxref beyond the file",
       "/usr/bin/python3 -c \"import re; d=open('base.pdf','rb').read(); "
       "open('out.pdf','wb').write(re.sub(rb'startxref\\n\\d+', b'startxref\\n99999999', d))\"",
       233, "Invalid offset of the cross-reference section: 99999999"},
      {"damaged page object", "/usr/bin/python3 tools.py patch base.pdf '/Type /Page>>' '/Type /Page>> @@@'", 233,
       "Unexpected PDF token &quot;@@@&quot; (the object listed at byte "},  // as the XML report holds it
  };
  suitetest::writeFile(scratch.file("tools.py"), std::string(kTools));
  // One context serves all the cases, so the causes should stay distinct: a text left from an
  // earlier case then cannot satisfy a later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
    std::string out;
    ASSERT_TRUE(suitetest::run(scratch, std::string("rm -f out.pdf && ") + c.command, out)) << out;
    const std::string input = suitetest::readFile<std::string>(scratch.file("out.pdf"));
    std::string signedPdf;
    // These checks are not fatal, so a wrong code still lets the output and the report be examined
    // in the same run.
    EXPECT_EQ(c.rc, signBytes(ctx, input, nullptr, signedPdf));
    EXPECT_TRUE(signedPdf.empty());
    EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find(c.cause)) << ctxtest::reportOf(ctx);
  }
}

// Covers offsets that do not fit in 32 bits. Unlike the other tests it calls PdfSigner on two open
// files instead of using signBytes, so neither document has to fit into a string in memory, and
// the results are compared by external programs for the same reason.
TEST_F(PdfPeerFiles, SparseFileBeyondFourGibibytesSignsAndVerifies)
{
  SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
  // The free space is the count of blocks open to ordinary users times the fragment size, widened
  // to 64 bits before multiplying. The limit of 10 * 2^30 bytes is more than twice the 4.4 GB to
  // be written. If statvfs fails, that counts as no room and the test is skipped.
  struct statvfs fs {};
  // The output is written whole (4.4 GB) beside the sparse input.
  const bool room = statvfs(scratch.path().c_str(), &fs) == 0 &&
                    static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize > (std::uint64_t(10) << 30);
  SUITE_SKIP_UNLESS(room, "too little free disk for the 4.4 GB signed file");
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
  // The size is chosen to pass 2^32, which is 4294967296.
  suitetest::writeFile(scratch.file("sparse.py"), pdfsigntest::sparsePdfScript("big.pdf", 4400000000ull));
  std::string out;
  ASSERT_TRUE(suitetest::run(scratch, "/usr/bin/python3 sparse.py && qpdf --check big.pdf", out)) << out;
  ASSERT_EQ(std::string::npos, out.find("WARNING")) << out;
  ASSERT_TRUE(suitetest::run(scratch, "pdftotext big.pdf before.txt", out)) << out;

  File in;
  File signedFile;
  ASSERT_EQ(0, in.open(scratch.file("big.pdf").c_str(), "rb"));
  // Also guards the length itself: 4400000000 cut to 32 bits would be 105032704 and fail here. The
  // 1 is widened before the shift, as shifting a 32-bit 1 by 32 places is undefined.
  ASSERT_GT(in.length(), std::int64_t(1) << 32);
  ASSERT_EQ(0, signedFile.open(scratch.file("signed.pdf").c_str(), "w+b"));
  PdfSigner signer(ctx);
  // Not a fatal check, so that both files are still closed when signing fails; the test then
  // returns further down.
  EXPECT_EQ(0, signer.sign(&in, &signedFile, 0)) << ctxtest::reportOf(ctx);
  // Has to be read while the file is open; cmp needs it below.
  const std::int64_t inputSize = in.length();
  in.close();
  // Closed before any other program reads signed.pdf, so that no written data is still held in a
  // buffer.
  signedFile.close();
  // HasFailure also counts the non-fatal check on the signer, which HasFatalFailure would miss.
  if (HasFailure())
    return;

  // Compares only as many bytes as the input has: the signed file must begin with the input
  // unchanged, and everything new must follow it.
  EXPECT_TRUE(suitetest::run(scratch, "cmp -n " + std::to_string(inputSize) + " big.pdf signed.pdf", out)) << out;
  EXPECT_TRUE(suitetest::run(scratch, "qpdf --check signed.pdf", out)) << out;
  EXPECT_EQ(std::string::npos, out.find("WARNING")) << out;
  suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " signed.pdf", out);
  EXPECT_NE(std::string::npos, out.find("Signature is Valid.")) << out;
  // pdfsig prints this when the signed ranges reach the end of the file, so it shows that the
  // large offsets in /ByteRange are right too.
  EXPECT_NE(std::string::npos, out.find("Total document signed")) << out;
  EXPECT_TRUE(suitetest::run(scratch, "pdftotext signed.pdf after.txt", out)) << out;
  EXPECT_EQ(suitetest::readFile<std::string>(scratch.file("before.txt")),
            suitetest::readFile<std::string>(scratch.file("after.txt")));
  // Frees the gigabytes at once when the test gets this far.
  EXPECT_TRUE(suitetest::run(scratch, "rm -f big.pdf signed.pdf", out)) << out;
}

// A form that asks the reader to draw its fields (pikepdf: a text field and
// a combo box with values and no appearance): the page renders the same
// after signing, and the flag is still set.
TEST_F(PdfPeerFiles, FormWithNeedAppearancesRendersTheSame)
{
  SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
  MRVctx* ctx = signingContext();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
  suitetest::writeFile(scratch.file("form.py"), R"PY(import pikepdf
from pikepdf import Array, Dictionary, Name, String
p = pikepdf.open('base.pdf')
page = p.pages[0].obj
helv = Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica)
def field(**k):
    return p.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, F=4, P=page,
                                      DA=String('/Helv 12 Tf 0 g'), **k))
text = field(FT=Name.Tx, T=String('name'), V=String('Filled value'), Rect=[72, 600, 300, 630])
combo = field(FT=Name.Ch, Ff=131072, T=String('choice'), Opt=Array([String('first'), String('second')]),
              V=String('second'), Rect=[72, 550, 300, 580])
page.Annots = Array([text, combo])
p.Root.AcroForm = Dictionary(Fields=Array([text, combo]), NeedAppearances=True, DA=String('/Helv 0 Tf 0 g'),
                             DR=Dictionary(Font=Dictionary(Helv=helv)))
p.save('out.pdf')
)PY");
  std::string out;
  // The pages are drawn at 40 dots per inch, which keeps the images small. Both runs have to use
  // the same resolution, or the images could not be equal.
  ASSERT_TRUE(suitetest::run(scratch, "/usr/bin/python3 form.py && pdftoppm -r 40 -png out.pdf before", out)) << out;
  const std::string input = suitetest::readFile<std::string>(scratch.file("out.pdf"));
  std::string signedPdf;
  ASSERT_EQ(0, signBytes(ctx, input, nullptr, signedPdf)) << ctxtest::reportOf(ctx);
  checkSigned(input, signedPdf, "form");
  ASSERT_TRUE(suitetest::run(scratch, "pdftoppm -r 40 -png signed.pdf after", out)) << out;
  // pdftoppm adds the page number to the given prefix, which makes before-1.png for the single
  // page.
  const std::string before = suitetest::readFile<std::string>(scratch.file("before-1.png"));
  // Without this, two empty results would count as the same picture.
  ASSERT_FALSE(before.empty());
  // Compared byte for byte, as the same program with the same options draws both. EXPECT_TRUE is
  // used with == so that a difference does not print two binary images into the log.
  EXPECT_TRUE(before == suitetest::readFile<std::string>(scratch.file("after-1.png")))
      << "the signed page renders differently";
  // A failed assert ends Python with a non-zero status, which is how the result gets back to the
  // test. The flag is read from the signed file, since the catalog's form dictionary is where a
  // new signature field has to be listed and the flag could be lost there.
  suitetest::writeFile(scratch.file("flag.py"), "import pikepdf\n"
                                                "assert bool(pikepdf.open('signed.pdf').Root.AcroForm.NeedAppearances)\n");
  EXPECT_TRUE(suitetest::run(scratch, "/usr/bin/python3 flag.py", out)) << out;
}

}  // namespace
