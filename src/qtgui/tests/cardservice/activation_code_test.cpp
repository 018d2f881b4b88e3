// The activation-code dialog: a typed code, a ".cac" file and their faults
// (size limits, blanks, the ';' that must open the text, unreadable paths),
// the caller's path, the import variant and the file chooser.
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "cardservice/ActivationCodeDialog.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// Three kinds of fault are told apart: a path that cannot be opened, content that is empty, blank
// or over the size limit, and text that does not start with ';'.
const QString kOpenFault = QStringLiteral("Błąd otwarcia pliku z kodem aktywacyjnym");
const QString kContentFault = QStringLiteral("Nieprawidłowa zawartość pliku z kodem aktywacyjnym");
const QString kFormatFault = QStringLiteral("Nieprawidłowy format pliku z kodem aktywacyjnym");
// The long text goes with a dialog that offers both the typed code and the file, the short one
// with a dialog reduced to the file field.
const QString kLongInfo = QStringLiteral(
    "Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego. Podaj kod aktywacyjny do karty otrzymany "
    "w wiadomości e-mail lub wskaż plik z otrzymanym kodem.");
const QString kShortInfo = QStringLiteral("Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego.");

// What a critical box showed: every fault box must be the application's
// critical box with one Ok button.
struct Box {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

// The helpers reach the dialog's widgets by object name, so those names are part of what the
// dialog has to keep: findChild returns null for a name it does not find.
class ActivationCodeTest : public guitest::GuiTest {
protected:
  // A file of the scratch home; returns its path.
  QString file(const std::string& name, const std::string& content)
  {
    const std::string path = home.file(name);
    suitetest::writeFile(path, content);
    return QString::fromStdString(path);
  }
  static QTextEdit* edit(QWidget& d, const char* name) { return d.findChild<QTextEdit*>(name); }
  static QLabel* label(QWidget& d, const char* name) { return d.findChild<QLabel*>(name); }
  static QPushButton* button(QWidget& d, const char* name) { return d.findChild<QPushButton*>(name); }

