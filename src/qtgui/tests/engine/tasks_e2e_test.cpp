// Whole runs of the desktop engine's task machinery: task lists built by the
// engine, every task carried out by a worker on the global thread pool, one
// at a time, the next started by the previous one's progress event (as the
// action dialogs do), questions answered on the GUI thread. The runs protect
// five documents with a key file's signer and a time-stamp of the loopback
// authority; one run meets a failing authority and a cancel, the other every
// answer to an existing output.

#include <sys/stat.h>

#include <map>

#include "actions/MorvelanActionThreads.h"
#include "addsign_fixture.h"
#include "task_run.h"

using tasktest::TaskRun;

namespace {

class EngineTasksE2E : public addsigntest::EngineAddSign {
protected:
  // Five documents d1.txt .. d5.txt, each with bytes of its own, and the
  // protection tasks the engine builds for them (no output folder).
  void makeDocuments()
  {
    for (int i = 1; i <= 5; ++i)
      suitetest::writeFile(file(doc(i)), content + "document " + std::to_string(i) + "\n");
  }
  static std::string doc(int i) { return "d" + std::to_string(i) + ".txt"; }
  static std::string out(int i) { return doc(i) + ".pem"; }
  std::list<QSharedPointer<MVTaskParam>> protectionTasks()
  {
    QList<QSharedPointer<MVTaskParam>> in;
    for (int i = 1; i <= 5; ++i) {
      QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_PROTECT));
      t->input = qfile(doc(i));
      in.append(t);
    }
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    EXPECT_TRUE(engine->buildProtectionTaskList(in, tasks, bad));
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(5u, tasks.size());
    return tasks;
  }

  // Runs the queue to its end as the dialog does; false when it did not end.
  bool runToEnd(TaskRun& run)
  {
    engine->eventReceiver = &run;
    engine->opType = MRV_OP_PROTECT;
    run.password = QString::fromLatin1(authtest::kFilePass);
    run.start();
    const bool ended = guitest::spinUntil([&] { return run.done; }, 120000);
    // The last worker may still be leaving run(): wait for the pool.
    QThreadPool::globalInstance()->waitForDone(20000);
    engine->eventReceiver = nullptr;
    return ended;
  }

  // The names of the folder's files.
  QStringList filesOfWork() const
  {
    return QDir(QString::fromStdString(work.path())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // No working file of a task is left in the folder.
  void expectNoWorkingFiles() const
  {
    for (const QString& name : filesOfWork())
      EXPECT_FALSE(name.endsWith(".rpr") || name.endsWith(".001") || name.endsWith(".rpm") ||
                   name.endsWith(".part") || name.contains(".rpr."))
          << name.toStdString();
  }
  // The document inside a protected output, as openssl reads it.
  std::string signedContentOf(const std::string& name)
  {
    const std::string der = derOfCms(name);
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + ca() + " -out got.bin", &log))
        << log;
    return bytes("got.bin");
  }
  void expectProgressInOrder(const TaskRun& run, const std::vector<int>& which)
  {
    ASSERT_EQ(which.size(), run.progress.size());
    for (std::size_t i = 0; i < which.size(); ++i) {
      EXPECT_EQ(static_cast<int>(100 * (i + 1) / which.size()), run.progress[i].value) << i;
      EXPECT_EQ(qfile(doc(which[i])), run.progress[i].fileName) << i;
    }
  }
};

