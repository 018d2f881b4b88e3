// The protection result page in a small host window over an engine session
// of the openssl-made PKI's signer (the user): the outputs open with openssl
// under every recipient's key and the user's, and the signature inside
// verifies; the address list is sized per run, holds the user once and last;
// the recipients' subtree shows the names, serial numbers and validity
// openssl reads from the certificates; a recipient that cannot be added
// stops the run before it starts; an empty queue ends at once; a missing
// encryption certificate is reported.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actions/ProtectionResultPage.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QuestionEvents.h"
#include "engine/ops_fixture.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"

namespace {

constexpr int kHtml = QtGuiSelectedFilesTreeWidget::HtmlLineRole;

void settle()
{
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The certificate entries (kind 4) of a byte-form address list, in order;
// the walk stops at the end mark or at anything that is no such entry.
std::vector<std::string> listEntries(const char* list, long long size)
{
  std::vector<std::string> out;
  if (list == nullptr || size < 2 || list[0] != 0)
    return out;
  long long pos = 1;
  while (pos + 9 <= size && list[pos] == 4) {
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
      n |= static_cast<std::uint64_t>(static_cast<unsigned char>(list[pos + 1 + i])) << (8 * i);
    if (n > static_cast<std::uint64_t>(size - pos - 9))
      break;
    out.emplace_back(list + pos + 9, static_cast<std::size_t>(n));
    pos += 9 + static_cast<long long>(n);
    if (pos + 1 >= size || list[pos] != 0)
      break;
    ++pos;
  }
  return out;
}

struct Recipient {
  std::string name;     // file stem in the test's folder
  std::string subject;  // openssl's -subj
  std::string serial;   // hexadecimal, as openssl prints it
  int bits;
  std::string extra;  // further extension lines
};

class ProtectionPageE2E : public opstest::EngineOps {
protected:
  void SetUp() override
  {
    EngineOps::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The user of these tests signs and encrypts with one certificate: the
    // session is opened again over a key file of such a user.
    ASSERT_NO_FATAL_FAILURE(make(user));
    std::string log;
    ASSERT_TRUE(sh(std::string("openssl pkcs12 -export -legacy -in user.pem -inkey user.key -certfile ") + ca() +
                       " -passout pass:" + authtest::kFilePass + " -out user.p12",
                   &log))
        << log;
    closeEngine();
    engine.reset(new MrvGuiCtx);
    ASSERT_NO_FATAL_FAILURE(openFileAt(file("user.p12"), 0, 0));
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, authtest::kFilePass));
    ASSERT_EQ(0, mrvAuthenticateEx(engine->ctx, 0)) << formstest::reportOf(*engine->ctx);
    trust(engine->ctx);
    engine->settings->Timestamp = 0;
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->opType = MRV_OP_PROTECT;
    ASSERT_NO_FATAL_FAILURE(makePage());
    shots.reset(new guitest::StepShots);
    // Message boxes are recorded and accepted; the PIN dialog of the
    // engine's first authentication gets the key file's password.
    answerer.reset(new guitest::ModalAnswerer([this](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shots->shoot(box, "message");
        box->accept();
        return;
      }
      auto* edit = w->findChild<QLineEdit*>("pinEdit");
      if (edit == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      ++pins;
      shots->shoot(w, "pin");
      QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
      QTest::keyClick(edit, Qt::Key_Return);
    }));
  }
  void TearDown() override
  {
    settle();
    answerer.reset();
    host.reset();
    for (SignedCertificate* c : owned)
      mrvDeleteObject(c);
    owned.clear();
    EngineOps::TearDown();
  }

  // The page in a new host window; it becomes the engine's receiver.
  void makePage()
  {
    host.reset(new QWidget);
    host->resize(900, 720);
    auto* layout = new QVBoxLayout(host.get());
    page = new ProtectionResultPage(host.get());
    layout->addWidget(page);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    page->initialize();
  }

