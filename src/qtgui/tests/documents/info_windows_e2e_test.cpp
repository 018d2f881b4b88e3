// The program's signature information ("-z") and document-view ("-x")
// windows end to end: the real MorvelanSignatureGui in a child process
// (signer_e2e_support.h) over two openssl-signed files; the window opens
// with the first file only, is pictured, and its "Zamknij" ends the
// program with 0.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <string>

#include "documents/SignatureInfoDialog.h"
#include "mainwindow/signer_e2e_support.h"
#include "viewers/DocumentViewDialog.h"

namespace {

using signere2e::ChildProgram;
using signere2e::Session;

// Returns null while neither window is visible, so it serves both as the polling condition of the
// script and as the test by which the answerer tells the window itself from a box opened over it.
// The parameter of the test case is not known here; both classes are looked for in either run.
QDialog* openInfoWindow()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if ((qobject_cast<SignatureInfoDialog*>(w) != nullptr || qobject_cast<DocumentViewDialog*>(w) != nullptr) &&
        w->isVisible())
      return static_cast<QDialog*>(w);
  return nullptr;
}

// The child half: the window the command line opened, what it shows of the
// file, then its close button and the program's end.
void runInfoWindowScript(Session& s)
{
  // The window is itself modal: only what opens over it is answered.
  s.answerer.reset(new guitest::ModalAnswerer([&s](QWidget* w) {
    if (w == openInfoWindow())
      return;
    s.answer(w);
  }));
  // The reported value is what the parent process compares with "1"; the window is looked for only
  // after this call has returned.
  ChildProgram::report(QStringLiteral("shown"), QString::number(s.program.app->showGui()));
  QDialog* d = nullptr;
  // The lambda stores the window in d as it polls, for up to 10000 ms. If d is still null
  // afterwards the script returns early, and the parent then finds neither a "dialog" nor an
  // "exit" line and fails on both comparisons.
  guitest::spinUntil([&] { return (d = openInfoWindow()) != nullptr; }, 10000);
  if (d == nullptr)
    return;
  ChildProgram::report(QStringLiteral("dialog"), QString::fromLatin1(d->metaObject()->className()));
  // The presence of a child named "treeView" decides which window is being read. The tree has its
  // file and signatures counted from model rows, the other window shows its file and format in
  // labels.
  if (auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const QAbstractItemModel* m = view->model();
    const QModelIndex root = m != nullptr ? m->index(0, 0) : QModelIndex();
    const QString fileLine = QStringLiteral("   Plik z podpisem:   ");
    int signatures = 0;
    // The null test comes first in the condition, so without a model the loop ends before rowCount
    // is asked and the script reports 0 signatures.
    for (int r = 0; m != nullptr && r < m->rowCount(root); ++r) {
      const QString text = m->index(r, 0, root).data().toString();
      if (text.startsWith(fileLine))
        ChildProgram::report(QStringLiteral("file"), text.mid(fileLine.size()));
      // Compares the whole text, so a longer row that merely begins with this word is not counted.
      signatures += text == QStringLiteral("Podpis") ? 1 : 0;
    }
    ChildProgram::report(QStringLiteral("signatures"), QString::number(signatures));
  } else {
    ChildProgram::report(QStringLiteral("file"), d->findChild<QLabel*>(QStringLiteral("labelFileName"))->text());
    ChildProgram::report(QStringLiteral("format"), d->findChild<QLabel*>(QStringLiteral("labelSignatureFormat"))->text());
  }
  s.shots.shoot(d, QStringLiteral("opened"));
  // The click waits in a timer because exec() below blocks until the program ends. With d as the
  // context object the timer is dropped if the dialog is destroyed first.
  QTimer::singleShot(300, d, [d] { d->findChild<QPushButton*>(QStringLiteral("buttonCloseDialog"))->click(); });
  // If the close button does not end the program, exec() returns 99 after 30 seconds and the
  // parent sees a wrong "exit" value instead of waiting on a hung child.
  QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
  ChildProgram::report(QStringLiteral("exit"), QString::number(s.program.app->exec()));
}

// The name must equal the script name given to runSigner in the test below, since that is how the
// child is told which script to run.
const signere2e::ScriptRegistration kInfoWindowScript{"infoWindow", runInfoWindowScript};

struct WindowCase {
  const char* name;
  const char* option;
  const char* dialog;
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class InfoWindowsE2E : public signere2e::SignerE2E, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(InfoWindowsE2E, OpensWithTheFirstFileAndItsCloseEndsTheProgram)
{
  const WindowCase& c = GetParam();
  file("umowa.txt", "Umowa o dzieło\n");
  std::string log;
  // The second file is a byte copy of the first, so the two differ in path only, and the reported
  // path is what shows which of them was opened. With -nodetach the signed text is inside the .sig
  // file.
  ASSERT_TRUE(suitetest::run(work,
                             "openssl cms -sign -cades -binary -md sha256 -nodetach -in umowa.txt -signer " +
                                 material.file("user.pem") + " -inkey " + material.file("user.key") + " -certfile " +
                                 material.file("ca.crt") + " -outform DER -out pierwszy.sig && cp pierwszy.sig drugi.sig",
                             log))
      << log;
  const QString first = QString::fromStdString(work.file("pierwszy.sig"));
  const QString second = QString::fromStdString(work.file("drugi.sig"));
  const signertest::ChildRun run = runSigner({QString::fromLatin1(c.option), first, second}, "infoWindow");
  const std::string lines = run.lines.join('\n').toStdString() + "\n" + run.output.toStdString();
  EXPECT_EQ(0, run.exitCode) << lines;
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("shown"))) << lines;
  EXPECT_EQ(QStringList{QString::fromLatin1(c.dialog)}, run.values(QStringLiteral("dialog"))) << lines;
  // The list must hold exactly one entry: a second "file" line would fail here even if the first
  // one were right.
  EXPECT_EQ(QStringList{first}, run.values(QStringLiteral("file"))) << lines;
  if (std::string(c.option) == "-z")
    EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("signatures"))) << lines;
  else
    EXPECT_EQ(QStringLiteral("CAdES, CMS"), run.value(QStringLiteral("format"))) << lines;
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box"))) << lines;
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit"))) << lines;
  EXPECT_EQ(1, pictures());
}

INSTANTIATE_TEST_SUITE_P(Program, InfoWindowsE2E,
                         ::testing::Values(WindowCase{"SignatureInfo", "-z", "SignatureInfoDialog"},
                                           WindowCase{"DocumentView", "-x", "DocumentViewDialog"}),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

}  // namespace