// Five documents through the protection worker, signed with a time-stamp of
// the loopback authority: the first is protected; the second's existing
// output is kept ("Nie zastępuj"); the authority fails for the third; the
// user cancels the run while the fourth asks about its existing output, so
// the fourth and fifth are skipped. Every input and every existing output is
// left byte for byte, no working file stays, and each task reports one
// result and one progress event, in order.
TEST_F(EngineTasksE2E, FiveDocumentsWithAFailureAndACancel)
{
  makeDocuments();
  suitetest::writeFile(file(out(2)), "the second output of an earlier run\n");
  suitetest::writeFile(file(out(4)), "the fourth output of an earlier run\n");
  std::map<std::string, std::string> before;
  for (const QString& name : filesOfWork())
    before[name.toStdString()] = bytes(name.toStdString());
  engine->settings->Timestamp = 5;

  MorvelanProtectThreadFactory factory;
  TaskRun run(&factory);
  run.queue = protectionTasks();
  const std::string tsaConfig = pki.dir.file("tsa.cnf");
  // The authority's configuration is shared by every test: it is put back
  // whatever happens here.
  struct PutBack {
    std::string path;
    ~PutBack() { (void)::rename((path + ".off").c_str(), path.c_str()); }
  } putBack{tsaConfig};
  run.beforeTask = [&](int i) {
    // The authority cannot answer while the third task runs.
    if (i == 2) {
      ASSERT_EQ(0, ::rename(tsaConfig.c_str(), (tsaConfig + ".off").c_str()));
    }
    if (i == 3) {
      ASSERT_EQ(0, ::rename((tsaConfig + ".off").c_str(), tsaConfig.c_str()));
    }
  };
  run.overwriteAnswers = {3, 1};
  run.onOverwrite = [&](int i) {
    if (i == 3)
      engine->skipAllExisting = true;  // the dialog's cancel
  };
  ASSERT_TRUE(runToEnd(run));

  expectProgressInOrder(run, {1, 2, 3, 4, 5});
  ASSERT_EQ(5u, run.results.size());
  std::vector<int> codes;
  for (const auto& t : run.results) {
    ASSERT_FALSE(t->taskResults.isEmpty());
    codes.push_back(t->taskResults.front().code);
  }
  EXPECT_LE(codes[0], 10);
  EXPECT_EQ(-1, codes[1]);
  EXPECT_GT(codes[2], 10);
  EXPECT_EQ(-1, codes[3]);
  EXPECT_EQ(-1, codes[4]);
  // The questions named the second and fourth outputs; the fifth was skipped
  // without one.
  ASSERT_EQ(2u, run.overwriteAsked.size());
  EXPECT_EQ(QFileInfo(qfile(out(2))).absoluteFilePath(), run.overwriteAsked[0]);
  EXPECT_EQ(QFileInfo(qfile(out(4))).absoluteFilePath(), run.overwriteAsked[1]);

  // The first output is a signed, time-stamped message of its document.
  EXPECT_EQ(before[doc(1)], signedContentOf(out(1)));
  EXPECT_EQ(1, verifiedSignatureTimeStamps(out(1)));
  EXPECT_FALSE(exists(out(3)));
  EXPECT_FALSE(exists(out(5)));
  for (const auto& [name, data] : before)
    EXPECT_EQ(data, bytes(name)) << name;
  expectNoWorkingFiles();
}

// Every answer to an existing output over five tasks: replace, leave,
// rename, replace all (the fifth is then replaced without a question).
TEST_F(EngineTasksE2E, EveryAnswerToAnExistingOutput)
{
  makeDocuments();
  for (int i = 1; i <= 5; ++i)
    suitetest::writeFile(file(out(i)), "old output " + std::to_string(i) + "\n");
  MorvelanProtectThreadFactory factory;
  TaskRun run(&factory);
  run.queue = protectionTasks();
  run.overwriteAnswers = {1, 3, 4, 2};
  run.renameAnswers = QStringList{qfile("renamed3.pem")};
  ASSERT_TRUE(runToEnd(run));

  expectProgressInOrder(run, {1, 2, 3, 4, 5});
  EXPECT_EQ(4u, run.overwriteAsked.size());
  ASSERT_EQ(5u, run.results.size());
  const std::vector<int> expected = {0, -1, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_FALSE(run.results[i]->taskResults.isEmpty());
    if (expected[i] < 0)
      EXPECT_EQ(expected[i], run.results[i]->taskResults.front().code);
    else
      EXPECT_LE(run.results[i]->taskResults.front().code, 10);
  }
  const std::string docs[] = {"", bytes(doc(1)), bytes(doc(2)), bytes(doc(3)), bytes(doc(4)), bytes(doc(5))};
  EXPECT_EQ(docs[1], signedContentOf(out(1)));
  EXPECT_EQ("old output 2\n", bytes(out(2)));
  EXPECT_EQ("old output 3\n", bytes(out(3)));
  EXPECT_EQ(docs[3], signedContentOf("renamed3.pem"));
  EXPECT_EQ(docs[4], signedContentOf(out(4)));
  EXPECT_EQ(docs[5], signedContentOf(out(5)));
  expectNoWorkingFiles();
}

