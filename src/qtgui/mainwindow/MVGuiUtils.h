#pragma once
// The static helpers every graphical program calls: display texts of
// signature formats, packagings and forms; X.501 names, attribute values and
// bytes as Qt text; the last directory of the file dialogs; the proxy of the
// current profile; translators; the user guide; file copies and permissions;
// the remote-signing service's address. No instance is made. Failures are
// reported by the result only, never by a message.
#include <QFile>
#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <string>

#include "settings/SignatureFileExtProfile.h"
#include "src/api/cades/signatureproperties.h"
#include "src/api/messages/formatdetect.h"

// The graphical programs' version and build, as the windows show them, the
// update server is told and the settings store records the last run by.
inline constexpr char kProgramVersion[] = "3.9.27.09";
inline constexpr char kProgramBuild[] = "K.2026030101";

class ASNinteger;
class ConfManager;
class MVUpdateAccessManager;
class MVUpdateReply;
class QUrl;
class QVariant;
class AttributeValue;
class DistinguishedName;
class MVTaskParam;
class Name;
class QDialog;
class QMainWindow;
class QTranslator;
class RDname;
class SignedCertificate;

class MVGuiUtils : public QObject {
  Q_OBJECT

public:
  explicit MVGuiUtils(QObject* parent = nullptr) : QObject(parent) {}
  ~MVGuiUtils() override = default;

  // ---- display texts: `text` is emptied first, then filled.
  // Translated (context "QObject"); false for a value without a name.
  static bool getSignatureFormatText(SgnFormatGui format, QString& text);
  static bool getSignatureTypeText(SgnTypeGui type, QString& text);
  static bool getSignatureTypeTextShort(SgnTypeGui type, QString& text);
  // Not translated; false for a value without a name (3, -1, ...).
  static bool getSignatureFileFormatText(SignatureFileFormat format, QString& text);
  // Not translated; a form outside BES (4) to archive (12) leaves the text
  // empty. Always true.
  static bool getSignatureFormText(const SignatureForm& form, QString& text);
  // The full type of one signature ("XAdES-T", "PAdES-X-L Typ 1", ...) from
  // the file's detected format, the signature's form and the GUI format
  // (-1 when none); not translated.
  static QString getFullSignType(int fileFormat, int form, int signatureFormat);
  // Appends each (name, value) pair as the trimmed name, a line break, a tab,
  // the trimmed value and a line break. Always true.
  static bool buildLabelSignedAttributes(const QList<QPair<QString, QString>>& attributes, QString& text);

  // ---- names. The core renders; false (and the output untouched) for a null
  // name or a rendering the core refuses.
  // The name split at ";" into `list` (replaced): without `crlf` every item
  // after the first starts with one blank; with it the items stay in one
  // element, separated by CR LF.
  static bool convertDnToQStringList(const DistinguishedName* dn, QStringList& list, bool crlf, bool shortNames);
  static bool convertNameToQStringList(const Name& name, QStringList& list, bool crlf, bool shortNames);
  // Appends one relative name; a null `rdn` is a programming error
  // (ZirizException).
  static bool RDNToQString(const RDname* rdn, QString& text, bool crlf, bool shortNames);
  // Appends one attribute value; `code` receives the type's one-letter code
  // (0 when unknown). A value with no text empties `text` and is still true.
  static bool attrValueToQString(const AttributeValue& value, long* code, QString& text);

  // ---- binary values: `out` is replaced by two upper-case hex digits a byte.
  static void bytesToHex(const unsigned char* bytes, int length, QString& out);
  static void bytesToHex(const unsigned char* bytes, int length, std::string& out);
  // An INTEGER (a serial number) as upper-case hex. `width` digits at most
  // (even); with `pad` exactly `width` digits, zero-filled on the left;
  // without, the DER sign byte dropped and "00" for zero. False (and `text`
  // untouched) for an odd width or a value that does not fit.
  static bool asnIntToHex(const ASNinteger& value, int width, QString& text, int pad);

  // The folder of the user's own data files ("Novari" in the first of the
  // application's data locations).
  static QString userDataFolder();

