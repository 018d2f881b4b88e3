// Counter-signing and added signatures through the engine. The peers judge
// the files: asn1crypto cuts a CMS counter-signature out and openssl checks
// it over its parent's signature value, `openssl cms -verify` checks every
// signer, xmlsec1 the XML signatures and pdfsig the PDF signatures.
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTreeWidgetItem>
#include <QVariant>

#include <ostream>

#include "addsign_fixture.h"
#include "task_fixture.h"

namespace {

using addsigntest::EngineAddSign;

constexpr const char* kSignedPropertiesId = " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

// Cuts the counter-signatures out of the first signer of a CMS file: for each
// its signed attributes as DER (csN.attrs), its signature value (csN.sig)
// and whether its message digest is the SHA-256 of the parent's signature
// value. Prints "count digest-ok...".
std::string counterSignatureScript(const std::string& der)
{
  return "import hashlib\n"
         "from asn1crypto import cms\n"
         "ci = cms.ContentInfo.load(open('" + der + "','rb').read())\n"
         "si = ci['content']['signer_infos'][0]\n"
         "parent = si['signature'].native\n"
         "out = []\n"
         "ua = si['unsigned_attrs']\n"
         "for a in (ua if ua.native else []):\n"
         "  if a['type'].dotted != '1.2.840.113549.1.9.6':\n"
         "    continue\n"
         "  for cs in a['values']:\n"
         "    n = len(out) + 1\n"
         "    attrs = cs['signed_attrs'].dump()\n"
         "    open('cs%d.attrs' % n,'wb').write(b'\\x31' + attrs[1:])\n"
         "    open('cs%d.sig' % n,'wb').write(cs['signature'].native)\n"
         "    md = [x['values'][0].native for x in cs['signed_attrs'] if x['type'].native == 'message_digest']\n"
         "    out.append('1' if md == [hashlib.sha256(parent).digest()] else '0')\n"
         "print(len(out), ' '.join(out))\n";
}

// ---------------------------------------------------------------- countersign

struct CmsCounterCase {
  const char* name;
  bool detached;
};
void PrintTo(const CmsCounterCase& c, std::ostream* os) { *os << c.name; }

class CountersignCms : public EngineAddSign, public ::testing::WithParamInterface<CmsCounterCase> {};

// The name of a task's working file inside the test's folder.
std::string workingName(const MVTaskParam& t) { return QFileInfo(t.temporary).fileName().toStdString(); }

// The counter-signature lands in the task's own working file (named after
// the signature file, the output stays the signature file it replaces):
// asn1crypto finds it under the parent's unsigned attributes, its message
// digest is that of the parent's signature value and openssl verifies its
// signature with the signer's key; the whole message still verifies and the
// input is untouched.
TEST_P(CountersignCms, CounterSignsTheParentSignatureValue)
{
  const CmsCounterCase& c = GetParam();
  opensslSign("in.sig", c.detached);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = bytes("in.sig");
  auto t = task(MRV_OP_COUNTERSIGN, "in.sig");
  ASSERT_EQ(0, engine->buildCtrList(t));
  t->detached = c.detached ? 1 : 0;
  if (c.detached)
    t->detachedFiles = QStringList{qfile("doc.txt")};
  t->msgInfo = c.detached ? verified("in.sig", "doc.txt") : verified("in.sig");
  ASSERT_NE(nullptr, t->msgInfo);

  const int rc = engine->countersign(t, &event);
  ASSERT_LE(rc, 10) << report();
  EXPECT_EQ(qfile("in.sig"), t->output);
  EXPECT_TRUE(t->temporary.startsWith(qfile("in.sig.")) && t->temporary.endsWith(".rpr"))
      << t->temporary.toStdString();
  EXPECT_TRUE(t->ownFiles.contains(t->temporary));
  EXPECT_EQ(before, bytes("in.sig"));
  const std::string out = workingName(*t);
  ASSERT_TRUE(exists(out));

  const std::string der = derOfCms(out);
  ASSERT_FALSE(der.empty());
  EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
  std::string log;
  ASSERT_TRUE(sh("openssl x509 -in " + pki.dir.file("leaf.pem") + " -pubkey -noout > leaf-pub.pem", &log)) << log;
  EXPECT_TRUE(sh("openssl dgst -sha256 -verify leaf-pub.pem -signature cs1.sig cs1.attrs", &log)) << log;
  EXPECT_EQ("", opensslVerifyLog(der, c.detached));
  if (!c.detached) {
    EXPECT_EQ(content, bytes("got.bin"));
  }

  // The result tree item of the task.
  ASSERT_NE(nullptr, event.treeItem);
  EXPECT_EQ(1001, event.treeItem->type());
  EXPECT_EQ(t->input, event.treeItem->text(0));
  EXPECT_EQ(t, event.treeItem->data(0, Qt::UserRole + 1).value<QSharedPointer<MVTaskParam>>());
}

INSTANTIATE_TEST_SUITE_P(Packagings, CountersignCms,
                         ::testing::Values(CmsCounterCase{"Attached", false}, CmsCounterCase{"Detached", true}),
                         [](const ::testing::TestParamInfo<CmsCounterCase>& i) { return i.param.name; });

// An enveloped XAdES signature, counter-signed through the verification
// result that keeps its document: xmlsec1 still verifies the parent and the
// file holds the counter-signature element.
TEST_F(EngineAddSign, CountersignXadesKeepsTheParentValid)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
  coreSignXml("doc.xml", "in.xml");
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = bytes("in.xml");
  auto t = task(MRV_OP_COUNTERSIGN, "in.xml");
  ASSERT_EQ(0, engine->buildCtrList(t));
  t->protectionType = SIG_XML;
  t->msgInfo = verified("in.xml");
  ASSERT_NE(nullptr, t->msgInfo);