  // A recipient's key and certificate under the PKI's root.
  void make(const Recipient& r)
  {
    std::string log;
    const bool ownUsage = r.extra.rfind("keyUsage=", 0) == 0;
    suitetest::writeFile(file(r.name + ".cnf"),
                         "basicConstraints=CA:FALSE\n" +
                             std::string(ownUsage ? "" : "keyUsage=critical,keyEncipherment,dataEncipherment\n") +
                             r.extra);
    ASSERT_TRUE(sh("openssl req -utf8 -new -newkey rsa:" + std::to_string(r.bits) + " -nodes -keyout " + r.name +
                       ".key -subj '" + r.subject + "' -out " + r.name + ".csr && openssl x509 -req -in " + r.name +
                       ".csr -CA " + ca() + " -CAkey " + pki.dir.file("ca.key") + " -set_serial 0x" + r.serial +
                       " -days 30 -extfile " + r.name + ".cnf -out " + r.name + ".pem && openssl x509 -in " +
                       r.name + ".pem -outform DER -out " + r.name + ".der",
                   &log))
        << log;
  }
  SignedCertificate* certificate(const std::string& der)
  {
    SignedCertificate* c = nullptr;
    EXPECT_EQ(0, mrvAllocateCertFromMem(der.data(), static_cast<long>(der.size()), &c));
    if (c != nullptr)
      owned.push_back(c);
    return c;
  }
  SignedCertificate* certificateOf(const std::string& name) { return certificate(bytes(name + ".der")); }

  // openssl's view of a certificate file: "serial", "start" and "end" as
  // the page shows them.
  std::string opensslField(const std::string& pem, const std::string& option)
  {
    std::string out;
    EXPECT_TRUE(sh("openssl x509 -in " + pem + " -noout -dateopt iso_8601 " + option, &out)) << out;
    out = out.substr(out.find('=') + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == 'Z'))
      out.pop_back();
    return out;
  }

  std::list<QSharedPointer<MVTaskParam>> tasksFor(const std::vector<std::string>& inputs)
  {
    QList<QSharedPointer<MVTaskParam>> in;
    for (const std::string& n : inputs) {
      QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_PROTECT));
      t->input = qfile(n);
      in.append(t);
    }
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    EXPECT_TRUE(engine->buildProtectionTaskList(in, tasks, bad));
    EXPECT_TRUE(bad.empty());
    return tasks;
  }

  // One run to its end: the recipients, the queue, "start".
  void run(const QList<SignedCertificate*>& recipients, const std::vector<std::string>& inputs, const QString& step)
  {
    const std::size_t boxes = answerer->boxes.size();
    page->setRecipientsList(recipients);
    std::list<QSharedPointer<MVTaskParam>> tasks = tasksFor(inputs);
    outputs.clear();
    for (const auto& t : tasks)
      outputs.push_back(t->output.toStdString());
    page->setTasksList(tasks);
    shots->shoot(host.get(), step + "-listed");
    QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
    page->startProtect();
    ASSERT_NE(nullptr, page->runProgressDialog());
    shots->shoot(nullptr, step + "-running");
    ASSERT_TRUE(guitest::spinUntil([&] { return finished.count() == 1; }, 120000)) << "the run did not end";
    settle();
    EXPECT_EQ(boxes, answerer->boxes.size()) << answerer->boxes.back().text.toStdString();
    EXPECT_FALSE(page->runProgressDialog()->isVisible());
    shots->shoot(host.get(), step + "-done");
  }

  // Every output opens under the key of each `who` (file stems) and holds
  // the document signed by the user.
  void expectOpensFor(const std::vector<std::string>& who)
  {
    ASSERT_FALSE(outputs.empty());
    for (const std::string& out : outputs) {
      const std::string enc = suitetest::readFile<std::string>(out);
      ASSERT_FALSE(enc.empty()) << out;
      for (const std::string& w : who) {
        const std::string pem = file(w + ".pem");
        const std::string key = file(w + ".key");
        std::string log;
        (void)::remove(file("dec.bin").c_str());
        ASSERT_TRUE(sh("openssl cms -decrypt -binary -inform " + std::string(enc[0] == 0x30 ? "DER" : "PEM") +
                           " -in '" + out + "' -recip " + pem + " -inkey " + key + " -out dec.bin",
                       &log))
            << w << ": " << log;
        const std::string der = derOfCms("dec.bin");
        ASSERT_FALSE(der.empty());
        EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + ca() + " -out got.bin",
                       &log))
            << w << ": " << log;
        EXPECT_EQ(content, bytes("got.bin")) << w;
      }
    }
  }

  // The serial numbers of the recipients of the first output, sorted, as
  // asn1crypto reads its enveloped data (a SET, in DER order).
  std::string recipientSerials()
  {
    const std::string der = derOfCms(outputs.front());
    std::string out;
    EXPECT_TRUE(sh("/usr/bin/python3 -c \"\n"
                   "from asn1crypto import cms\n"
                   "ci = cms.ContentInfo.load(open('" + der + "','rb').read())\n"
                   "print(' '.join(sorted('%X' % r.chosen['rid'].chosen['serial_number'].native\n"
                   "                      for r in ci['content']['recipient_infos'])))\n\"",
                   &out))
        << out;
    while (!out.empty() && out.back() == '\n')
      out.pop_back();
    return out;
  }

  static std::string sortedSerials(std::vector<std::string> serials)
  {
    std::sort(serials.begin(), serials.end());
    std::string out;
    for (const std::string& s : serials)
      out += (out.empty() ? "" : " ") + s;
    return out;
  }

  // The "Lista odbiorców:" item under the first file's row.
  QTreeWidgetItem* recipientsItem(int row = 0)
  {
    QTreeWidgetItem* file = page->filesTree()->topLevelItem(row);
    if (file == nullptr)
      return nullptr;
    for (int i = 0; i < file->childCount(); ++i)
      if (file->child(i)->data(0, kHtml).toString() == QStringLiteral("RECIPIENT_LIST"))
        return file->child(i);
    return nullptr;
  }

  std::unique_ptr<QWidget> host;
  ProtectionResultPage* page = nullptr;
  std::unique_ptr<guitest::StepShots> shots;
  std::unique_ptr<guitest::ModalAnswerer> answerer;
  int pins = 0;
  std::vector<SignedCertificate*> owned;
  std::vector<std::string> outputs;

  const Recipient user{"user", "/C=PL/O=Forms CA/CN=Forms user", "1234", 2048,
                       "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment\n"};
  const Recipient r1{"r1", "/O=B/CN=A", "5151", 2048, ""};
  const Recipient r2{"r2", "/C=PL/O=Firma, S.A./CN=Odbiorca Dwa", "A0B1C2D3E4F5", 2048, ""};
  const Recipient r3{"r3", "/C=PL/O=B, C & D/CN=Odbiorca Trzy", "7", 2048, ""};
  // A large certificate: the second run's list is larger than any size
  // taken from the first run's recipients.
  const Recipient r4{"r4", "/C=PL/O=Wielki/CN=Odbiorca Cztery", "44444444", 4096,
                     "nsComment=" + std::string(3000, 'x') + "\n"};
  const Recipient r5{"r5", "/C=PL/CN=Odbiorca Pięć", "55", 3072, ""};
};

