// The signing window's result line for a PDF the core refuses: encrypted
// with a user password, encrypted so that no password opens it, damaged
// (with the position), certified without permission for any change, and
// using a feature the reader lacks, each with its own text; a file that
// opens without a password is signed (pdfsig verifies it). The fixtures are made by qpdf and
// pikepdf; the run is the real dialog over the real core, in a home set to
// Polish and to English, and the English window holds no Polish word.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cardservice/PleaseWaitDialog.h"
#include "catalogue_words.h"
#include "dialog_sign_fixture.h"
#include "engine/PlacementRead.h"
#include "engine/task_fixture.h"
#include "home_language.h"

namespace {

using authtest::kFilePass;

// The certification of pikepdf: the catalog's /Perms names a signature
// dictionary whose DocMDP transform permits no change (P 1).
const char kCertify[] = R"PY(import pikepdf
pdf = pikepdf.open('base.pdf')
params = pikepdf.Dictionary(Type=pikepdf.Name.TransformParams, P=1, V=pikepdf.Name('/1.2'))
ref = pikepdf.Dictionary(Type=pikepdf.Name.SigRef, TransformMethod=pikepdf.Name.DocMDP, TransformParams=params)
sig = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Sig, Filter=pikepdf.Name('/Adobe.PPKLite'),
                                           SubFilter=pikepdf.Name('/adbe.pkcs7.detached'), Reference=[ref]))
pdf.Root.Perms = pikepdf.Dictionary(DocMDP=sig)
pdf.save('out.pdf')
)PY";

// The catalog's object header of a qpdf-made file overwritten in place, at
// the offset qpdf's own cross-reference listing gives for it; that offset
// goes to where.txt.
const char kDamage[] = R"PY(import re, subprocess
d = open('q.pdf', 'rb').read()
root = int(re.search(rb'/Root (\d+) 0 R', d).group(1))
xref = subprocess.run(['qpdf', '--show-xref', 'q.pdf'], capture_output=True, text=True, check=True).stdout
at = int(re.search(r'(?m)^%d/0: uncompressed; offset = (\d+)' % root, xref).group(1))
head = b'%d 0 obj' % root
assert d[at:at + len(head)] == head
open('out.pdf', 'wb').write(d[:at] + b'@' * len(head) + d[at + len(head):])
open('where.txt', 'w').write(str(at))
)PY";

// The cross-reference stream of a qpdf-made file given a filter the reader
// does not have (same length, so every offset stays right).
const char kLzwXref[] = R"PY(d = open('o.pdf', 'rb').read()
t = d.index(b'/Type /XRef')
s = d.rindex(b' obj', 0, t)
e = d.index(b'stream', t)
part = d[s:e]
assert part.count(b'/FlateDecode') == 1
open('out.pdf', 'wb').write(d[:s] + part.replace(b'/FlateDecode', b'/LZWDecode  ') + d[e:])
)PY";

struct Case {
  const char* name;     // the file's name in the list
  const char* command;  // run in the test folder beside base.pdf and the scripts; writes out.pdf
  int code;
  // What the result line says, in Polish and in English; "%1" stands for
  // the offset in where.txt.
  std::vector<const char*> polish;
  std::vector<const char*> english;
};

const std::vector<Case>& cases()
{
  static const std::vector<Case> table = {
      {"user-password.pdf", "qpdf --encrypt user owner 256 -- base.pdf out.pdf", 180,
       {"Błąd wykonania podpisu: ", "zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło"},
       {"Signing error: ", "encrypted with a user password: only that password opens it"}},
      {"owner-password.pdf", "qpdf --encrypt '' owner 256 -- base.pdf out.pdf", 0,
       {"Podpis został zapisany w pliku: "}, {"The signature was saved in the file: "}},
      {"other-handler.pdf",
       "qpdf --encrypt '' o 128 --use-aes=y -- base.pdf e.pdf && /usr/bin/python3 -c \"d=open('e.pdf','rb').read(); "
       "assert d.count(b'/Filter /Standard')==1; "
       "open('out.pdf','wb').write(d.replace(b'/Filter /Standard', b'/Filter /Foreign1'))\"",
       180, {"metodą, której program nie obsługuje: żadne hasło go tu nie otworzy", "/Foreign1"},
       {"encrypted by a method this program does not support: no password opens it here", "/Foreign1"}},
      {"damaged.pdf", "qpdf base.pdf q.pdf && /usr/bin/python3 damage.py", 233,
       {"Plik PDF jest uszkodzony w bajcie %1: \"", "@@@"}, {"The PDF file is damaged at byte %1: \"", "@@@"}},
      {"certified.pdf", "/usr/bin/python3 certify.py", 244,
       {"certyfikowany bez prawa zmian: kolejny podpis unieważniłby certyfikację"},
       {"certified with no changes permitted: another signature would invalidate the certification"}},
      {"lzw-xref.pdf", "qpdf --object-streams=generate base.pdf o.pdf && /usr/bin/python3 lzw.py", 245,
       {"używa funkcji, której program nie obsługuje: \"", "/LZWDecode"},
       {"uses a feature this program does not support: \"", "/LZWDecode"}},
  };
  return table;
}

