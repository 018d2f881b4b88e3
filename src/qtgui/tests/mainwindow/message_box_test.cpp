// The application's message box (its title is always the program's display
// name, its icon the program's), the tree-item payload and the logger stub.
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVariant>

#include <memory>

#include "actions/shell_dialogs_fixture.h"
#include "dname.h"
#include "mainwindow/MVLogger.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/MorvelanObject.h"
#include "signcert.h"
#include "src/api/messages/siginfo.h"

namespace {

// The name the X server holds for a window (WM_NAME as xprop prints it).
QString x11WindowName(QWidget* w)
{
  // xprop asks the X server, not Qt, so the answer is the title other programs see and not the one
  // the widget keeps for itself.
  QProcess xprop;
  // winId() creates the native window if there is none yet. xprop prints the property name, its
  // type and then the value in double quotes, which is why the caller searches the reply instead
  // of comparing it whole.
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
  // After ten seconds the failure text is returned as if it were the reply; it holds no title, so
  // the caller's check fails and prints it.
  if (!xprop.waitForFinished(10000))
    return QStringLiteral("xprop did not finish");
  return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

}  // namespace

// Every box is checked twice: its properties right after construction, and the name on the X
// server while exec() runs.
TEST_F(ShellDialogsE2E, MessageBoxShowsTheDisplayNameWhateverTitleIsGiven)
{
  SUITE_NEED_PROGRAM("xprop", "x11-utils");
  guitest::StepShots shots;
  struct Case {
    const char* what;
    // A factory, not a finished box, so that each box is built inside its own turn of the loop and
    // destroyed at the end of it.
    std::function<std::unique_ptr<MorvelanMessageBox>()> make;
    QMessageBox::StandardButton defaultButton;  // expected; NoButton: none set
  };
  const Case cases[] = {
      {"no-arguments",
       [] {
         // The default constructor, with icon and text set afterwards. setIcon() chooses the
         // picture beside the text; the window icon checked below is a separate property.
         auto box = std::make_unique<MorvelanMessageBox>();
         box->setIcon(QMessageBox::Warning);
         box->setText(QStringLiteral("Bez tytułu"));
         return box;
       },
       QMessageBox::NoButton},
      {"callers-title",
       [] {
         // The caller's title is handed over but must not show: the loop expects the same program
         // name for this case as for the others.
         return std::make_unique<MorvelanMessageBox>(QMessageBox::Critical, QStringLiteral("Błąd!"),
                                                     QStringLiteral("Tekst z tytułem"));
       },
       QMessageBox::NoButton},
      {"empty-title-default-no",
       [] {
         // The last argument names the default button, and No is among the buttons given, so
         // button(No) can find it for the comparison below.
         return std::make_unique<MorvelanMessageBox>(
             QMessageBox::Question, QString(), QStringLiteral("Czy na pewno?"), QMessageBox::Yes | QMessageBox::No,
             nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, QMessageBox::No);
       },
       QMessageBox::No},
      {"information-ok",
       [] {
         return std::make_unique<MorvelanMessageBox>(QMessageBox::Information, QStringLiteral("Inny program"),
                                                     QStringLiteral("Informacja"), QMessageBox::Ok, nullptr,
                                                     Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint,
                                                     QMessageBox::NoButton);
       },
       QMessageBox::NoButton},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<MorvelanMessageBox> box = c.make();
    EXPECT_EQ(nullptr, box->parentWidget());
    EXPECT_EQ(QStringLiteral("MORVELAN Signature"), box->windowTitle());
    EXPECT_EQ("app_icon.png", shelltest::pictureOf(box->windowIcon()));
    // defaultButton() is null when none was set. button() returns the base class pointer, hence
    // the cast in the other branch.
    if (c.defaultButton == QMessageBox::NoButton)
      EXPECT_EQ(nullptr, box->defaultButton());
    else
      EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.defaultButton));

    // What the running box shows on the X server.
    QString shownName;
    // Must exist before exec(), which blocks until the box closes. The callback takes the picture
    // and the name while the box is on the screen, then ends exec() with done(0).
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      shots.shoot(w, QString::fromLatin1(c.what));
      shownName = x11WindowName(w);
      static_cast<QMessageBox*>(w)->done(0);
    });
    box->exec();
    // Stops here on a wrong count, because boxes[0] is read next.
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answerer.boxes[0].title);
    // The quotes belong to the search: a longer title that merely contains the name would not
    // match.
    EXPECT_TRUE(shownName.contains(QStringLiteral("\"MORVELAN Signature\""))) << shownName.toStdString();
  }
}