// Three recipients: every one and the user open both outputs; the list
// holds the user once and last; the subtree shows what openssl reads.
// A second run with more and larger certificates encrypts for all of them.
TEST_F(ProtectionPageE2E, EveryRecipientAndTheUserOpenTheOutputsOverTwoRuns)
{
  for (const Recipient* r : {&r1, &r2, &r3, &r4, &r5}) {
    make(*r);
    ASSERT_FALSE(HasFatalFailure());
  }
  suitetest::writeFile(file("doc2.txt"), content);
  suitetest::writeFile(file("doc3.txt"), content);
  ASSERT_TRUE(page->loadUserEncryptCrt());

  ASSERT_NO_FATAL_FAILURE(run({certificateOf("r1"), certificateOf("r2"), certificateOf("r3")}, {"doc.txt", "doc2.txt"},
                              "first"));
  // One PIN, for the user's certificate object; the run asks none.
  EXPECT_EQ(1, pins);
  EXPECT_EQ(QString::fromUtf8("Podpisywanie i szyfrowanie dokumentów"), page->groupBox()->title());
  expectOpensFor({"r1", "r2", "r3", "user"});
  // The list as the core reads it: the recipients in order, the user last.
  std::vector<std::string> expected{bytes("r1.der"), bytes("r2.der"), bytes("r3.der"), bytes("user.der")};
  EXPECT_EQ(expected, listEntries(page->addressListData(), page->addressListBytes()));
  long long size = 2;
  for (const std::string& der : expected)
    size += 10 + static_cast<long long>(der.size());
  EXPECT_EQ(size, page->addressListBytes());
  const std::string userSerial = opensslField(file("user.pem"), "-serial");
  EXPECT_EQ(sortedSerials({"5151", "A0B1C2D3E4F5", "7", userSerial}), recipientSerials());

  // The subtree of each file: four recipients, the user last.
  // The report's HTML lines carry a name's "&" as text.
  struct Shown {
    const char* name;
    const char* html;
    std::string pem;
  };
  const Shown shown[] = {{"CN=A, O=B", "CN=A, O=B", file("r1.pem")},
                         {"CN=Odbiorca Dwa, O=Firma\\, S.A., C=PL", "CN=Odbiorca Dwa, O=Firma\\, S.A., C=PL",
                          file("r2.pem")},
                         {"CN=Odbiorca Trzy, O=B\\, C & D, C=PL", "CN=Odbiorca Trzy, O=B\\, C &amp; D, C=PL",
                          file("r3.pem")},
                         {"CN=Forms user, O=Forms CA, C=PL", "CN=Forms user, O=Forms CA, C=PL", file("user.pem")}};
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    QTreeWidgetItem* list = recipientsItem(row);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(QString::fromUtf8("Lista odbiorców:"), list->text(0));
    EXPECT_TRUE(list->isExpanded());
    ASSERT_EQ(4, list->childCount());
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(shown[i].name);
      QTreeWidgetItem* r = list->child(i);
      EXPECT_EQ(QString::fromUtf8(shown[i].name), r->text(0));
      EXPECT_EQ(QString::fromUtf8(shown[i].html), r->data(0, kHtml).toString());
      ASSERT_EQ(4, r->childCount());
      const QString issuer = QStringLiteral("CN=Forms Root, O=Forms CA, C=PL");
      const QString serial = QString::fromStdString(opensslField(shown[i].pem, "-serial"));
      const QString start = QString::fromStdString(opensslField(shown[i].pem, "-startdate")) + " (UTC)";
      const QString end = QString::fromStdString(opensslField(shown[i].pem, "-enddate")) + " (UTC)";
      const QString lines[4][2] = {
          {QString::fromUtf8("Wystawca: ") + issuer, QString::fromUtf8("<i>Wystawca</i>: ") + issuer},
          {QString::fromUtf8("Nr seryjny certyfikatu: ") + serial,
           QString::fromUtf8("<i>Nr seryjny certyfikatu</i>: ") + serial},
          {QString::fromUtf8("Początek okresu ważności certyfikatu: ") + start,
           QString::fromUtf8("<i>Początek okresu ważności certyfikatu</i>: ") + start},
          {QString::fromUtf8("Koniec okresu ważności certyfikatu: ") + end,
           QString::fromUtf8("<i>Koniec okresu ważności certyfikatu</i>: ") + end}};
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(lines[c][0], r->child(c)->text(0));
        EXPECT_EQ(lines[c][1], r->child(c)->data(0, kHtml).toString());
      }
    }
  }
  page->filesTree()->expandAll();
  shots->shoot(host.get(), "first-subtree");

  // The second run names the user among the recipients and adds two more,
  // one of them large: all are encrypted for, the user still once and last.
  SignedCertificate* self = certificateOf("user");
  ASSERT_NO_FATAL_FAILURE(run({certificateOf("r1"), self, certificateOf("r2"), certificateOf("r3"),
                               certificateOf("r4"), certificateOf("r5")},
                              {"doc3.txt"}, "second"));
  expectOpensFor({"r1", "r2", "r3", "r4", "r5", "user"});
  expected = {bytes("r1.der"), bytes("r2.der"), bytes("r3.der"), bytes("r4.der"), bytes("r5.der"), bytes("user.der")};
  EXPECT_EQ(expected, listEntries(page->addressListData(), page->addressListBytes()));
  // More than the first run's recipients could have been given room for.
  EXPECT_GT(page->addressListBytes(), 4 * 2048);
  EXPECT_EQ(sortedSerials({"5151", "A0B1C2D3E4F5", "7", "44444444", "55", userSerial}), recipientSerials());
  QTreeWidgetItem* list = recipientsItem(0);
  ASSERT_NE(nullptr, list);
  QStringList names;
  for (int i = 0; i < list->childCount(); ++i)
    names << list->child(i)->text(0);
  EXPECT_EQ((QStringList{"CN=A, O=B", "CN=Odbiorca Dwa, O=Firma\\, S.A., C=PL", "CN=Odbiorca Trzy, O=B\\, C & D, C=PL",
                         "CN=Odbiorca Cztery, O=Wielki, C=PL", QString::fromUtf8("CN=Odbiorca Pięć, C=PL"),
                         "CN=Forms user, O=Forms CA, C=PL"}),
            names);
  EXPECT_EQ(6, page->recipientsList().size());
}

