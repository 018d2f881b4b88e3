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
#include <QTimer>
#include <QTreeWidgetItem>

#include <iterator>
#include <string>
#include <vector>

#include "catalogue_words.h"
#include "dialog_sign_fixture.h"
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

// With a visible signature the document is read before its placement: an
// encrypted file and one using a feature the reader lacks are refused there
// with their own codes and causes (the box before the run and each result
// line name them, not as damaged files), and no placement opens.
TEST_F(PdfRefusalWindow, VisibleSignatureRefusesBeforeThePlacementWithTheOwnCause)
{
  const struct {
    const char* name;
    int code;
    const char* cause;
  } rows[] = {
      {"user-password.pdf", 180,
       "plik PDF jest zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło. Zdejmij hasło z pliku i podpisz go "
       "ponownie"},
      {"other-handler.pdf", 180, "żadne hasło go tu nie otworzy (\"The document is encrypted by the security handler "
                                 "/Foreign1, which no password opens here\")"},
      {"lzw-xref.pdf", 245,
       "plik PDF używa funkcji, której program nie obsługuje: \"Unsupported filter of a cross-reference stream: "
       "/LZWDecode\""},
  };
  makeFixtures("visible");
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
    const QString cause = QString::fromUtf8(rows[i].cause);
    EXPECT_EQ(rows[i].code, bad->code);
    EXPECT_TRUE(said.contains(paths[static_cast<int>(i)] + QStringLiteral(": ")))
        << said.toStdString();
    EXPECT_TRUE(resultLine(paths[static_cast<int>(i)]).startsWith(QStringLiteral("Błąd wykonania podpisu: ")));
    EXPECT_TRUE(resultLine(paths[static_cast<int>(i)]).endsWith(cause)) << resultLine(paths[static_cast<int>(i)]).toStdString();
    EXPECT_TRUE(said.contains(cause + QLatin1Char('.'))) << said.toStdString();
  }
}

}  // namespace