// "Przerwij" at the second of five tasks: it and every later task are
// skipped (the later ones without a question), nothing is written.
TEST_F(EngineTasksE2E, InterruptAtTheSecondTaskSkipsTheRest)
{
  makeDocuments();
  for (int i = 2; i <= 5; ++i)
    suitetest::writeFile(file(out(i)), "old output " + std::to_string(i) + "\n");
  MorvelanProtectThreadFactory factory;
  TaskRun run(&factory);
  run.queue = protectionTasks();
  run.overwriteAnswers = {0};
  ASSERT_TRUE(runToEnd(run));

  expectProgressInOrder(run, {1, 2, 3, 4, 5});
  EXPECT_EQ(1u, run.overwriteAsked.size());
  ASSERT_EQ(5u, run.results.size());
  EXPECT_LE(run.results[0]->taskResults.front().code, 10);
  for (int i = 1; i < 5; ++i)
    EXPECT_EQ(-1, run.results[i]->taskResults.front().code) << i + 1;
  for (int i = 2; i <= 5; ++i)
    EXPECT_EQ("old output " + std::to_string(i) + "\n", bytes(out(i)));
  EXPECT_EQ(bytes(doc(1)), signedContentOf(out(1)));
  expectNoWorkingFiles();
}

// One run of one task of an operation through that operation's worker, over
// the task list the engine builds for the file.
class EngineTaskOps : public EngineTasksE2E {
protected:
  QSharedPointer<MVTaskParam> runOne(MrvOpType op, MorvelanAbstractActionQThreadFactory& factory,
                                     const QStringList& paths)
  {
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    EXPECT_TRUE(engine->buildTaskList(op, paths, tasks, bad));
    for (const MVBadFileParam& b : bad)
      ADD_FAILURE() << b.path.toStdString() << " refused: " << b.code;
    if (tasks.size() != 1) {
      ADD_FAILURE() << tasks.size() << " tasks";
      return {};
    }
    TaskRun run(&factory);
    run.queue = tasks;
    engine->opType = op;
    engine->eventReceiver = &run;
    run.password = QString::fromLatin1(authtest::kFilePass);
    run.start();
    EXPECT_TRUE(guitest::spinUntil([&] { return run.done; }, 120000));
    QThreadPool::globalInstance()->waitForDone(20000);
    engine->eventReceiver = nullptr;
    EXPECT_EQ(1u, run.progress.size());
    EXPECT_TRUE(run.overwriteAsked.empty());
    if (run.results.size() != 1 || run.results[0]->taskResults.isEmpty()) {
      ADD_FAILURE() << "no result";
      return {};
    }
    const int code = run.results[0]->taskResults.front().code;
    EXPECT_LE(code, 10) << report();
    expectNoWorkingFiles();
    return run.results[0];
  }
};

// A time-stamp is added to an attached and to a detached signature in place.
TEST_F(EngineTaskOps, TimeStampThroughItsWorker)
{
  opensslSign("att.p7m", false);
  opensslSign("doc.txt.sig", true);
  for (const char* name : {"att.p7m", "doc.txt.sig"}) {
    SCOPED_TRACE(name);
    MorvelanTimestampThreadFactory factory;
    const auto t = runOne(MRV_OP_TIMESTAMP, factory, {qfile(name)});
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(qfile(name), t->output);
    EXPECT_EQ(1, verifiedSignatureTimeStamps(name));
  }
  EXPECT_EQ(content, bytes("doc.txt"));
}

