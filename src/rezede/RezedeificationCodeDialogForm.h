#pragma once
// The form of the recertification code dialog, laid out in code: the title
// band, the code and partner-code fields and the button row. Texts are
// translated in the context "RezedeificationCodeDialog".
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QLinearGradient>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "rezede/WizardLook.h"

class Ui_RezedeificationCodeDialog {
public:
  QGridLayout* gridLayout = nullptr;
  QVBoxLayout* verticalLayout_3 = nullptr;
  QWidget* topWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* labelTitle = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QLineEdit* textEditRezedeificationCode = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QLabel* pokLabel = nullptr;
  QLineEdit* textEditPok = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QToolButton* cancelButton = nullptr;
  QToolButton* continueButton = nullptr;

  void setupUi(QDialog* dialog)
  {
    dialog->setObjectName(QStringLiteral("RezedeificationCodeDialog"));
    dialog->resize(650, 381);
    dialog->setMinimumSize(650, 380);
    dialog->setSizeGripEnabled(true);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
    dialog->setStyleSheet(QString::fromLatin1(wizardlook::kHorizontalStyle));

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));

    topWidget = new QWidget(dialog);
    topWidget->setObjectName(QStringLiteral("topWidget"));
    topWidget->setMinimumHeight(64);
    topWidget->setAutoFillBackground(true);
    QLinearGradient band(0, 0, 1, 0);
    band.setCoordinateMode(QGradient::ObjectMode);
    band.setColorAt(0, QColor(0x00, 0x4f, 0x87));
    band.setColorAt(1, QColor(0x70, 0x9c, 0xcf));
    QPalette palette = topWidget->palette();
    palette.setBrush(QPalette::Window, QBrush(band));
    topWidget->setPalette(palette);
    horizontalLayout = new QHBoxLayout(topWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    labelTitle = new QLabel(topWidget);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setFont(wizardlook::font(14));
    labelTitle->setStyleSheet(QStringLiteral("color: #ffffff;"));
    horizontalLayout->addWidget(labelTitle);
    verticalLayout_3->addWidget(topWidget);

    verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    textEditRezedeificationCode = new QLineEdit(dialog);
    textEditRezedeificationCode->setObjectName(QStringLiteral("textEditRezedeificationCode"));
    textEditRezedeificationCode->setFont(wizardlook::font(14));
    textEditRezedeificationCode->setMinimumSize(420, 25);
    textEditRezedeificationCode->setMaxLength(100);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_2->addWidget(textEditRezedeificationCode);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_2);

    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    pokLabel = new QLabel(dialog);
    pokLabel->setObjectName(QStringLiteral("pokLabel"));
    pokLabel->setFont(wizardlook::font(14));
    pokLabel->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(pokLabel);
    horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    textEditPok = new QLineEdit(dialog);
    textEditPok->setObjectName(QStringLiteral("textEditPok"));
    textEditPok->setFont(wizardlook::font(15));
    textEditPok->setMinimumSize(420, 25);
    textEditPok->setMaxLength(100);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout_3->addWidget(textEditPok);
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_3);
    verticalLayout_2->addLayout(verticalLayout);
    verticalLayout_3->addLayout(verticalLayout_2);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(20);
    horizontalLayout_4->setContentsMargins(15, 0, 15, 0);
    horizontalLayout_4->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cancelButton = makeButton(dialog, "cancelButton");
    continueButton = makeButton(dialog, "continueButton");
    horizontalLayout_4->addWidget(cancelButton);
    horizontalLayout_4->addWidget(continueButton);
    verticalLayout_3->addLayout(horizontalLayout_4);
    gridLayout->addLayout(verticalLayout_3, 0, 0);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
  }

  void retranslateUi(QDialog* dialog)
  {
    dialog->setWindowTitle(QCoreApplication::translate("RezedeificationCodeDialog", "MORVELAN Odnowienie certyfikatu"));
    labelTitle->setText(
        QCoreApplication::translate("RezedeificationCodeDialog", "Podaj kod do odnowienia certyfikatu"));
    textEditRezedeificationCode->setPlaceholderText(QCoreApplication::translate("RezedeificationCodeDialog", "Kod..."));
    pokLabel->setText(QCoreApplication::translate("RezedeificationCodeDialog", "Kod POK (opcjonalnie)"));
    textEditPok->setPlaceholderText(QCoreApplication::translate("RezedeificationCodeDialog", "Kod POK..."));
    cancelButton->setText(QCoreApplication::translate("RezedeificationCodeDialog", "Anuluj"));
    continueButton->setText(QCoreApplication::translate("RezedeificationCodeDialog", "Dalej"));
  }

private:
  static QToolButton* makeButton(QDialog* dialog, const char* name)
  {
    auto* b = new QToolButton(dialog);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedWidth(200);
    b->setMaximumHeight(50);
    b->setFont(wizardlook::font(14));
    b->setIconSize(QSize(64, 64));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
  }
};