class PdfRefusalWindow : public dsigntest::DialogSignFixture {
protected:
  void SetUp() override
  {
    dsigntest::DialogSignFixture::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PATH("/usr/lib/python3/dist-packages/pikepdf", "python3-pikepdf");
    suitetest::writeFile(file("certify.py"), std::string(kCertify));
    suitetest::writeFile(file("damage.py"), std::string(kDamage));
    suitetest::writeFile(file("lzw.py"), std::string(kLzwXref));
  }

  // PDFs signed invisibly: no placement is asked.
  void invisiblePdfs()
  {
    QSet<SignatureFileExtProfile>& map = engine->settings->signatureExtensions;
    map.remove({"*.PDF", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING});
    map.insert({"*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING});
    engine->addGraphSign = false;
  }

  // Each case's file made afresh in `folder`; the damaged file's offset.
  QString makeFixtures(const std::string& folder)
  {
    QString where;
    for (const Case& c : cases()) {
      suitetest::writeFile(file("base.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
      std::string log;
      EXPECT_TRUE(sh(std::string("rm -f out.pdf && ") + c.command, &log)) << c.name << ": " << log;
      EXPECT_TRUE(sh("mkdir -p " + folder + " && mv out.pdf " + folder + "/" + c.name, &log)) << log;
      if (c.code == 233)
        where = QString::fromStdString(bytes("where.txt")).trimmed();
    }
    return where;
  }
};

TEST_F(PdfRefusalWindow, EachRefusalShowsItsOwnCauseInTheHomesLanguage)
{
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  for (const char* language : {"pl", "en"}) {
    SCOPED_TRACE(language);
    const bool english = std::string(language) == "en";
    // A fresh session for each run, nothing authenticated.
    if (english)
      ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    guitest::HomeLanguage homeLanguage(*engine->settings, QString::fromLatin1(language));
    invisiblePdfs();
    guitest::StepShots shots;
    authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      // A wait box closes by itself.
      if (!w->inherits("PleaseWaitDialog"))
        typer(w);
    });
    const std::string folder = std::string("run-") + language;
    const QString where = makeFixtures(folder);
    ASSERT_FALSE(where.isEmpty());
    makeDialog();
    QStringList inputs;
    for (const Case& c : cases())
      inputs << qfile(folder + "/" + c.name);
    dialog->addFileList(inputs);
    ASSERT_EQ(inputs, tree()->getFileList());
    ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
    shots.shoot(dialog.get(), QStringLiteral("results-") + QLatin1String(language));

    QStringList lines;
    for (std::size_t i = 0; i < cases().size(); ++i) {
      const Case& c = cases()[i];
      SCOPED_TRACE(c.name);
      QTreeWidgetItem* row = tree()->findRow(inputs[static_cast<int>(i)]);
      ASSERT_NE(nullptr, row);
      EXPECT_EQ(c.code, row->data(0, QtGuiSelectedFilesTreeWidget::ResultCodeRole).toInt());
      const QString line = resultLine(inputs[static_cast<int>(i)]);
      lines << line;
      // The file that opens without a password is signed, as pdfsig reads it.
      if (c.code == 0)
        EXPECT_EQ("", pdfsigAllValid(folder + "/" + c.name));
      for (const char* part : english ? c.english : c.polish)
        EXPECT_TRUE(line.contains(QString::fromUtf8(part).replace(QStringLiteral("%1"), where)))
            << "[" << part << "] not in: " << line.toStdString();
    }
    if (english) {
      const QStringList foreign =
          guitest::textsWithForeignWords(lines + guitest::shownTexts(dialog.get()), words.polish);
      EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
    }
    dialog.reset();
  }
}

// With a visible signature the document is read before its placement, on a
// worker: an encrypted file, one using a feature the reader lacks and a
// damaged one are refused there with their own codes and causes (the box
// before the run and each result line name them; the damaged file at the
// offset qpdf lists for the object it overwrote, not where the reader
// stopped), and no placement opens.
TEST_F(PdfRefusalWindow, VisibleSignatureRefusesBeforeThePlacementWithTheOwnCause)
{
  const struct {
    const char* name;
    int code;
    // The whole cause; with `found`, its beginning ("%1": the offset in
    // where.txt), what the reader found following it.
    const char* cause;
    const char* found;
  } rows[] = {
      {"user-password.pdf", 180,
       "plik PDF jest zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło. Zdejmij hasło z pliku i podpisz go "
       "ponownie",
       nullptr},
      {"other-handler.pdf", 180,
       "żadne hasło go tu nie otworzy (\"The document is encrypted by the security handler "
       "/Foreign1, which no password opens here\")",
       nullptr},
      {"lzw-xref.pdf", 245,
       "plik PDF używa funkcji, której program nie obsługuje: \"Unsupported filter of a cross-reference stream: "
       "/LZWDecode\"",
       nullptr},
      {"damaged.pdf", 233, "plik PDF jest uszkodzony w bajcie %1: \"", "@@@"},
  };
  const QString where = makeFixtures("visible");
  ASSERT_FALSE(where.isEmpty());
  int placements = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w->inherits("PleaseWaitDialog"))
      return;
    if (w->inherits("GraphicalSignature")) {
      ++placements;
      if (auto* cancel = w->findChild<QAbstractButton*>(QStringLiteral("cancelPushButton")))
        QTimer::singleShot(0, cancel, &QAbstractButton::click);
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w))
      box->accept();
    else
      w->close();
  });
  makeDialog();
  QStringList paths;
  for (const auto& r : rows)
    paths << qfile(std::string("visible/") + r.name);
  dialog->addFileList(paths);
  pressNext();
  EXPECT_EQ(0, placements);
  ASSERT_FALSE(answerer.boxes.empty());
  const QString said = answerer.boxes[0].text;
  ASSERT_EQ(std::size(rows), dialog->badFiles.size());
  auto bad = dialog->badFiles.begin();
  for (std::size_t i = 0; i < std::size(rows); ++i, ++bad) {
    SCOPED_TRACE(rows[i].name);
    const QString path = paths[static_cast<int>(i)];
    const QString cause = QString::fromUtf8(rows[i].cause).replace(QStringLiteral("%1"), where);
    const QString line = resultLine(path);
    EXPECT_EQ(path, bad->path);
    EXPECT_EQ(rows[i].code, bad->code);
    EXPECT_TRUE(said.contains(path + QStringLiteral(": "))) << said.toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Błąd wykonania podpisu: "))) << line.toStdString();
    if (rows[i].found == nullptr) {
      EXPECT_TRUE(line.endsWith(cause)) << line.toStdString();
      EXPECT_TRUE(said.contains(cause + QLatin1Char('.'))) << said.toStdString();
    } else {
      const QString found = QString::fromUtf8(rows[i].found);
      EXPECT_TRUE(line.contains(cause) && line.mid(line.indexOf(cause)).contains(found)) << line.toStdString();
      EXPECT_TRUE(said.contains(cause) && said.mid(said.indexOf(cause)).contains(found)) << said.toStdString();
    }
  }
}

