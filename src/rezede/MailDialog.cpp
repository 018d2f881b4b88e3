/*
 * Asks for a mail address, a mobile number or both, together with two marketing consents, and
 * closes with success only when the requested data pass their checks. The constructor rebuilds a
 * country table shared by all dialogs of this class, hides what the chosen state does not need and
 * fills the prefix list in table order, so a list row is also a table index. setPhoneNumber() may
 * then preset a number, split into prefix and local part. on_nextButton_clicked() checks the mail
 * first, then joins prefix and digits into phoneNumber and accepts. getMail() and getAgreements()
 * read straight from the widgets, so they need a living dialog.
 */
#include "rezede/MailDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegExp>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "rezede/WizardLook.h"

namespace {

// Compile-time form of a country; the constructor turns each row into a PhoneInformation with a
// translated name.
struct CountryRow {
  // Written with the plus and without spaces: setPhoneNumber() compares it character by character,
  // and the phone pattern needs the leading plus.
  const char* prefix;
  // Source text for tr(), not the text shown. QT_TRANSLATE_NOOP only marks it for extraction,
  // under the same "MailDialog" context that tr() searches at run time. It holds UTF-8, while the
  // other two fields are read as Latin-1.
  const char* name;
  // Stem of a picture in the resources, so it has to follow the file names there and need not be a
  // country code: Great Britain has "en" and Ukraine "uk". Rows may share one, as the four with
  // "us" do.
  const char* flag;
};

// Prefixes "+1", "+7" and "+39" occur twice; presetting a number picks the
// last equal row, the phone check the row selected in the list.
constexpr CountryRow kCountries[] = {
    {"+48", QT_TRANSLATE_NOOP("MailDialog", "Polska"), "pl"},
    {"+93", QT_TRANSLATE_NOOP("MailDialog", "Afganistan"), "af"},
    {"+355", QT_TRANSLATE_NOOP("MailDialog", "Albania"), "al"},
    {"+213", QT_TRANSLATE_NOOP("MailDialog", "Algieria"), "dz"},
    {"+376", QT_TRANSLATE_NOOP("MailDialog", "Andora"), "ad"},
    {"+244", QT_TRANSLATE_NOOP("MailDialog", "Angola"), "ao"},
    {"+1264", QT_TRANSLATE_NOOP("MailDialog", "Anguilla"), "ai"},
    {"+1268", QT_TRANSLATE_NOOP("MailDialog", "Antiqua i Barbuda"), "ag"},
    {"+966", QT_TRANSLATE_NOOP("MailDialog", "Arabia Saudyjska"), "sa"},
    {"+54", QT_TRANSLATE_NOOP("MailDialog", "Argentyna"), "ar"},
    {"+374", QT_TRANSLATE_NOOP("MailDialog", "Armenia"), "am"},
    {"+297", QT_TRANSLATE_NOOP("MailDialog", "Aruba"), "aw"},
    {"+61", QT_TRANSLATE_NOOP("MailDialog", "Australia"), "au"},
    {"+43", QT_TRANSLATE_NOOP("MailDialog", "Austria"), "at"},
    {"+994", QT_TRANSLATE_NOOP("MailDialog", "Azerbejdżan"), "az"},
    {"+1242", QT_TRANSLATE_NOOP("MailDialog", "Bahama Wyspy"), "bs"},
    {"+973", QT_TRANSLATE_NOOP("MailDialog", "Bahrajn"), "bh"},
    {"+880", QT_TRANSLATE_NOOP("MailDialog", "Bangladesz"), "bd"},
    {"+1246", QT_TRANSLATE_NOOP("MailDialog", "Barbados"), "bb"},
    {"+32", QT_TRANSLATE_NOOP("MailDialog", "Belgia"), "be"},
    {"+501", QT_TRANSLATE_NOOP("MailDialog", "Belize"), "bz"},
    {"+229", QT_TRANSLATE_NOOP("MailDialog", "Benin"), "bj"},
    {"+1441", QT_TRANSLATE_NOOP("MailDialog", "Bermudy"), "bm"},
    {"+375", QT_TRANSLATE_NOOP("MailDialog", "Białoruś"), "by"},
    {"+591", QT_TRANSLATE_NOOP("MailDialog", "Boliwia"), "bo"},
    {"+267", QT_TRANSLATE_NOOP("MailDialog", "Botswana"), "bw"},
    {"+387", QT_TRANSLATE_NOOP("MailDialog", "Bośnia i Hercegowina"), "ba"},
    {"+673", QT_TRANSLATE_NOOP("MailDialog", "Brunei"), "bn"},
    {"+226", QT_TRANSLATE_NOOP("MailDialog", "Burkina Faso"), "bf"},
    {"+257", QT_TRANSLATE_NOOP("MailDialog", "Burundi"), "bi"},
    {"+359", QT_TRANSLATE_NOOP("MailDialog", "Bułgaria"), "bg"},
    {"+56", QT_TRANSLATE_NOOP("MailDialog", "Chile"), "cl"},
    {"+86", QT_TRANSLATE_NOOP("MailDialog", "Chiny"), "cn"},
    {"+385", QT_TRANSLATE_NOOP("MailDialog", "Chorwacja"), "hr"},
    {"+357", QT_TRANSLATE_NOOP("MailDialog", "Cypr"), "cy"},
    {"+235", QT_TRANSLATE_NOOP("MailDialog", "Czad"), "td"},
    {"+420", QT_TRANSLATE_NOOP("MailDialog", "Czechy"), "cz"},
    {"+45", QT_TRANSLATE_NOOP("MailDialog", "Dania"), "dk"},
    {"+1767", QT_TRANSLATE_NOOP("MailDialog", "Dominika"), "dm"},
    {"+1809", QT_TRANSLATE_NOOP("MailDialog", "Dominikana"), "do"},
    {"+253", QT_TRANSLATE_NOOP("MailDialog", "Dżibuti"), "dj"},
    {"+20", QT_TRANSLATE_NOOP("MailDialog", "Egipt"), "eg"},
    {"+593", QT_TRANSLATE_NOOP("MailDialog", "Ekwador"), "ec"},
    {"+291", QT_TRANSLATE_NOOP("MailDialog", "Erytrea"), "er"},
    {"+372", QT_TRANSLATE_NOOP("MailDialog", "Estonia"), "ee"},
    {"+251", QT_TRANSLATE_NOOP("MailDialog", "Etiopia"), "et"},
    {"+500", QT_TRANSLATE_NOOP("MailDialog", "Falklandy"), "fk"},
    {"+679", QT_TRANSLATE_NOOP("MailDialog", "Fidżi"), "fj"},
    {"+358", QT_TRANSLATE_NOOP("MailDialog", "Finlandia"), "fi"},
    {"+33", QT_TRANSLATE_NOOP("MailDialog", "Francja"), "fr"},
    {"+220", QT_TRANSLATE_NOOP("MailDialog", "Gambia"), "gm"},
    {"+30", QT_TRANSLATE_NOOP("MailDialog", "Grecja"), "gr"},
    {"+995", QT_TRANSLATE_NOOP("MailDialog", "Gruzja"), "ge"},
    {"+592", QT_TRANSLATE_NOOP("MailDialog", "Gujana"), "gy"},
    {"+502", QT_TRANSLATE_NOOP("MailDialog", "Gwatemala"), "gt"},
    {"+245", QT_TRANSLATE_NOOP("MailDialog", "Gwinea Bissau"), "gw"},
    {"+224", QT_TRANSLATE_NOOP("MailDialog", "Gwinea Rep."), "gn"},
    {"+240", QT_TRANSLATE_NOOP("MailDialog", "Gwinea Równik."), "gq"},
    {"+509", QT_TRANSLATE_NOOP("MailDialog", "Haiti"), "ht"},
    {"+34", QT_TRANSLATE_NOOP("MailDialog", "Hiszpania"), "es"},
    {"+31", QT_TRANSLATE_NOOP("MailDialog", "Holandia"), "nl"},
    {"+504", QT_TRANSLATE_NOOP("MailDialog", "Honduras"), "hn"},
    {"+852", QT_TRANSLATE_NOOP("MailDialog", "Hong-Kong"), "hk"},
    {"+91", QT_TRANSLATE_NOOP("MailDialog", "Indie"), "in"},
    {"+62", QT_TRANSLATE_NOOP("MailDialog", "Indonezja"), "id"},
    {"+964", QT_TRANSLATE_NOOP("MailDialog", "Irak"), "iq"},
    {"+98", QT_TRANSLATE_NOOP("MailDialog", "Iran"), "ir"},
    {"+353", QT_TRANSLATE_NOOP("MailDialog", "Irlandia"), "ie"},
    {"+354", QT_TRANSLATE_NOOP("MailDialog", "Islandia"), "is"},
    {"+972", QT_TRANSLATE_NOOP("MailDialog", "Izrael"), "il"},
    {"+1876", QT_TRANSLATE_NOOP("MailDialog", "Jamajka"), "jm"},
    {"+81", QT_TRANSLATE_NOOP("MailDialog", "Japonia"), "jp"},
    {"+855", QT_TRANSLATE_NOOP("MailDialog", "Kambodża"), "kh"},
    {"+1", QT_TRANSLATE_NOOP("MailDialog", "Kanada"), "ca"},
    {"+7", QT_TRANSLATE_NOOP("MailDialog", "Kazachstan"), "kz"},
    {"+254", QT_TRANSLATE_NOOP("MailDialog", "Kenia"), "ke"},
    {"+996", QT_TRANSLATE_NOOP("MailDialog", "Kirgistan"), "kg"},
    {"+57", QT_TRANSLATE_NOOP("MailDialog", "Kolumbia"), "co"},
    {"+243", QT_TRANSLATE_NOOP("MailDialog", "Kongo"), "cg"},
    {"+82", QT_TRANSLATE_NOOP("MailDialog", "Korea Płd."), "kr"},
    {"+850", QT_TRANSLATE_NOOP("MailDialog", "Koreańska R.L.D."), "kp"},
    {"+506", QT_TRANSLATE_NOOP("MailDialog", "Kostaryka"), "cr"},
    {"+53", QT_TRANSLATE_NOOP("MailDialog", "Kuba"), "cu"},
    {"+965", QT_TRANSLATE_NOOP("MailDialog", "Kuwejt"), "kw"},
    {"+961", QT_TRANSLATE_NOOP("MailDialog", "Liban"), "lb"},
    {"+231", QT_TRANSLATE_NOOP("MailDialog", "Liberia"), "lr"},
    {"+218", QT_TRANSLATE_NOOP("MailDialog", "Libia"), "ly"},
    {"+423", QT_TRANSLATE_NOOP("MailDialog", "Lichtenstein"), "li"},
    {"+370", QT_TRANSLATE_NOOP("MailDialog", "Litwa"), "lt"},
    {"+352", QT_TRANSLATE_NOOP("MailDialog", "Luksemburg"), "lu"},
    {"+371", QT_TRANSLATE_NOOP("MailDialog", "Łotwa"), "lv"},
    {"+389", QT_TRANSLATE_NOOP("MailDialog", "Macedonia"), "mk"},
    {"+356", QT_TRANSLATE_NOOP("MailDialog", "Malta"), "mt"},
    {"+212", QT_TRANSLATE_NOOP("MailDialog", "Maroko"), "ma"},
    {"+52", QT_TRANSLATE_NOOP("MailDialog", "Meksyk"), "mx"},
    {"+976", QT_TRANSLATE_NOOP("MailDialog", "Mongolia"), "mn"},
    {"+373", QT_TRANSLATE_NOOP("MailDialog", "Mołdawia"), "md"},
    {"+977", QT_TRANSLATE_NOOP("MailDialog", "Nepal"), "np"},
    {"+49", QT_TRANSLATE_NOOP("MailDialog", "Niemcy"), "de"},
    {"+234", QT_TRANSLATE_NOOP("MailDialog", "Nigeria"), "ng"},
    {"+505", QT_TRANSLATE_NOOP("MailDialog", "Nikaragua"), "ni"},
    {"+47", QT_TRANSLATE_NOOP("MailDialog", "Norwegia"), "no"},
    {"+64", QT_TRANSLATE_NOOP("MailDialog", "Nowa Zelandia"), "nz"},
    {"+92", QT_TRANSLATE_NOOP("MailDialog", "Pakistan"), "pk"},
    {"+680", QT_TRANSLATE_NOOP("MailDialog", "Palau (Belau)"), "pw"},
    {"+970", QT_TRANSLATE_NOOP("MailDialog", "Palestyna"), "ps"},
    {"+507", QT_TRANSLATE_NOOP("MailDialog", "Panama"), "pa"},
    {"+595", QT_TRANSLATE_NOOP("MailDialog", "Paragwaj"), "py"},
    {"+51", QT_TRANSLATE_NOOP("MailDialog", "Peru"), "pe"},
    {"+351", QT_TRANSLATE_NOOP("MailDialog", "Portugalia"), "pt"},
    {"+27", QT_TRANSLATE_NOOP("MailDialog", "Republika Płd. Afryki"), "za"},
    {"+7", QT_TRANSLATE_NOOP("MailDialog", "Rosja"), "ru"},
    {"+40", QT_TRANSLATE_NOOP("MailDialog", "Rumunia"), "ro"},
    {"+378", QT_TRANSLATE_NOOP("MailDialog", "San Marino"), "sm"},
    {"+221", QT_TRANSLATE_NOOP("MailDialog", "Senegal"), "sn"},
    {"+248", QT_TRANSLATE_NOOP("MailDialog", "Seszele"), "sc"},
    {"+65", QT_TRANSLATE_NOOP("MailDialog", "Singapur"), "sg"},
    {"+1907", QT_TRANSLATE_NOOP("MailDialog", "St.Zj.A.P.-Alaska"), "us"},
    {"+1340", QT_TRANSLATE_NOOP("MailDialog", "St.Zj.A.P.-Dziewicze Wyspy"), "us"},
    {"+1808", QT_TRANSLATE_NOOP("MailDialog", "St.Zj.A.P.-Hawaje"), "us"},
    {"+1", QT_TRANSLATE_NOOP("MailDialog", "Stany Zjedn. Am. Płn."), "us"},
    {"+249", QT_TRANSLATE_NOOP("MailDialog", "Sudan"), "sd"},
    {"+963", QT_TRANSLATE_NOOP("MailDialog", "Syria"), "sy"},
    {"+41", QT_TRANSLATE_NOOP("MailDialog", "Szwajcaria"), "ch"},
    {"+46", QT_TRANSLATE_NOOP("MailDialog", "Szwecja"), "se"},
    {"+421", QT_TRANSLATE_NOOP("MailDialog", "Słowacja"), "sk"},
    {"+386", QT_TRANSLATE_NOOP("MailDialog", "Słowenia"), "si"},
    {"+66", QT_TRANSLATE_NOOP("MailDialog", "Tajlandia"), "th"},
    {"+886", QT_TRANSLATE_NOOP("MailDialog", "Tajwan"), "tw"},
    {"+255", QT_TRANSLATE_NOOP("MailDialog", "Tanzania"), "tz"},
    {"+216", QT_TRANSLATE_NOOP("MailDialog", "Tunezja"), "tn"},
    {"+90", QT_TRANSLATE_NOOP("MailDialog", "Turcja"), "tr"},
    {"+380", QT_TRANSLATE_NOOP("MailDialog", "Ukraina"), "uk"},
    {"+598", QT_TRANSLATE_NOOP("MailDialog", "Urugwaj"), "uy"},
    {"+998", QT_TRANSLATE_NOOP("MailDialog", "Uzbekistan"), "uz"},
    {"+39", QT_TRANSLATE_NOOP("MailDialog", "Watykan"), "va"},
    {"+58", QT_TRANSLATE_NOOP("MailDialog", "Wenezuela"), "ve"},
    {"+44", QT_TRANSLATE_NOOP("MailDialog", "Wielka Brytania"), "en"},
    {"+84", QT_TRANSLATE_NOOP("MailDialog", "Wietnam"), "vn"},
    {"+39", QT_TRANSLATE_NOOP("MailDialog", "Włochy"), "it"},
    {"+36", QT_TRANSLATE_NOOP("MailDialog", "Węgry"), "hu"},
    {"+260", QT_TRANSLATE_NOOP("MailDialog", "Zambia"), "zm"},
    {"+263", QT_TRANSLATE_NOOP("MailDialog", "Zimbabwe"), "zw"},
    {"+971", QT_TRANSLATE_NOOP("MailDialog", "Zjedn. Emiraty Arabskie"), "ae"},
};

// One table for the whole program, empty until the first MailDialog is constructed and filled
// again by every later one. Its order is that of kCountries and of the rows in phoneComboBox, so
// an index is valid in all three.
std::vector<PhoneInformation> listOfCountries;

// Set on the two consent boxes themselves; the size of their indicator comes from the dialog's
// style sheet in setupUi().
const char kCheckBoxFrame[] = "QCheckBox{border:1px solid; border-color: #ffffff;}";

// Long texts pass wrap as true, so that the label grows in height instead of forcing the window as
// wide as the whole sentence.
QLabel* makeLabel(QWidget* owner, const char* name, int pointSize, bool wrap)
{
  auto* l = new QLabel(owner);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(wizardlook::font(pointSize));
  l->setWordWrap(wrap);
  return l;
}

// The object name is more than a label here: connectSlotsByName() uses it to find the slot for the
// button's click.
QToolButton* makeButton(QWidget* owner, const char* name)
{
  auto* b = new QToolButton(owner);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(wizardlook::font(12));
  b->setMinimumHeight(50);
  return b;
}

// The box carries no text, because QCheckBox cannot wrap a long sentence; the wording sits in a
// separate label beside it. The fixed 18 pixels leave room for the 15 pixel indicator and the
// frame. With only two states, isChecked() is a plain yes or no.
QCheckBox* makeCheckBox(QWidget* owner, const char* name)
{
  auto* c = new QCheckBox(owner);
  c->setObjectName(QString::fromLatin1(name));
  c->setFixedSize(18, 18);
  c->setTristate(false);
  return c;
}

}  // namespace

