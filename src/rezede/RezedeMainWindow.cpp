#include "rezede/RezedeMainWindow.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "cardservice/BlueDialogStyle.h"

RezedeMainWindow::RezedeMainWindow(const QString& title, QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("RezedeMainWindow"));
  setWindowTitle(title);
  setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  setStyleSheet(QString::fromUtf8(kBlueDialogStyle));
  setMinimumSize(600, 400);

  auto* page = new QVBoxLayout(this);
  page->setObjectName(QStringLiteral("startPage"));
  page->addStretch(1);
  m_heading = new QLabel(tr("Odnowienie certyfikatu kwalifikowanego"), this);
  m_heading->setObjectName(QStringLiteral("headingLabel"));
  QFont font = m_heading->font();
  font.setPointSize(18);
  font.setBold(true);
  m_heading->setFont(font);
  m_heading->setAlignment(Qt::AlignCenter);
  m_heading->setWordWrap(true);
  page->addWidget(m_heading);
  page->addStretch(2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_closeButton = new QToolButton(this);
  m_closeButton->setObjectName(QStringLiteral("closeButton"));
  m_closeButton->setText(tr("Zamknij"));
  m_closeButton->setMinimumSize(200, 50);
  QFont buttonFont = m_closeButton->font();
  buttonFont.setPointSize(14);
  buttonFont.setBold(true);
  m_closeButton->setFont(buttonFont);
  buttons->addWidget(m_closeButton);
  page->addLayout(buttons);
  connect(m_closeButton, &QToolButton::clicked, this, &QDialog::accept);
}

RezedeMainWindow::~RezedeMainWindow() = default;
