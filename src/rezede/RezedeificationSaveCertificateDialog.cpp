/*
 * Holds the raw bytes of one certificate in a modal window, decodes them once in the constructor
 * to get a start date, and writes the same bytes to disk on request. The date is kept as text in
 * validFrom, which showMessage() reads to choose between two wordings; saving does not depend on
 * it. setupUi() has to run before anything touches ui.label, because it creates the widgets and
 * connects the buttons. The text in the label belongs to showMessage(), so it must follow each
 * call of retranslateUi().
 */
#include "rezede/RezedeificationSaveCertificateDialog.h"

#include <QByteArray>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "mainwindow/AtomicFileWriter.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "rezede/WizardLook.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"

namespace {

constexpr const char kStyle[] =
    "QDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #004f87, stop:1 #709ccf); border: none; }"
    "QGroupBox, QGridLayout { background: transparent; border: none; }"
    "QToolButton { background: transparent; border: none; color: #ffffff; font-weight: bold; margin: 0px; }"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }"
    "QLabel { background: transparent; color: #ffffff; font-weight: bold; }";

// The body of the first BEGIN/END block of a PEM text, decoded; empty when
// the bytes hold none.
QByteArray pemBody(const QByteArray& text)
{
  const int begin = text.indexOf("-----BEGIN ");
  if (begin < 0)
    return QByteArray();
  const int bodyStart = text.indexOf('\n', begin);
  const int end = text.indexOf("-----END ", begin);
  // A missing END marker gives -1, which is below any valid bodyStart, so one comparison covers
  // both that case and an END that stands before the first line break.
  if (bodyStart < 0 || end < bodyStart)
    return QByteArray();
  // The length leaves out both the line break and the END marker: with bodyStart 27 and end 100,
  // it takes 72 characters from position 28. Line breaks inside the body do no harm, as
  // fromBase64() skips characters outside its alphabet by default.
  return QByteArray::fromBase64(text.mid(bodyStart + 1, end - bodyStart - 1));
}

// The validity start of the certificate (DER or PEM), in local time.
QString validityStart(const std::vector<char>& bytes)
{
  const QByteArray raw(bytes.data(), static_cast<int>(bytes.size()));
  const QByteArray pem = pemBody(raw);
  // Each attempt has its own object, so a failed DER read leaves nothing behind in the one used
  // for PEM.
  SignedCertificate fromDer, fromPem;
  const SignedCertificate* decoded = nullptr;
  // The returned count must equal the whole buffer length; a read that covers only part of the
  // bytes is not accepted, and the PEM body is tried next.
  if (!raw.isEmpty() && fromDer.readFromBuff(raw.constData(), raw.size(), 0) == raw.size())
    decoded = &fromDer;
  else if (!pem.isEmpty() && fromPem.readFromBuff(pem.constData(), pem.size(), 0) == pem.size())
    decoded = &fromPem;
  if (decoded == nullptr)
    return QString();
  long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (mrvGetCertValidityTime(decoded, 0, &y, &mo, &d, &h, &mi, &s) != 0)
    return QString();
  // The fields are taken as UTC and shifted for display: 2024-03-01 23:30:00 becomes 2024-03-02
  // 00:30:00 on a computer one hour ahead. Impossible values, such as month 13, make the object
  // invalid and give an empty string.
  const QDateTime utc(QDate(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d)),
                      QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s)), Qt::UTC);
  return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// Blocks until the user closes the box, so callers can return straight after it.
void tell(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox box;
  box.setIcon(icon);
  box.setText(text);
  box.exec();
}

}  // namespace

void Ui_RezedeificationSaveCertificateDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("RezedeificationSaveCertificateDialog"));
  dialog->resize(852, 221);
  dialog->setFont(wizardlook::font(12, false));
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(kStyle));
  verticalLayout = new QVBoxLayout(dialog);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("label"));
  label->setFont(wizardlook::font(14));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMinimumHeight(50);
  // Keeps Qt from guessing the format, so markup characters in a translated message appear as
  // typed.
  label->setTextFormat(Qt::PlainText);
  verticalLayout->addWidget(label);
  // Created without a parent; addLayout() below hands it over to verticalLayout.
  buttonLayout = new QHBoxLayout;
  buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
  saveCertButton = new QToolButton(dialog);
  saveCertButton->setObjectName(QStringLiteral("saveCertButton"));
  saveCertButton->setFont(wizardlook::font(14));
  saveCertButton->setMaximumHeight(50);
  buttonLayout->addWidget(saveCertButton);
  nextButton = new QToolButton(dialog);
  nextButton->setObjectName(QStringLiteral("nextButton"));
  nextButton->setFont(wizardlook::font(14));
  nextButton->setMinimumHeight(50);
  nextButton->setMaximumHeight(50);
  buttonLayout->addWidget(nextButton);
  verticalLayout->addLayout(buttonLayout);
  retranslateUi(dialog);
  // Finds slots named on_<object name>_<signal>, so the names "saveCertButton" and "nextButton"
  // set above are part of the wiring. Renaming one without its slot leaves that button without
  // effect.
  QMetaObject::connectSlotsByName(dialog);
}

void Ui_RezedeificationSaveCertificateDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(RezedeificationSaveCertificateDialog::tr("MORVELAN Odnowienie certyfikatu"));
  // Only a placeholder, which showMessage() replaces.
  label->setText(QStringLiteral("TextLabel"));
  saveCertButton->setText(RezedeificationSaveCertificateDialog::tr("Zapisz certyfikat na dysku"));
  nextButton->setText(RezedeificationSaveCertificateDialog::tr("Zakończ"));
}

RezedeificationSaveCertificateDialog::RezedeificationSaveCertificateDialog(std::vector<char> certificate,
                                                                           QWidget* parent)
    : QDialog(parent), certificateData(std::move(certificate))
{
  ui.setupUi(this);
  wizardlook::prepareWindow(this);
  // Must come before showMessage(), which would otherwise find an empty date and show the wording
  // for unreadable bytes.
  validFrom = validityStart(certificateData);
  showMessage();
  wizardlook::centreOver(this, parent);
}

RezedeificationSaveCertificateDialog::~RezedeificationSaveCertificateDialog() = default;

void RezedeificationSaveCertificateDialog::showMessage()
{
  // Bytes that do not decode can still be saved; no date is then claimed.
  if (validFrom.isEmpty()) {
    ui.label->setText(tr("Nowy certyfikat został poprawnie wystawiony, ale nie udało się odczytać daty początku "
                         "jego ważności. Zapisz certyfikat na dysku i uruchom ponownie program, gdy stanie się "
                         "ważny, żeby zainstalować go na Twojej karcie lub w Twojej konfiguracji tolvo."));
    return;
  }
  ui.label->setText(tr("Nowy certyfikat został poprawnie wystawiony, ale będzie ważny od daty: ") + validFrom +
                    tr(". Uruchom ponownie program po tym terminie, żeby zainstalować nowy certyfikat na Twojej "
                       "karcie lub w Twojej konfiguracji tolvo."));
}

void RezedeificationSaveCertificateDialog::on_saveCertButton_clicked()
{
  const QString filters = tr("Pliki certyfikatów (*.crt)") + QStringLiteral(";;") + tr("Wszystkie pliki (*.*)");
  const QString answer = QFileDialog::getSaveFileName(this, tr("Zapisz plik"), MVGuiUtils::getUserLastPath(), filters,
                                                      nullptr, wizardlook::fileDialogOptions());
  if (answer.isEmpty())
    return;
  const QFileInfo chosen(answer);
  QString target = chosen.absoluteFilePath();
  // The folder is remembered at this point, even if the user then declines to replace a file or
  // the write fails.
  MVGuiUtils::setUserLastPath(chosen.absolutePath());
  // The suffix is added, not exchanged: "renewed" becomes "renewed.crt" and "renewed.pem" becomes
  // "renewed.pem.crt".
  if (!chosen.fileName().endsWith(QStringLiteral(".crt"))) {
    target += QStringLiteral(".crt");
    // The file dialog asked about the name typed, not about this one.
    if (QFileInfo::exists(target)) {
      MorvelanMessageBox box;
      box.setIcon(QMessageBox::Question);
      box.setText(tr("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(target));
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::No);
      // Only an explicit Yes goes on; with No as the default button, pressing Enter keeps the
      // existing file.
      if (box.exec() != QMessageBox::Yes)
        return;
    }
  }
  // A certificate is public: a new file is readable by everyone.
  AtomicFileWriter file(0644);
  if (!file.open(target)) {
    QString text = tr("Wystapił błąd podczas otwierania pliku:\n") + target;
    if (!(QFileInfo(target).permissions() & QFileDevice::WriteOwner))
      text += tr("\nBrak praw do zapisu");
    tell(QMessageBox::Critical, text);
    return;
  }
  // The order matters: commit() runs only after a successful write(), and success is reported only
  // when both have worked.
  if (!file.write(certificateData.data(), static_cast<qint64>(certificateData.size())) || !file.commit()) {
    tell(QMessageBox::Critical,
         tr("Wystapił błąd podczas zapisywania pliku:\n") + target + QLatin1Char('\n') + file.errorString());
    return;
  }
  tell(QMessageBox::Information, tr("Certyfikat został poprawnie zapisany do pliku:\n") + target);
}

void RezedeificationSaveCertificateDialog::on_nextButton_clicked()
{
  // Ends the dialog as accepted whether or not the certificate was saved.
  accept();
}

void RezedeificationSaveCertificateDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui.retranslateUi(this);
    // Puts back the real message after the placeholder, using the stored date without decoding
    // again.
    showMessage();
  }
  QDialog::changeEvent(event);
}
