// The engine's further file operations against the peers: protected files
// open with openssl, added time-stamps pass `openssl ts -verify` over the
// signature value, LONG and archive forms read back as 9 and 12 while openssl,
// xmlsec1 and pdfsig still accept the files, extraction gives back the signed
// bytes, and the report lines carry the digest and the signature kinds.
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QXmlStreamReader>

#include <cctype>

#include <cstdint>
#include <string>

#include "MemFile.h"
#include "src/pdf/pdfsigner.h"
#include "ops_fixture.h"

namespace {

// The engine's report holding only its own line, as getMrvReportText gives
// it: one document in a root of the core's name.
QString engineReport(const std::string& line)
{
  const QString root = QString::fromLatin1(kReportRootName);
  return QStringLiteral("<?xml version=\"1.0\"?>\n<") + root + QStringLiteral(">\n    <I>") +
         QString::fromStdString(line).toHtmlEscaped() + QStringLiteral("</I>\n</") + root + QStringLiteral(">\n");
}

using opstest::EngineOps;

struct Stamp {
  std::string bytes;
  struct timespec mtime;
};

Stamp stampOf(const std::string& path)
{
  Stamp s{suitetest::readFile<std::string>(path), {}};
  struct stat st;
  if (::stat(path.c_str(), &st) == 0)
    s.mtime = st.st_mtim;
  return s;
}

bool sameStamp(const Stamp& a, const Stamp& b)
{
  return a.bytes == b.bytes && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

class EngineProtect : public EngineOps {
protected:
  // The body of a MIME message (after its first empty line) in a file of its
  // own; empty when there is none.
  std::string mimeBody(const std::string& name) const
  {
    const std::string m = bytes(name);
    std::size_t at = m.find("\r\n\r\n");
    std::size_t skip = 4;
    const std::size_t lf = m.find("\n\n");
    if (at == std::string::npos || (lf != std::string::npos && lf < at)) {
      at = lf;
      skip = 2;
    }
    if (at == std::string::npos)
      return std::string();
    suitetest::writeFile(file(name + ".body"), m.substr(at + skip));
    return name + ".body";
  }
};

// Sign only and sign-and-encrypt, CMS and S/MIME: openssl opens each (the
// encrypted ones after decrypting with the recipient's key) and gives back
// the document; with "Timestamp" 5 the signer carries a time-stamp token
// over its signature value.
TEST_F(EngineProtect, SignsAndEncryptsForOpenssl)
{
  makeRecipient();
  ASSERT_FALSE(HasFatalFailure());
  const std::string list = opstest::certificateList(bytes("rcpt.der"));
  struct Case {
    const char* name;
    SgnFormatGui format;
    bool encrypt;
    long timestamp;
  };
  const Case cases[] = {
      {"CMS signed, time-stamped", SGN_FORMAT_CADES_CMS, false, 5},
      {"S/MIME signed", SGN_FORMAT_CADES_SMIME, false, 0},
      {"CMS signed and encrypted", SGN_FORMAT_CADES_CMS, true, 0},
      {"S/MIME signed and encrypted", SGN_FORMAT_CADES_SMIME, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->settings->Timestamp = c.timestamp;
    (void)::remove(file("out.pem").c_str());
    auto t = task(MRV_OP_PROTECT, "doc.txt", "out.pem");
    t->signatureFormat = c.format;
    const int rc = engine->createPkcs7SignatureAndEncrypt(t, c.encrypt ? list.data() : nullptr,
                                                          static_cast<long>(list.size()), nullptr);
    ASSERT_LE(rc, 10) << report();
    EXPECT_FALSE(engine->coreReportText.isEmpty());
    const bool smime = c.format == SGN_FORMAT_CADES_SMIME;
    // S/MIME comes with a binary transfer encoding, which openssl's S/MIME
    // reader does not take: its body is the DER that openssl cms reads.
    std::string message = "out.pem";
    std::string log;
    if (smime) {
      EXPECT_NE(std::string::npos, bytes(message).find(c.encrypt ? "enveloped-data" : "signed-data"));
      message = mimeBody(message);
      ASSERT_FALSE(message.empty());
    }
    std::string signedFile = message;
    if (c.encrypt) {
      ASSERT_TRUE(sh("openssl cms -decrypt -binary -inform DER -in " + derOfCms(message) +
                         " -recip rcpt.pem -inkey rcpt.key -out dec.bin",
                     &log))
          << log;
      signedFile = smime ? mimeBody("dec.bin") : "dec.bin";
      ASSERT_FALSE(signedFile.empty());
    }
    const std::string der = derOfCms(signedFile);
    ASSERT_FALSE(der.empty());
    ASSERT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + ca() + " -out got.bin", &log))
        << log;
    const std::string got = bytes("got.bin");
    ASSERT_GE(got.size(), content.size());
    // S/MIME signs the document as a MIME part.
    EXPECT_EQ(content, smime ? got.substr(got.size() - content.size()) : got);
    EXPECT_EQ(c.timestamp >= 5 ? 1 : 0, verifiedSignatureTimeStamps(signedFile));
  }
}

// Protecting as XAdES (or any format but CMS and S/MIME) is refused with 141
// before anything is written.
TEST_F(EngineProtect, OtherFormatsAreRefusedUntouched)
{
  for (SgnFormatGui format : {SGN_FORMAT_XADES, SGN_FORMAT_PADES, SGN_FORMAT_NONE}) {
    auto t = task(MRV_OP_PROTECT, "doc.txt", "out.pem");
    t->signatureFormat = format;
    EXPECT_EQ(141, engine->createPkcs7SignatureAndEncrypt(t, nullptr, 0, nullptr)) << format;
    EXPECT_FALSE(exists("out.pem"));
  }
}

// Time-stamps added to attached and detached CMS signatures, made by openssl
// and by the core: one token over the signer's signature value each.
TEST_F(EngineOps, TimeStampsAttachedAndDetachedSignatures)
{
  opensslSign("att.p7m", false);
  opensslSign("det.p7s", true);
  auto made = task(MRV_OP_PROTECT, "doc.txt", "core.p7m");
  made->signatureFormat = SGN_FORMAT_CADES_CMS;
  ASSERT_LE(engine->createPkcs7SignatureAndEncrypt(made, nullptr, 0, nullptr), 10) << report();
  struct Case {
    const char* input;
    bool detached;
  };
  for (const Case& c : {Case{"att.p7m", false}, Case{"det.p7s", true}, Case{"core.p7m", false}}) {
    SCOPED_TRACE(c.input);
    const std::string out = std::string(c.input) + ".ts";
    auto t = task(MRV_OP_TIMESTAMP, c.input, out);
    t->detached = c.detached ? 1 : 0;
    const int rc = engine->timestamp(t);
    ASSERT_LE(rc, 10) << report();
    EXPECT_EQ(1, verifiedSignatureTimeStamps(out));
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + derOfCms(out) + " -CAfile " + ca() +
                       (c.detached ? " -content doc.txt" : "") + " -out got.bin",
                   &log))
        << log;
  }
}