// The payload of the result tree's items: the pointer of one kind, never
// owned.
TEST(MorvelanObjectTest, YieldsThePointerOnlyForItsKind)
{
  // These three own the objects for the whole test; the wrappers below only borrow the pointers.
  auto sig = std::make_unique<SigInfo>();
  auto name = std::make_unique<DistinguishedName>();
  auto cert = std::make_unique<SignedCertificate>();
  struct Case {
    const char* what;
    MorvelanObject value;
    // Expected results, held as void pointers so that one table serves three unrelated types. At
    // most one of them is set in a case.
    void* sig;
    void* name;
    void* cert;
  };
  const Case cases[] = {
      {"default", MorvelanObject(), nullptr, nullptr, nullptr},
      {"signature", MorvelanObject(sig.get()), sig.get(), nullptr, nullptr},
      {"name", MorvelanObject(name.get()), nullptr, name.get(), nullptr},
      {"certificate", MorvelanObject(cert.get()), nullptr, nullptr, cert.get()},
      {"null signature", MorvelanObject(static_cast<SigInfo*>(nullptr)), nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Through a QVariant, as the tree items keep it.
    const QVariant v = QVariant::fromValue(c.value);
    // value() on a variant of another type gives a default object, so a wrong type stops the case
    // before the pointers are compared.
    ASSERT_EQ(morvelanObjectTypeId(), v.userType());
    const MorvelanObject back = v.value<MorvelanObject>();
    // Sentinels first: every overload writes its output, null included.
    int sentinel = 0;
    // The address of an int stands in as a value that is not null. The pointers are only compared,
    // never followed.
    auto* s = reinterpret_cast<SigInfo*>(&sentinel);
    auto* n = reinterpret_cast<DistinguishedName*>(&sentinel);
    auto* k = reinterpret_cast<SignedCertificate*>(&sentinel);
    back.getObject(&s);
    back.getObject(&n);
    back.getObject(&k);
    EXPECT_EQ(c.sig, static_cast<void*>(s));
    EXPECT_EQ(c.name, static_cast<void*>(n));
    EXPECT_EQ(c.cert, static_cast<void*>(k));
  }
  // The numbers are written out, so renumbering the kinds fails here: 1 signature, 2 name, 3
  // certificate, 0 empty.
  EXPECT_EQ(1, MorvelanObject(sig.get()).kind);
  EXPECT_EQ(2, MorvelanObject(name.get()).kind);
  EXPECT_EQ(3, MorvelanObject(cert.get()).kind);
  EXPECT_EQ(0, MorvelanObject().kind);
  EXPECT_EQ(QMetaType::type("MorvelanObject"), morvelanObjectTypeId());
}

TEST(MorvelanObjectTest, DestroyingTheWrapperLeavesTheObjectAlive)
{
  // Under the address sanitizer a wrapper that freed its object would end in
  // a double free when the owner releases it, or in a use after free here.
  auto sig = std::make_unique<SigInfo>();
  {
    auto wrapper = std::make_unique<MorvelanObject>(sig.get());
    // Two wrappers now hold the same pointer, and both are gone at the end of the block while sig
    // still owns the object.
    QVariant copy = QVariant::fromValue(*wrapper);
    wrapper.reset();
    SigInfo* back = nullptr;
    copy.value<MorvelanObject>().getObject(&back);
    EXPECT_EQ(sig.get(), back);
  }
  SigInfo* still = nullptr;
  MorvelanObject(sig.get()).getObject(&still);
  // Calling a method reads the object's memory, which only works if no wrapper freed it. A new
  // SigInfo has no archive time stamps.
  EXPECT_EQ(0, still->getArchiveTimeStampsCount());
  sig.reset();
}

TEST(MVLoggerTest, OneLoggerThatWritesNothing)
{
  MVLogger* logger = MVLogger::instance();
  ASSERT_NE(nullptr, logger);
  EXPECT_EQ(logger, MVLogger::instance());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Levels are plain numbers here, a negative one included. Both captures are already running, so
  // output on either stream would be seen below.
  for (MVLogger::LogLevel level : {3, 7, -1})
    logger->write(level, "tekst, który nie trafia nigdzie");
  EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}