// Builds every widget whatever the state; the constructor hides the surplus afterwards, so no
// pointer in this struct stays unset. The widgets are owned by the dialog, and the nested layouts
// by the outer one.
void Ui_MailDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("MailDialog"));
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->setMaximumHeight(600);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  // The indicator rule is added to the common style, not set on its own, since a second
  // setStyleSheet() would replace the first.
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kVerticalStyle) +
                        QStringLiteral("QCheckBox::indicator { width: 15px; height: 15px;"
                                       " subcontrol-position: top center; }"));
  auto* layout = new QVBoxLayout(dialog);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  mailLabel = makeLabel(dialog, "mailLabel", 12, true);
  mailLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  layout->addWidget(mailLabel);
  mailLineEdit = new QLineEdit(dialog);
  mailLineEdit->setObjectName(QStringLiteral("mailLineEdit"));
  layout->addWidget(mailLineEdit);
  mailInformationLabel = makeLabel(dialog, "mailInformationLabel", 11, true);
  // This minimum outweighs the 350 pixels asked for in the constructor while the label is visible.
  // When only the phone is asked for, the label is hidden and no longer counts, and the 400 of
  // phoneLabel applies.
  mailInformationLabel->setMinimumWidth(500);
  layout->addWidget(mailInformationLabel);
  phoneLabel = makeLabel(dialog, "phoneLabel", 11, false);
  phoneLabel->setMinimumWidth(400);
  layout->addWidget(phoneLabel);
  auto* phoneRow = new QHBoxLayout;
  phoneRow->setObjectName(QStringLiteral("horizontalLayout"));
  phoneComboBox = new QComboBox(dialog);
  phoneComboBox->setObjectName(QStringLiteral("phoneComboBox"));
  phoneComboBox->setFixedHeight(30);
  phoneComboBox->setFont(wizardlook::font(12, false));
  phoneRow->addWidget(phoneComboBox);
  phoneLineEdit = new QLineEdit(dialog);
  phoneLineEdit->setObjectName(QStringLiteral("phoneLineEdit"));
  phoneLineEdit->setFixedHeight(30);
  phoneLineEdit->setFont(wizardlook::font(14, false));
  phoneRow->addWidget(phoneLineEdit);
  layout->addLayout(phoneRow);
  // Separates the contact data from the consents and is hidden together with them.
  line = new QFrame(dialog);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);

  auto* consents = new QGridLayout;
  consents->setObjectName(QStringLiteral("gridLayout"));
  emailCheckBox = makeCheckBox(dialog, "emailCheckBox");
  emailCheckBoxLabel = makeLabel(dialog, "emailCheckBoxLabel", 13, true);
  emailCheckBoxLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fullTextEmailToolButton = makeButton(dialog, "fullTextEmailToolButton");
  phoneCheckBox = makeCheckBox(dialog, "phoneCheckBox");
  phoneCheckBoxLabel = makeLabel(dialog, "phoneCheckBoxLabel", 13, true);
  phoneCheckBoxLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fullTextPhoneQToolButton = makeButton(dialog, "fullTextPhoneQToolButton");
  // Aligned to the top so that the box stands by the first line of its wrapped text, not halfway
  // down.
  consents->addWidget(emailCheckBox, 0, 0, Qt::AlignTop);
  consents->addWidget(emailCheckBoxLabel, 0, 1);
  consents->addWidget(fullTextEmailToolButton, 0, 2);
  consents->addWidget(phoneCheckBox, 1, 0, Qt::AlignTop);
  consents->addWidget(phoneCheckBoxLabel, 1, 1);
  consents->addWidget(fullTextPhoneQToolButton, 1, 2);
  // Stretch shares the width 1 : 25 : 3. Of 580 pixels the columns would get 20, 500 and 60,
  // before the minimum widths of the widgets are taken into account.
  consents->setColumnStretch(0, 1);
  consents->setColumnStretch(1, 25);
  consents->setColumnStretch(2, 3);
  layout->addLayout(consents);

  auto* bottom = new QHBoxLayout;
  bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
  userDataToolButton = makeButton(dialog, "userDataToolButton");
  bottom->addWidget(userDataToolButton);
  // Takes the free width, which keeps Next at the right edge even when userDataToolButton is
  // hidden.
  bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  nextButton = makeButton(dialog, "nextButton");
  // Repeats the height from makeButton(), because setMinimumSize() sets both dimensions at once.
  nextButton->setMinimumSize(267, 50);
  bottom->addWidget(nextButton);
  layout->addLayout(bottom);
  retranslateUi(dialog);
  // Connects signals to slots named on_<object name>_<signal>, here on_nextButton_clicked() and
  // the three slots for the information buttons. It looks through the existing children, so it has
  // to follow their creation and naming. Renaming a button or its slot alone still compiles but
  // leaves the button without effect.
  QMetaObject::connectSlotsByName(dialog);
}

