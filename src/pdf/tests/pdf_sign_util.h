// The signing tests' fixture: an authenticated context over the RSA key file
// of the core's test material, the producer files, and the outside checks
// every signed file must pass (qpdf, pdfsig with an NSS database trusting
// the test CA, openssl cms over the byte ranges, pikepdf).
#ifndef MRVPDF_TESTS_PDF_SIGN_UTIL_H
#define MRVPDF_TESTS_PDF_SIGN_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "MemFile.h"
#include "pdf_docutil.h"
#include "pdfappearance.h"
#include "pdfsigner.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/tests/core/ctx_fixture.h"

namespace pdfsigntest {

// A file another program cuts short at `endAt` while it is read: once a read
// asks for `bulk` octets or more, nothing at or past `endAt` is read any more,
// though its length stays the one taken before. Writes go through.
class ShrinkingFile : public GenericFile {
public:
  ShrinkingFile(GenericFile& file, std::int64_t endAt, std::uint64_t bulk) : file_(file), endAt_(endAt), bulk_(bulk) {}
  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
  {
    if (count >= bulk_)
      shrunk_ = true;
    std::uint64_t want = count;
    if (shrunk_) {
      const std::int64_t at = file_.get_pos();
      want = at >= endAt_ ? 0 : std::min<std::uint64_t>(count, static_cast<std::uint64_t>(endAt_ - at));
    }
    std::uint64_t got = 0;
    const short rc = want != 0 ? file_.read(want, buff, &got) : 0;
    if (readCount != nullptr)
      *readCount = got;
    return rc;
  }
  short write(std::uint64_t count, const void* buff) override { return file_.write(count, buff); }
  short set_pos(std::int64_t pos) override { return file_.set_pos(pos); }
  std::int64_t get_pos() const override { return file_.get_pos(); }
  std::int64_t length() const override { return file_.length(); }
  bool shrunk() const { return shrunk_; }

private:
  GenericFile& file_;
  std::int64_t endAt_;
  std::uint64_t bulk_;
  bool shrunk_ = false;
};

inline std::string bytesOf(const MemFile& m)
{
  return m.pBuf != nullptr && m.len > 0 ? std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len))
                                        : std::string();
}

// /ByteRange of the newest signature dictionary in the text.
inline std::vector<long> lastByteRange(const std::string& pdf)
{
  std::vector<long> r;
  const std::size_t at = pdf.rfind("/ByteRange");
  if (at == std::string::npos)
    return r;
  std::size_t i = pdf.find('[', at);
  if (i == std::string::npos)
    return r;
  ++i;
  for (int k = 0; k < 4; ++k) {
    while (i < pdf.size() && pdf[i] == ' ')
      ++i;
    std::size_t j = i;
    while (j < pdf.size() && pdf[j] >= '0' && pdf[j] <= '9')
      ++j;
    if (j == i)
      return {};
    r.push_back(std::stol(pdf.substr(i, j - i)));
    i = j;
  }
  return r;
}