// Without an answering time-stamp server the operation fails with an error
// code and leaves no output behind.
TEST_F(EngineOps, TimeStampWithoutServerFailsWithoutOutput)
{
  opensslSign("att.p7m", false);
  opensslSign("det.p7s", true);
  tsa.reset();
  for (bool detached : {false, true}) {
    auto t = task(MRV_OP_TIMESTAMP, detached ? "det.p7s" : "att.p7m", "stamped.p7m");
    t->detached = detached ? 1 : 0;
    EXPECT_GT(engine->timestamp(t), 10) << detached;
    EXPECT_FALSE(exists("stamped.p7m")) << detached;
  }
}

// ------------------------------------------------------------ LONG and archive

enum class Kind { CmsAttached, CmsDetached, Xades, Pdf };

class EngineForms : public EngineOps {
protected:
  // The signed input of a kind, its task fields and the peer's check.
  void prepare(Kind kind, QSharedPointer<MVTaskParam> t)
  {
    switch (kind) {
    case Kind::CmsAttached:
      opensslSign("in.sig", false);
      t->protectionType = SIG_PKCS7_SIGNED_DATA;
      t->signatureType = SGN_TYPE_ENVELOPING;
      break;
    case Kind::CmsDetached:
      opensslSign("in.sig", true);
      t->protectionType = SIG_PKCS7_SIGNED_DATA;
      t->signatureType = SGN_TYPE_DETACHED;
      t->detached = 1;
      t->detachedFiles << qfile("doc.txt");
      break;
    case Kind::Xades:
      suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\"?>\n<faktura><kwota>12.50</kwota></faktura>\n");
      coreSignXml("doc.xml", "in.sig");
      t->protectionType = SIG_XML;
      t->signatureType = SGN_TYPE_ENVELOPED;
      t->signatureFormat = SGN_FORMAT_XADES;
      break;
    case Kind::Pdf: {
      std::string log;
      ASSERT_TRUE(sh("/usr/bin/python3 -c \"import pikepdf\np = pikepdf.new()\np.add_blank_page()\n"
                     "p.save('blank.pdf')\"",
                     &log))
          << log;
      const std::string blank = bytes("blank.pdf");
      MemFile in(const_cast<char*>(blank.data()), static_cast<long>(blank.size()), 0);
      MemFile out;
      PdfSigner signer(engine->ctx);
      ASSERT_LE(signer.sign(&in, &out, 1), 10) << report();
      std::string made(static_cast<std::size_t>(out.length()), '\0');
      ASSERT_EQ(0, out.set_pos(0));
      ASSERT_EQ(0, out.read(made.size(), &made[0]));
      suitetest::writeFile(file("in.sig"), made);
      t->protectionType = SIG_PDF;
      t->signatureType = SGN_TYPE_ENVELOPED;
      t->signatureFormat = SGN_FORMAT_PADES;
      break;
    }
    }
  }

  void peerAccepts(Kind kind, const std::string& name)
  {
    std::string log;
    switch (kind) {
    case Kind::CmsAttached:
    case Kind::CmsDetached:
      EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + derOfCms(name) + " -CAfile " + ca() +
                         (kind == Kind::CmsDetached ? " -content doc.txt" : "") + " -out got.bin",
                     &log))
          << log;
      EXPECT_EQ(content, bytes("got.bin"));
      break;
    case Kind::Xades:
      EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + ca() +
                         " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties " + name + " 2>&1",
                     &log))
          << log;
      break;
    case Kind::Pdf: {
      ASSERT_TRUE(sh("rm -rf nss && mkdir nss && certutil -N -d sql:nss --empty-password && "
                     "certutil -A -d sql:nss -n ca -t CT,C,C -i " + ca(),
                     &log))
          << log;
      sh("pdfsig -nssdir sql:nss " + name, &log);
      EXPECT_NE(std::string::npos, log.find("Signature #1:")) << log;
      EXPECT_NE(std::string::npos, log.find("Signature is Valid.")) << log;
      break;
    }
    }
  }
};

