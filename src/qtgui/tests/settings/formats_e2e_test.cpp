// Formats by file extension end to end: the signature page of the settings
// sets an entry, the signing dialog signs a file of that extension through
// the engine, and the peers check what came out (pdfsig, openssl cms,
// xmlsec1); the per-file options dialog opened from the signing dialog
// changes one file's format.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

#include "actions/dialog_sign_fixture.h"
#include "engine/task_fixture.h"
#include "settings/SettingsSignatureDialog.h"
#include "settings/SettingsSignatureWidget.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "settings/XmlSignatureConfig.h"
#include "xml_types_fixture.h"

namespace {

using authtest::kFilePass;

const char kSavedPrefix[] = "Podpis został zapisany w pliku: \n";

class FormatsE2E : public dsigntest::DialogSignFixture {
protected:
  void TearDown() override
  {
    page.reset();
    dsigntest::DialogSignFixture::TearDown();
  }

  // The signature page of the settings, filled in settings mode and shown.
  void openPage()
  {
    page.reset(new SettingsSignatureWidget);
    page->fillSettingsView(true);
    page->resize(900, 1000);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  template <class T>
  T* pageChild(const char* name) const
  {
    T* w = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  QListView* list() const { return pageChild<QListView>("listView"); }
  QModelIndex row(const QString& pattern) const
  {
    auto* m = qobject_cast<QStandardItemModel*>(list()->model());
    const auto found = m->findItems(pattern, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? QModelIndex() : found.first()->index();
  }
  void select(const QString& pattern)
  {
    const QModelIndex index = row(pattern);
    ASSERT_TRUE(index.isValid()) << pattern.toStdString();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
    QApplication::processEvents();
    ASSERT_EQ(pattern, list()->currentIndex().data().toString());
  }
  // Adds a row to the list with its add button and the pattern pasted into
  // the row's editor.
  void addRow(const QString& typed)
  {
    page->activateWindow();
    guitest::spinUntil([&] { return page->isActiveWindow(); }, 5000);
    QTest::mouseClick(pageChild<QToolButton>("addToolButton"), Qt::LeftButton);
    QLineEdit* editor = nullptr;
    guitest::spinUntil([&] {
      const QModelIndex fresh = row(QStringLiteral("*."));
      editor = fresh.isValid() ? qobject_cast<QLineEdit*>(list()->indexWidget(fresh)) : nullptr;
      return editor != nullptr;
    });
    ASSERT_NE(nullptr, editor);
    QApplication::clipboard()->setText(typed);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QPointer<QLineEdit> e(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    guitest::spinUntil([&] { return e.isNull() || !e->isVisible(); });
    QApplication::processEvents();
  }
  // A click through the window at the control's indicator.
  static void clickIn(QWidget* host, QWidget* w)
  {
    ASSERT_NE(nullptr, w);
    // Room for every group, then the control scrolled into its page's view.
    if (host->height() < 960) {
      host->resize(900, 960);
      QApplication::processEvents();
    }
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        area->ensureWidgetVisible(w);
        break;
      }
    QApplication::processEvents();
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, QPoint(std::min(8, w->width() / 2), w->height() / 2));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }
  void click(QWidget* w) { clickIn(page.get(), w); }
  // Accepts the page as the settings dialog's save does.
  void acceptPage(guitest::StepShots& shots, const QString& step)
  {
    shots.shoot(page.get(), step);
    ASSERT_TRUE(page->acceptSettings());
    page.reset();
  }

  // The output a successful row names ("" for any other line).
  QString savedOutput(const QString& path) const
  {
    const QString line = resultLine(path);
    const QString prefix = QString::fromUtf8(kSavedPrefix);
    return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
  }

  // Signs `files` through the signing dialog: the key file's password typed
  // when asked, an overwrite question answered with "Zastąp", the options
  // dialog handled by `options` when it comes.
  void signThroughDialog(const QStringList& files, guitest::StepShots& shots,
                         const std::function<void(SettingsSignatureDialog*)>& beforeRun = {})
  {
    authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
    std::function<void(SettingsSignatureDialog*)> options;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* o = qobject_cast<SettingsSignatureDialog*>(w)) {
        if (options)
          options(o);
        else
          o->reject();
        return;
      }
      if (auto* replace = w->findChild<QAbstractButton*>(QStringLiteral("buttonReplace"))) {
        QTimer::singleShot(0, replace, &QAbstractButton::click);
        return;
      }
      if (qobject_cast<QMessageBox*>(w) == nullptr)
        shots.shoot(w, QStringLiteral("pin"));
      typer(w);
    });
    makeDialog();
    dialog->addFileList(files);
    ASSERT_EQ(files, tree()->getFileList());
    shots.shoot(dialog.get(), QStringLiteral("files"));
    if (beforeRun) {
      int seen = 0;
      options = [&](SettingsSignatureDialog* o) {
        ++seen;
        beforeRun(o);
      };
      tree()->setCurrentItem(tree()->findRow(files.front()));
      QTest::mouseClick(buttons()->optionsButton, Qt::LeftButton);
      ASSERT_TRUE(guitest::spinUntil([&] { return seen == 1; }, 10000));
      ASSERT_TRUE(guitest::spinUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 10000));
      options = nullptr;
      shots.shoot(dialog.get(), QStringLiteral("options-set"));
    }
    ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
    for (const QString& f : files)
      EXPECT_FALSE(savedOutput(f).isEmpty()) << f.toStdString() << ": " << resultLine(f).toStdString();
    for (const auto& box : answerer.boxes)
      ADD_FAILURE() << "unexpected box: " << box.text.toStdString();
    shots.shoot(dialog.get(), QStringLiteral("results"));
  }

  std::unique_ptr<SettingsSignatureWidget> page;
};

