// The card activation window over the scripted suite's module: the first
// refresh asks for the code, logs in with its transport code and shows the
// PIN state, the limits and the code's certificate; the language switch; a
// window that is never shown does nothing.
#include "activator_fixture.h"

#include <QComboBox>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>

namespace {

using activatortest::ActivatorTest;

class ActivatorWindow : public ActivatorTest {};

TEST_F(ActivatorWindow, TransportCardShowsStateLimitsAndCertificate)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  const std::string code = codes({";AGENT;{iv};{cert:JanKowalski};fake token"}).front();
  guitest::StepShots shots;
  ActivateCardDialog w;
  ASSERT_TRUE(w.initCustomComponents());
  {
    guitest::ModalAnswerer answerer(answer(code));
    showAndRefresh(w);
  }
  Ui_ActivateCardDialog* ui = w.form();
  shots.shoot(&w, QStringLiteral("01-loaded"));
  EXPECT_EQ((std::vector<std::string>{"ActivationCodeDialog"}), seen);
  EXPECT_EQ(QStringLiteral("MORVELAN Aktywacja Kart"), w.windowTitle());
  EXPECT_EQ(QStringLiteral("dobry, transportowy"), ui->pinStatusLabelValue->text());
  EXPECT_EQ(QStringLiteral("od 4 do 8 znaków"), ui->pinLengthLabel->text());
  EXPECT_EQ(QStringLiteral("od 8 do 64 znaków"), ui->pukLengthLabel->text());
  EXPECT_EQ(QStringLiteral("odczytany"), ui->crtStatusLabelValue->text());
  EXPECT_GT(ui->certificateTreeWidget->topLevelItemCount(), 0);
  EXPECT_EQ(QStringLiteral("fake token"), ui->tokenInfo->text());
  EXPECT_EQ(QStringLiteral("0001"), ui->snInfo->text());
  EXPECT_TRUE(ui->detailsInfoWidget->isVisible());
  // The agent logged in with the code's transport code.
  EXPECT_EQ(static_cast<unsigned long>(CKU_KARVEN_PERSONALIZATION_AGENT), fakeGet("login.user"));
  EXPECT_EQ(5ul, fakeGet("login.pin_len"));
  EXPECT_TRUE(ui->pinLineEdit->isEnabled());
  EXPECT_TRUE(ui->pukLineEdit->isEnabled());
  EXPECT_FALSE(ui->pinLineEdit2->isVisible()) << "one token name: one PIN";
  EXPECT_FALSE(ui->btnActivate->isEnabled()) << "no entries yet";
  // Entries take no more than the card's limits.
  EXPECT_EQ(8, ui->pinLineEdit->maxLength());
  EXPECT_EQ(64, ui->pukConfirmLineEdit->maxLength());

  fillPairs(w, QStringLiteral("5678"), QStringLiteral("24681357"));
  EXPECT_TRUE(ui->btnActivate->isEnabled());
  shots.shoot(&w, QStringLiteral("02-filled"));
  w.hide();
}

// The PIN state of the card in the header, and what it allows.
TEST_F(ActivatorWindow, PinStates)
{
  struct Case {
    const char* name;
    long status;
    const char* shown;
    bool entries;
  };
  const Case cases[] = {
      {"transport state", CKS_KARVEN_PIN_NOT_INITIALIZED, "dobry, transportowy", true},
      {"in use", CKS_KARVEN_PIN_STATUS_OK, "dobry, zainicjowany", true},
      {"blocked", CKS_KARVEN_PIN_BLOCKED, "zablokowany", true},
      {"unknown", CKS_KARVEN_PIN_STATUS_UNAVAILABLE, "nieznany", true},
  };
  const std::string code = codes({";AGENT;{iv};{cert:A};fake token"}).front();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(card(c.status));
    seen.clear();
    ActivateCardDialog w;
    w.initCustomComponents();
    {
      guitest::ModalAnswerer answerer(answer(code));
      showAndRefresh(w);
    }
    EXPECT_EQ(QString::fromUtf8(c.shown), w.form()->pinStatusLabelValue->text());
    // The transport login succeeds in every state: the entries open.
    EXPECT_EQ(c.entries, w.form()->pinLineEdit->isEnabled());
    w.hide();
    Pkcs11Utils::Instance().deinitLibrary();
  }
}

// The minimum lengths the settings may impose within the card's limits.
TEST_F(ActivatorWindow, LengthHintsFollowTheSettings)
{
  struct Case {
    long pinSetting;
    long pukSetting;
    const char* pinHint;
    const char* pukHint;
  };
  const Case cases[] = {
      {0, 0, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {6, 10, "od 6 do 8 znaków", "od 10 do 64 znaków"},
      {2, 3, "od 2 do 8 znaków", "od 3 do 64 znaków"},
      {10, 70, "od 4 do 8 znaków", "od 8 do 64 znaków"},
      {-1, 64, "od 4 do 8 znaków", "od 64 do 64 znaków"},
  };
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  const std::string code = codes({";AGENT;{iv};{cert:A};fake token"}).front();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pinHint);
    gui->confManager()->GuiActivatorPinMinLength = c.pinSetting;
    gui->confManager()->GuiActivatorPukMinLength = c.pukSetting;
    ActivateCardDialog w;
    w.initCustomComponents();
    {
      guitest::ModalAnswerer answerer(answer(code));
      showAndRefresh(w);
    }
    EXPECT_EQ(QString::fromUtf8(c.pinHint), w.form()->pinLengthLabel->text());
    EXPECT_EQ(QString::fromUtf8(c.pukHint), w.form()->pukLengthLabel->text());
    w.hide();
    Pkcs11Utils::Instance().deinitLibrary();
  }
}