  ASSERT_LE(engine->countersign(t, &event), 10) << report();
  EXPECT_EQ(qfile("in.xml"), t->output);
  EXPECT_EQ(before, bytes("in.xml"));
  const std::string out = bytes(workingName(*t));
  EXPECT_NE(std::string::npos, out.find("CounterSignature>")) << out;
  std::string log;
  EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + ca() + kSignedPropertiesId + workingName(*t) + " 2>&1", &log))
      << log;
  ASSERT_NE(nullptr, event.treeItem);
  EXPECT_EQ(1001, event.treeItem->type());
}

// A file of the user's named as the counter-signature's working file once
// was ("in.sig.rpr", "in.xml.rpr") stays byte for byte as it was, whether
// the counter-signature is made and put in place, fails over a signature
// file that no longer reads, or is cancelled before the core call or before
// the rename; no working file is left and a signature file that was not
// replaced keeps its bytes. The counter-signed file is checked by the peer.
TEST_F(EngineAddSign, UsersRprFileSurvivesEveryCountersignOutcome)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  enum class Outcome { Done, Unreadable, CancelledBeforeCore, CancelledBeforeRename };
  struct Case {
    const char* name;
    bool xml;
    Outcome outcome;
  };
  const Case cases[] = {
      {"CadesDone", false, Outcome::Done},
      {"CadesUnreadable", false, Outcome::Unreadable},
      {"CadesCancelledBeforeCore", false, Outcome::CancelledBeforeCore},
      {"CadesCancelledBeforeRename", false, Outcome::CancelledBeforeRename},
      {"XadesDone", true, Outcome::Done},
      {"XadesUnreadable", true, Outcome::Unreadable},
      {"XadesCancelledBeforeCore", true, Outcome::CancelledBeforeCore},
      {"XadesCancelledBeforeRename", true, Outcome::CancelledBeforeRename},
  };
  suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
  const std::string mine = "the user's own file, not a working file\n";
  const QDir folder(QString::fromStdString(work.path()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sh("rm -f in.*"));
    const std::string input = c.xml ? "in.xml" : "in.sig";
    if (c.xml)
      coreSignXml("doc.xml", input);
    else
      opensslSign(input, false);
    ASSERT_FALSE(HasFatalFailure());
    suitetest::writeFile(file(input + ".rpr"), mine);
    auto t = task(MRV_OP_COUNTERSIGN, input);
    ASSERT_EQ(0, engine->buildCtrList(t));
    if (c.xml)
      t->protectionType = SIG_XML;
    t->msgInfo = verified(input);
    ASSERT_NE(nullptr, t->msgInfo);
    if (c.outcome == Outcome::Unreadable)
      suitetest::writeFile(file(input), std::string("no longer a signature"));
    const std::string before = bytes(input);
    const QStringList listing = folder.entryList({QStringLiteral("in.*")}, QDir::Files);

    // The worker's steps: begin, the core call unless cancelled, the rename.
    ASSERT_EQ(0, engine->fileOperationsBegin(t));
    EXPECT_TRUE(t->temporary.startsWith(qfile(input + ".")) && t->temporary.endsWith(".rpr"))
        << t->temporary.toStdString();
    EXPECT_NE(qfile(input + ".rpr"), t->temporary);
    if (c.outcome == Outcome::CancelledBeforeCore)
      engine->cancelRun();
    int rc = engine->cancelRequested.load() ? -23 : engine->countersign(t, &event);
    if (c.outcome == Outcome::CancelledBeforeRename) {
      ASSERT_LE(rc, 10) << report();
      engine->cancelRun();
    }
    if (rc <= 10 && rc >= 0)
      rc = engine->fileOperationsEnd(t);
    if (c.outcome != Outcome::Done)
      engine->removeWorkingFiles(t);
    engine->cancelRequested = false;
    engine->skipAllExisting = false;
    engine->cancelWorkerCalls(false);
    (void)mrvDeleteObject(t->msgInfo);
    t->msgInfo = nullptr;
    // The result item holds the task: each case's goes with it.
    delete event.treeItem;
    event.treeItem = nullptr;

    EXPECT_EQ(mine, bytes(input + ".rpr"));
    EXPECT_EQ(listing, folder.entryList({QStringLiteral("in.*")}, QDir::Files));
    switch (c.outcome) {
      case Outcome::Done: {
        EXPECT_EQ(0, rc) << report();
        EXPECT_EQ(qfile(input), t->output);
        EXPECT_TRUE(t->ownFiles.isEmpty());
        std::string log;
        if (c.xml) {
          EXPECT_NE(std::string::npos, bytes(input).find("CounterSignature>"));
          EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + ca() + kSignedPropertiesId + input + " 2>&1", &log))
              << log;
        } else {
          const std::string der = derOfCms(input);
          ASSERT_FALSE(der.empty());
          EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
          EXPECT_EQ("", opensslVerifyLog(der, false));
        }
        break;
      }
      case Outcome::Unreadable:
        EXPECT_GT(rc, 10) << report();
        EXPECT_EQ(before, bytes(input));
        break;
      case Outcome::CancelledBeforeCore:
      case Outcome::CancelledBeforeRename:
        EXPECT_EQ(-23, rc) << report();
        EXPECT_EQ(before, bytes(input));
        break;
    }
  }
}