// An incremental update appended to `pdf` by hand: `objects` are complete
// "N 0 obj ... endobj" texts; the trailer repeats /Root and /Size, /Prev
// points at the last startxref.
inline std::string appendRevision(const std::string& pdf, const std::vector<std::pair<int, std::string>>& objects)
{
  std::string out = pdf;
  if (out.back() != '\n')
    out += "\n";
  std::vector<std::pair<int, std::size_t>> offsets;
  for (const auto& o : objects) {
    offsets.emplace_back(o.first, out.size());
    out += std::to_string(o.first) + " 0 obj\n" + o.second + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n";
  for (const auto& o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o.second);
    out += std::to_string(o.first) + " 1\n" + line;
  }
  const std::size_t sx = pdf.rfind("startxref");
  const long prev = std::stol(pdf.substr(sx + 10));
  const std::size_t t = pdf.rfind("trailer");
  const std::string tail = pdf.substr(t == std::string::npos ? 0 : t);
  // The number after a key of the last trailer.
  auto after = [&tail](const char* key) -> std::string {
    std::size_t at = tail.find(key);
    if (at == std::string::npos)
      return std::string();
    at += std::strlen(key);
    while (at < tail.size() && tail[at] == ' ')
      ++at;
    std::size_t end = at;
    while (end < tail.size() && std::isdigit(static_cast<unsigned char>(tail[end])))
      ++end;
    return tail.substr(at, end - at);
  };
  const std::string rootNumber = after("/Root");
  const std::string root = (rootNumber.empty() ? std::string("1") : rootNumber) + " 0 R";
  const std::string sizeText = after("/Size");
  int size = sizeText.empty() ? 0 : std::stoi(sizeText);
  for (const auto& o : objects)
    size = std::max(size, o.first + 1);
  out += "trailer\n<</Root " + root + "/Size " + std::to_string(size) + "/Prev " + std::to_string(prev) +
         ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The base document with an update as a caller of the two external steps
// makes it: the field, its widget and a signature dictionary whose /Contents
// slot has the fixed width of those steps, its /ByteRange filled in. The
// byte ranges go to `range`.
inline std::string callerSlotDocument(std::vector<long>& range)
{
  const std::string base = pdftest::baseDocument();
  const std::size_t sx = base.rfind("startxref\n");
  const long prev = sx == std::string::npos ? 0 : std::stol(base.substr(sx + 10));
  std::string pdf = base;
  std::vector<std::size_t> at(9, 0);
  auto object = [&](int n, const std::string& body) {
    at[static_cast<std::size_t>(n)] = pdf.size();
    pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  object(1, "<</AcroForm <</Fields [8 0 R]/SigFlags 3>>/Pages 2 0 R/Type /Catalog>>");
  object(3, "<</Annots [8 0 R]/Contents 4 0 R/MediaBox [0 0 595.276 841.89]/Parent 2 0 R"
            "/Resources <</Font <</F1 <</BaseFont /Helvetica/Subtype /Type1/Type /Font>>>>>>/Type /Page>>");
  const std::string placeholder = "[0 0 0 0" + std::string(32, ' ') + "]";
  object(7, "<</ByteRange " + placeholder + "/Contents <" + std::string(kPdfContentsWidth - 2, '0') +
                ">/Filter /Adobe.PPKLite/M (D:20260101120000Z)/SubFilter /ETSI.CAdES.detached/Type /Sig>>");
  object(8, "<</F 132/FT /Sig/P 3 0 R/Rect [0 0 0 0]/Subtype /Widget/T (Signature1)/Type /Annot/V 7 0 R>>");
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 2\n" + pdftest::FileBuilder::entry(0, 65535, 'f') + pdftest::FileBuilder::entry(at[1], 0, 'n') +
         "3 1\n" + pdftest::FileBuilder::entry(at[3], 0, 'n') + "7 2\n" + pdftest::FileBuilder::entry(at[7], 0, 'n') +
         pdftest::FileBuilder::entry(at[8], 0, 'n') +
         "trailer\n<</ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]/Info 6 0 R/Prev " +
         std::to_string(prev) + "/Root 1 0 R/Size 9>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::size_t slot = pdf.find("/Contents <", at[7]) + 10;
  const std::size_t after = slot + kPdfContentsWidth;
  std::string ranges = "[0 " + std::to_string(slot) + " " + std::to_string(after) + " " +
                       std::to_string(pdf.size() - after);
  ranges += std::string(placeholder.size() - 1 - ranges.size(), ' ') + "]";
  pdf.replace(pdf.find(placeholder, at[7]), placeholder.size(), ranges);
  range = {0, static_cast<long>(slot), static_cast<long>(after), static_cast<long>(pdf.size() - after)};
  return pdf;
}

class SignFixture : public ctxtest::CoreCtx {
protected:
  static void SetUpTestSuite()
  {
    ctxtest::CoreCtx::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    // An NSS database that trusts the test CA, for pdfsig.
    std::string out;
    if (!suitetest::run(material_->dir, "mkdir -p nss && certutil -N -d sql:nss --empty-password && "
                                        "certutil -A -d sql:nss -n ca -t CT,C,C -i ca.crt",
                        out))
      material_->failed = "nss: " + out;
    suitetest::writeFile(material_->dir.file("base.pdf"), pdftest::baseDocument());
  }

  // The outside checks of checkSigned and the database pdfsig reads.
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
    SUITE_NEED_PROGRAM("pk12util", "libnss3-tools");
    SUITE_NEED_PATH("/usr/lib/python3/dist-packages/pikepdf", "python3-pikepdf");
    ctxtest::CoreCtx::SetUp();
  }

  // base.pdf signed by pdfsig with the software signer's key ("bob" in the
  // NSS database), written as `name` in `scratch`; empty after a failure.
  std::string pdfsigSignedBase(const suitetest::ScratchDir& scratch, const std::string& name)
  {
    std::string out;
    const std::string nss = material_->dir.file("nss");
    if (!suitetest::run(material_->dir,
                        "test -e bob-nss.p12 || (openssl pkcs12 -export -in soft.pem -inkey soft.key "
                        "-passout pass: -name bob -out bob-nss.p12 && pk12util -i bob-nss.p12 -d sql:nss -W '')",
                        out)) {
      ADD_FAILURE() << "the key did not go into the NSS database: " << out;
      return "";
    }
    if (!suitetest::run(scratch, "cp " + material_->dir.file("base.pdf") + " b.pdf && pdfsig -add-signature -nssdir sql:" +
                                     nss + " -nick bob b.pdf " + name,
                        out)) {
      ADD_FAILURE() << "pdfsig did not sign: " << out;
      return "";
    }
    return suitetest::readFile<std::string>(scratch.path() + "/" + name);
  }

  MRVctx* signingContext()
  {
    MRVctx* ctx = init(fileProfile(), 0);
    if (ctx == nullptr)
      return nullptr;
    EXPECT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
    int rc = mrvAuthenticateEx(ctx, 0);
    if (rc == 158) {
      EXPECT_EQ(1, ctx->dbManager.createDb());
      EXPECT_EQ(0, mrvStorePIN(ctx, 1, ctxtest::kPin));
      rc = mrvAuthenticateEx(ctx, 0);
    }
    EXPECT_EQ(0, rc) << ctxtest::reportOf(ctx);
    (void)mrvStorePIN(ctx, 1, ctxtest::kPin);
    return rc == 0 ? ctx : nullptr;
  }

  // A producer file made in the scratch directory (apply pdftest::needOf(p)
  // first); empty, with a failure, when the producer did not make one.
  std::string produce(const pdftest::Producer& p)
  {
    suitetest::writeFile(scratch.file("base.pdf"), pdftest::baseDocument());
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, std::string("rm -f out.pdf && ") + p.command, out)) << p.name << out;
    const std::string made = suitetest::readFile<std::string>(scratch.file("out.pdf"));
    EXPECT_FALSE(made.empty()) << p.name << ": no out.pdf";
    return made;
  }

  // Signs `input` with `app` (null: invisible); the result code, the output in `signedPdf`.
  int signBytes(MRVctx* ctx, const std::string& input, PdfSigAppCtx* app, std::string& signedPdf, int ts = 0)
  {
    std::string in = input;
    MemFile inFile(&in[0], static_cast<long>(in.size()), 0);
    MemFile outFile;
    PdfSigner signer(ctx);
    signer.appCtx = app;
    const int rc = signer.sign(&inFile, &outFile, ts);
    signedPdf = bytesOf(outFile);
    return rc;
  }

  // Every outside check of a signed file; `what` names the case.
  void checkSigned(const std::string& input, const std::string& signedPdf, const std::string& what, int signatures = 1)
  {
    SCOPED_TRACE(what);
    ASSERT_GT(signedPdf.size(), input.size());
    EXPECT_EQ(0, signedPdf.compare(0, input.size(), input)) << "the input is not an unchanged prefix";
    suitetest::writeFile(scratch.file("signed.pdf"), signedPdf);
    std::string out;
    EXPECT_TRUE(suitetest::run(scratch, "qpdf --check signed.pdf", out)) << out;
    EXPECT_EQ(std::string::npos, out.find("WARNING")) << out;

    const std::vector<long> r = lastByteRange(signedPdf);
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(0, r[0]);
    // The gap is the /Contents string alone: "<", the hex of the DER and its
    // "0" padding, ">".
    ASSERT_GT(r[2] - r[1], 2);
    EXPECT_EQ(0, (r[2] - r[1]) % 2);
    EXPECT_EQ(static_cast<long>(signedPdf.size()), r[2] + r[3]);
    EXPECT_EQ('<', signedPdf[static_cast<std::size_t>(r[1])]);
    EXPECT_EQ('>', signedPdf[static_cast<std::size_t>(r[2] - 1)]);
    EXPECT_EQ(0, signedPdf.compare(static_cast<std::size_t>(r[1]) - 10, 10, "/Contents ")) << "not the /Contents slot";
    const std::string hex =
        signedPdf.substr(static_cast<std::size_t>(r[1] + 1), static_cast<std::size_t>(r[2] - r[1] - 2));
    std::string der;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      der.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // The DER ends where its outer length says; the rest is padding.
    const unsigned char* d = reinterpret_cast<const unsigned char*>(der.data());
    ASSERT_EQ(0x30, d[0]);
    std::size_t total = 0;
    if (d[1] == 0x82)
      total = 4 + (static_cast<std::size_t>(d[2]) << 8 | d[3]);
    else if (d[1] == 0x83)
      total = 5 + (static_cast<std::size_t>(d[2]) << 16 | static_cast<std::size_t>(d[3]) << 8 | d[4]);
    ASSERT_GT(total, 0u);
    der.resize(total);
    for (char c : hex.substr(2 * total))
      ASSERT_EQ('0', c);
    for (char c : hex.substr(0, 2 * total))
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << "upper-case or stray digit";
    suitetest::writeFile(scratch.file("sig.der"), der);
    suitetest::writeFile(scratch.file("ranges.bin"),
                         signedPdf.substr(0, static_cast<std::size_t>(r[1])) +
                             signedPdf.substr(static_cast<std::size_t>(r[2])));
    EXPECT_TRUE(suitetest::run(scratch,
                               "openssl cms -verify -binary -inform DER -in sig.der -content ranges.bin -CAfile " +
                                   material_->dir.file("ca.crt") + " -purpose any -out /dev/null",
                               out))
        << out;
    EXPECT_TRUE(suitetest::run(scratch, "openssl cms -cmsout -print -inform DER -in sig.der > cms.txt", out)) << out;
    const std::string printed = suitetest::readFile<std::string>(scratch.file("cms.txt"));
    EXPECT_NE(std::string::npos, printed.find("contentType")) << printed;
    EXPECT_NE(std::string::npos, printed.find("messageDigest"));
    EXPECT_NE(std::string::npos, printed.find("id-smime-aa-signingCertificateV2"));
    // The signer's own attributes: a time-stamp token below carries its own.
    EXPECT_EQ(std::string::npos, printed.substr(0, printed.find("unsignedAttrs")).find("signingTime"));
    EXPECT_NE(std::string::npos, printed.find("eContent: <ABSENT>")) << "the content is not detached";

    suitetest::run(scratch, "pdfsig -nssdir sql:" + material_->dir.file("nss") + " signed.pdf", out);
    std::size_t valid = 0;
    for (std::size_t at = out.find("Signature is Valid."); at != std::string::npos;
         at = out.find("Signature is Valid.", at + 1))
      ++valid;
    EXPECT_EQ(static_cast<std::size_t>(signatures), valid) << out;
    EXPECT_NE(std::string::npos, out.rfind("Total document signed")) << out;
  }
};