struct FormCase {
  const char* name;
  Kind kind;
  bool archive;
};

class EngineFormsP : public EngineForms, public ::testing::WithParamInterface<FormCase> {};

// The form read back is 9 (LONG) or 12 (archive), the peer still accepts the
// file, and the input (read-only on disk) keeps its bytes and its time.
TEST_P(EngineFormsP, ExtendsAndLeavesTheInputAlone)
{
  const FormCase& c = GetParam();
  if (c.kind == Kind::Xades)
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  if (c.kind == Kind::Pdf) {
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
    SUITE_NEED(opstest::havePythonModule("pikepdf"), "no python3 module pikepdf", "python3-pikepdf");
  }
  auto t = task(c.archive ? MRV_OP_ADD_ARCHIVE : MRV_OP_ADD_LONG, "in.sig", "out.sig");
  prepare(c.kind, t);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(0, ::chmod(file("in.sig").c_str(), 0444));
  const Stamp before = stampOf(file("in.sig"));
  const SgnTypeGui typeBefore = t->signatureType;
  const int rc = c.archive ? engine->addArchive(t, nullptr) : engine->addLong(t, nullptr);
  ASSERT_LE(rc, 10) << report();
  EXPECT_TRUE(sameStamp(before, stampOf(file("in.sig")))) << "the input changed";
  EXPECT_EQ(typeBefore, t->signatureType);
  ASSERT_TRUE(exists("out.sig"));
  EXPECT_EQ(c.archive ? 12 : 9, formOf("out.sig", c.kind == Kind::CmsDetached ? "doc.txt" : ""));
  peerAccepts(c.kind, "out.sig");
}