// The page goes while its worker is still inside its task: the worker
// waits in its overwrite question (answered here, after the page and its
// host are destroyed) and then encrypts with the address list it holds,
// for the recipient and the user. The engine stays usable: a new page runs
// a second protection.
TEST_F(ProtectionPageE2E, AWorkerOutlivesItsPageWithItsOwnAddressList)
{
  // Answers the worker's overwrite question with "Zastąp", after `meanwhile`
  // has run; the worker waits inside its task until then.
  class HeldQuestion : public QObject {
  public:
    std::function<void()> meanwhile;
    int asked = 0;
    bool event(QEvent* e) override
    {
      if (e->type() != ShowOverwriteExtQuestionDialogEvent::kType)
        return QObject::event(e);
      ++asked;
      if (meanwhile)
        meanwhile();
      auto* question = static_cast<ShowOverwriteExtQuestionDialogEvent*>(e);
      *question->answer = 1;
      question->setAnswered();
      return true;
    }
  };

  make(r1);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(page->loadUserEncryptCrt());
  // An output of an earlier run: the worker asks before it encrypts.
  suitetest::writeFile(file("doc.txt.pem"), "an earlier output");
  page->setRecipientsList({certificateOf("r1")});
  std::list<QSharedPointer<MVTaskParam>> tasks = tasksFor({"doc.txt"});
  ASSERT_EQ(1u, tasks.size());
  ASSERT_EQ(1, tasks.front()->outputExists);
  outputs = {tasks.front()->output.toStdString()};
  page->setTasksList(tasks);

  HeldQuestion held;
  QPointer<ProtectionResultPage> watched(page);
  held.meanwhile = [&] {
    shots->shoot(host.get(), "asked");
    // The page, its progress dialog, its address list and its factory go.
    host.reset();
    page = nullptr;
  };
  engine->eventReceiver = &held;
  page->startProtect();
  ASSERT_TRUE(guitest::spinUntil([&] { return watched.isNull(); }, 120000)) << "the worker never asked";
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(120000)) << "the worker did not end";
  settle();
  EXPECT_EQ(1, held.asked);
  engine->eventReceiver = nullptr;
  // The output was written with the list as it was built: the recipient and
  // the user open it.
  EXPECT_NE("an earlier output", bytes("doc.txt.pem"));
  expectOpensFor({"r1", "user"});

  ASSERT_NO_FATAL_FAILURE(makePage());
  ASSERT_TRUE(page->loadUserEncryptCrt());
  suitetest::writeFile(file("doc2.txt"), content);
  ASSERT_NO_FATAL_FAILURE(run({certificateOf("r1")}, {"doc2.txt"}, "second"));
  expectOpensFor({"r1", "user"});
}

