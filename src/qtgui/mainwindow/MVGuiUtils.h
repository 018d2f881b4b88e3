#pragma once
// Small helpers of the desktop programs over the core and the suite's
// PKCS#11 module: the remote-signing service's address as the module's
// cloud-token configuration gives it, and the proxy the core would use for an
// address.
#include <QList>
#include <QPair>
#include <QString>

#include <string>

#include "settings/SignatureFileExtProfile.h"
#include "src/api/cades/signatureproperties.h"
#include "src/api/messages/formatdetect.h"

class MrvProfile;
class QTranslator;

class MVGuiUtils {
public:
  // The remote-signing service's address from the cloud-token configuration
  // the suite's module reads; true when the file names one.
  static bool getTolvoAdressFromConfig(QString& address);
  // The proxy the core would use for `url` under `profile` (mrvGetProxyForUrl);
  // an empty host and port 0 when there is none. False when the core cannot
  // answer (no profile, no address); the outputs are then empty.
  static bool getProxyForUrl(const QString& url, QString& host, int* port, QString& user, QString& password,
                             MrvProfile* profile);
  // The path of the cloud-token configuration file, found as the module finds
  // it: "novariCloud.ini" in the working folder, else the file its
  // configuration (pkcs11.conf) names as CloudIniName.
  static QString cloudConfigPath();
  // The full type of one signature ("XAdES-T", "PAdES-X-L Typ 1", ...) from
  // the file's detected format, the signature's form and the GUI format;
  // not translated.
  static QString getFullSignType(int fileFormat, int form, int signatureFormat);
  // Appends the bytes as upper-case hexadecimal, two digits a byte.
  static void bytesToHex(const unsigned char* bytes, int length, std::string& out);
  // Copies a file: 0 copied, 1 the target exists and was kept
  // (`keepExisting`), 2 the source is missing, 3 an empty path, 5 the copy
  // failed. An existing target is replaced only once the copy is complete
  // (written beside it and renamed over it), so a failed copy leaves it as
  // it was.
  static int copyFile(const QString& from, const QString& to, bool keepExisting);

  // The display names of a signed file's format, of a signature form and of
  // a packaging. A value without a name leaves `text` empty; the format and
  // packaging then return false.
  static bool getSignatureFileFormatText(SignatureFileFormat format, QString& text);
  static void getSignatureFormText(const SignatureForm& form, QString& text);
  static bool getSignatureTypeText(SgnTypeGui type, QString& text);
  // Appends each (name, value) pair as the trimmed name, a line break, a tab,
  // the trimmed value and a line break.
  static void buildLabelSignedAttributes(const QList<QPair<QString, QString>>& attributes, QString& text);

  // The directory last chosen in a file dialog (absolute), reset to the
  // Documents location when it no longer exists.
  static QString getUserLastPath();
  // Keeps `path` as the last directory; an empty path or one that does not
  // exist keeps the Documents location instead.
  static void setUserLastPath(const QString& path);

  // Removes `translator` from the application, loads the catalogue
  // ":/trans/" + `fileName` into it and installs it again only when that
  // load succeeded; false when it did not.
  static bool switchTranslator(QTranslator& translator, const QString& fileName);
  // Opens the user guide in the GUI language.
  static void displayMorvelanHelp();
};