// The LONG and archive forms replace the signature in place and read back
// as 9 and 12; the detached document is found beside its signature.
TEST_F(EngineTaskOps, LongAndArchiveFormsThroughTheirWorkers)
{
  struct Case {
    const char* name;
    bool detached;
    bool archive;
  };
  for (const Case& c : {Case{"att-long.p7m", false, false}, Case{"att-archive.p7m", false, true},
                        Case{"doc.txt.sig", true, false}, Case{"doc.txt.sig", true, true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.archive ? " archive" : " LONG"));
    opensslSign(c.name, c.detached);
    MorvelanConvertToLongThreadFactory toLong;
    ActionThreadAddArchiveFormFactory toArchive;
    MorvelanAbstractActionQThreadFactory& factory =
        c.archive ? static_cast<MorvelanAbstractActionQThreadFactory&>(toArchive) : toLong;
    const auto t = runOne(c.archive ? MRV_OP_ADD_ARCHIVE : MRV_OP_ADD_LONG, factory, {qfile(c.name)});
    ASSERT_FALSE(t.isNull());
    if (c.detached) {
      EXPECT_EQ(QStringList{qfile("doc.txt")}, t->detachedFiles);
    }
    EXPECT_EQ(c.archive ? 12 : 9, formOf(c.name, c.detached ? "doc.txt" : ""));
  }
  EXPECT_EQ(content, bytes("doc.txt"));
}

// Protection for a recipient through the worker with the factory's address
// list: the recipient decrypts, openssl verifies the signature inside.
TEST_F(EngineTaskOps, ProtectForARecipientThroughItsWorker)
{
  makeRecipient();
  ASSERT_FALSE(HasFatalFailure());
  std::string list = opstest::certificateList(bytes("rcpt.der"));
  MorvelanProtectThreadFactory factory;
  factory.setAddrList(&list[0], static_cast<long>(list.size()));
  QList<QSharedPointer<MVTaskParam>> in{QSharedPointer<MVTaskParam>(new MVTaskParam(MRV_OP_PROTECT))};
  in[0]->input = qfile("doc.txt");
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> bad;
  ASSERT_TRUE(engine->buildProtectionTaskList(in, tasks, bad));
  ASSERT_EQ(1u, tasks.size());
  TaskRun run(&factory);
  run.queue = tasks;
  ASSERT_TRUE(runToEnd(run));
  ASSERT_EQ(1u, run.results.size());
  EXPECT_LE(run.results[0]->taskResults.front().code, 10) << report();
  std::string log;
  const std::string enc = bytes("doc.txt.pem");
  ASSERT_TRUE(sh("openssl cms -decrypt -binary -inform " + std::string(enc[0] == 0x30 ? "DER" : "PEM") +
                     " -in doc.txt.pem -recip rcpt.pem -inkey rcpt.key -out dec.bin",
                 &log))
      << log;
  EXPECT_EQ(content, signedContentOf("dec.bin"));
  expectNoWorkingFiles();
}

// Counter-signing through its worker: the task carries the verification's
// result, every signature gets a counter-signature, the signature file is
// replaced in place and reported as the output.
TEST_F(EngineTaskOps, CountersignThroughItsWorker)
{
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    const std::string name = detached ? "doc.txt.sig" : "att.p7m";
    opensslSign(name, detached);
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_COUNTERSIGN));
    t->input = qfile(name);
    t->detached = detached ? 1 : 0;
    if (detached)
      t->detachedFiles << qfile("doc.txt");
    t->msgInfo = verified(name, detached ? "doc.txt" : "");
    ASSERT_NE(nullptr, t->msgInfo);
    ASSERT_EQ(0, engine->buildCtrList(t));
    MorvelanContrSignatureThreadFactory factory;
    TaskRun run(&factory);
    run.queue = {t};
    engine->opType = MRV_OP_COUNTERSIGN;
    ASSERT_TRUE(runToEnd(run));
    ASSERT_EQ(1u, run.results.size());
    EXPECT_LE(run.results[0]->taskResults.front().code, 10) << report();
    EXPECT_EQ(qfile(name), t->output);
    // The counter-signature's digest is that of the parent's signature value.
    EXPECT_EQ("1 1\n", python(
        "from asn1crypto import cms\nimport hashlib\n"
        "ci = cms.ContentInfo.load(open('" + derOfCms(name) + "','rb').read())\n"
        "si = ci['content']['signer_infos'][0]\nn = ok = 0\n"
        "for a in si['unsigned_attrs']:\n"
        "  if a['type'].dotted == '1.2.840.113549.1.9.6':\n"
        "    for c in a['values']:\n"
        "      n += 1\n"
        "      for s in c['signed_attrs']:\n"
        "        if s['type'].native == 'message_digest':\n"
        "          ok += s['values'][0].native == hashlib.sha256(si['signature'].native).digest()\n"
        "print(n, ok)\n"));
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + derOfCms(name) + " -CAfile " + ca() +
                       (detached ? " -content doc.txt" : "") + " -out got.bin",
                   &log))
        << log;
    expectNoWorkingFiles();
  }
}