// "*.PDF" set to invisible PAdES on the page: the PDF's signature validates
// for pdfsig, and the signed PDF offered for signing again keeps PAdES, 3 or
// 5 by the visible-signature button.
TEST_F(FormatsE2E, PdfBecomesPadesThatPdfsigValidates)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("qpdf", "qpdf");
  guitest::StepShots shots;
  engine->addGraphSign = false;
  ASSERT_NO_FATAL_FAILURE(openPage());
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.PDF")));
  click(pageChild<QRadioButton>("padesRadioButton"));
  ASSERT_NO_FATAL_FAILURE(acceptPage(shots, QStringLiteral("page-pades")));
  EXPECT_FALSE(engine->settings->GuiAddGraphSign);
  EXPECT_EQ(SGN_FORMAT_PADES, engine->getSignatureFormatFromFilepath(qfile("doc.pdf")));

  const QString pdf = makeFile("pdf/doc.pdf", tasktest::onePagePdf());
  ASSERT_NO_FATAL_FAILURE(signThroughDialog({pdf}, shots));
  const QString out = savedOutput(pdf);
  ASSERT_FALSE(out.isEmpty());
  EXPECT_EQ("", pdfsigAllValid(rel(out)));
  EXPECT_EQ("", peerCheck(SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, rel(out), rel(pdf)));

  dialog.reset();
  SettingsSignatureDialog options(false, nullptr);
  options.showOptionsRozszerzenie(false, false);
  options.setModelFromFilepath(out);
  options.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
  auto read = [&] {
    auto task = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
    task->input = out;
    options.getMVTaskParam(task);
    return task->signatureFormat;
  };
  EXPECT_EQ(SGN_FORMAT_PADES, read());
  clickIn(&options, options.findChild<QRadioButton*>(QStringLiteral("padesGraphicRadioButton")));
  EXPECT_EQ(SGN_FORMAT_PADES_VISIBLE, read());
  shots.shoot(&options, QStringLiteral("existing-pdf"));
}

// A pattern added on the page and mapped to detached CAdES: the file's
// signature beside it verifies for openssl over the document.
TEST_F(FormatsE2E, CmsEntryGivesWhatOpensslVerifies)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(openPage());
  {
    guitest::ModalAnswerer answerer;
    ASSERT_NO_FATAL_FAILURE(addRow(QStringLiteral("*.dat")));
    EXPECT_TRUE(answerer.boxes.empty());
  }
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.DAT")));
  click(pageChild<QRadioButton>("cmsRadioButton"));
  EXPECT_TRUE(pageChild<QCheckBox>("cmsDetachedCheckBox")->isChecked());
  ASSERT_NO_FATAL_FAILURE(acceptPage(shots, QStringLiteral("page-cms")));
  const QString doc = makeFile("cms/report.dat", content);
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, engine->getSignatureFormatFromFilepath(doc));

  ASSERT_NO_FATAL_FAILURE(signThroughDialog({doc}, shots));
  const QString out = savedOutput(doc);
  EXPECT_EQ(doc + QStringLiteral(".sig"), out);
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(out), rel(doc)));
}

// "*.*" changed back on the page from CAdES to detached XAdES: a file of an
// extension without an entry gets a detached XAdES signature that xmlsec1
// verifies over the document.
TEST_F(FormatsE2E, CatchAllGivesDetachedXadesThatXmlsecVerifies)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  guitest::StepShots shots;
  SignatureFileExtProfile all(QStringLiteral("*.*"), SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, true);
  engine->settings->insertSignatureFileExtProfile(all);
  ASSERT_NO_FATAL_FAILURE(openPage());
  ASSERT_EQ(QStringLiteral("*.*"), list()->currentIndex().data().toString());
  EXPECT_TRUE(pageChild<QRadioButton>("cmsRadioButton")->isChecked());
  click(pageChild<QRadioButton>("xadesRadioButton"));
  click(pageChild<QCheckBox>("xadesDetachedCheckBox"));
  ASSERT_NO_FATAL_FAILURE(acceptPage(shots, QStringLiteral("page-xades")));
  const QString doc = makeFile("xades/notes.bin", content);
  const QString bare = makeFile("xades/README", "bez rozszerzenia\n");
  EXPECT_EQ(SGN_FORMAT_XADES, engine->getSignatureFormatFromFilepath(doc));

  ASSERT_NO_FATAL_FAILURE(signThroughDialog({doc, bare}, shots));
  for (const QString& input : {doc, bare}) {
    SCOPED_TRACE(input.toStdString());
    const QString out = savedOutput(input);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_NE(input, out) << "a detached signature is a file of its own";
    EXPECT_EQ("", peerCheck(SGN_FORMAT_XADES, SGN_TYPE_DETACHED, rel(out), rel(input)));
  }
}

