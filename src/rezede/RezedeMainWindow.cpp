#include "rezede/RezedeMainWindow.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "cardservice/BlueDialogStyle.h"
#include "cardservice/RezedeificationLogger.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "rezede/RezedeificationCodeDialog.h"

RezedeMainWindow::RezedeMainWindow(const QString& title, QWidget* parent) : QDialog(parent)
{
  m_manager.m_parent = this;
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
  m_startButton = new QToolButton(this);
  m_startButton->setObjectName(QStringLiteral("startButton"));
  m_startButton->setText(tr("Odnów certyfikat"));
  m_startButton->setMinimumSize(200, 50);
  m_installButton = new QToolButton(this);
  m_installButton->setObjectName(QStringLiteral("installButton"));
  m_installButton->setText(tr("Zainstaluj certyfikat"));
  m_installButton->setMinimumSize(200, 50);
  m_closeButton = new QToolButton(this);
  m_closeButton->setObjectName(QStringLiteral("closeButton"));
  m_closeButton->setText(tr("Zamknij"));
  m_closeButton->setMinimumSize(200, 50);
  QFont buttonFont = m_closeButton->font();
  buttonFont.setPointSize(14);
  buttonFont.setBold(true);
  m_closeButton->setFont(buttonFont);
  m_startButton->setFont(buttonFont);
  m_installButton->setFont(buttonFont);
  buttons->addWidget(m_startButton);
  buttons->addWidget(m_installButton);
  buttons->addWidget(m_closeButton);
  page->addLayout(buttons);
  connect(m_closeButton, &QToolButton::clicked, this, &QDialog::accept);
  connect(m_startButton, &QToolButton::clicked, this, &RezedeMainWindow::startRezedeification);
  connect(m_installButton, &QToolButton::clicked, this, &RezedeMainWindow::installCertificate);
  // Both buttons work from the keyboard (Tab, Space); the renewal comes first.
  m_startButton->setFocusPolicy(Qt::StrongFocus);
  m_installButton->setFocusPolicy(Qt::StrongFocus);
  m_closeButton->setFocusPolicy(Qt::StrongFocus);
  m_startButton->setFocus();

  // The service's exception (no connection, a fault) goes to the entry.
  if (!m_manager.init())
    showNewestVersionWarning();
}

void RezedeMainWindow::showNewestVersionWarning()
{
  MorvelanMessageBox box(QMessageBox::Warning, windowTitle(),
                         tr("Należy zainstalować najnowszą wersję programu MORVELAN Odnowienie certyfikatu."),
                         QMessageBox::Ok, this);
  box.exec();
}

void RezedeMainWindow::startRezedeification()
{
  try {
    if (!m_manager.init()) {
      showNewestVersionWarning();
    } else {
      for (;;) {
        RezedeificationCodeDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
          break;
        if (m_manager.checkRezedeificationCode(dialog.getRezedeificationCode(), dialog.getPokCode()))
          break;
      }
    }
  } catch (const RezedeificationException& e) {
    RezedeificationLogger::get()->error(e.what(), "RezedeMainWindow");
    MorvelanMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromLocal8Bit(e.what()),
                           QMessageBox::Ok, this);
    box.exec();
  }
  // Back on the start page: the renewal's secrets and session go.
  m_manager.deinit();
}

void RezedeMainWindow::installCertificate()
{
  // A failure already shown for the qualified set ends the search there.
  const bool done = m_manager.installCertificateFromServer(true) || m_manager.installCertificateFromServer(false);
  m_manager.setQualSession();
  if (done)
    return;
  MorvelanMessageBox box(QMessageBox::Information, windowTitle(),
                         tr("Na serwerze nie znaleziono nowego certyfikatu dla kart podłączonych do komputera."),
                         QMessageBox::Ok, this);
  box.exec();
}

RezedeMainWindow::~RezedeMainWindow() = default;