INSTANTIATE_TEST_SUITE_P(Forms, EngineFormsP,
                         ::testing::Values(FormCase{"CmsAttachedLong", Kind::CmsAttached, false},
                                           FormCase{"CmsAttachedArchive", Kind::CmsAttached, true},
                                           FormCase{"CmsDetachedLong", Kind::CmsDetached, false},
                                           FormCase{"CmsDetachedArchive", Kind::CmsDetached, true},
                                           FormCase{"XadesLong", Kind::Xades, false},
                                           FormCase{"XadesArchive", Kind::Xades, true},
                                           FormCase{"PdfLong", Kind::Pdf, false},
                                           FormCase{"PdfArchive", Kind::Pdf, true}),
                         [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

// addLong records the packaging it extended: detached when the task has
// documents, enveloping otherwise, and an enveloped XML signature stays 3.
TEST_F(EngineForms, AddLongRecordsThePackaging)
{
  auto detached = task(MRV_OP_ADD_LONG, "in.sig", "out.sig");
  prepare(Kind::CmsDetached, detached);
  detached->signatureType = SGN_TYPE_ENVELOPING;
  ASSERT_LE(engine->addLong(detached, nullptr), 10) << report();
  EXPECT_EQ(SGN_TYPE_DETACHED, detached->signatureType);
  EXPECT_EQ(9, formOf("out.sig", "doc.txt"));

  (void)::remove(file("out.sig").c_str());
  auto attached = task(MRV_OP_ADD_LONG, "in.sig", "out.sig");
  prepare(Kind::CmsAttached, attached);
  attached->signatureType = SGN_TYPE_NONE;
  ASSERT_LE(engine->addLong(attached, nullptr), 10) << report();
  EXPECT_EQ(SGN_TYPE_ENVELOPING, attached->signatureType);

  // A detached signature whose document list is empty is refused, never
  // read past its end.
  EXPECT_GT(engine->addLongInt(QStringList(), qfile("in.sig"), qfile("none.sig"), SIG_PKCS7_SIGNED_DATA,
                               SGN_TYPE_DETACHED),
            10);
  EXPECT_GT(engine->addArchiveInt(QStringList(), qfile("in.sig"), qfile("none.sig"), SIG_PKCS7_SIGNED_DATA,
                                  SGN_TYPE_DETACHED),
            10);
  EXPECT_FALSE(exists("none.sig"));
}

// A failed PDF extension leaves neither a changed input nor an output.
TEST_F(EngineForms, FailedPdfFormLeavesNoOutput)
{
  suitetest::writeFile(file("plain.pdf"), "%PDF-1.4\nnot really a document\n");
  ASSERT_EQ(0, ::chmod(file("plain.pdf").c_str(), 0444));
  const Stamp before = stampOf(file("plain.pdf"));
  EXPECT_GT(engine->addLongInt(QStringList(), qfile("plain.pdf"), qfile("o.pdf"), SIG_PDF, SGN_TYPE_ENVELOPED), 10);
  EXPECT_GT(engine->addArchiveInt(QStringList(), qfile("plain.pdf"), qfile("o.pdf"), SIG_PDF, SGN_TYPE_ENVELOPED),
            10);
  EXPECT_FALSE(exists("o.pdf"));
  EXPECT_TRUE(sameStamp(before, stampOf(file("plain.pdf"))));
}

// ------------------------------------------------------------ extraction

// The extracted document is the signed content (signed by openssl); when the
// working name is the output itself, the document goes to a file made for the
// task beside it. A user's own "view.out.rpm" is neither written over nor
// removed, whether the extraction succeeds or fails; a failed one leaves no
// file of its own.
TEST_F(EngineOps, ExtractsTheSignedDocument)
{
  opensslSign("att.p7m", false);
  suitetest::writeFile(file("plain.p7m"), "no signed message");
  auto t = task(MRV_OP_DOCUMENT_VIEW, "att.p7m", "doc.out");
  t->output = qfile("other.out");
  ASSERT_LE(engine->extractDocument(t), 10) << report();
  EXPECT_EQ(qfile("doc.out"), t->temporary);
  EXPECT_EQ(content, bytes("doc.out"));

  const std::string mine = "the user's own view.out.rpm\n";
  struct Case {
    const char* name;
    const char* input;
    bool ok;
  } cases[] = {{"extracted", "att.p7m", true}, {"failed", "plain.p7m", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suitetest::writeFile(file("view.out"), "kept");
    suitetest::writeFile(file("view.out.rpm"), mine);
    auto same = task(MRV_OP_DOCUMENT_VIEW, c.input, "view.out");
    const int rc = engine->extractDocument(same);
    EXPECT_EQ(mine, bytes("view.out.rpm"));
    EXPECT_EQ("kept", bytes("view.out"));
    EXPECT_NE(qfile("view.out.rpm"), same->temporary);
    if (c.ok) {
      ASSERT_LE(rc, 10) << report();
      EXPECT_TRUE(same->temporary.startsWith(qfile("view.out.")) && same->temporary.endsWith(".rpm"))
          << same->temporary.toStdString();
      EXPECT_EQ(content, suitetest::readFile<std::string>(same->temporary.toStdString()));
      ::unlink(same->temporary.toLocal8Bit().constData());
    } else {
      EXPECT_GT(rc, 10);
      EXPECT_FALSE(QFileInfo::exists(same->temporary)) << same->temporary.toStdString();
    }
  }
}

// ------------------------------------------------------------ report lines

TEST_F(EngineOps, HashOfAFileAgreesWithOpenssl)
{
  std::string log;
  ASSERT_TRUE(sh("openssl dgst -sha256 -r doc.txt", &log)) << log;
  std::string hex = log.substr(0, 64);
  for (char& ch : hex)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(hex, getHashFromFile(file("doc.txt")));
  suitetest::writeFile(file("empty.bin"), "");
  EXPECT_EQ("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855", getHashFromFile(file("empty.bin")));
  for (const std::string& bad : {file("missing.bin"), work.path()})
    EXPECT_EQ("Nie udało się policzyć skrótu SHA256 z dokumentu: " + bad, getHashFromFile(bad));
}

// The digest line goes to the engine's report as an <I> element inside the
// report's root and to the core's report whole, Polish letters of the
// failure text included.
TEST_F(EngineOps, DigestLineReachesBothReports)
{
  auto t = task(MRV_OP_VERIFY, "doc.txt", "x");
  engine->resetReportText();
  engine->addFileHashToReport(t);
  const std::string digest = getHashFromFile(file("doc.txt"));
  EXPECT_EQ(engineReport("Skrot SHA256 z dokumentu: " + digest), engine->getMrvReportText());
  EXPECT_NE(std::string::npos, coreReport().find("Skrot SHA256 z dokumentu: " + digest)) << report();

  auto missing = task(MRV_OP_VERIFY, "brak-żółwia.txt", "x");
  engine->resetReportText();
  engine->addFileHashToReport(missing);
  const std::string line = "Skrot SHA256 z dokumentu: Nie udało się policzyć skrótu SHA256 z dokumentu: " +
                           file("brak-żółwia.txt");
  EXPECT_EQ(engineReport(line), engine->getMrvReportText());
  EXPECT_NE(std::string::npos, coreReport().find(line)) << coreReport();

  // After the core's report the line stands inside its root: one document.
  engine->resetReportText();
  engine->setReportText(QString());
  engine->addFileHashToReport(t);
  const QString whole = engine->getMrvReportText();
  QXmlStreamReader reader(whole);
  int roots = 0, depth = 0;
  bool inside = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      roots += depth++ == 0;
      inside = inside || (depth == 2 && reader.name() == QLatin1String("I") &&
                          reader.readElementText() == QString::fromStdString("Skrot SHA256 z dokumentu: " + digest));
      if (reader.isEndElement())
        --depth;
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  EXPECT_FALSE(reader.hasError()) << whole.toStdString();
  EXPECT_EQ(1, roots) << whole.toStdString();
  EXPECT_TRUE(inside) << whole.toStdString();
}

// The kinds and types of a verified file's signatures: one <I> element in
// the engine's report, the same text whole in the core's; nothing without a
// verification result.
TEST_F(EngineOps, SignatureKindsReachBothReports)
{
  opensslSign("att.p7m", false);
  auto none = task(MRV_OP_VERIFY, "att.p7m", "x");
  engine->guiReportText.clear();
  engine->addFullSignTypeReport(none);
  EXPECT_TRUE(engine->guiReportText.isEmpty());

  auto t = task(MRV_OP_VERIFY, "att.p7m", "x");
  ASSERT_LE(mrvUnprotectMessageFile(engine->ctx, file("att.p7m").c_str(), file("v.out").c_str(), &t->msgInfo), 10)
      << report();
  ASSERT_NE(nullptr, t->msgInfo);
  const QString text = getFileSignFormats(t);
  ASSERT_TRUE(text.contains(QString::fromUtf8("Liczba podpisów: 1"))) << text.toStdString();
  engine->resetReportText();
  engine->addFullSignTypeReport(t);
  EXPECT_EQ(engineReport(text.toStdString()), engine->getMrvReportText());
  EXPECT_NE(std::string::npos, coreReport().find(text.toUtf8().toStdString())) << coreReport();
}

}  // namespace
