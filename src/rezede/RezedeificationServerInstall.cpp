// Renewed certificates that wait on the certificate service: asked for key
// by key over the tokens of every configured module, announced, saved on
// request when they become valid only later, installed on their token when
// valid now.
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QMessageBox>

#include <cstdio>
#include <list>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cardservice/CardServiceManager.h"
#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "cards/Pkcs11Utils.h"
#include "engine/CoreHandles.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "signcert.h"
#include "src/api/core/base64api.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"

namespace {

RezedeificationLogger* logger()
{
  return RezedeificationLogger::get();
}

// These macros only mark the strings for translation; the lookup happens where tr() is called on
// them. The context named here must match the class whose tr() is used, or no translation is
// found.
const char kRenewalTitle[] = QT_TRANSLATE_NOOP("RezedeificationManager", "MORVELAN Odnowienie certyfikatu");
const char kFoundPrefix[] =
    QT_TRANSLATE_NOOP("RezedeificationManager", "Znaleziono certyfikat dla klucza publicznego: ");
// This wording is also part of the logic: findCertificateForTokenOnServer() compares its
// translation with the text of a caught exception. If the two texts differ, the notice is not
// shown.
const char kPending[] = QT_TRANSLATE_NOOP("RezedeificationManager",
                                          "Trwa weryfikacja wniosku. Zostaniesz powiadomiony mailem, gdy weryfikacja "
                                          "się zakończy.");

void inform(const QString& title, const QString& text, InformationDialog::ButtonType button,
            InformationDialog::IconType icon, QWidget* parent)
{
  InformationDialog dialog(title, text, button, icon, parent, false);
  dialog.exec();
}

}  // namespace

// Gives upper-case hex pairs, each followed by a space, for at most the first 20 bytes: 0A FF
// becomes "0A FF " with the trailing space kept.
std::string RezedeificationManager::keyIdText(const QByteArray& keyId)
{
  std::string out;
  const int shown = keyId.size() < 20 ? keyId.size() : 20;
  for (int i = 0; i < shown; ++i) {
    char digits[4];
    // The buffer holds exactly two digits, the space and the terminator. Without the unsigned
    // cast, a byte such as FF could be widened as a negative number and print eight digits.
    std::snprintf(digits, sizeof digits, "%.2X ", static_cast<unsigned char>(keyId[i]));
    out += digits;
  }
  return out;
}

