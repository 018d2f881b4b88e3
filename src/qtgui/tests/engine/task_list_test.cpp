// The task-list builders: output and working names and flags of every
// operation with and without an output folder, the rejections, detached
// documents chosen with their signature, and the choice of missing ones.
#include <QTreeWidget>

#include <atomic>

#include "documents/UserSelectDetachedFilesDialog.h"
#include "engine/PlacementRead.h"
#include "task_fixture.h"

namespace {

using tasktest::TaskTest;

// Runs the engine's list builders on files made in the scratch folder and compares what they
// return: the accepted tasks in one list, the refused paths with their codes in the other. The
// fixture sets the extension mappings on a fresh engine before each test. A test then makes its
// input files, stops if making them failed, and calls a builder. No worker is started here, so the
// checks concern planned names, flags and statuses, not written output. Mappings, output folder
// and operation are state of the engine, so a change to them lasts for the rest of that test.
class EngineTaskLists : public TaskTest {
protected:
  void SetUp() override
  {
    TaskTest::SetUp();
    // A fatal failure or skip in the base only returns from the base's own function. Without this
    // check the next line would go through an engine that was never created.
    if (HasFatalFailure() || IsSkipped())
      return;
    // a.txt falls under both *.TXT and *.*, and the first case below expects CMS for it. So the
    // narrower pattern has to win, and upper-case patterns have to match lower-case names.
    auto& map = engine->settings->signatureExtensions;
    map.insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING});
    map.insert({"*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPED});
    map.insert({"*.*", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING});
    engine->settings->sealExtensions.insert({"*.*", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING});
  }
  // One signing (or sealing) task as the signing dialog makes it.
  QSharedPointer<MVTaskParam> signingTask(const QString& path, SgnFormatGui format = SGN_FORMAT_NONE,
                                          SgnTypeGui type = SGN_TYPE_NONE, int cmsExtension = 0)
  {
    QSharedPointer<MVTaskParam> task(new MVTaskParam);
    task->input = path;
    task->cmsExtension = cmsExtension;
    // Without a format the task keeps its defaults and the type argument is ignored, which leaves
    // the choice to the mapping. With a format, the mapping must be switched off for this task.
    if (format != SGN_FORMAT_NONE) {
      task->signatureFormat = format;
      task->signatureType = type;
      task->useExtensionMapping = false;
    }
    return task;
  }
  // Joins path and code into one string, such as "<path>:141", so one list comparison checks the
  // number of refusals, their order, their paths and their codes.
  static QStringList pathsOf(const std::list<MVBadFileParam>& bad)
  {
    QStringList out;
    for (const MVBadFileParam& b : bad)
      out << b.path + ":" + QString::number(b.code);
    return out;
  }
};

TEST_F(EngineTaskLists, NamesAndFlagsOfEveryOperation)
{
  write(in("a.txt"), "plain\n");
  write(in("doc.pdf"), tasktest::onePagePdf());
  makeAttachedCms("att.p7m");
  makeDetachedCms();
  // The name given to the contained document matters: verifying the container is expected to name
  // its output inner.txt, not something derived from c.asics.
  makeAsic("c.asics", {"inner.txt"});
  // The makers report a failed command without ending the test, so it has to be stopped here
  // before the cases run on missing files.
  ASSERT_FALSE(HasFailure());

  // Names relative to the scratch folder; "@" stands for "in/" without an
  // output folder and "out/" with one.
  struct Case {
    const char* what;
    MrvOpType op;  // sign, seal and protect go through their own builders
    const char* input;
    SgnFormatGui format;  // per-file choice; NONE: the extension mapping
    SgnTypeGui type;
    // Picks the suffix of a CMS signature: in the cases below 0 gives a.txt.sig and 1 gives
    // a.txt.p7m.
    int cmsExtension;
    // Turns the PDF mapping's plain PAdES into the visible format: doc.pdf is mapped to
    // SGN_FORMAT_PADES, yet its task is expected to carry SGN_FORMAT_PADES_VISIBLE.
    bool graphSign;
    const char* output;
    // Only protect uses "@" here, so its working file follows the output folder. The signing,
    // sealing and extending cases name it after the input in both passes.
    const char* workingBase;  // what the working file is named after; "" none
    // replaceTarget is 1 for the four operations that extend a signed file. Enveloped XAdES and
    // PAdES expect 0, even though without an output folder their output path is the input's own.
    // Verification, decryption and countersigning start with both flags 0.
    int replaceTarget, viaTemporary;
    MrvOpType taskOp;
    SgnFormatGui taskFormat;
  };
  // The two seal cases belong together: a.txt follows the seal mapping to S/MIME and .p7s, while
  // att.p7m is already CMS and keeps that format, giving att.p7m.sig despite the same mapping.
  const Case cases[] = {
      {"CMS by mapping", MRV_OP_SIGN, "a.txt", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@a.txt.sig", "in/a.txt",
       0, 1, MRV_OP_SIGN, SGN_FORMAT_CADES_CMS},
      {"CMS .p7m", MRV_OP_SIGN, "a.txt", SGN_FORMAT_NONE, SGN_TYPE_NONE, 1, false, "@a.txt.p7m", "in/a.txt", 0,
       1, MRV_OP_SIGN, SGN_FORMAT_CADES_CMS},
      {"S/MIME", MRV_OP_SIGN, "a.txt", SGN_FORMAT_CADES_SMIME, SGN_TYPE_ENVELOPING, 0, false, "@a.txt.p7s",
       "in/a.txt", 0, 1, MRV_OP_SIGN, SGN_FORMAT_CADES_SMIME},
      {"XAdES enveloping", MRV_OP_SIGN, "a.txt", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 0, false, "@a.txt.xades",
       "in/a.txt", 0, 1, MRV_OP_SIGN, SGN_FORMAT_XADES},
      {"XAdES enveloped", MRV_OP_SIGN, "a.txt", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 0, false, "@a.txt",
       "in/a.txt", 0, 1, MRV_OP_SIGN, SGN_FORMAT_XADES},
      {"ASiC", MRV_OP_SIGN, "a.txt", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, 0, false, "@a.txt.asics", "in/a.txt", 0,
       1, MRV_OP_SIGN, SGN_FORMAT_ASIC},
      {"PAdES visible", MRV_OP_SIGN, "doc.pdf", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, true, "@doc.pdf",
       "in/doc.pdf", 0, 1, MRV_OP_SIGN, SGN_FORMAT_PADES_VISIBLE},
      {"seal by mapping", MRV_OP_SEAL, "a.txt", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@a.txt.p7s",
       "in/a.txt", 0, 1, MRV_OP_SEAL, SGN_FORMAT_CADES_SMIME},
      {"seal of a signed file keeps its format", MRV_OP_SEAL, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false,
       "@att.p7m.sig", "in/att.p7m", 0, 1, MRV_OP_SEAL, SGN_FORMAT_CADES_CMS},
      {"protect", MRV_OP_PROTECT, "a.txt", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@a.txt.pem", "@a.txt", 0,
       1, MRV_OP_PROTECT, SGN_FORMAT_CADES_CMS},
      {"add signature", MRV_OP_ADD_SIGNATURE, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att.p7m",
       "in/att.p7m", 1, 1, MRV_OP_ADD_SIGNATURE, SGN_FORMAT_XADES},
      {"time-stamp", MRV_OP_TIMESTAMP, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att.p7m",
       "in/att.p7m", 1, 1, MRV_OP_TIMESTAMP, SGN_FORMAT_NONE},
      {"LONG", MRV_OP_ADD_LONG, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att.p7m", "in/att.p7m", 1,
       1, MRV_OP_ADD_LONG, SGN_FORMAT_NONE},
      {"archive", MRV_OP_ADD_ARCHIVE, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att.p7m",
       "in/att.p7m", 1, 1, MRV_OP_ADD_ARCHIVE, SGN_FORMAT_NONE},
      {"verify", MRV_OP_VERIFY, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att", "", 0, 0, MRV_OP_VERIFY,
       SGN_FORMAT_NONE},
      {"decrypt and verify", MRV_OP_DECRYPT_VERIFY, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att", "",
       0, 0, MRV_OP_DECRYPT_VERIFY, SGN_FORMAT_NONE},
      {"verify detached", MRV_OP_VERIFY, "d.txt.sig", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "in/d.txt.sig", "", 0,
       0, MRV_OP_VERIFY, SGN_FORMAT_NONE},
      {"verify ASiC", MRV_OP_VERIFY, "c.asics", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@inner.txt", "", 0, 0,
       MRV_OP_VERIFY, SGN_FORMAT_NONE},
      {"countersign", MRV_OP_COUNTERSIGN, "att.p7m", SGN_FORMAT_NONE, SGN_TYPE_NONE, 0, false, "@att", "", 0, 0,
       MRV_OP_COUNTERSIGN, SGN_FORMAT_NONE},
  };
  const QString root = QString::fromStdString(scratch.path()) + "/";
  for (bool folder : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (folder ? " (output folder)" : ""));
      engine->settings->outputFolder = folder ? out("") : QString();
      engine->addGraphSign = c.graphSign;
      engine->opType = c.op;
      // Example: "@a.txt.sig" becomes "out/a.txt.sig" with an output folder and "in/a.txt.sig"
      // without, each put under the scratch folder. An empty name must stay empty, or it would
      // turn into the scratch folder itself and no longer mean "no working file".
      const auto expand = [&](const char* name) {
        QString text = QString::fromUtf8(name);
        if (text.isEmpty())
          return text;
        if (text.startsWith('@'))
          text = (folder ? "out/" : "in/") + text.mid(1);
        // Both sides of the comparisons are cleaned, because the folder passed to the engine ends
        // in a slash and a doubled slash should not count as a difference.
        return QDir::cleanPath(root + text);
      };
      std::list<QSharedPointer<MVTaskParam>> tasks;
      std::list<MVBadFileParam> bad;
      if (c.op == MRV_OP_SIGN || c.op == MRV_OP_SEAL || c.op == MRV_OP_PROTECT) {
        // These builders take prepared tasks, since format, type and suffix are chosen per file.
        // The general builder below takes bare paths.
        const QList<QSharedPointer<MVTaskParam>> one{signingTask(in(c.input), c.format, c.type, c.cmsExtension)};
        EXPECT_TRUE(c.op == MRV_OP_PROTECT ? engine->buildProtectionTaskList(one, tasks, bad)
                                           : engine->buildSignatureTaskList(one, tasks, bad, c.op == MRV_OP_SEAL));
      } else {
        EXPECT_TRUE(engine->buildTaskList(c.op, {in(c.input)}, tasks, bad));
      }
      // Has to be fatal, as front() on an empty list is undefined. The refusals are printed to
      // show why no task was made.
      ASSERT_EQ(1u, tasks.size()) << pathsOf(bad).join(' ').toStdString();
      EXPECT_TRUE(bad.empty());
      // A reference, not a copy: the countersign block changes the same task through its pointer
      // and then reads the new values through t.
      const MVTaskParam& t = *tasks.front();
      EXPECT_EQ(QDir::cleanPath(in(c.input)), QDir::cleanPath(t.input));
      EXPECT_EQ(expand(c.output), QDir::cleanPath(t.output));
      EXPECT_EQ(expand(c.workingBase), t.workingBase.isEmpty() ? QString() : QDir::cleanPath(t.workingBase));
      // The task names no working file before it begins.
      EXPECT_TRUE(t.temporary.isEmpty()) << t.temporary.toStdString();
      EXPECT_EQ(c.replaceTarget, t.replaceTarget);
      EXPECT_EQ(c.viaTemporary, t.viaTemporary);
      EXPECT_EQ(c.taskOp, t.opType);
      EXPECT_EQ(c.taskFormat, t.signatureFormat);
      // A detached signature's verification writes no output of its own.
      if (!(c.op == MRV_OP_VERIFY && t.detached)) {
        // The flag must agree with the disk. Enveloped XAdES of a.txt expects 1 without an output
        // folder, because in/a.txt is the input itself, and 0 with one, because out/a.txt was
        // never written.
        EXPECT_EQ(QFileInfo::exists(expand(c.output)) ? 1 : 0, t.outputExists);
      }
      if (c.op == MRV_OP_COUNTERSIGN) {
        // Until this call a countersign task looks like a verification, with output "@att" and
        // both flags 0. The call redirects it to the signature file, so output and working base
        // become the input path even when an output folder is set.
        EXPECT_EQ(0, engine->buildCtrList(tasks.front()));
        // The signature file is replaced through a working file made when
        // the task begins: none is named yet.
        EXPECT_EQ(QDir::cleanPath(in(c.input)), QDir::cleanPath(t.output));
        EXPECT_EQ(QDir::cleanPath(in(c.input)), QDir::cleanPath(t.workingBase));
        EXPECT_TRUE(t.temporary.isEmpty());
        EXPECT_EQ(1, t.replaceTarget);
        EXPECT_EQ(1, t.viaTemporary);
      }
    }
  }
}