// A recipient whose certificate the address list refuses: a warning names
// it, no task starts, no output is written, no progress dialog opens.
TEST_F(ProtectionPageE2E, ARecipientThatCannotBeAddedStopsTheStart)
{
  make(r1);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(page->loadUserEncryptCrt());
  // A certificate object with a name and nothing else: no certificate the
  // list can hold.
  SignedCertificate* good = certificateOf("r1");
  ASSERT_NE(nullptr, good);
  std::unique_ptr<SignedCertificate> broken(new SignedCertificate);
  broken->tbsCertificate.subject = good->tbsCertificate.subject;
  page->setRecipientsList({good, broken.get()});
  std::list<QSharedPointer<MVTaskParam>> tasks = tasksFor({"doc.txt"});
  ASSERT_EQ(1u, tasks.size());
  const std::string out = tasks.front()->output.toStdString();
  page->setTasksList(tasks);
  QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
  ASSERT_TRUE(answerer->boxes.empty());
  page->startProtect();
  ASSERT_EQ(1u, answerer->boxes.size());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer->boxes[0].title);
  EXPECT_EQ(QString::fromUtf8("Nie można dodać odbiorcy do listy odbiorców:\nCN=A, O=B\n"
                              "Dokumenty nie zostaną podpisane ani zaszyfrowane."),
            answerer->boxes[0].text);
  settle();
  EXPECT_EQ(nullptr, page->runProgressDialog());
  EXPECT_EQ(0, page->startedTasks());
  EXPECT_EQ(1u, page->queuedTasks());
  EXPECT_EQ(0, finished.count());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
  EXPECT_EQ(nullptr, recipientsItem(0));
  shots->shoot(host.get(), "not-started");
}