// Cancelling the code dialog leaves nothing loaded and nothing to press, and
// the next refresh asks again; a window that is never shown refreshes
// nothing.
TEST_F(ActivatorWindow, CancelledCodeAndNoView)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  {
    ActivateCardDialog w;
    w.initCustomComponents();
    w.ensurePolished();
    QApplication::processEvents();
    EXPECT_TRUE(seen.empty()) << "only a shown window refreshes by itself";
    bool result = true;
    {
      guitest::ModalAnswerer answerer(answer(std::string()));
      result = w.refreshView();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ((std::vector<std::string>{"ActivationCodeDialog"}), seen);
    Ui_ActivateCardDialog* ui = w.form();
    EXPECT_EQ(QStringLiteral("nieznany"), ui->pinStatusLabelValue->text());
    EXPECT_EQ(QStringLiteral("nieodczytany"), ui->crtStatusLabelValue->text());
    EXPECT_FALSE(ui->pinLineEdit->isEnabled());
    EXPECT_FALSE(ui->btnActivate->isEnabled());
    EXPECT_TRUE(w.activationCodeRequired) << "the next refresh asks again";
    EXPECT_EQ(0ul, fakeGet("calls.C_Login"));
  }
  seen.clear();
  ActivateCardDialog hidden;
  hidden.withoutView = true;
  guitest::ModalAnswerer answerer(answer(std::string()));
  hidden.ensurePolished();
  QApplication::processEvents();
  EXPECT_TRUE(hidden.refreshView());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(QStringLiteral("Token name"), hidden.form()->tokenInfo->text());
}

// A wrong transport code asks for the code again; cancelling then ends the
// refresh.
TEST_F(ActivatorWindow, WrongTransportCodeAsksAgain)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  const std::string code = codes({";AGENT;{iv};{cert:A};fake token"}).front();
  fakeSet("rv.C_Login", CKR_PIN_INCORRECT);
  ActivateCardDialog w;
  w.initCustomComponents();
  int asked = 0;
  bool result = true;
  {
    guitest::ModalAnswerer answerer([&](QWidget* d) {
      if (std::string(d->metaObject()->className()) == "ActivationCodeDialog" && ++asked == 2) {
        seen.push_back("ActivationCodeDialog");
        static_cast<QDialog*>(d)->reject();
        return;
      }
      answer(code)(d);
    });
    result = w.refreshView();
  }
  EXPECT_FALSE(result);
  const std::vector<std::string> want = {"ActivationCodeDialog", "Nieprawidłowy kod aktywacyjny!",
                                         "ActivationCodeDialog"};
  EXPECT_EQ(want, seen);
  EXPECT_FALSE(w.form()->pinLineEdit->isEnabled());
}

// The language switch: the combo box's entries change the texts of the
// window, the locale and the stored choice.
TEST_F(ActivatorWindow, LanguageSwitch)
{
  ActivateCardDialog w;
  w.withoutView = true;
  Ui_ActivateCardDialog* ui = w.form();
  ASSERT_EQ(4, ui->languageComboBox->count());
  EXPECT_EQ(0, ui->languageComboBox->currentIndex()) << "the stored language is Polish";
  EXPECT_EQ(QStringLiteral("Aktywuj"), ui->btnActivate->text());
  ui->languageComboBox->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(QStringLiteral("en"), QLocale().name().left(2));
  EXPECT_EQ(QStringLiteral("en"), gui->getLanguage());
  EXPECT_NE(QStringLiteral("Aktywuj"), ui->btnActivate->text());
  EXPECT_EQ(QStringLiteral("en"), gui->confManager()->getLanguageFromSignerUserConfig());
  ui->languageComboBox->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(QStringLiteral("Aktywuj"), ui->btnActivate->text());
}

// The header band is dark blue: its title is drawn light on it, and the card
// picture beside it is drawn on a transparent ground (no box of its own).
TEST_F(ActivatorWindow, HeaderTitleIsLightAndTheCardPictureHasNoGround)
{
  guitest::StepShots shots;
  ActivateCardDialog w;
  w.withoutView = true;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Ui_ActivateCardDialog* ui = w.form();
  ASSERT_FALSE(ui->labelTitle->text().isEmpty());
  const QImage title = ui->labelTitle->grab().toImage();
  int light = 0;
  for (int y = 0; y < title.height(); ++y)
    for (int x = 0; x < title.width(); ++x)
      light += title.pixelColor(x, y).lightness() > 220 ? 1 : 0;
  EXPECT_GT(light, 20) << "no light text on the band";
  const QImage band = ui->widgetTop->grab().toImage();
  EXPECT_LT(band.pixelColor(2, 2).lightness(), 128) << "the band itself is dark";

  const QImage card = ui->labelIcon->pixmap(Qt::ReturnByValue).toImage();
  ASSERT_FALSE(card.isNull());
  EXPECT_EQ(0, card.pixelColor(0, 0).alpha()) << "the picture paints a ground of its own";
  // Above the stripe, in the card's face.
  const QColor middle = card.pixelColor(card.width() / 2, card.height() * 3 / 10);
  EXPECT_EQ(255, middle.alpha());
  EXPECT_LT(middle.lightness(), 200) << "the card's face is not a light box";
  shots.shoot(&w, QStringLiteral("header"));
  w.hide();
}

}  // namespace
