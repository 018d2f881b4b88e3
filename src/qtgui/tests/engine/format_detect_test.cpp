// The engine's file-format detection over files that peer tools made, the
// extension-mapping lookups, and the resolution of document names that a file
// gives (it never leaves the signature's folder).
#include <functional>

#include "mainwindow/MVGuiUtils.h"
#include "task_fixture.h"

namespace {

using tasktest::TaskTest;
using tasktest::xmlTemplate;

// Adds nothing of its own: it gives these tests their suite name, and the table's lambdas a type
// through which they reach the fixture's helpers.
class EngineFormats : public TaskTest {};

TEST_F(EngineFormats, MessageInfoOfPeerFiles)
{
  // One row: `make` produces the file, `file` is its path below the work folder, and the remaining
  // fields are what the engine must report for it.
  struct Case {
    const char* what;
    std::function<void(EngineFormats&)> make;
    const char* file;
    SignatureFileFormat type;
    // Follows the references, not the packaging: the enveloped XML signature that also refers to
    // other.txt expects 1 here, although its type stays SGN_TYPE_ENVELOPED.
    int detached;
    SgnTypeGui signatureType;
    QStringList references;
    QStringList containerDocuments;
    bool sameDocument;
  };
  // An empty URI refers to the document that holds the signature, so it shows up as `sameDocument`
  // and not as an entry in `references`.
  const std::string enveloped = xmlTemplate({{"", true}}, true);
  // Of these two references only other.txt may be listed; the empty one must still set
  // `sameDocument`.
  const std::string both = xmlTemplate({{"", true}, {"other.txt", false}}, true);
  // The URI is percent-encoded, and the row expects it decoded: my%20doc.txt becomes "my doc.txt".
  const std::string external = xmlTemplate({{"my%20doc.txt", false}}, false);
  // For detached CMS files the expected document name follows from the signature's file name:
  // d.txt.sig gives d.txt, while sig has no suffix to drop and gives sig itself. The XML rows
  // capture by reference, which holds because the lambdas run while the templates above are still
  // in scope.
  const Case cases[] = {
      {"cms -sign attached", [](EngineFormats& t) { t.makeAttachedCms("att.p7m"); }, "att.p7m",
       SIG_PKCS7_SIGNED_DATA, 0, SGN_TYPE_ENVELOPING, {}, {}, false},
      {"cms -sign detached", [](EngineFormats& t) { t.makeDetachedCms(); }, "d.txt.sig", SIG_PKCS7_SIGNED_DATA, 1,
       SGN_TYPE_DETACHED, {"d.txt"}, {}, false},
      {"detached, name without a dot", [](EngineFormats& t) { t.makeDetachedCms("doc", "sig"); }, "sig",
       SIG_PKCS7_SIGNED_DATA, 1, SGN_TYPE_DETACHED, {"sig"}, {}, false},
      {"smime -sign",
       [](EngineFormats& t) {
         t.write(t.in("mail.txt"), "mail body\n");
         // The lambda captures nothing and so has no `this`; `material_` can be used here only as
         // a static member.
         t.make("openssl smime -sign -in mail.txt -signer " + material_->cert() + " -inkey " + material_->key() +
                " -out mail.p7s");
       },
       "mail.p7s", SIG_SMIME, 0, SGN_TYPE_ENVELOPING, {}, {}, false},
      {"cms -encrypt",
       [](EngineFormats& t) {
         t.write(t.in("secret.txt"), "secret\n");
         t.make("openssl cms -encrypt -aes256 -in secret.txt -outform DER -out secret.p7m " + material_->cert());
       },
       "secret.p7m", SIG_PKCS7_ENVELOPED_DATA, 0, SGN_TYPE_ENVELOPING, {}, {}, false},
      {"xmlsec1 enveloped", [&](EngineFormats& t) { t.makeXmlSignature("x1", "env.xml", enveloped); }, "x1/env.xml",
       SIG_XML, 0, SGN_TYPE_ENVELOPED, {}, {}, true},
      {"xmlsec1 enveloped with an external reference",
       [&](EngineFormats& t) {
         // Written before signing, because xmlsec1 has to read the referenced file to compute its
         // digest.
         t.write(t.in("x2/other.txt"), "external\n");
         t.makeXmlSignature("x2", "both.xml", both);
       },
       "x2/both.xml", SIG_XML, 1, SGN_TYPE_ENVELOPED, {"other.txt"}, {}, true},
      {"xmlsec1 external reference only",
       [&](EngineFormats& t) {
         // Whichever name xmlsec1 opens, the engine reports the decoded one.
         t.write(t.in("x3/my doc.txt"), "external\n");
         // Both copies have the same content, so the digest does not depend on which one is
         // opened.
         t.write(t.in("x3/my%20doc.txt"), "external\n");
         t.makeXmlSignature("x3", "ext.xml", external);
       },
       "x3/ext.xml", SIG_XML, 1, SGN_TYPE_DETACHED, {"my doc.txt"}, {}, false},
      {"pdfsig", [](EngineFormats& t) { t.makeSignedPdf("signed.pdf"); }, "signed.pdf", SIG_PDF, 0,
       SGN_TYPE_ENVELOPING, {}, {}, false},
      {"ASiC-S", [](EngineFormats& t) { t.makeAsic("c.asics", {"doc.txt"}); }, "c.asics", SIG_ASIC, 0,
       SGN_TYPE_ENVELOPING, {}, {"doc.txt"}, false},
      // Names that would lead out of the folder, or that are the container
      // itself, are not taken.
      {"ASiC-S with hostile names",
       [](EngineFormats& t) { t.makeAsic("h.asics", {"../evil.txt", "h.asics", "sub/ok.txt"}); }, "h.asics",
       SIG_ASIC, 0, SGN_TYPE_ENVELOPING, {}, {"sub/ok.txt"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(*this);
    // A fatal failure or a skip inside a helper returns only from that helper, so it has to be
    // checked here. It also ends the loop: the rows after it do not run.
    if (HasFatalFailure() || IsSkipped())
      return;
    // A new task for each row, so that no field can keep the value of the row before.
    QSharedPointer<MVTaskParam> task(new MVTaskParam(MRV_OP_VERIFY));
    std::list<QString> references;
    ASSERT_EQ(0, engine->getMessageInfo(in(c.file), task, references));
    EXPECT_EQ(c.type, task->protectionType);
    EXPECT_EQ(c.detached, task->detached);
    EXPECT_EQ(c.signatureType, task->signatureType);
    // The list is compared as a whole, so the order of the references counts as well as their
    // names.
    EXPECT_EQ(c.references, QStringList(references.begin(), references.end()));
    EXPECT_EQ(c.containerDocuments, task->containerDocuments);
    EXPECT_EQ(c.sameDocument, task->sameDocumentReference);
  }
}

TEST_F(EngineFormats, FilesThatAreNoMessagesGive89)
{
  write(in("plain.txt"), "just text\n");
  write(in("plain.pdf"), tasktest::onePagePdf());  // a PDF without a signature
  for (const char* name : {"plain.txt", "plain.pdf"}) {
    QSharedPointer<MVTaskParam> task(new MVTaskParam(MRV_OP_VERIFY));
    std::list<QString> references;
    // The PDF shows that a recognisable format is not enough: without a signature it gets the same
    // code as plain text.
    EXPECT_EQ(89, engine->getMessageInfo(in(name), task, references)) << name;
    EXPECT_TRUE(references.empty());
  }
}

// The steps build on each other: each mapping inserted stays for the lookups that follow, so their
// order matters.
TEST_F(EngineFormats, ExtensionMappingKeysAndFormats)
{
  // References to the engine's own settings, so the insertions below take effect in the next
  // lookup.
  auto& signatures = engine->settings->signatureExtensions;
  auto& seals = engine->settings->sealExtensions;
  QString key;
  // Nothing mapped: the catch-all key and XAdES.
  engine->getExtensionType("/x/a.txt", key);
  // The catch-all key comes back even though no such entry exists yet; the key alone does not show
  // that a mapping was found.
  EXPECT_EQ(QStringLiteral("*.*"), key);
  EXPECT_EQ(SGN_FORMAT_XADES, engine->getSignatureFormatFromFilepath("/x/a.txt"));

  signatures.insert({"*.*", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING});
  engine->getExtensionType("/x/a.PdF", key);
  EXPECT_EQ(QStringLiteral("*.*"), key);
  EXPECT_EQ(SGN_FORMAT_CADES_SMIME, engine->getSignatureFormatFromFilepath("/x/a.PdF"));

  // The catch-all stays in place, so the same a.PdF that gave CAdES above now shows that the
  // specific entry wins.
  signatures.insert({"*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPED});
  seals.insert({"*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPED});
  // The key is in upper case whatever the case of the file's extension.
  for (const char* name : {"/x/a.PdF", "/x/a.pdf", "/x/b.PDF"}) {
    engine->getExtensionType(name, key);
    EXPECT_EQ(QStringLiteral("*.PDF"), key) << name;
  }
  // Only the flag that belongs to the operation makes the format visible: signing with just
  // `graphSeal` set stays SGN_FORMAT_PADES, and so does sealing with just `graphSign`.
  struct Case {
    MrvOpType op;
    bool graphSign, graphSeal;
    SgnFormatGui expected;
  } cases[] = {
      {MRV_OP_SIGN, false, false, SGN_FORMAT_PADES},          {MRV_OP_SIGN, true, false, SGN_FORMAT_PADES_VISIBLE},
      {MRV_OP_SIGN, false, true, SGN_FORMAT_PADES},           {MRV_OP_SEAL, true, false, SGN_FORMAT_PADES},
      {MRV_OP_SEAL, false, true, SGN_FORMAT_PADES_VISIBLE},
  };
  for (const Case& c : cases) {
    engine->opType = c.op;
    engine->addGraphSign = c.graphSign;
    engine->addGraphSeal = c.graphSeal;
    EXPECT_EQ(c.expected, engine->getSignatureFormatFromFilepath("/x/a.PdF"))
        << c.op << " " << c.graphSign << c.graphSeal;
  }
  // The seal run reads the seal mapping, which has no catch-all.
  engine->opType = MRV_OP_SEAL;
  engine->getExtensionType("/x/a.txt", key);
  EXPECT_EQ(QStringLiteral("*.*"), key);
  // The signature mapping still sends "*.*" to SGN_FORMAT_CADES_SMIME, so XAdES here proves that
  // it was not consulted.
  EXPECT_EQ(SGN_FORMAT_XADES, engine->getSignatureFormatFromFilepath("/x/a.txt"));
}

TEST(EngineReferenceNames, StayInsideTheFolder)
{
  // Names are judged after their dots are resolved: a/../doc.txt stays inside, a/../../x climbs
  // out. ../s/doc.txt is refused although it would end in the folder again, and ../sx/doc.txt
  // guards against comparing bare prefixes, since /d/sx also begins with /d/s. A name that ends at
  // the folder itself, such as sub/.., is refused too.
  struct Case {
    const char* name;
    const char* path;  // null: refused
  } cases[] = {
      {"doc.txt", "/d/s/doc.txt"},  {"sub/doc.txt", "/d/s/sub/doc.txt"}, {"./doc.txt", "/d/s/doc.txt"},
      {"a/../doc.txt", "/d/s/doc.txt"}, {"my doc.txt", "/d/s/my doc.txt"}, {"x:y/z", nullptr},
      {"../x", nullptr},            {"a/../../x", nullptr},              {"/etc/passwd", nullptr},
      {"..", nullptr},              {".", nullptr},                      {"", nullptr},
      {"sub/..", nullptr},          {"..\\x", nullptr},                  {"C:x", nullptr},
      {"file:///etc/passwd", nullptr}, {"http://host/doc", nullptr},     {"../s/doc.txt", nullptr},
      {"../sx/doc.txt", nullptr},
  };
  for (const Case& c : cases) {
    QString path;
    const bool ok = resolveReferenceName("/d/s", QString::fromUtf8(c.name), path);
    EXPECT_EQ(c.path != nullptr, ok) << c.name;
    // A refused name must leave the path empty, not partly resolved.
    EXPECT_EQ(c.path ? QString::fromUtf8(c.path) : QString(), path) << c.name;
  }
  QString path;
  // The zero character is put in through QChar because a C string in the table would end at it.
  EXPECT_FALSE(resolveReferenceName("/d/s", QStringLiteral("a") + QChar(0) + "b", path));
  // A folder given with a trailing slash must not lead to a doubled one in the result.
  EXPECT_TRUE(resolveReferenceName("/d/s/", QStringLiteral("doc"), path));
  EXPECT_EQ(QStringLiteral("/d/s/doc"), path);
}

TEST(EngineFullSignType, NamesFromFormatFormAndGuiFormat)
{
  // Format -1 gives the error text even with the usable form 5, and form 0 gives it even with
  // format 4. The GUI format can change the family: file format 2 is CAdES with 1 but ASiC with 4.
  struct Case {
    int fileFormat, form, gui;
    const char* text;
  } cases[] = {
      {-1, 5, 0, "Błąd weryfikacji typu podpisu"}, {4, 0, 0, "Błąd weryfikacji typu podpisu"},
      {6, 5, 1, "PAdES-T"},                         {4, 3, 7, "Nieznany"},
      {4, 10, 0, "XAdES-X-L Typ 1"},                {7, 12, 0, "ASiC-A"},
      {2, 4, 1, "CAdES-BES"},                       {0, 9, 2, "MIME-X-L"},
      {6, 12, 5, "PAdES-A"},                        {2, 7, 4, "ASiC-X Typ 1"},
  };
  // Expects Polish words without choosing a language, so it relies on Polish being in force when
  // it starts.
  for (const Case& c : cases)
    EXPECT_EQ(QString::fromUtf8(c.text), MVGuiUtils::getFullSignType(c.fileFormat, c.form, c.gui))
        << c.fileFormat << " " << c.form << " " << c.gui;
}

// The names' words follow the interface's language; the formats' own names
// stay as they are.
TEST(EngineFullSignType, WordsFollowTheLanguage)
{
  struct Case {
    int fileFormat, form, gui;
    const char* english;
  } cases[] = {
      {-1, 5, 0, "Signature type verification error"},
      {4, 3, 7, "Unknown"},
      {4, 10, 0, "XAdES-X-L Type 1"},
      {2, 8, 4, "ASiC-X Type 2"},
      {2, 4, 1, "CAdES-BES"},
  };
  struct Polish {
    // Restores Polish when the test's scope ends, on whichever path, because the language outlives
    // the test and the one above expects Polish.
    ~Polish() { MVGuiUtils::applyLanguage(QStringLiteral("pl")); }
  } polish;
  MVGuiUtils::applyLanguage(QStringLiteral("en"));
  for (const Case& c : cases)
    EXPECT_EQ(QString::fromUtf8(c.english), MVGuiUtils::getFullSignType(c.fileFormat, c.form, c.gui))
        << c.fileFormat << " " << c.form << " " << c.gui;
}

}  // namespace