// The options dialog of the signing dialog changes one file off its entry:
// attached CAdES chosen there, the other file stays detached.
TEST_F(FormatsE2E, OptionsDialogChoiceReachesTheSignature)
{
  guitest::StepShots shots;
  const QString chosen = makeFile("opt/chosen.txt", content);
  const QString mapped = makeFile("opt/mapped.txt", "z mapowania\n");
  bool wasCms = false;
  ASSERT_NO_FATAL_FAILURE(signThroughDialog({chosen, mapped}, shots, [&](SettingsSignatureDialog* o) {
    wasCms = o->findChild<QRadioButton*>(QStringLiteral("cmsRadioButton"))->isChecked();
    auto* detached = o->findChild<QCheckBox*>(QStringLiteral("cmsDetachedCheckBox"));
    clickIn(o, detached);
    EXPECT_FALSE(detached->isChecked());
    shots.shoot(o, QStringLiteral("options"));
    QTest::mouseClick(o->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
  }));
  EXPECT_TRUE(wasCms) << "the dialog showed the file's entry";
  EXPECT_EQ(chosen + ".sig", savedOutput(chosen));
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, rel(chosen + ".sig"), rel(chosen)));
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(mapped + ".sig"), rel(mapped)));
  EXPECT_NE("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, rel(mapped + ".sig"), rel(mapped)));
}

}  // namespace

// An XML file signed in the XML form with the user's document type
// "xpointer(/Document/Data)" chosen in its row: xmlsec1 verifies the
// enveloped signature, and xmllint finds it as the last child of Data.
TEST_F(FormatsE2E, UserXmlTypePlacesTheSignatureUnderData)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
  guitest::StepShots shots;
  xmltypestest::DataScope data(work);
  XmlSignatureConfigItem type;
  type.name = QStringLiteral("Dane zamówienia");
  type.xpointer = QStringLiteral("xpointer(/Document/Data)");
  type.description = QStringLiteral("Podpis w elemencie Data");
  XmlSignatureConfig::instance()->addSignatureConfigItem(type);
  engine->xmlSignatureMode = true;
  const QString xml =
      makeFile("xmltype/order.xml", "<?xml version=\"1.0\"?>\n<Document><Data><A>1</A><B>2</B></Data><Tail/></Document>\n");

  authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
  guitest::ModalAnswerer answerer(std::ref(typer));
  makeDialog();
  dialog->addFileList({xml});
  QTreeWidgetItem* fileRow = tree()->findRow(xml);
  ASSERT_NE(nullptr, fileRow);
  auto* box = qobject_cast<XmlDocumentTypeComboBox*>(tree()->itemWidget(fileRow, 1));
  ASSERT_NE(nullptr, box);
  box->populateList();
  const int at = box->findText(type.name);
  ASSERT_GE(at, 0) << "the user's type is offered";
  box->setCurrentIndex(at);
  EXPECT_EQ(type.xpointer, box->getCurrentXpointer());
  shots.shoot(dialog.get(), QStringLiteral("type-chosen"));
  ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
  for (const auto& b : answerer.boxes)
    ADD_FAILURE() << "unexpected box: " << b.text.toStdString();
  shots.shoot(dialog.get(), QStringLiteral("results"));
  engine->xmlSignatureMode = false;

  const QString out = savedOutput(xml);
  ASSERT_FALSE(out.isEmpty()) << resultLine(xml).toStdString();
  EXPECT_EQ("", peerCheck(SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, rel(out), rel(xml)));
  std::string found;
  ASSERT_TRUE(sh("xmllint --xpath \"local-name(/Document/Data/*[last()])\" " + rel(out) + " 2>&1", &found)) << found;
  EXPECT_EQ("Signature", found.substr(0, found.find_last_not_of("\n") + 1));
  std::string tail;
  ASSERT_TRUE(sh("xmllint --xpath \"count(/Document/Tail/*)\" " + rel(out) + " 2>&1", &tail)) << tail;
  EXPECT_EQ("0", tail.substr(0, tail.find_last_not_of("\n") + 1));
  XmlSignatureConfig::instance()->deleteSignatureConfigItem(type);
}