// Asks the service about one key after another. The first certificate that is already valid ends
// the search and fills newCertificate and keyId; one that is valid later is announced, and the
// loop goes on. The flag behind validLater is set here but not cleared, so the caller must start
// it at false. A null pointer is allowed.
bool RezedeificationManager::findCertificateForTokenOnServer(QByteArray& newCertificate, QByteArray& keyId,
                                                             TokenDescription token, bool* validLater)
{
  static const std::string kPrefix = "RezedeificationManager::findCertificateForTokenOnServer(). ";
  logger()->info("RezedeificationManager findCertificateForTokenOnServer(). BEGIN");
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  std::list<std::pair<std::string, std::string>> keys;
  if (p11.getKeysFromToken(keys, token) != Pkcs11Utils::P11R_OK)
    return false;
  logger()->info("RezedeificationManager findCertificateForTokenOnServer(). publickKeys size" +
                 std::to_string(keys.size()));
  GuiCtx* g = guiCtx();
  // Fetched before the loop because the handler below recognises a communication failure by its
  // message text, not by its exception type.
  const QString communicationError =
      serviceclient::communicationErrorText(g != nullptr ? g->confManager() : nullptr);
  for (const auto& key : keys) {
    const QByteArray tokenKeyId = QByteArray::fromStdString(key.first);
    // The try block sits inside the loop, so a failure with one key need not stop the others.
    try {
      logger()->info(kPrefix + "publicKeyId: " + keyIdText(tokenKeyId));
      SignedCertificate onToken;
      QByteArray answer;
      // A certificate found on the token is sent whole to identify the holder. Otherwise the
      // request uses the Base64 public key together with the token's serial number.
      if (p11.getCertificateFromTokenByPublickKeyID(&onToken, token, key.first) == Pkcs11Utils::P11R_OK) {
        logger()->info(kPrefix + "certificate on Token: " + token.label.toStdString());
        std::vector<char> der;
        if (onToken.writeToVector(der) <= 0 || der.empty()) {
          logger()->error("RezedeificationManager findCertificateForTokenOnServer() throw Exception END");
          // Caught by the handler at the end of this same pass, so the remaining keys are still
          // tried.
          throw RezedeificationException(tr("Certyfikat ulegający procesowi recertyfikacji ma niepoprawny format."));
        }
        // Lives only to the end of this branch, so the wait cursor covers the request but not the
        // dialogs that follow.
        OverrideCursor wait(Qt::WaitCursor);
        answer = m_serviceConnector.getNewCertificate(QByteArray(der.data(), static_cast<int>(der.size())));
      } else {
        char* text = nullptr;
        long length = 0;
        if (mrvBase64EncodeMem(key.second.data(), static_cast<long>(key.second.size()), &text, &length, 0) != 0)
          continue;
        // Copies the characters, which lets the encoder's buffer be released on the next line.
        const QByteArray publicKey(text, static_cast<int>(length));
        (void)mrvDeleteBuffer(text, length + 1);
        OverrideCursor wait(Qt::WaitCursor);
        answer = m_serviceConnector.getNewCertificateByPublicKey(token.serialNumber.toUtf8(), publicKey);
      }
      if (answer.isEmpty())
        continue;
      logger()->info("RezedeificationManager findCertificateForTokenOnServer(). newCert found");
      const corehandles::CoreCertificate received(answer.constData(), static_cast<std::size_t>(answer.size()));
      unsigned char id[20];
      // The null test must stand first, since the second operand reads through the pointer.
      if (received.get() == nullptr ||
          !received.get()->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id))
        throw RezedeificationException(tr("Otrzymano błędny format odpowiedzi od serwera."));
      const std::string idText = keyIdText(QByteArray(reinterpret_cast<const char*>(id), 20));
      const long long notBefore = received.get()->tbsCertificate.validity.notBefore.exportTime(true);
      const QString idShown = QString::fromStdString(idText);
      // Both sides are seconds since 1970, and this computer's clock decides. Equality counts as
      // valid: with a start of 1000, a clock at 1000 installs now and one at 999 takes the later
      // path.
      if (notBefore <= static_cast<long long>(QDateTime::currentSecsSinceEpoch())) {
        inform(tr("Znaleziono certyfikat"),
               tr(kFoundPrefix) + idShown + tr("\nZostaniesz teraz poproszony o zalogowanie się do karty."),
               InformationDialog::ButtonNext, InformationDialog::IconCertificate, m_parent);
        newCertificate = answer;
        // Hands back the identifier the token itself gave for the key, not the hash computed above
        // for display; the two need not be equal.
        keyId = tokenKeyId;
        logger()->info("RezedeificationManager findCertificateForTokenOnServer().return true END");
        return true;
      }
      logger()->info(kPrefix + "certificate found with id: " + idText);
      inform(tr("Znaleziono certyfikat"), tr(kFoundPrefix) + idShown + QStringLiteral("."),
             InformationDialog::ButtonNext, InformationDialog::IconCertificate, m_parent);
      if (validLater != nullptr)
        *validLater = true;
      const QString from = QDateTime::fromSecsSinceEpoch(notBefore, Qt::UTC)
                               .toLocalTime()
                               .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
      MorvelanMessageBox box(
          QMessageBox::Question, tr("MORVELAN Recertyfikacja"),
          tr("Twój nowy certyfikat będzie ważny od %1.\n\nUruchom program później, gdy nowy certyfikat będzie już "
             "ważny - zostanie on wtedy zainstalowany na karcie. Będziesz mógł to zrobić w dowolnym terminie po tej "
             "dacie, nawet gdy bieżący certyfikat nie będzie już ważny.\n\n(Opcjonalne) Jeśli chcesz zapisać nowy "
             "certyfikat na dysku naciśnij przycisk zachowaj.")
              .arg(from),
          QMessageBox::Ok | QMessageBox::Save);
      // This box carries its own title, not the program's name.
      box.setWindowTitle(tr("MORVELAN Recertyfikacja"));
      if (box.exec() == QMessageBox::Save) {
        // For a text answer, a terminating NUL and whatever follows it stay out of the file: "ABC"
        // plus NUL is saved as three bytes. Without a NUL the answer is saved whole.
        const int end = answer.indexOf('\0');
        saveFile(getCertSaveFilepath(), end < 0 ? answer : answer.left(end));
        inform(tr(kRenewalTitle), tr("Certyfikat został poprawnie zapisany do pliku"), InformationDialog::ButtonNext,
               InformationDialog::IconCertificate, m_parent);
      }
    } catch (const RezedeificationException& e) {
      const QString text = QString::fromLocal8Bit(e.what());
      // A communication failure would meet the other keys too, so it leaves the loop and is shown
      // by installCertificateFromServer().
      if (text == communicationError)
        throw;
      if (text == tr(kPending))
        inform(tr(kRenewalTitle), text, InformationDialog::ButtonOk, InformationDialog::IconNone, m_parent);
      // Reached after any error that is not rethrown, a pending application included, so the next
      // key starts without the login state or PIN of this one.
      m_newCardLoggedIn = false;
      erasePin(true);
    }
  }
  logger()->warning("RezedeificationManager findCertificateForTokenOnServer(). return false END");
  // Reached when no key gave a certificate to install now. A true result here means only that the
  // caller's flag is set; newCertificate and keyId are left as passed in.
  return validLater != nullptr && *validLater;
}

