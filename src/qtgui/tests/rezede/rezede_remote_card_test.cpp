// The certificate cards of the renewal's certificate choice tell a
// remote-signing certificate by searching this program's own signing
// context: the suite's module with two cloud tokens (the "Dalvon" one and a
// spare), offered together in a non-qualified session. Both sit on "tolvo"
// slots, so both cards show the remote-signing icon, not the card.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <map>
#include <string>
#include <vector>

#include "documents/SelectUserCertificateDialog.h"
#include "rezede_flow_fixture.h"
#include "rezede_tolvo_fixture.h"
#include "viewers/CertificateDetailsWidget.h"
#include "viewers/CertificateListWidget.h"

namespace {

const char kRemoteIcon[] = ":/images/images/sign_color_small.png";
const char kCardIcon[] = ":/images/images/karta_color_no_text_small.png";

class RezedeRemoteCard : public tolvoflowtest::CloudFlowTest {
protected:
  // The picture a card shows for `icon` at `side` pixels.
  static QImage scaled(const char* icon, int side)
  {
    return QPixmap(QString::fromLatin1(icon))
        .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .toImage();
  }

#ifdef CLOUD_SERVICE_DOUBLE
  tolvoflowtest::TolvoCarrier carrier;
#endif
};

#ifdef CLOUD_SERVICE_DOUBLE

TEST_F(RezedeRemoteCard, ChoiceShowsTheRemoteSigningIcon)
{
  carrier.setUp(dir, home);
  ASSERT_FALSE(HasFatalFailure());
  start(false, {}, {}, modulePath + ";" + tolvoflowtest::TolvoCarrier::modulePath());
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray oldDer = QByteArray::fromStdString(suitetest::readFile<std::string>(carrier.oldDer()));

  // What each card of the choice shows: its certificate's DER and whether
  // its icon is the remote-signing one or the card.
  struct Shown {
    QByteArray der;
    bool remote = false;
    bool card = false;
  };
  std::vector<Shown> shown;
  int choices = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* dialog = qobject_cast<SelectUserCertificateDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected window " << w->metaObject()->className();
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      return;
    }
    ++choices;
    shots.shoot(w, QStringLiteral("choice"));
    auto* list = dialog->findChild<CertificateListWidget*>(QStringLiteral("listWidget"));
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
      Shown s;
      std::vector<char> der;
      CertificateListWidget::certificateOf(list->item(i))->writeToVector(der);
      s.der = QByteArray(der.data(), static_cast<int>(der.size()));
      CertificateDetailsWidget* card = list->cardOf(list->item(i));
      auto* icon = card != nullptr ? card->findChild<QLabel*>(QStringLiteral("labelIcon")) : nullptr;
      if (icon != nullptr) {
        const QImage got = icon->pixmap(Qt::ReturnByValue).toImage();
        const QImage remote = scaled(kRemoteIcon, 100);
        const QImage plain = scaled(kCardIcon, 90);
        s.remote = !got.isNull() && remote == got.convertToFormat(remote.format());
        s.card = !got.isNull() && plain == got.convertToFormat(plain.format());
      }
      shown.push_back(s);
    }
    dialog->reject();
  });
  SignedCertificate c;
  QByteArray keyId;
  QString reader;
  EXPECT_FALSE(manager->findCertificate(true, c, keyId, reader).first);
  ASSERT_EQ(1, choices);
  ASSERT_EQ(2u, shown.size()) << "the token's and the spare token's certificates";
  bool sawOld = false;
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.der == oldDer ? "the token's certificate" : "the spare token's certificate");
    sawOld |= s.der == oldDer;
    // Both cloud tokens sit on "tolvo" slots of the suite's module.
    EXPECT_TRUE(s.remote) << "the card icon where the remote-signing one belongs";
    EXPECT_FALSE(s.card);
  }
  EXPECT_TRUE(sawOld);

  // The same search over the program's context, asked directly; without a
  // context nothing is a remote-signing certificate.
  SignedCertificate old;
  ASSERT_GT(old.readFromBuff(oldDer.constData(), oldDer.size(), 0), 0);
  EXPECT_TRUE(CertificateDetailsWidget::isTolvo(gui->ctx(), &old));
  EXPECT_FALSE(CertificateDetailsWidget::isTolvo(nullptr, &old));
}

#endif

}  // namespace