  // Runs checkInput with the fields set as given, answering the boxes.
  bool check(ActivationCodeDialog& d, const QString& typed, const QString& path)
  {
    edit(d, "textEditActivationCode")->setPlainText(typed);
    edit(d, "textEditActivationFile")->setPlainText(path);
    // Emptied on each run, so that the number of boxes belongs to this one checkInput call.
    boxes.clear();
    // The answerer has to exist before checkInput runs, because a modal box holds that call until
    // something closes it. The box's properties are copied out before accept, since the box need
    // not outlive the call.
    guitest::ModalAnswerer answerer([this](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(nullptr, box) << w->metaObject()->className();
      boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      box->accept();
    });
    return d.checkInput();
  }
  std::vector<Box> boxes;
};

TEST_F(ActivationCodeTest, FileAndTypedCode)
{
  // The ';' and kMaxFileSize - 1 letters make exactly the limit, which is still accepted; one more
  // 'A' makes the file too long.
  const std::string million = ";" + std::string(ActivationCodeDialog::kMaxFileSize - 1, 'A');
  struct Case {
    const char* what;
    // A std::string built with an explicit length can carry a NUL: ";A\0B" with length 4 keeps all
    // four bytes, where a plain literal would end after ";A".
    std::string content;  // the file's bytes
    const char* typed;
    bool accepted;
    // Blanks are trimmed at both ends only: "\n  typed\n code \n\n" becomes "typed\n code", with
    // the inner line break and space kept. A refused check leaves the code empty.
    QString code;   // the code after the check
    QString fault;  // the one box, or none
  } cases[] = {
      {"empty file", "", "", false, "", kContentFault},
      {"one byte", ";", "", true, ";", ""},
      {"exactly the limit", million, "", true, QString::fromStdString(million), ""},
      {"one byte over the limit", million + "A", "", false, "", kContentFault},
      {"blanks and line breaks only", " \n\t \r\n  \n", "", false, "", kContentFault},
      {"';' after blanks", " \n\t;CODE-1\nPART 2\n\n", "", true, ";CODE-1\nPART 2", ""},
      {"no ';' at the start", "CODE;1\n", "", false, "", kFormatFault},
      {"CR LF read as LF", ";A\r\nB\r\n", "", true, ";A\nB", ""},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF;BOM\n", "", true, ";BOM", ""},
      {"NUL inside", std::string(";A\0B", 4), "", true, QString::fromUtf8(";A\0B", 4), ""},
      // A bad file leaves a typed code in force, after its box.
      {"typed code and a bad format", "CODE", "\n  typed\n code \n\n", true, "typed\n code", kFormatFault},
      {"typed code and an empty file", "", "typed", true, "typed", kContentFault},
      {"typed code and a too long file", million + "A", "typed", true, "typed", kContentFault},
      // A good file wins over a typed code.
      {"file wins", ";FROM-FILE", "typed", true, ";FROM-FILE", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActivationCodeDialog d;
    // The counter gives each case a file of its own, code1.cac, code2.cac and so on.
    const QString path = file("code" + std::to_string(++n) + ".cac", c.content);
    EXPECT_EQ(c.accepted, check(d, QString::fromUtf8(c.typed), path));
    EXPECT_EQ(c.code, d.getActivationCode());
    if (c.fault.isEmpty()) {
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty vector.
      EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    } else {
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(c.fault, boxes[0].text);
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes[0].title);
      EXPECT_EQ(QMessageBox::Critical, boxes[0].icon);
      EXPECT_EQ(QMessageBox::StandardButtons(QMessageBox::Ok), boxes[0].buttons);
    }
  }
}

TEST_F(ActivationCodeTest, PathsThatCannotBeRead)
{
  const std::string dir = home.file("folder.cac");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  // A FIFO without a writer would block an open() for good.
  const std::string fifo = home.file("pipe.cac");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const QString unreadable = file("secret.cac", ";CODE");
  ASSERT_EQ(0, chmod(unreadable.toLocal8Bit().constData(), 0));
  // Permission bits do not stop root from reading, so under root the file with mode 0 has to be
  // accepted and its row expects no fault.
  const bool root = geteuid() == 0;
  struct Case {
    QString path;
    QString fault;
  } cases[] = {
      {QString::fromStdString(home.file("missing.cac")), kOpenFault},
      {QString::fromStdString(dir), kOpenFault},
      {QString::fromStdString(fifo), kOpenFault},
      {QStringLiteral("/dev/null"), kOpenFault},
      {unreadable, root ? QString() : kOpenFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Each path is tried without and with a typed code. The fault box appears both times, but only
    // the empty field makes the check fail.
    for (const char* typed : {"", "typed"}) {
      ActivationCodeDialog d;
      QElapsedTimer t;
      t.start();
      const bool ok = check(d, QString::fromUtf8(typed), c.path);
      // The limit is in milliseconds and generous; it catches a dialog that waits on the FIFO or
      // the device for a while before it gives up.
      EXPECT_LT(t.elapsed(), 10000);
      if (c.fault.isEmpty()) {
        EXPECT_TRUE(ok);
        continue;
      }
      // The first character tells the two rounds apart: "" gives false and "typed" gives true.
      EXPECT_EQ(*typed != '\0', ok);
      EXPECT_EQ(QString::fromUtf8(typed), d.getActivationCode());
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(c.fault, boxes[0].text);
    }
  }
}

// The code carries the card's transport code: the dialog's copy, read
// through a string that shares it, holds zeros once the dialog goes, whether
// it was typed or read from a file.
TEST_F(ActivationCodeTest, TheCodeIsOverwrittenWhenTheDialogGoes)
{
  const struct Case {
    const char* what;
    const char* content;  // the file's bytes; none: no file
    const char* typed;
    const char* code;
  } cases[] = {
      {"typed", nullptr, " ;V1;SERIAL;TRANSPORT-1;IV ", ";V1;SERIAL;TRANSPORT-1;IV"},
      {"from a file", ";V1;SERIAL;TRANSPORT-2;IV\n", "", ";V1;SERIAL;TRANSPORT-2;IV"},
      {"a file over a typed code", ";FILE-3\n", ";TYPED-3", ";FILE-3"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = std::make_unique<ActivationCodeDialog>();
    // An empty path stands for no file at all, which differs from an empty file: that one would
    // bring up the content fault.
    const QString path = c.content == nullptr ? QString() : file("wipe" + std::to_string(++n) + ".cac", c.content);
    ASSERT_TRUE(check(*d, QString::fromUtf8(c.typed), path));
    // QString shares its data between copies until one of them is changed. This copy must stay
    // unmodified, as a detached one would keep the old text and miss the overwriting.
    const QString handed = d->getActivationCode();
    ASSERT_EQ(QString::fromUtf8(c.code), handed);
    // The comparison above showed the real code in the shared data, so the zeros found after this
    // line come from the dialog's destruction.
    d.reset();
    // The length has to survive: ";FILE-3" must turn into seven zero characters, not into an empty
    // string.
    EXPECT_EQ(QString(handed.size(), QChar(0)), handed);
  }
}

TEST_F(ActivationCodeTest, BlankFieldsAreClearedAndNothingIsShown)
{
  ActivationCodeDialog d;
  EXPECT_FALSE(check(d, QStringLiteral("  \n\t\n "), QStringLiteral(" \n ")));
  EXPECT_TRUE(boxes.empty());
  // checkInput writes back to the fields: one that holds only blanks is emptied, and it counts as
  // not filled in rather than as a fault.
  EXPECT_EQ(QString(), edit(d, "textEditActivationCode")->toPlainText());
  EXPECT_EQ(QString(), edit(d, "textEditActivationFile")->toPlainText());
  EXPECT_EQ(QString(), d.getActivationCode());
  // A path typed with blanks around it is the trimmed path.
  const QString path = file("padded.cac", ";PADDED");
  EXPECT_TRUE(check(d, QString(), QStringLiteral("  ") + path + QStringLiteral("\n")));
  EXPECT_EQ(QStringLiteral(";PADDED"), d.getActivationCode());
}

// A path given by the caller counts only if the file exists. Then the typed-code field and its
// title disappear, the path is filled in and the height is fixed. Otherwise the path is dropped
// without a box and both fields are offered. Import mode replaces the texts but leaves this choice
// as it is.
TEST_F(ActivationCodeTest, CallersPathAndImportVariant)
{
  const QString path = file("given.cac", ";GIVEN");
  struct Case {
    const char* what;
    QString path;
    bool importMode;
    bool fileOnly;
    QString info;
    QString title;
    QString continueText;
  } cases[] = {
      {"existing file", path, false, true, kShortInfo, "Sprawdzanie karty", "Aktywuj"},
      {"missing file", path + "x", false, false, kLongInfo, "Sprawdzanie karty", "Aktywuj"},
      {"empty path", QString(), false, false, kLongInfo, "Sprawdzanie karty", "Aktywuj"},
      {"import, existing file", path, true, true,
       QStringLiteral("Podaj kod aktywacyjny, z którego zostanie zaimportowany certyfikat."), "Import certyfikatu",
       "Importuj certyfikat"},
      {"import, no file", QString(), true, false,
       QStringLiteral("Podaj kod aktywacyjny, z którego zostanie zaimportowany certyfikat."), "Import certyfikatu",
       "Importuj certyfikat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActivationCodeDialog d;
    // The path comes first and the import mode second, so the import text has to replace the
    // information text that the path has chosen.
    d.setActivationCodeFilePath(c.path);
    if (c.importMode)
      d.setInstallCertMode();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), d.windowTitle());
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_EQ(c.fileOnly, edit(d, "textEditActivationCode")->isHidden());
    EXPECT_EQ(c.fileOnly, label(d, "labelTitleActivationCode")->isHidden());
    EXPECT_EQ(c.fileOnly ? c.path : QString(), edit(d, "textEditActivationFile")->toPlainText());
    // Equal minimum and maximum heights mean that the user cannot resize the dialog vertically.
    EXPECT_EQ(c.fileOnly, d.minimumHeight() == d.maximumHeight());
    EXPECT_EQ(c.info, label(d, "labelActivationCodeInfo")->text());
    EXPECT_EQ(c.title, label(d, "labelTitle")->text());
    EXPECT_EQ(c.continueText, button(d, "buttonContinue")->text());
    EXPECT_FALSE(edit(d, "textEditActivationFile")->isHidden());
  }
}

// The dialog run as its caller runs it, through its buttons.
TEST_F(ActivationCodeTest, ButtonsEndTheDialog)
{
  guitest::StepShots shots;
  const QString bad = file("bad.cac", "NO-SEMICOLON");
  std::vector<QString> seen;
  // Counts the retries with a typed code. Together with the boxes seen it tells the handler
  // whether its first step has been done.
  int round = 0;
  ActivationCodeDialog d;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      seen.push_back(box->text());
      shots.shoot(box, QStringLiteral("fault-box"));
      box->accept();
      return;
    }
    // The dialog becomes the modal widget again after each box.
    ASSERT_EQ(&d, w);
    // Without this guard the handler would enter the bad path and click again each time the dialog
    // returns after a box.
    if (round > 0 || !seen.empty())
      return;
    edit(d, "textEditActivationFile")->setPlainText(bad);
    shots.shoot(&d, QStringLiteral("bad-file"));
    // Without a typed code the fault keeps the dialog open.
    QTimer::singleShot(0, button(d, "buttonContinue"), &QPushButton::click);
    // The first click is queued, so this handler can return before the fault box opens and needs
    // an answer. By 300 ms that box has been closed and the dialog must still be open. The second
    // click shows the same fault again, but the typed code now lets the dialog end, which makes
    // two boxes in all.
    QTimer::singleShot(300, &d, [&] {
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(1u, seen.size());
      QTest::keyClicks(edit(d, "textEditActivationCode"), QStringLiteral("TYPED-CODE"));
      shots.shoot(&d, QStringLiteral("typed-code"));
      ++round;
      button(d, "buttonContinue")->click();
    });
  });
  EXPECT_EQ(QDialog::Accepted, d.exec());
  EXPECT_EQ(1, round);
  EXPECT_EQ(QStringLiteral("TYPED-CODE"), d.getActivationCode());
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(kFormatFault, seen[0]);
  EXPECT_EQ(kFormatFault, seen[1]);
}