struct FormLevelCase {
  const char* name;
  long timestampSetting;
  std::int64_t form;
  bool allowed;
};
void PrintTo(const FormLevelCase& c, std::ostream* os) { *os << c.name; }

class CountersignFormLevel : public EngineAddSign, public ::testing::WithParamInterface<FormLevelCase> {};

// Forms above the larger of "Timestamp" and 8 are refused with -22 before any
// file is touched; at the level the setting asks for they are counter-signed.
TEST_P(CountersignFormLevel, RefusesFormsBeyondTheLevel)
{
  const FormLevelCase& c = GetParam();
  auto t = counterSignTask(c.timestampSetting, c.form);
  ASSERT_NE(nullptr, t);

  const int rc = engine->countersign(t, &event);
  // The tree item is there in both cases.
  ASSERT_NE(nullptr, event.treeItem);
  EXPECT_EQ(t->input, event.treeItem->text(0));
  if (!c.allowed) {
    EXPECT_EQ(-22, rc);
    EXPECT_EQ(QStringLiteral("Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie "
                             "obsługiwane"),
              engine->getErrorText(-22));
    EXPECT_TRUE(t->temporary.isEmpty());
    return;
  }
  ASSERT_LE(rc, 10) << report();
  const std::string der = derOfCms(workingName(*t));
  ASSERT_FALSE(der.empty());
  EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
}

INSTANTIATE_TEST_SUITE_P(Levels, CountersignFormLevel,
                         ::testing::Values(FormLevelCase{"LongAtLevel5", 5, 9, false},
                                           FormLevelCase{"ArchiveAtLevel9", 9, 12, false},
                                           FormLevelCase{"LongAtLevel9", 9, 9, true},
                                           FormLevelCase{"TForm8AtLevel0", 0, 8, true}),
                         [](const ::testing::TestParamInfo<FormLevelCase>& i) { return i.param.name; });

// ---------------------------------------------------------------- addSignature

struct CmsAddCase {
  const char* name;
  bool detached;
};
void PrintTo(const CmsAddCase& c, std::ostream* os) { *os << c.name; }

class AddSignatureCms : public EngineAddSign, public ::testing::WithParamInterface<CmsAddCase> {};