// An empty queue: tasksFinished at once, no progress dialog, no message.
TEST_F(ProtectionPageE2E, AnEmptyQueueFinishesAtOnce)
{
  make(r1);
  ASSERT_FALSE(HasFatalFailure());
  page->setRecipientsList({certificateOf("r1")});
  page->setTasksList({});
  QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
  page->startProtect();
  EXPECT_EQ(1, finished.count());
  EXPECT_EQ(nullptr, page->runProgressDialog());
  EXPECT_EQ(QString::fromUtf8("Podpisywanie i szyfrowanie dokumentów"), page->groupBox()->title());
  settle();
  EXPECT_TRUE(answerer->boxes.empty());
  shots->shoot(host.get(), "empty");
}

// The user's encryption certificate missing (72) or unreadable (another
// code): the warning's texts; no certificate is kept, so none is appended
// to the recipients.
TEST_F(ProtectionPageE2E, AMissingEncryptionCertificateIsReported)
{
  struct Case {
    const char* what;
    void (*breakIt)(MRVctx*, std::shared_ptr<SignedCertificate>&);
    void (*mendIt)(MRVctx*, std::shared_ptr<SignedCertificate>&);
    const char* first;
  };
  const Case cases[] = {
      {"no encryption certificate",
       [](MRVctx* c, std::shared_ptr<SignedCertificate>& kept) { kept.swap(c->keyManager.encCert); },
       [](MRVctx* c, std::shared_ptr<SignedCertificate>& kept) { kept.swap(c->keyManager.encCert); },
       "Twój certyfikat do szyfrowania nie został odnaleziony."},
      {"a context not initialised", [](MRVctx* c, std::shared_ptr<SignedCertificate>&) { c->initDone = 0; },
       [](MRVctx* c, std::shared_ptr<SignedCertificate>&) { c->initDone = 1; },
       "Nie można wczytać twojego certyfikatu do szyfrowania."},
  };
  make(r1);
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProtectionResultPage fresh(host.get());
    std::shared_ptr<SignedCertificate> kept;
    const long initDone = engine->ctx->initDone;
    c.breakIt(engine->ctx, kept);
    answerer->boxes.clear();
    const bool loaded = fresh.loadUserEncryptCrt();
    c.mendIt(engine->ctx, kept);
    engine->ctx->initDone = initDone;
    EXPECT_FALSE(loaded);
    ASSERT_EQ(1u, answerer->boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer->boxes[0].title);
    EXPECT_EQ(QString::fromUtf8(c.first) + QString::fromUtf8("\nDokument zostanie zaszyfrowany tylko do wskazanych "
                                                              "wcześniej odbiorców."),
              answerer->boxes[0].text);
    SignedCertificate* only = certificateOf("r1");
    fresh.setRecipientsList({only});
    EXPECT_EQ(QList<SignedCertificate*>{only}, fresh.recipientsList());
  }
}

TEST(ProtectionPageText, ReplaceAllSubstrings)
{
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* keep;
    const char* expected;
  };
  const Case cases[] = {
      {"C=PL,O=X, CN=Y", ",", ", ", ", ", "C=PL, O=X, CN=Y"},
      {"CN=A,O=B", ",", ", ", ", ", "CN=A, O=B"},
      {"CN=A, O=B", ",", ", ", ", ", "CN=A, O=B"},
      {",,", ",", ", ", ", ", ", , "},
      {"a,", ",", ", ", ", ", "a, "},
      {"no commas", ",", ", ", ", ", "no commas"},
      {"", ",", ", ", ", ", ""},
      {"abc", "", "x", "", "abc"},
      {"a-b-c", "-", "+", "", "a+b+c"},
      {"aXXbXc", "X", "YY", "XX", "aXXbYYc"},
      {"CN=Odbiorca Dwa,O=Firma\\, S.A.,C=PL", ",", ", ", ", ", "CN=Odbiorca Dwa, O=Firma\\, S.A., C=PL"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ProtectionResultPage::replaceAllSubstrings(c.text, c.from, c.to, c.keep))
        << '"' << c.text << '"';
}

}  // namespace