// A second signature through the add-signature worker: two signers, both
// valid for openssl; the document is untouched.
TEST_F(EngineTaskOps, AddSignatureThroughItsWorker)
{
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    const std::string name = detached ? "doc.txt.sig" : "att.p7m";
    opensslSign(name, detached);
    MorvelanAddSignatureThreadFactory factory;
    const auto t = runOne(MRV_OP_ADD_SIGNATURE, factory, {qfile(name)});
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(2, validSignatures(name, detached ? "doc.txt" : ""));
    EXPECT_EQ("2\n", python("from asn1crypto import cms\n"
                            "ci = cms.ContentInfo.load(open('" + derOfCms(name) + "','rb').read())\n"
                            "print(len(ci['content']['signer_infos']))\n"));
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + derOfCms(name) + " -CAfile " + ca() +
                       (detached ? " -content doc.txt" : "") + " -out got.bin",
                   &log))
        << log;
  }
  EXPECT_EQ(content, bytes("doc.txt"));
}

// The same run over a SoftHSM token: the PIN asked once when the run is
// authenticated serves the worker, the document is protected with the
// token's key.
class EngineTasksToken : public authtest::EngineAuth {};

TEST_F(EngineTasksToken, ProtectOnATokenThroughTheWorker)
{
  openToken("main", 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->Timestamp = 0;
  // The dialog authenticates on the GUI thread, the PIN typed into the PIN
  // dialog; the worker then signs with the PIN kept for the run.
  {
    authtest::PinTyper typer{{authtest::kPinMain}};
    guitest::ModalAnswerer answerer(std::ref(typer));
    ASSERT_TRUE(authSign());
    EXPECT_EQ(1, typer.pinDialogs);
  }
  suitetest::ScratchDir work;
  const std::string text = "a document protected on a token\n";
  suitetest::writeFile(work.file("t.txt"), text);
  QList<QSharedPointer<MVTaskParam>> in{QSharedPointer<MVTaskParam>(new MVTaskParam(MRV_OP_PROTECT))};
  in[0]->input = QString::fromStdString(work.file("t.txt"));
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> bad;
  ASSERT_TRUE(engine->buildProtectionTaskList(in, tasks, bad));
  ASSERT_EQ(1u, tasks.size());
  MorvelanProtectThreadFactory factory;
  TaskRun run(&factory);
  run.queue = tasks;
  run.password = QString::fromLatin1(authtest::kPinMain);
  engine->eventReceiver = &run;
  engine->opType = MRV_OP_PROTECT;
  run.start();
  ASSERT_TRUE(guitest::spinUntil([&] { return run.done; }, 120000));
  QThreadPool::globalInstance()->waitForDone(20000);
  engine->eventReceiver = nullptr;
  ASSERT_EQ(1u, run.results.size());
  EXPECT_LE(run.results[0]->taskResults.front().code, 10)
      << run.results[0]->taskResults.front().text->toStdString() << "\n" << engine->coreReportText.toStdString();
  EXPECT_EQ(0, run.pinQuestions);
  std::string log;
  ASSERT_TRUE(suitetest::run(work,
                             "(openssl cms -cmsout -inform DER -in t.txt.pem -outform DER -out t.der || "
                             "openssl cms -cmsout -inform PEM -in t.txt.pem -outform DER -out t.der) && "
                             "openssl cms -verify -binary -inform DER -in t.der -CAfile " +
                                 material_->dir.file("ca.crt") + " -out got.bin",
                             log))
      << log;
  EXPECT_EQ(text, suitetest::readFile<std::string>(work.file("got.bin")));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(work.file("t.txt.rpr"))));
}

}  // namespace