// Runs once from setupUi() and again on each language change. It sets fixed texts only, so what
// the holder has typed or ticked stays; the country names are translated in the constructor.
void Ui_MailDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(MailDialog::tr("MORVELAN Odnowienie certyfikatu"));
  mailLabel->setText(MailDialog::tr("Podaj Twój adres mail (aktualizacja):"));
  mailInformationLabel->setText(MailDialog::tr("Na ten adres będziemy przesyłać komunikaty związane z obsługą "
                                               "Twojego certyfikatu kwalifikowanego."));
  phoneLabel->setText(MailDialog::tr("Podaj nr Twojego telefonu komórkowego:"));
  emailCheckBoxLabel->setText(
      MailDialog::tr("Wyrażam zgodę na przetwarzanie przez Dalvon mojego adresu e-mail w celu przesyłania mi "
                     "drogą elektroniczną informacji handlowych o produktach i usługach oferowanych przez Dalvon."));
  fullTextEmailToolButton->setText(MailDialog::tr("Pełny tekst zgody "));
  phoneCheckBoxLabel->setText(MailDialog::tr(
      "Wyrażam zgodę na przetwarzanie przez Dalvon mojego numeru telefonu w celu marketingu bezpośredniego."));
  fullTextPhoneQToolButton->setText(MailDialog::tr("Pełny tekst zgody"));
  userDataToolButton->setText(MailDialog::tr("Informacja o przetwarzaniu danych osobowych "));
  nextButton->setText(MailDialog::tr("Dalej"));
}