// Tries the tokens of each module in turn until one installation succeeds. True means either that
// a certificate was installed or that an error ended the search and was already shown here. False
// means that nothing was installed and no such error occurred, even if certificates valid later
// were announced.
bool RezedeificationManager::installCertificateFromServer(bool qualified)
{
  logger()->info("RezedeificationManager installCertificateFromServer(). BEGIN");
  // The PINs typed for the installation end with it, on every way out.
  struct WipeAtEnd {
    // Declared outside the try block, so the wipe also runs after an error, once the message box
    // has closed.
    RezedeificationManager* manager;
    ~WipeAtEnd() { manager->wipeCardPins(); }
  } wipeAtEnd{this};
  // The handlers only record the text; the single box after them shows it.
  QString failure;
  try {
    if (qualified)
      m_serviceConnector.setQualCertService();
    else
      m_serviceConnector.setNonQualCertService();
    GuiCtx* g = guiCtx();
    const QStringList modules = g != nullptr ? g->getPkcs11LibraryList() : QStringList();
    if (modules.isEmpty())
      return false;
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    for (const QString& path : modules) {
      // A module that cannot be loaded is passed over so that the others still get their turn.
      if (p11.initLibrary(path) != Pkcs11Utils::P11R_OK)
        continue;
      QList<TokenDescription> tokens;
      p11.getTokenList(tokens, true, false);
      if (tokens.isEmpty()) {
        logger()->warning("Token list is empty.");
        continue;
      }
      logger()->debug("Found " + std::to_string(tokens.size()) + " tokens.");
      bool installed = false;
      for (const TokenDescription& t : tokens) {
        QByteArray certificate, keyId;
        // Fresh for each token, so a later-valid certificate on one does not block installation on
        // the next.
        bool validLater = false;
        TokenDescription token = t;
        if (token.libraryPath.isEmpty())
          token.libraryPath = path;
        // Evaluation runs left to right, so validLater is read only after the search could set it.
        // Testing it first would see just the initial false.
        if (findCertificateForTokenOnServer(certificate, keyId, token, &validLater) && !validLater &&
            installCertificateOnToken(certificate, keyId, token)) {
          inform(tr(kRenewalTitle),
                 tr("Certyfikat został nagrany. ") + tr("Procedura odnowienia certyfikatu zakończyła się sukcesem."),
                 InformationDialog::ButtonFinish, InformationDialog::IconOk, m_parent);
          installed = true;
          // Leaves only the token loop, so the library is released below before the method
          // returns.
          break;
        }
      }
      p11.deinitLibrary();
      if (installed)
        return true;
    }
    return false;
  } catch (const RezedeificationException& e) {
    failure = QString::fromLocal8Bit(e.what());
  } catch (const std::regex_error& e) {
    failure = tr("Wystąpił nieznany błąd. ") + QString::fromLocal8Bit(e.what());
  } catch (...) {
    failure = tr("Wystąpił nieznany błąd.");
  }
  // Pushes an arrow over any wait cursor still in force, so the box can be used normally. Each
  // push needs the matching restore after exec().
  QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  MorvelanMessageBox box(QMessageBox::Warning, m_title, failure, QMessageBox::Ok);
  box.exec();
  QApplication::restoreOverrideCursor();
  logger()->info("RezedeificationManager installCertificateFromServer(). failure shown END");
  return true;
}
