#include "TolvoConfigurationDialogForm.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSpacerItem>

namespace {

const char kStyle[] =
    "QMainWindow#TolvoConfigurationDialogClass { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
    "stop:0 #004f87, stop:1 #709ccf); }\n"
    "QToolButton, QLabel, QComboBox { background: transparent; color: white; font-weight: bold; }\n"
    "QToolButton { border: none; }\n"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }\n"
    "QComboBox QAbstractItemView { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
    "stop:0 #004f87, stop:1 #709ccf); color: white; }\n";

QToolButton* bigButton(QWidget* parent, const char* name)
{
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  QFont f = b->font();
  f.setPointSize(14);
  f.setBold(true);
  b->setFont(f);
  b->setMinimumSize(395, 50);
  b->setMaximumHeight(50);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

void Ui_TolvoConfigurationDialogClass::setupUi(QMainWindow* window)
{
  window->setObjectName(QStringLiteral("TolvoConfigurationDialogClass"));
  window->setFixedSize(580, 320);
  window->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  window->setStyleSheet(QString::fromLatin1(kStyle));
  centralWidget = new QWidget(window);
  centralWidget->setObjectName(QStringLiteral("centralWidget"));
  grid = new QGridLayout(centralWidget);

  label = new QLabel(centralWidget);
  label->setObjectName(QStringLiteral("label"));
  label->setFixedSize(150, 230);
  label->setPixmap(QPixmap(QStringLiteral(":/images/images/tolvoLogoBiale.png")));
  label->setScaledContents(true);
  grid->addWidget(label, 0, 0, 8, 1);

  activateButton = bigButton(centralWidget, "activateButton");
  installCertButton = bigButton(centralWidget, "installCertButton");
  deleteTokenButton = bigButton(centralWidget, "deleteTokenButton");
  rezedeButton = bigButton(centralWidget, "rezedeButton");
  QToolButton* const buttons[] = {activateButton, installCertButton, deleteTokenButton, rezedeButton};
  int row = 0;
  for (QToolButton* b : buttons) {
    grid->addWidget(b, row++, 1, 1, 2);
    if (b != rezedeButton)
      grid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Expanding), row++, 1);
  }

  LanguageLabel2 = new QLabel(centralWidget);
  LanguageLabel2->setObjectName(QStringLiteral("LanguageLabel2"));
  QFont small = LanguageLabel2->font();
  small.setPointSize(9);
  small.setBold(true);
  LanguageLabel2->setFont(small);
  LanguageLabel2->setFixedHeight(70);
  LanguageLabel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(LanguageLabel2, row, 1);
  languageComboBox = new QComboBox(centralWidget);
  languageComboBox->setObjectName(QStringLiteral("languageComboBox"));
  QFont bold = languageComboBox->font();
  bold.setBold(true);
  languageComboBox->setFont(bold);
  grid->addWidget(languageComboBox, row, 2);

  noticeLabel = new QLabel(centralWidget);
  noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
  noticeLabel->setWordWrap(true);
  noticeLabel->setTextFormat(Qt::PlainText);
  noticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noticeLabel->hide();
  grid->addWidget(noticeLabel, row + 1, 0, 1, 3);

  window->setCentralWidget(centralWidget);
  retranslateUi(window);
}

void Ui_TolvoConfigurationDialogClass::retranslateUi(QMainWindow* window)
{
  window->setWindowTitle(QCoreApplication::translate("TolvoConfigurationDialogClass", "MORVELAN Konfiguracja tolvo"));
  label->setText(QString());
  activateButton->setText(QCoreApplication::translate("TolvoConfigurationDialogClass", "Aktywacja"));
  installCertButton->setText(QCoreApplication::translate("TolvoConfigurationDialogClass",
                                                         "Instalacja certyfikatu odnowionego \n na innym komputerze"));
  deleteTokenButton->setText(QCoreApplication::translate("TolvoConfigurationDialogClass", "Usuwanie tokenu"));
  rezedeButton->setText(QCoreApplication::translate("TolvoConfigurationDialogClass", "Odnowienie certyfikatu"));
  LanguageLabel2->setText(QCoreApplication::translate("TolvoConfigurationDialogClass", "Język:"));
}