// Plain ASCII ranges, independent of the locale. A byte of a UTF-8 multi-byte character is refused
// whether char is signed or not: 0xC5 is -59 or 197, and both lie outside the three ranges.
bool isChar(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Tests the shape only: an ASCII letter or digit first, an '@', and a last dot that stands after
// the last '@' but does not end the text. In a text of 12 characters with '@' at 3 and the last
// dot at 9 this holds, as 3 < 9 and 9 is not 11.
bool isValidMail(std::string mail)
{
  // c_str() gives the terminating zero for an empty text, which isChar refuses.
  if (!isChar(mail.c_str()[0]))
    return false;
  if (mail.empty())
    return false;
  // Searching from the end makes dots before the '@' harmless: only the last dot, the one in the
  // domain, is compared.
  const std::size_t at = mail.rfind('@');
  const std::size_t dot = mail.rfind('.');
  if (at == std::string::npos || dot == std::string::npos)
    return false;
  // The last dot lies before the '@', so the domain has none. The two positions cannot be equal,
  // as they hold different characters.
  if (at > dot)
    return false;
  // The subtraction cannot wrap around, since an empty text has already been refused above.
  return dot != mail.size() - 1;
}

// Hands out the shared table itself, not a copy. It is empty before the first dialog is
// constructed, and constructing another replaces the rows, so references to single rows should not
// be kept across that.
const std::vector<PhoneInformation>& MailDialog::countries() { return listOfCountries; }

// The order matters: widgets first, then the table, then the list filled from it, then hiding, and
// only at the end the size and position, which depend on what is still visible.
MailDialog::MailDialog(State state_, bool phoneOptional_, bool consentsVisible, QWidget* parent)
    : QDialog(parent), phoneOptional(phoneOptional_), state(state_)
{
  ui.setupUi(this);
  wizardlook::prepareWindow(this);
  ui.phoneCheckBox->setStyleSheet(QString::fromLatin1(kCheckBoxFrame));
  ui.emailCheckBox->setStyleSheet(QString::fromLatin1(kCheckBoxFrame));

  // Built afresh with the translator of this moment; the table is replaced,
  // never appended to.
  std::vector<PhoneInformation> rows;
  // Reserves the final number of rows, so the loop needs a single allocation.
  rows.reserve(std::size(kCountries));
  for (const CountryRow& r : kCountries)
    rows.push_back({QString::fromLatin1(r.prefix), tr(r.name), QString::fromLatin1(r.flag)});
  // The rows are complete before they replace the old table, so it is never seen half filled.
  listOfCountries = std::move(rows);

  // Hides the fields that on_nextButton_clicked() leaves unchecked for the same state. The two
  // must agree: a hidden field that was still checked would block Next with nothing on screen to
  // correct.
  switch (state) {
  case MailOnly:
    // The prefix list is not filled in this state, since nothing reads it.
    ui.phoneComboBox->hide();
    ui.phoneLabel->hide();
    ui.phoneLineEdit->hide();
    break;
  case PhoneOnly:
    ui.mailLabel->hide();
    ui.mailLineEdit->hide();
    ui.mailInformationLabel->hide();
    loadPhoneInformation();
    break;
  case MailAndPhone:
  default:
    loadPhoneInformation();
    break;
  }
  // Hidden boxes keep their initial unticked state, so getAgreements() then reports both consents
  // as not given.
  if (!consentsVisible) {
    // The casts give the list one element type; from differing widget pointers the compiler could
    // not deduce one.
    for (QWidget* w : {static_cast<QWidget*>(ui.emailCheckBox), static_cast<QWidget*>(ui.emailCheckBoxLabel),
                       static_cast<QWidget*>(ui.fullTextEmailToolButton), static_cast<QWidget*>(ui.phoneCheckBox),
                       static_cast<QWidget*>(ui.phoneCheckBoxLabel),
                       static_cast<QWidget*>(ui.fullTextPhoneQToolButton),
                       static_cast<QWidget*>(ui.userDataToolButton), static_cast<QWidget*>(ui.line)})
      w->hide();
  }
  // Keeps the position and asks for a small size; adjustSize() then fits the window to the widgets
  // left visible.
  setGeometry(QRect(geometry().topLeft(), QSize(350, 100)));
  adjustSize();
  // Comes after the sizing, because centring depends on the final width and height.
  wizardlook::centreOver(this, parent);
}

// Child widgets are deleted by the base class, and the shared country table outlives the dialog.
MailDialog::~MailDialog() = default;

// Adds one list row per table row in the same order, for example "+48 Polska" with the picture
// pl.png. Sorting the list or putting a heading row into it would pair rows with the wrong
// prefixes in setPhoneNumber() and on_nextButton_clicked(). The list is not cleared first, so a
// second call on one dialog would show each country twice.
void MailDialog::loadPhoneInformation()
{
  for (const PhoneInformation& row : listOfCountries)
    ui.phoneComboBox->addItem(QIcon(QStringLiteral(":/images/images/flags/") + row.flag + QStringLiteral(".png")),
                              row.prefix + QLatin1Char(' ') + row.name);
  // Row 0 is Polska, which stands first in the table ahead of the roughly alphabetical rest and so
  // serves as the default.
  ui.phoneComboBox->setCurrentIndex(0);
}

// Spaces around the address are cut here only. The check in on_nextButton_clicked() sees the raw
// text, so a leading space is refused there, while a trailing one after a complete address passes
// and is dropped here.
QString MailDialog::getMail() const { return ui.mailLineEdit->text().trimmed(); }

// Returns two entries in every state, mail first and phone second. A consent that was not given is
// listed with agreed set to false, not left out. The type strings are identifiers and so are not
// passed through tr().
std::vector<RezedeificationParameters::Agreement> MailDialog::getAgreements() const
{
  std::vector<RezedeificationParameters::Agreement> out(2);
  out[0].type = QStringLiteral("MAIL_AGREEMENT");
  out[0].version = 1;
  out[0].agreed = ui.emailCheckBox->isChecked();
  out[1].type = QStringLiteral("PHONE_AGREEMENT");
  out[1].version = 1;
  out[1].agreed = ui.phoneCheckBox->isChecked();
  return out;
}

// Splits a full number by length: the last nine characters go into the field, the rest is looked
// up as a prefix. "+48123456789" has 12 characters, which gives "123456789" and, from the first 12
// - 9 = 3, "+48".
void MailDialog::setPhoneNumber(QString number)
{
  const int n = number.size();
  // A number shorter than nine characters is not cut and goes into the field whole. With exactly
  // nine the head is empty, matches no prefix and leaves the selected country alone.
  const QString tail = n >= 9 ? number.right(9) : number;
  const QString head = n >= 9 ? number.left(n - 9) : number;
  ui.phoneLineEdit->setText(tail);
  // The whole preset number is kept, so a field the holder empties (when the
  // phone is optional) gives it back with its prefix.
  phoneNumber = number;
  // There is no break, so a later equal prefix overrides an earlier one: "+1" ends at the United
  // States row, not Kanada, "+7" at Rosja and "+39" at Włochy. If nothing matches, the selection
  // stays as it was.
  for (std::size_t i = 0; i < listOfCountries.size(); ++i)
    if (listOfCountries[i].prefix == head)
      ui.phoneComboBox->setCurrentIndex(static_cast<int>(i));
}

// Reached by a click, through connectSlotsByName(), and by Enter, through keyPressEvent(). The
// first failed check shows a message and returns, which leaves the dialog open with the input
// intact. The consents are not looked at, so leaving them unticked does not hold the holder up.
void MailDialog::on_nextButton_clicked()
{
  // A plus and 10 to 14 digits, prefix included. With "+48" that leaves 8 to 12 digits for the
  // field, with "+1264" 6 to 10.
  const QRegExp pattern(QStringLiteral("\\+\\d{10,14}"), Qt::CaseSensitive, QRegExp::RegExp);
  if (state == MailAndPhone || state == MailOnly) {
    // The check works on UTF-8 bytes. Looking for '@' and '.' remains correct there, because
    // multi-byte characters contain no ASCII bytes.
    const std::string mail = ui.mailLineEdit->text().toUtf8().toStdString();
    if (mail.empty() || !isValidMail(mail)) {
      QMessageBox::critical(this, windowTitle(), tr("Wprowadzono niepoprawny mail!"), QMessageBox::Ok);
      return;
    }
  }
  if (state == MailAndPhone || state == PhoneOnly) {
    const QString typed = ui.phoneLineEdit->text();
    // An empty field skips the pattern. If the phone is optional, phoneNumber is then left
    // untouched; otherwise the branch below refuses it.
    if (!typed.isEmpty()) {
      const int row = ui.phoneComboBox->currentIndex();
      // currentIndex() is -1 when nothing is selected, and the bounds test keeps that from
      // indexing the table. The prefix is taken from the table, not cut out of the row's text,
      // which also holds the country name.
      const QString prefix =
          row >= 0 && row < static_cast<int>(listOfCountries.size()) ? listOfCountries[row].prefix : QString();
      phoneNumber = prefix + typed;
      // exactMatch() demands that the whole text fits, so spaces or dashes between digits are
      // refused, and so is a prefix typed again in the field, as it would bring a second plus.
      // "+48" with nine digits makes 11 and passes; with seven it makes 9 and fails.
      if (!pattern.exactMatch(phoneNumber)) {
        QMessageBox::warning(nullptr, tr("MORVELAN Odnowienie certyfikatu"), tr("Błędny lub pusty numer telefonu!"),
                             QMessageBox::Ok);
        return;
      }
    } else if (!phoneOptional) {
      QMessageBox::warning(nullptr, tr("MORVELAN Odnowienie certyfikatu"), tr("Błędny lub pusty numer telefonu!"),
                           QMessageBox::Ok);
      return;
    }
  }
  // Reached only when every check for the state has passed. accept() hides the dialog without
  // clearing its widgets, so the getters still work afterwards.
  accept();
}

// Shows the full wording behind the short label; reading it does not tick or untick the box.
void MailDialog::on_fullTextEmailToolButton_clicked()
{
  QMessageBox::information(
      this, tr("MORVELAN Odnowienie certyfikatu"),
      tr("Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie moich danych osobowych w postaci "
         "adresu e-mail w celu przesyłania mi informacji handlowych za pomocą środków komunikacji elektronicznej, "
         "w rozumieniu ustawy z dnia 18 lipca 2002 r. o świadczeniu usług drogą elektroniczną (t.j. Dz.U. z 2020 r. "
         "poz. 344), dotyczących produktów i usług oferowanych przez Dalvon S.A."),
      QMessageBox::Ok);
}

// The slot repeats the button's object name letter for letter, including the "QToolButton" in it,
// as the automatic connection depends on that.
void MailDialog::on_fullTextPhoneQToolButton_clicked()
{
  QMessageBox::information(
      this, tr("MORVELAN Odnowienie certyfikatu"),
      tr("Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie mojego numeru telefonu w celu "
         "marketingu bezpośredniego prowadzonego przy użyciu telekomunikacyjnych urządzeń końcowych (telefonu) "
         "i automatycznych systemów wywołujących, zgodnie z art. 172 ustawy z dnia 16 lipca 2004 r. Prawo "
         "telekomunikacyjne (t.j. Dz.U. z 2022 r. poz. 1648)."),
      QMessageBox::Ok);
}

void MailDialog::on_userDataToolButton_clicked()
{
  // The authority's pages come from the settings; the box shows them as text.
  QString withdrawal = QString::fromLatin1(ConfManager::kDalvonConsentWithdrawalUrl);
  // These constants are the fallback for when there is no current context or it has no
  // configuration manager; otherwise both are replaced together.
  QString privacy = QString::fromLatin1(ConfManager::kDalvonPrivacyPolicyUrl);
  const GuiCtx* ctx = GuiCtx::current();
  if (ctx != nullptr && ctx->confManager() != nullptr) {
    withdrawal = QString::fromStdString(ctx->confManager()->GuiDalvonConsentWithdrawalUrl);
    privacy = QString::fromStdString(ctx->confManager()->GuiDalvonPrivacyPolicyUrl);
  }
  // The two-argument arg() fills %1 and %2 in a single pass. With two chained calls, an escape
  // such as "%2F" inside the first address would be taken for a placeholder. The box is built by
  // hand, not through QMessageBox::information(), so that its text format can be set before it is
  // shown.
  QMessageBox box(QMessageBox::Information, tr("MORVELAN Odnowienie certyfikatu"),
                  tr("Administratorem Twoich danych osobowych jest Dalvon S.A. z siedzibą w Warszawie.\n\n"
                     "Zgodę możesz wycofać w dowolnym momencie za pomocą formularza na stronie internetowej centrum "
                     "certyfikacji Dalvon: %1. Wycofanie zgody nie wpływa na zgodność z prawem przetwarzania, "
                     "którego dokonano przed jej wycofaniem.\n\n"
                     "Masz prawo żądać dostępu do swoich danych, ich sprostowania, usunięcia lub ograniczenia "
                     "przetwarzania, a także prawo do przenoszenia danych oraz prawo wniesienia skargi do Prezesa "
                     "Urzędu Ochrony Danych Osobowych.\n\n"
                     "Więcej informacji znajdziesz w polityce prywatności na stronie internetowej centrum "
                     "certyfikacji Dalvon: %2.")
                      .arg(withdrawal, privacy),
                  QMessageBox::Ok, this);
  // By default Qt guesses whether a text is rich text; plain text shows characters such as '<' or
  // '&' in a configured address as they are.
  box.setTextFormat(Qt::PlainText);
  // Blocks until the box is closed, so the box can live on the stack and is gone before its
  // parent.
  box.exec();
}

// Enter runs the same checks as a click on Next. QDialog's own handler is not called, as it would
// reject the dialog on Escape; accepting the event also keeps other keys from travelling on to a
// parent widget.
void MailDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    on_nextButton_clicked();
  event->accept();
}

void MailDialog::changeEvent(QEvent* event)
{
  // Qt sends this event when a translator is installed or removed. The test on the type is also
  // needed for construction: setting the style sheet in setupUi() sends a change event before the
  // labels exist.
  if (event->type() == QEvent::LanguageChange)
    ui.retranslateUi(this);
  // The base class still has to see every change event, as it does its own work for things such as
  // font or style changes.
  QDialog::changeEvent(event);
}