// A Python script that writes `out` from base.pdf (the six-object document of
// pdftest::baseDocument) with a hole of `hole` NUL octets (white space to a
// reader) between its header and its objects: a sparse file that large.
inline std::string sparsePdfScript(const std::string& out, unsigned long long hole)
{
  return "import re\n"
         "d = open('base.pdf', 'rb').read()\n"
         "head = d[:d.find(b'1 0 obj')]\n"
         "hole = " + std::to_string(hole) + "\n"
         "offs = {}\n"
         "with open('" + out + "', 'wb') as f:\n"
         "    f.write(head)\n"
         "    f.seek(hole)\n"
         "    at = hole\n"
         "    for m in re.finditer(rb'(\\d+) 0 obj.*?endobj\\n', d, re.S):\n"
         "        offs[int(m.group(1))] = at\n"
         "        f.write(m.group(0))\n"
         "        at += len(m.group(0))\n"
         "    x = b'xref\\n0 7\\n0000000000 65535 f \\n' + b''.join(b'%010d 00000 n \\n' % offs[n] for n in range(1, 7))\n"
         "    t = d[d.rfind(b'trailer'):d.rfind(b'startxref')]\n"
         "    f.write(x + t + b'startxref\\n%d\\n%%%%EOF\\n' % at)\n";
}

}  // namespace pdfsigntest

#endif