  // ---- the directory last chosen in a file dialog (GUI thread only).
  // Absolute; reset to the Documents location when it no longer exists.
  static QString getUserLastPath();
  // The name chosen in a Save file dialog, as QFileDialog::getSaveFileName
  // asks it (`proposed` the folder and file offered), with the Qt dialog's
  // details view showing its size, type and date columns whole: they take
  // their texts' width, and the dialog widens for them within the screen.
  static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filters, QFileDialog::Options options);
  // Keeps `path` as the last directory; an empty path or one that does not
  // exist keeps the Documents location instead.
  static void setUserLastPath(const QString& path);

  // ---- files.
  // 0 copied, 1 the target exists and was kept (`keepExisting`), 2 the source
  // is missing, 3 an empty path, 5 the copy failed. The copy is written
  // beside the target and renamed over it, so a failed copy keeps the old
  // target.
  static int copyFile(const QString& from, const QString& to, bool keepExisting);
  // No installation directory is known: `dir` is emptied, false.
  static bool getInstDir(QString& dir);
  static void centerQMainWindow(QMainWindow* window);
  // Grows a window being shown (from its first show event, when its layout
  // has placed its widgets) until its visible scroll areas show their whole
  // content, within its screen's free area less `reserve` pixels of height;
  // never shrinks it.
  static void growToScrolledContent(QWidget* window, int reserve);

  // Removes `translator` from the application, loads the catalogue
  // ":/trans/" + `fileName` into it and installs it again only when that
  // load succeeded; false when it did not.
  static bool switchTranslator(QTranslator& translator, const QString& fileName);
  // The one language of the process: the locale and the program's and Qt's
  // catalogues of `code` (none for Polish, the language of the sources). Every
  // program applies it at start, before its first text, and on every switch.
  static void applyLanguage(const QString& code);
  // The language a program starts in: the one stored in the user's settings
  // (shared by all the programs), else the system's.
  static QString startLanguage(const QString& stored);

#if !defined(MORVELAN_ACTIVATOR)
  // The proxy that the engine's current profile prescribes for `url`. False
  // when the core cannot answer (no profile): host, user and password are
  // then empty and the port is left alone.
  static bool getProxyForUrl(const QString& url, QString& host, int* port, QString& user, QString& password);
  // The signing service's address from the per-user cloud-token
  // configuration (home + "/.novariCloud.ini"). No file: false, `address`
  // untouched; otherwise `address` is what the file names and the result is
  // whether it is not empty.
  static bool getTolvoAdressFromConfig(QString& address);

  // ---- the update check (MVGuiUtilsUpdate.cpp).
  // "MORVELAN 3.9.27.09 K.2026030101".
  static QString getVersionString();
  // The form posted to the update server.
  static QString prepareCheckUpadteSearchString();
  // Posts the form to the address the engine's settings name (the renewal
  // program, which has no engine, passes its own settings); false when that
  // address cannot be built.
  static bool checkUpdate(MVUpdateAccessManager* manager, ConfManager* settings);
  // Posts `form` to `url` through the proxy of the current profile; true.
  static bool checkUpdate(MVUpdateAccessManager* manager, const QUrl& url, const QString& form);
  // Interprets one answer: a redirect is followed (the flag stays invalid),
  // anything else sets the message and the flag (true: up to date).
  static void analyzeUpdateResponse(MVUpdateAccessManager* manager, MVUpdateReply* reply, QString& message,
                                    QVariant& upToDate);
#endif

#if !defined(MORVELAN_ACTIVATOR) && !defined(MORVELAN_REZEDE)
  // Opens the user guide in the engine's GUI language.
  static void displayMorvelanHelp();
  // Releases a certificate: of a PKCS#11-token profile (type 5) it is the
  // GUI's own object, otherwise the C interface's. Null does nothing.
  static void deleteCertificate(SignedCertificate* certificate);
  static QFile::Permissions getFilePermissions(const QString& path);
  static void setFilePermissions(const QString& path, QFile::Permissions permissions);
  // File times are not kept: both answer false.
  static bool getFileTime(QSharedPointer<MVTaskParam> task);
  static bool setFileTime(QSharedPointer<MVTaskParam> task);
#endif

  // ---- operations kept for their callers, with fixed answers.
  static int getProfileMedia() { return 0; }
  static bool getProfileFileName(QString&) { return false; }
  static void isCopyProfilesNeeded(bool&, bool) {}
  static bool copyProfiles(const QString&) { return false; }
  static bool setMrvProfileUpdate() { return true; }
  static bool copySettings(bool) { return false; }
  static void writeToLog(const QString&) {}
  static void centerQDialog(QDialog*) {}
};
