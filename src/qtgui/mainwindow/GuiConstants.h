#pragma once
// The constant tables and process-wide values the graphical programs share:
// the display name of the program, the signed-file extensions, the texts of
// the GUI's and the remote-signing service's error codes, the names the seal
// service takes, the user's last directory and the small fixed texts of the
// card and remote-signing clients. Each is defined once (GuiConstants.cpp)
// and read-only after load, except userLastPath.
#include <QDir>
#include <QString>

#include <map>
#include <string>

#include "libsmartcard/sc_buffer.h"  // EC_KEY_LEN, the IAS-ECC key sizes
#include "settings/Languages.h"       // Languages::languages
#include "settings/SignatureFileExtProfile.h"
#include "src/src/net/vardoconnector.h"  // HTTP_PREFIX, HTTPS_PREFIX
#include "tolvo/TolvoConnector.h"

// The title of every message box of the program; one value per program.
#if defined(MORVELAN_TOLVOCONFIGURATION)
inline constexpr const char APP_DISPLAY_NAME[] = QT_TRANSLATE_NOOP("QObject", "MORVELAN Konfiguracja tolvo");
#elif defined(MORVELAN_REZEDE)
inline constexpr const char APP_DISPLAY_NAME[] = QT_TRANSLATE_NOOP("QObject", "MORVELAN Odnowienie certyfikatu");
#elif defined(MORVELAN_ACTIVATOR)
inline constexpr const char APP_DISPLAY_NAME[] = QT_TRANSLATE_NOOP("QObject", "MORVELAN Aktywacja Kart");
#else
inline constexpr const char APP_DISPLAY_NAME[] = QT_TRANSLATE_NOOP("QObject", "MORVELAN Signature");
#endif
// The program's name in the user's language, as its windows and boxes show it.
QString appDisplayName();

// Extensions of signed files (lower case, with the dot) and the format each
// is read as. A folder added for an operation on signed files takes only the
// files that end in one of them.
extern const std::map<QString, SgnFormatGui> SgnFormatExtensions;

// The name filters of signed files ("*.dud", "*.p7s", ...) in the order of
// SgnFormatExtensions.
QStringList signedFileNameFilters();

// The GUI's own texts of core and GUI result codes (UTF-8, Polish), searched
// first to last; a code without a row falls back to the core's text.
struct MrvErrorText {
  int code;
  const char* text;
};
inline constexpr int kMrvErrorToTextCount = 42;
extern const MrvErrorText mrvErrorToText[kMrvErrorToTextCount];

// The core's error text of `code` (`text`, as mrvErrorText gave it) in the
// interface's language: the code's own text and the cause the core kept
// behind it (": ...") are translated each on its own, as are the texts that
// carry a number or a device's text. Empty for a null text.
QString coreErrorText(int code, const char* text);

// The names of the signature formats and packagings that the seal service
// takes; a value without a row is sent as the empty name.
extern const std::map<SgnFormatGui, QString> signatureFormatMap;
extern const std::map<SgnTypeGui, QString> signatureTypeMap;

// The directory last chosen in a file dialog, for this process; starts as the
// home directory. GUI thread only (MVGuiUtils::getUserLastPath/setUserLastPath).
extern QDir userLastPath;

// The word of the maker's certification authority in the issuer names of the
// card certificates it issued (compared without regard to case).
inline constexpr const char DALVON_ISSUER_DN[] = "Dalvon";

// The certification authority's software download page that the card
// check's install hints link to (the update check's host).
inline constexpr const char DALVON_DOWNLOAD_PAGE[] = "https://www.morvelan.example/pobierz/oprogramowanie/";

// The text the remote-signing configuration answers for a value it lacks.
extern const std::string empty;