// A second signer beside openssl's: both pass `openssl cms -verify`, the
// input keeps its bytes and one result (operation 5) is recorded.
TEST_P(AddSignatureCms, AddsAParallelSigner)
{
  const CmsAddCase& c = GetParam();
  opensslSign("in.sig", c.detached);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = bytes("in.sig");
  auto t = task(MRV_OP_ADD_SIGNATURE, "in.sig");
  t->protectionType = SIG_PKCS7_SIGNED_DATA;
  t->signatureFormat = SGN_FORMAT_CADES_CMS;
  t->detached = c.detached ? 1 : 0;
  t->signatureType = c.detached ? SGN_TYPE_DETACHED : SGN_TYPE_ENVELOPING;
  if (c.detached)
    t->detachedFiles = QStringList{qfile("doc.txt")};

  ASSERT_LE(engine->addSignature(t, &event), 10) << report();
  EXPECT_EQ(before, bytes("in.sig"));
  ASSERT_EQ(1, event.getTaskResultsCount());
  bool notFound = false;
  EXPECT_EQ(MRV_OP_ADD_SIGNATURE, event.getResult(0, notFound).opType);
  EXPECT_LE(event.getResultCode(0), 10);

  const std::string der = derOfCms("in.sig.rpr");
  ASSERT_FALSE(der.empty());
  EXPECT_EQ("2\n", python("from asn1crypto import cms\n"
                          "ci = cms.ContentInfo.load(open('" + der + "','rb').read())\n"
                          "print(len(ci['content']['signer_infos']))\n"));
  EXPECT_EQ("", opensslVerifyLog(der, c.detached));
  if (!c.detached) {
    EXPECT_EQ(content, bytes("got.bin"));
  }
}

INSTANTIATE_TEST_SUITE_P(Packagings, AddSignatureCms,
                         ::testing::Values(CmsAddCase{"Attached", false}, CmsAddCase{"Detached", true}),
                         [](const ::testing::TestParamInfo<CmsAddCase>& i) { return i.param.name; });

// An enveloped XAdES document gets a second signature beside the first: the
// core finds two, each verifying, and xmlsec1 verifies both.
TEST_F(EngineAddSign, AddSignatureXadesEnveloped)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>dwa</a></doc>\n");
  coreSignXml("doc.xml", "in.xml");
  ASSERT_FALSE(HasFatalFailure());
  auto t = task(MRV_OP_ADD_SIGNATURE, "in.xml");
  t->protectionType = SIG_XML;
  t->signatureFormat = SGN_FORMAT_XADES;
  t->signatureType = SGN_TYPE_ENVELOPED;
  t->sameDocumentReference = true;

  ASSERT_LE(engine->addSignature(t, &event), 10) << report();
  EXPECT_EQ(QStringLiteral("xpointer(/*)"), t->xmlSignaturePlacement);
  ASSERT_EQ(1, event.getTaskResultsCount());
  EXPECT_EQ(2, validSignatures("in.xml.rpr"));
  for (int n : {1, 2}) {
    std::string log;
    EXPECT_TRUE(sh("xmlsec1 --verify --trusted-pem " + ca() + kSignedPropertiesId +
                       "--node-xpath \"/*/*[local-name()='Signature'][" + std::to_string(n) + "]\" in.xml.rpr 2>&1",
                   &log))
        << n << ": " << log;
  }
}

// A PDF gets a further signature with its input opened read-only (mode 0444,
// bytes and time unchanged); pdfsig finds both signatures valid; exactly one
// result (operation 5) is recorded, also when the LONG form is asked for.
TEST_F(EngineAddSign, AddSignaturePdfReadOnlyInput)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
  suitetest::writeFile(file("plain.pdf"), tasktest::onePagePdf());
  // The first signature, through the same operation.
  auto first = task(MRV_OP_ADD_SIGNATURE, "plain.pdf");
  first->protectionType = SIG_PDF;
  ASSERT_LE(engine->addSignature(first, &event), 10) << report();
  ASSERT_TRUE(sh("mv plain.pdf.rpr in.pdf && chmod 0444 in.pdf && touch -d '2020-01-02 03:04:05' in.pdf"));
  struct stat st0;
  ASSERT_EQ(0, ::stat(file("in.pdf").c_str(), &st0));
  const std::string before = bytes("in.pdf");

  MVResultEvent second;
  auto t = task(MRV_OP_ADD_SIGNATURE, "in.pdf");
  second.task = t;
  t->protectionType = SIG_PDF;
  t->signatureFormat = SGN_FORMAT_PADES;
  t->signatureForm = 9;
  ASSERT_LE(engine->addSignature(t, &second), 10) << report();

  struct stat st1;
  ASSERT_EQ(0, ::stat(file("in.pdf").c_str(), &st1));
  EXPECT_EQ(before, bytes("in.pdf"));
  EXPECT_EQ(st0.st_mtim.tv_sec, st1.st_mtim.tv_sec);
  EXPECT_EQ(st0.st_mtim.tv_nsec, st1.st_mtim.tv_nsec);
  EXPECT_EQ(0444u, st1.st_mode & 07777u);
  ASSERT_EQ(1, second.getTaskResultsCount());
  bool notFound = false;
  EXPECT_EQ(MRV_OP_ADD_SIGNATURE, second.getResult(0, notFound).opType);
  EXPECT_FALSE(exists("in.pdf.rpr.001"));

  std::string log;
  ASSERT_TRUE(sh("rm -rf nss && mkdir nss && certutil -N -d sql:nss --empty-password && "
                 "certutil -A -d sql:nss -n ca -t CT,C,C -i " + ca(),
                 &log))
      << log;
  sh("pdfsig -nssdir sql:nss in.pdf.rpr", &log);
  EXPECT_NE(std::string::npos, log.find("Signature #2:")) << log;
  EXPECT_EQ(std::string::npos, log.find("Signature #3:")) << log;
  std::size_t valid = 0;
  for (std::size_t at = log.find("Signature is Valid."); at != std::string::npos;
       at = log.find("Signature is Valid.", at + 1))
    ++valid;
  EXPECT_EQ(2u, valid) << log;
}