TEST_F(EngineTaskLists, Rejections)
{
  write(in("a.txt"), "plain\n");
  write(in("noext"), "");
  makeAttachedCms("signednoext");
  // The name matches the *.PDF mapping but the content does not, so the refusal with 89 has to
  // come from looking at the file.
  write(in("notpdf.pdf"), "GIF89a, not a PDF\n");
  // The whole file is 57 bytes long, so the offset 99999 points far past its end.
  write(in("broken.pdf"), "%PDF-1.4\n1 0 obj\n<< /Type /Catalog\nstartxref\n99999\n%%EOF\n");
  makeSignedPdf("signed.pdf");
  ASSERT_FALSE(HasFailure());

  struct Case {
    const char* what;
    MrvOpType op;
    const char* input;
    SgnFormatGui format;
    int code;
  } cases[] = {
      {"sign a missing file", MRV_OP_SIGN, "missing.txt", SGN_FORMAT_NONE, 59},
      {"verify a missing file", MRV_OP_VERIFY, "missing.p7m", SGN_FORMAT_NONE, 59},
      {"verify a plain file", MRV_OP_VERIFY, "a.txt", SGN_FORMAT_NONE, 89},
      {"PAdES of a file that is no PDF", MRV_OP_SIGN, "notpdf.pdf", SGN_FORMAT_NONE, 89},
      {"verify a signature without a dot", MRV_OP_VERIFY, "signednoext", SGN_FORMAT_NONE, -15},
      {"countersign a PDF", MRV_OP_COUNTERSIGN, "signed.pdf", SGN_FORMAT_NONE, -19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    if (c.op == MRV_OP_SIGN)
      engine->buildSignatureTaskList({signingTask(in(c.input), c.format)}, tasks, bad, false);
    else
      engine->buildTaskList(c.op, {in(c.input)}, tasks, bad);
    EXPECT_TRUE(tasks.empty());
    // Demands exactly one refusal, carrying the path just as it was passed in.
    EXPECT_EQ(QStringList{in(c.input) + ":" + QString::number(c.code)}, pathsOf(bad));
  }

  // A visible signature's document is not read while the list is built (on
  // the GUI thread) but for its placement, on a worker: the broken PDF is
  // refused there as damaged, with what the reader found (the
  // startxref offset that leads nowhere), not where it stopped reading.
  {
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    engine->buildSignatureTaskList({signingTask(in("broken.pdf"), SGN_FORMAT_PADES_VISIBLE)}, tasks, bad, false);
    EXPECT_EQ(1u, tasks.size());
    EXPECT_TRUE(bad.empty());
    const std::atomic<bool> never{false};
    const PlacementRead read = readForPlacement(in("broken.pdf"), never);
    EXPECT_EQ(233, read.code);
    // The text is compared word for word, so rewording or translating the reader's message breaks
    // this check.
    EXPECT_EQ("plik PDF jest uszkodzony: \"Invalid offset of the cross-reference section: 99999\"",
              read.cause.toStdString());
    EXPECT_EQ(0, read.pages);
  }

  // No mapping at all: 141.
  engine->settings->signatureExtensions.clear();
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> bad;
  // The task carries no format of its own and the mappings are now empty, so nothing is left to
  // choose a format by.
  engine->buildSignatureTaskList({signingTask(in("a.txt"))}, tasks, bad, false);
  EXPECT_EQ(QStringList{in("a.txt") + ":141"}, pathsOf(bad));

  // Sign and protect are not built here, nor operations without files.
  for (MrvOpType op : {MRV_OP_SIGN, MRV_OP_PROTECT, MRV_OP_MAIN_WINDOW, MRV_OP_SEAL}) {
    // Both lists are filled with junk first, to show that the builder empties them even when it
    // returns false.
    tasks.push_back(QSharedPointer<MVTaskParam>(new MVTaskParam));
    bad.push_back({"x", 1});
    EXPECT_FALSE(engine->buildTaskList(op, {in("a.txt")}, tasks, bad)) << op;
    EXPECT_TRUE(tasks.empty());
    EXPECT_TRUE(bad.empty());
  }
}

TEST_F(EngineTaskLists, DocumentOfADetachedSignatureSignedAlongIs208)
{
  // ASiC by mapping makes every selected file analysed: the detached
  // signature becomes an add-signature task that claims its document.
  engine->settings->signatureExtensions.clear();
  engine->settings->signatureExtensions.insert({"*.*", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED});
  makeDetachedCms();
  ASSERT_FALSE(HasFailure());
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> bad;
  // d.txt is selected in its own right too, but the task of d.txt.sig already holds it as its
  // document. It is therefore refused with 208 instead of being signed separately.
  engine->buildSignatureTaskList({signingTask(in("d.txt.sig")), signingTask(in("d.txt"))}, tasks, bad, false);
  ASSERT_EQ(1u, tasks.size());
  EXPECT_EQ(MRV_OP_ADD_SIGNATURE, tasks.front()->opType);
  EXPECT_EQ(QStringList{in("d.txt")}, tasks.front()->detachedFiles);
  EXPECT_EQ(QStringList{in("d.txt") + ":208"}, pathsOf(bad));
}

TEST_F(EngineTaskLists, DetachedPairInEitherOrderIsOneTask)
{
  makeDetachedCms();
  ASSERT_FALSE(HasFailure());
  for (const QStringList& order : {QStringList{in("d.txt.sig"), in("d.txt")}, QStringList{in("d.txt"), in("d.txt.sig")}}) {
    for (MrvOpType op : {MRV_OP_TIMESTAMP, MRV_OP_VERIFY}) {
      SCOPED_TRACE(order.join(' ').toStdString() + " op " + std::to_string(op));
      std::list<QSharedPointer<MVTaskParam>> tasks;
      std::list<MVBadFileParam> bad;
      // A dialog would block the builder in its modal loop. The answerer records the failure and
      // closes it, so the test goes on instead of hanging.
      guitest::ModalAnswerer answerer([](QWidget* w) {
        ADD_FAILURE() << "no dialog expected: " << w->metaObject()->className();
        w->close();
      });
      ASSERT_TRUE(engine->buildTaskList(op, order, tasks, bad));
      ASSERT_EQ(1u, tasks.size());
      EXPECT_TRUE(bad.empty()) << pathsOf(bad).join(' ').toStdString();
      EXPECT_EQ(in("d.txt.sig"), tasks.front()->input);
      EXPECT_EQ(QStringList{in("d.txt")}, tasks.front()->detachedFiles);
      // The statuses run parallel to detachedFiles: 0 marks a document that was found, -16 in the
      // next test one that was not.
      EXPECT_EQ(QList<int>{0}, tasks.front()->detachedFileStatus);
      EXPECT_EQ(0, answerer.dialogs);
    }
  }
}

TEST_F(EngineTaskLists, MissingDocumentsAreAskedForOnceAndTasksKept)
{
  makeDetachedCms("d1.txt", "d1.txt.sig");
  makeDetachedCms("d2.txt", "d2.txt.sig");
  // An XML signature whose reference leads out of its folder: the document
  // there exists, yet it is never taken.
  write(in("x"), "outside\n");
  // The signature lies in in/sub, so "../x" leads to in/x. That file must exist while xmlsec1
  // computes the digest.
  makeXmlSignature("sub", "up.xml", tasktest::xmlTemplate({{"../x", false}}, false));
  ASSERT_FALSE(HasFailure());
  // The documents can only go now, since openssl had to read them to sign.
  ASSERT_TRUE(QFile::remove(in("d1.txt")) && QFile::remove(in("d2.txt")));
  write(in("chosen.txt"), "the user's choice\n");

  // Cancelled: every task stays, its documents not found.
  {
    int rows = 0;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* dialog = qobject_cast<UserSelectDetachedFilesDialog*>(w);
      ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
      rows = dialog->rowCount();
      dialog->reject();
    });
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    // Cancelling the dialog is not a failure of the build: the result is still true and nothing
    // lands among the refused files.
    ASSERT_TRUE(engine->buildTaskList(MRV_OP_VERIFY, {in("d1.txt.sig"), in("d2.txt.sig"), in("sub/up.xml")}, tasks,
                                      bad));
    EXPECT_EQ(1, answerer.dialogs);
    EXPECT_EQ(3, rows);
    EXPECT_TRUE(bad.empty()) << pathsOf(bad).join(' ').toStdString();
    ASSERT_EQ(3u, tasks.size());
    for (const auto& t : tasks)
      EXPECT_EQ(QList<int>{-16}, t->detachedFileStatus) << t->input.toStdString();
    // The reference is kept as the signature spells it, not resolved to a full path. Reading it
    // from back() relies on tasks keeping the order of the input.
    EXPECT_EQ(QStringList{"../x"}, tasks.back()->detachedFiles);
  }
  // Accepted with a file for the first row: it takes the missing one's place.
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* dialog = qobject_cast<UserSelectDetachedFilesDialog*>(w);
      ASSERT_NE(nullptr, dialog);
      // Row 0 belongs to d1.txt.sig, the first input. Row 1 is left without a choice on purpose,
      // so accepting has to cope with a partly filled dialog.
      dialog->setChosenFile(0, in("chosen.txt"));
      dialog->accept();
    });
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    ASSERT_TRUE(engine->buildTaskList(MRV_OP_TIMESTAMP, {in("d1.txt.sig"), in("d2.txt.sig")}, tasks, bad));
    ASSERT_EQ(2u, tasks.size());
    EXPECT_EQ(QStringList{in("chosen.txt")}, tasks.front()->detachedFiles);
    // chosen.txt differs from the text that was signed and still gets 0: the status says a
    // document is at hand, not that the signature matches it.
    EXPECT_EQ(QList<int>{0}, tasks.front()->detachedFileStatus);
    EXPECT_EQ(QList<int>{-16}, tasks.back()->detachedFileStatus);
  }
}

}  // namespace