// Text in the field becomes the activation code only through the check, so after Cancel the code
// is empty although "TYPED" was entered.
TEST_F(ActivationCodeTest, CancelRejects)
{
  ActivationCodeDialog d;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    ASSERT_EQ(&d, w);
    QTest::keyClicks(edit(d, "textEditActivationCode"), QStringLiteral("TYPED"));
    button(d, "buttonCancel")->click();
  });
  EXPECT_EQ(QDialog::Rejected, d.exec());
  EXPECT_EQ(QString(), d.getActivationCode());
}

TEST_F(ActivationCodeTest, FileChooser)
{
  const QString target = file("chosen.cac", ";CHOSEN");
  const QString link = QString::fromStdString(home.file("link.cac"));
  ASSERT_EQ(0, symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()));
  struct Case {
    const char* what;
    QString pick;      // empty: the chooser is cancelled
    QString expected;  // the path field afterwards
  } cases[] = {
      {"a file", target, target},
      // The link's own path, not its target.
      {"a symbolic link", link, link},
      {"cancelled", QString(), QStringLiteral("/earlier/path.cac")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActivationCodeDialog d;
    // An earlier path makes the cancelled case meaningful: the field must keep it, not be emptied.
    edit(d, "textEditActivationFile")->setPlainText(QStringLiteral("/earlier/path.cac"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    int choosers = 0;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      // The handler may be given the dialog itself, which needs no answer here.
      if (w == &d)
        return;
      auto* chooser = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(nullptr, chooser) << w->metaObject()->className();
      ++choosers;
      EXPECT_EQ(QStringLiteral("Wybierz plik z kodem aktywacyjnym"), chooser->windowTitle());
      EXPECT_EQ(QStringList({QStringLiteral("Kod aktywacyjny (*.cac)"), QStringLiteral("Wszystkie pliki (*.*)")}),
                chooser->nameFilters());
      // Canonical paths are compared so that a symbolic link within the folder's path makes no
      // difference.
      EXPECT_EQ(QDir(MVGuiUtils::getUserLastPath()).canonicalPath(), chooser->directory().canonicalPath());
      EXPECT_EQ(QFileDialog::ExistingFile, chooser->fileMode());
      if (c.pick.isEmpty()) {
        chooser->reject();
        return;
      }
      chooser->selectFile(c.pick);
      // accept is protected in QFileDialog but public in QDialog. The call through the base class
      // is allowed, and being virtual it still runs the chooser's own version.
      static_cast<QDialog*>(chooser)->accept();
    });
    const QString lastFolder = MVGuiUtils::getUserLastPath();
    button(d, "pushButtonSelectActivationFile")->click();
    EXPECT_EQ(1, choosers);
    EXPECT_EQ(c.expected, edit(d, "textEditActivationFile")->toPlainText());
    // Picking a file here must leave the remembered folder as it was, even though the chooser
    // started from it.
    EXPECT_EQ(lastFolder, MVGuiUtils::getUserLastPath());
  }
}

}  // namespace