struct LongCase {
  const char* name;
  bool detached;
};
void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class AddSignatureLong : public EngineAddSign, public ::testing::WithParamInterface<LongCase> {};

// With the LONG form asked for, the added signature is followed by the LONG
// step: two results (operations 5 and 8), no ".001" file left behind, and the
// signature in the working file still verifies for openssl. Where the LONG
// step succeeded the core verifies both signatures of the extended file.
TEST_P(AddSignatureLong, RecordsTheSignatureAndTheLongStep)
{
  const LongCase& c = GetParam();
  opensslSign("in.sig", c.detached);
  ASSERT_FALSE(HasFatalFailure());
  auto t = task(MRV_OP_ADD_SIGNATURE, "in.sig");
  t->protectionType = SIG_PKCS7_SIGNED_DATA;
  t->signatureFormat = SGN_FORMAT_CADES_CMS;
  t->detached = c.detached ? 1 : 0;
  t->signatureType = c.detached ? SGN_TYPE_DETACHED : SGN_TYPE_ENVELOPING;
  if (c.detached)
    t->detachedFiles = QStringList{qfile("doc.txt")};
  t->signatureForm = 9;
  // A user's own file under the name beside the signature is not the LONG
  // step's: written over by neither its success nor its failure.
  const std::string mine = "the user's own in.sig.rpr.001\n";
  suitetest::writeFile(file("in.sig.rpr.001"), mine);

  const int rc = engine->addSignature(t, &event);
  EXPECT_EQ(mine, bytes("in.sig.rpr.001"));
  ASSERT_LE(rc, 10) << report();
  ASSERT_EQ(2, event.getTaskResultsCount());
  bool notFound = false;
  EXPECT_EQ(MRV_OP_ADD_SIGNATURE, event.getResult(0, notFound).opType);
  EXPECT_EQ(rc, event.getResultCode(0));
  EXPECT_EQ(MRV_OP_ADD_LONG, event.getResult(1, notFound).opType);
  // No file of the step's own is left beside the signature.
  std::string left;
  EXPECT_TRUE(sh("ls in.sig.rpr.*.001 2>/dev/null | wc -l", &left));
  EXPECT_EQ("0\n", left);
  ASSERT_TRUE(exists("in.sig.rpr"));
  const std::string der = derOfCms("in.sig.rpr");
  ASSERT_FALSE(der.empty());
  EXPECT_EQ("", opensslVerifyLog(der, c.detached));
  if (event.getResultCode(1) <= 10) {
    EXPECT_EQ(2, validSignatures("in.sig.rpr", c.detached ? "doc.txt" : ""));
  }
}

INSTANTIATE_TEST_SUITE_P(Packagings, AddSignatureLong,
                         ::testing::Values(LongCase{"Attached", false}, LongCase{"Detached", true}),
                         [](const ::testing::TestParamInfo<LongCase>& i) { return i.param.name; });

// A detached task without its document is refused, not read past its list.
TEST_F(EngineAddSign, AddSignatureDetachedWithoutDocumentIsRefused)
{
  opensslSign("in.sig", true);
  ASSERT_FALSE(HasFatalFailure());
  auto t = task(MRV_OP_ADD_SIGNATURE, "in.sig");
  t->protectionType = SIG_PKCS7_SIGNED_DATA;
  t->detached = 1;
  EXPECT_EQ(20, engine->addSignature(t, &event));
  EXPECT_FALSE(exists("in.sig.rpr"));
}

}  // namespace