// A large visible signature's PDF (a sparse file of 100 MB, which the reader
// scans through, that qpdf reads cleanly) is read for its placement on a worker behind the wait
// box: a timer of the GUI thread keeps firing while the reading stalls. Run
// to its end, the placement opens after it; cancelled in the wait box, no
// placement opens, the input stays as it was and nothing is written beside
// it.
TEST_F(PdfRefusalWindow, LargeVisiblePdfIsReadOffTheGuiThreadWithCancel)
{
  // The one-page document with its objects moved behind a hole; a fresh
  // cross-reference table lists them where they now are.
  const char kSparse[] = R"PY(import re
d = open('base.pdf', 'rb').read()
objs = list(re.finditer(rb'(\d+) 0 obj.*?endobj\n', d, re.S))
hole = 100 * 1024 * 1024
offs = {}
with open('large/large.pdf', 'wb') as f:
    f.write(d[:objs[0].start()])
    f.seek(hole)
    at = hole
    for m in objs:
        offs[int(m.group(1))] = at
        f.write(m.group(0))
        at += len(m.group(0))
    n = max(offs) + 1
    x = b'xref\n0 %d\n0000000000 65535 f \n' % n + b''.join(b'%010d 00000 n \n' % offs[i] for i in range(1, n))
    t = d[d.rfind(b'trailer'):d.rfind(b'startxref')]
    f.write(x + t + b'startxref\n%d\n%%%%EOF\n' % at)
)PY";
  suitetest::writeFile(file("base.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  suitetest::writeFile(file("sparse.py"), std::string(kSparse));
  std::string log;
  ASSERT_TRUE(sh("mkdir -p large && /usr/bin/python3 sparse.py && qpdf --check large/large.pdf && "
                 "sha256sum large/large.pdf > large.sum",
                 &log))
      << log;
  ASSERT_EQ(std::string::npos, log.find("WARNING")) << log;
  const QString input = qfile("large/large.pdf");
  ASSERT_GT(QFileInfo(input).size(), 100LL * 1024 * 1024);

  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "read to its end");
    // The reading stalls until the GUI thread has ticked during it, then
    // ends or is cancelled.
    std::atomic<bool> reading{false};
    std::atomic<bool> release{false};
    std::atomic<int> readings{0};
    setPlacementReadHook([&](const std::atomic<bool>& cancelled) {
      ++readings;
      reading = true;
      for (int i = 0; i < 60000 && !release.load() && !cancelled.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      reading = false;
    });
    // The GUI thread's timer answers the dialogs itself: the wait box may
    // stand for long while a large file is read. The key's password is
    // typed, the placement is left with its cancel and its "cancel all
    // signatures?" answered yes.
    int ticks = 0;
    bool cancelClicked = false;
    int placements = 0;
    authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
    // Each dialog is answered once (the placement shows again under its
    // question until that is answered).
    QList<QPointer<QWidget>> answered;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* wait = qobject_cast<PleaseWaitDialog*>(w)) {
        if (!reading.load() || ++ticks < 3)
          return;
        if (!cancel) {
          release = true;
          return;
        }
        auto* button = wait->findChild<QAbstractButton*>(QStringLiteral("cancelButton"));
        if (button != nullptr && button->isVisible() && button->isEnabled() && !cancelClicked) {
          cancelClicked = true;
          button->click();
        }
        return;
      }
      if (w == nullptr || answered.contains(QPointer<QWidget>(w)) || !w->isVisible())
        return;
      answered.append(w);
      if (w->inherits("GraphicalSignature")) {
        ++placements;
        if (auto* button = w->findChild<QAbstractButton*>(QStringLiteral("cancelPushButton")))
          QTimer::singleShot(0, button, &QAbstractButton::click);
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
          QTimer::singleShot(0, yes, &QAbstractButton::click);
          return;
        }
      }
      typer(w);
    });
    ticker.start();
    makeDialog();
    dialog->addFileList({input});
    pressNext();
    ticker.stop();
    setPlacementReadHook({});
    QThreadPool::globalInstance()->waitForDone(20000);

    EXPECT_EQ(1, readings.load());
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(cancel, cancelClicked);
    EXPECT_EQ(cancel ? 0 : 1, placements);
    EXPECT_TRUE(dialog->badFiles.empty());
    EXPECT_EQ("", resultLine(input).toStdString());
    EXPECT_TRUE(sh("sha256sum -c large.sum", &log)) << log;
    EXPECT_EQ(QStringList{QStringLiteral("large.pdf")},
              QDir(qfile("large")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    dialog.reset();
  }
}

}  // namespace
