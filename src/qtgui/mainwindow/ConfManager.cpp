/*
 * Keeps the signer's settings in step across three places: the public fields, the in-memory `tree`
 * and the settings file. Loading fills `tree` from the file, readSettings copies it into fields
 * and takes many root values from the system file where the user's has none, and
 * updateSettingsIfNeeded stamps an older configuration. Saving goes the other way: writeSettings
 * or a single-value save puts fields into `tree`, then saveConfiguration writes it and renews the
 * baseline `savedTree`. A load has to come first, since it sets the medium and path that later
 * saves reuse. The rest sets process environment variables, keeps the file-pattern mappings and
 * prepares the user's profile file.
 */
#include "mainwindow/ConfManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>
#include <stdexcept>
#include <utility>

#include "mainwindow/AtomicFileWriter.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/MVGuiUtils.h"
#include "libut/SystemRoot.h"
#include "src/misc/copyrigh.h"
#include "src/src/profiles/mrvprofile_store.h"

namespace {

const char kSettingsBase[] = "davuzudez.conf";
const char kProfilesBase[] = "davuzudezprofiles.conf";
const char kEtc[] = "/etc/morvelan_signer/";
// The closing backslash belongs to these roots: key names are appended to them directly, and
// writeMapping removes by the same text.
const char kSettings[] = "\\Settings\\";
const char kSignatureMapping[] = "\\ExtensionsMapping\\";
const char kSealMapping[] = "\\VardoExtensionsMapping\\";
// Compared as text with the stored GuiLastConfigUpdate. Raising it sends every configuration with
// a lower stamp through updateSettingsIfNeeded at its next load.
const char kConfigVersion[] = "3.9.27.06";
const char kSignerRoot[] = "SOFTWARE\\NOVARI TRELK\\MORVELAN_SIGNER\\3.9";

std::string settingsKey(const char* name) { return std::string(kSettings) + name; }
std::string rootKey(const char* name) { return std::string("\\") + name; }

// For the user medium the base name becomes a hidden file in the home folder, such as
// /home/u/.davuzudez.conf. `location` counts only for PROFILE_MEDIA_PATH; the other media ignore
// it.
QString fileOfMedium(ProfileMedia medium, const QString& location, const char* base)
{
  switch (medium) {
  case PROFILE_MEDIA_USER: return QDir::homePath() + QStringLiteral("/.") + QLatin1String(base);
  case PROFILE_MEDIA_SYSTEM: {
    // The installation's own etc/ (under the prefix, else in the tree around
    // the program), then the system's folder.
    return installpaths::findConfig(QLatin1String(base), QString::fromStdString(suiteSystemPath(kEtc)));
  }
  case PROFILE_MEDIA_PATH: return location;
  // An unknown medium has no file. loadConfiguration then reads nothing from disk, and
  // saveConfiguration refuses the empty name.
  default: return QString();
  }
}

// Qt owns the codec it returns, so callers must not delete it.
QTextCodec* cp1250() { return QTextCodec::codecForName("Windows-1250"); }

// Strict UTF-8 with at least one multi-byte sequence: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isMultiByteUtf8(const std::string& s)
{
  // Stays false for plain ASCII, which is no loss: those bytes decode to the same text in
  // Windows-1250.
  bool multi = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    unsigned long cp;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. Here `n` is
    // the number of bytes that follow the lead byte, and `cp` starts with the lead's payload bits.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence needs n + 1 bytes from position i. One that is cut off at the end of the string
    // is refused before the loop below can read past it.
    if (s.size() - i <= n)
      return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80)
        return false;
      // Each following byte adds six bits. For C5 82 the lead leaves 5, and (5 << 6) | 2 gives
      // 0x142, the letter ł.
      cp = (cp << 6) | (d & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 would decode to 0, ED A0 80
    // to the surrogate 0xD800, and F4 90 80 80 to 0x110000, one above the limit. Two-byte forms
    // need no check, as their leads start at C2.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    multi = true;
    i += n + 1;
  }
  return multi;
}

// Folder and version texts: Windows-1250 where it can hold the text, else UTF-8
// (Cyrillic folders); on reading, valid UTF-8 with a multi-byte sequence is
// UTF-8 and anything else Windows-1250.
QString decodeStored(const std::string& raw)
{
  if (isMultiByteUtf8(raw))
    return QString::fromUtf8(raw.data(), static_cast<int>(raw.size()));
  return cp1250()->toUnicode(raw.data(), static_cast<int>(raw.size()));
}

// canEncode is asked first because fromUnicode puts a substitute for characters the code page
// lacks, and the folder name would be lost.
std::string encodeStored(const QString& text)
{
  QTextCodec* codec = cp1250();
  const QByteArray bytes = codec->canEncode(text) ? codec->fromUnicode(text) : text.toUtf8();
  return bytes.toStdString();
}

// File calls take names in the locale's 8-bit encoding, while locations are handed between the
// methods as UTF-8. The two forms must not be mixed.
std::string local8(const QString& s) { return s.toLocal8Bit().toStdString(); }

bool readLong(const UniversalConfMgr& t, const std::string& path, long& field)
{
  return t.getData(path.c_str(), field, false);
}

// Any nonzero number counts as on. Without a readable value the field keeps what it held, so the
// caller's default survives.
void readSwitch(const UniversalConfMgr& t, const std::string& path, bool& field)
{
  long v = 0;
  if (t.getData(path.c_str(), v, false))
    field = v != 0;
}

// Takes over a stored number only if it is in `accepted`; otherwise the field stays as it was.
// With {4, 5, 6} for GuiHash, a stored 3 is ignored.
void readAccepted(const UniversalConfMgr& t, const char* name, long& field, std::initializer_list<long> accepted)
{
  long v = 0;
  if (!t.getData(settingsKey(name).c_str(), v, false))
    return;
  for (long a : accepted)
    if (a == v) {
      field = v;
      return;
    }
}

void readStored(const UniversalConfMgr& t, const char* name, QString& field)
{
  std::string raw;
  if (t.getData(settingsKey(name).c_str(), raw, false))
    field = decodeStored(raw);
}

// The root rule: this tree first, else the system tree.
template <typename T>
void readEither(const UniversalConfMgr& t, const UniversalConfMgr& sys, const std::string& path, T& field)
{
  if (!t.getData(path.c_str(), field, false))
    sys.getData(path.c_str(), field, false);
}

// Rewrites the whole subtree from the set. Without the removal first, a pattern deleted in memory
// would stay in the file and return at the next load. An entry for *.PDF gives
// \ExtensionsMapping\*.PDF\SignatureDetached and the SgnFormat beside it, the layout
// readExtensions expects.
void writeMapping(UniversalConfMgr& t, const char* root, const QSet<SignatureFileExtProfile>& mapping)
{
  t.remove(root);  // the root ends with a backslash: exactly its subtree
  for (const SignatureFileExtProfile& e : mapping) {
    const std::string key = root + e.pattern.toUtf8().toStdString() + "\\";
    t.setData((key + "SignatureDetached").c_str(), static_cast<long>(e.packaging));
    t.setData((key + "SgnFormat").c_str(), static_cast<long>(e.format));
  }
}

// QSet::insert keeps the element already there when an equal one is inserted, so the old entry
// must go first for the new format and packaging to take effect.
void insertReplacing(QSet<SignatureFileExtProfile>& mapping, const SignatureFileExtProfile& entry)
{
  mapping.remove(entry);  // equal by pattern
  mapping.insert(entry);
}

bool isPredefinedPattern(const QString& p)
{
  return p == QLatin1String("*.*") || p == QLatin1String("*.PDF") || p == QLatin1String("*.XML");
}

}  // namespace

// Registers the mapping type by name, which Qt needs to carry it in queued signal arguments, and
// gives the profile trees their default file for the user and system media.
ConfManager::ConfManager()
{
  qRegisterMetaType<SignatureFileExtProfile>("SignatureFileExtProfile");
  setDefaultCfgFileName(PROFILE_MEDIA_USER, local8(getProfileCfgFileName(PROFILE_MEDIA_USER, QString())).c_str());
  setDefaultCfgFileName(PROFILE_MEDIA_SYSTEM, local8(getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString())).c_str());
  // The $ parts are not replaced here; turnOnPkcs11Logging hands the name on with them in place.
  pkcs11LogFileName = QDir::toNativeSeparators(QDir::homePath() + QDir::separator() + QStringLiteral("$L-$A-$d-$t.log"));
}

ConfManager::~ConfManager()
{
  tree.clear();
  signatureExtensions.clear();
  sealExtensions.clear();
}

QString ConfManager::getSignerCfgFileName(ProfileMedia medium, const QString& location)
{
  return fileOfMedium(medium, location, kSettingsBase);
}

QString ConfManager::getProfileCfgFileName(ProfileMedia medium, const QString& location)
{
  return fileOfMedium(medium, location, kProfilesBase);
}

// Returns true when the settings were read and name a signature profile. A missing Settings node,
// an empty profile name or an exception gives false, so a fresh user without a file also gets
// false. `location` is UTF-8.
bool ConfManager::loadConfiguration(ProfileMedia medium, const std::string& location, bool upgradeFlag)
{
  try {
    profileMedia = medium;
    const QString path = getSignerCfgFileName(medium, QString::fromUtf8(location.c_str()));
    // Kept as UTF-8, the form saveConfiguration takes as a location, so that later saves go back
    // to the file loaded here. `savedFile` holds the same name in the local encoding.
    lastLoadedPath = path.toUtf8().toStdString();
    savedFile.clear();
    savedTree.clear();
    // A file that is not there yet is empty for the next save's changes.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
      // The baseline is copied before the two removals below, so those dropped subtrees count as
      // differences from the file.
      tree.loadFromFile(local8(path).c_str());
      savedTree = tree;
    }
    if (!path.isEmpty())
      savedFile = local8(path);
    if (!tree.doesPathExist("\\SETTINGS"))
      return false;
    tree.remove("\\MrvWin");
    tree.remove("\\Profile");
    // readSettings reports failure with true, the reverse of this method.
    if (readSettings())
      return false;
    // The result is not used: a stamp that could not be saved does not turn a good load into a
    // failed one.
    updateSettingsIfNeeded(upgradeFlag);
#if defined(MORVELAN_TOLVOCONFIGURATION) || defined(MORVELAN_REZEDE)
    GuiLang = getLanguageFromSignerUserConfig();
#endif
    return true;
  } catch (...) {
    return false;
  }
}

// Returns true on failure, meaning an exception or no GuiSigProfile in either file. Most readers
// leave a field alone when its key is missing, so values set before the call act as defaults.
bool ConfManager::readSettings()
{
  try {
    // A reference, not a copy: what the version refresh below writes to `tree` is seen by the
    // reads that come after it.
    const UniversalConfMgr& t = tree;
    readLong(t, settingsKey("Timestamp"), Timestamp);
    readLong(t, settingsKey("SealTimestamp"), SealTimestamp);
    readSwitch(t, settingsKey("NoDefaultProfile"), NoDefaultProfile);
    readExtensions(false);
    readExtensions(true);

    long toDirectories = 0;
    // Without this key the three switches and folders stay as they were.
    if (readLong(t, settingsKey("ProcessToDirectories"), toDirectories)) {
      struct Folder {
        const char* key;
        bool* on;
        QString* folder;
      } const folders[] = {{"ProtFilesOutDirectory", &ProtFilesOutDirectoryOn, &ProtFilesOutDirectory},
                           {"UnprotFilesOutDirectory", &UnprotFilesOutDirectoryOn, &UnprotFilesOutDirectory},
                           {"SealFilesOutDirectory", &SealFilesOutDirectoryOn, &SealFilesOutDirectory}};
      for (const Folder& f : folders) {
        std::string raw;
        // A folder is on only if the common switch is on and its own text is not empty.
        // writeSettings relies on this: with only the seal folder on, it stores 1 and empty texts
        // for the other two, which read back as off. An off folder keeps its last text in memory.
        if (toDirectories != 0 && t.getData(settingsKey(f.key).c_str(), raw, false) && !raw.empty()) {
          *f.on = true;
          *f.folder = decodeStored(raw);
        } else {
          *f.on = false;
        }
      }
    }

    readSwitch(t, settingsKey("GuiCheckUpdate"), GuiCheckUpdate);
    readAccepted(t, "GuiCommitmentType", GuiCommitmentType, {0, 1, 2, 3, 4, 5, 6});
    readAccepted(t, "GuiCadesExtenstion", GuiCadesExtenstion, {0, 1});
    readSwitch(t, settingsKey("GuiEnvelopeXmlDocAsBinary"), GuiEnvelopeXmlDocAsBinary);
    readSwitch(t, settingsKey("GuiCheckSgnCert"), GuiCheckSgnCert);
    readSwitch(t, settingsKey("SigningCertificateV2"), SigningCertificateV2);
    // Set before reading, so that a file without the key gives on, also when an earlier load had
    // turned the field off. The same holds for the seal switch below.
    GuiAddGraphSign = true;
    readSwitch(t, settingsKey("GuiAddGraphSign"), GuiAddGraphSign);
    GuiAddGraphSeal = true;
    readSwitch(t, settingsKey("GuiAddGraphSeal"), GuiAddGraphSeal);
    // Sizes outside 1 to 500 mm are ignored: a stored 0 or 501 leaves the earlier value in force.
    for (auto [name, field] : {std::make_pair("GuiGraphSignMinWidthMm", &GuiGraphSignMinWidthMm),
                               std::make_pair("GuiGraphSignMinHeightMm", &GuiGraphSignMinHeightMm)}) {
      long mm = 0;
      if (readLong(t, settingsKey(name), mm) && mm >= 1 && mm <= 500)
        *field = mm;
    }
    readStored(t, "GuiLastConfigUpdate", GuiLastConfigUpdate);
    readStored(t, "GuiLastVersionLabel", GuiLastVersionLabel);
    readStored(t, "FileChooserDirectory", FileChooserDirectory);
    // MVGuiUtils holds the current folder while the program runs; writeSettings fetches it from
    // there again, not from this field.
    MVGuiUtils::setUserLastPath(FileChooserDirectory);
    readSwitch(t, settingsKey("DontUseNativeFileDialogs"), DontUseNativeFileDialogs);
    std::string lang;
    if (t.getData(settingsKey("GuiLang").c_str(), lang, false))
      GuiLang = QString::fromUtf8(lang.c_str());
    readAccepted(t, "GuiHash", GuiHash, {4, 5, 6});
    readAccepted(t, "GuiSealHash", GuiSealHash, {4, 5, 6});
    readAccepted(t, "GuiSym", GuiSym, {2, 4, 5, 6});
    readLong(t, settingsKey("CadesArchiveDigestMethod"), CadesArchiveDigestMethod);
    readLong(t, settingsKey("CreateRefArchiveForm"), CreateRefArchiveForm);
    readLong(t, settingsKey("GuiNetTimeout"), GuiNetTimeout);
    readLong(t, settingsKey("GuiPinQueryType"), GuiPinQueryType);
    // Minutes in the file, seconds in the field: 5 is read as 300, and writeSettings divides by 60
    // again.
    long minutes = 0;
    // A count of minutes whose seconds a long cannot hold is refused.
    if (readLong(t, settingsKey("GuiKeepPinMinutes"), minutes) && minutes <= LONG_MAX / 60 && minutes >= LONG_MIN / 60)
      GuiKeepPinMinutes = minutes * 60;

    // A missing or unreadable system file is an empty tree: the user's root
    // keys are read all the same.
    UniversalConfMgr sys;
    try {
      const QString sysPath = getSignerCfgFileName(PROFILE_MEDIA_SYSTEM, QString());
      if (QFileInfo(sysPath).isReadable())
        sys.loadFromFile(local8(sysPath).c_str());
    } catch (const std::exception&) {
      sys.clear();
    }

    readEither(t, sys, rootKey("GuiSigProfile"), GuiSigProfile);
    readEither(t, sys, rootKey("GuiUpdateHost"), GuiUpdateHost);
    readEither(t, sys, rootKey("GuiUpdateDoc"), GuiUpdateDoc);
    readEither(t, sys, rootKey("GuiUpdatePort"), GuiUpdatePort);
    readEither(t, sys, rootKey("GuiVerifyAskPin"), GuiVerifyAskPin);
    readEither(t, sys, rootKey("GuiCardHost"), GuiCardHost);
    readEither(t, sys, rootKey("GuiCardServiceCertPath"), GuiCardServiceCertPath);
    // Read from the system tree alone, so a value in the user's file has no effect.
    sys.getData(rootKey("GuiAllwaysAskForCard").c_str(), GuiAllwaysAskForCard, false);

    // The label of the last run is the programs' own version, the one that
    // checkLastRunVersion records: compared with the core's version, which
    // differs, every start after a save refreshed the fields below and lost
    // what the user had set there.
    const char* build = kProgramVersion;
    // First load of the user's settings by another program version: the system file's service
    // addresses replace the user's. They go into both the fields and `tree`, since the save below
    // writes only `tree`.
    if (profileMedia == PROFILE_MEDIA_USER &&
        GuiLastVersionLabel.compare(QString::fromUtf8(build), Qt::CaseInsensitive) != 0) {
      const struct {
        const char* key;
        std::string* field;
      } refreshed[] = {{"GuiRezedeificationHost", &GuiRezedeificationHost},
                       {"GuiRezedeificationHostCertificateService", &GuiRezedeificationHostCertificateService},
                       {"GuiRezedeificationTlsCertPath", &GuiRezedeificationTlsCertPath}};
      for (const auto& r : refreshed)
        sys.getData(rootKey(r.key).c_str(), *r.field, false);
      for (const auto& r : refreshed)
        tree.setData(rootKey(r.key).c_str(), r.field->c_str());
      // Recording the version is what ends the refresh. The next load finds an equal label and
      // takes the other branch, where the user's own addresses come first.
      tree.setData(settingsKey("GuiLastVersionLabel").c_str(), build);
      GuiLastVersionLabel = QString::fromUtf8(build);
      // A failed refresh save keeps the settings just read.
      saveConfiguration(PROFILE_MEDIA_USER, std::string());
    } else {
      // The certificate path is missing in this branch because it is read after it for both cases.
      readEither(t, sys, rootKey("GuiRezedeificationHost"), GuiRezedeificationHost);
      readEither(t, sys, rootKey("GuiRezedeificationHostCertificateService"), GuiRezedeificationHostCertificateService);
    }

    readEither(t, sys, rootKey("GuiRezedeificationHostNonQual"), GuiRezedeificationHostNonQual);
    readEither(t, sys, rootKey("GuiRezedeificationHostNonQualCertificateService"),
               GuiRezedeificationHostNonQualCertificateService);
    readEither(t, sys, rootKey("GuiRezedeificationTlsCertPath"), GuiRezedeificationTlsCertPath);
    readEither(t, sys, rootKey("GuiServiceTimeout"), GuiServiceTimeout);
    readEither(t, sys, rootKey("GuiHelpLine"), GuiHelpLine);
    readEither(t, sys, rootKey("GuiDalvonConsentWithdrawalUrl"), GuiDalvonConsentWithdrawalUrl);
    readEither(t, sys, rootKey("GuiDalvonPrivacyPolicyUrl"), GuiDalvonPrivacyPolicyUrl);
    // An empty address counts like a missing one, so the links always have a target. The fallback
    // stays in the field and is not put into `tree`.
    if (GuiDalvonConsentWithdrawalUrl.empty())
      GuiDalvonConsentWithdrawalUrl = kDalvonConsentWithdrawalUrl;
    if (GuiDalvonPrivacyPolicyUrl.empty())
      GuiDalvonPrivacyPolicyUrl = kDalvonPrivacyPolicyUrl;
    readEither(t, sys, rootKey("GuiRezedePlaceholderMail"), GuiRezedePlaceholderMail);
    readEither(t, sys, rootKey("GuiActivatorPinMinLength"), GuiActivatorPinMinLength);
    readEither(t, sys, rootKey("GuiActivatorPukMinLength"), GuiActivatorPukMinLength);
    readEither(t, sys, rootKey("GuiActivationCodeKey"), GuiActivationCodeKey);
    readEither(t, sys, settingsKey("GuiTolvoConfigurationPath"), GuiTolvoConfigurationPath);
    readEither(t, sys, settingsKey("GuiTolvoCaCertPath"), GuiTolvoCaCertPath);
    readEither(t, sys, settingsKey("GuiTolvoSubCaCertPath"), GuiTolvoSubCaCertPath);
    readEither(t, sys, rootKey("GuiCardHost"), GuiCardHost);
    readEither(t, sys, rootKey("GuiCardServiceCertPath"), GuiCardServiceCertPath);

    sys.getData(rootKey("CommonProfiles").c_str(), CommonProfiles, false);
    sys.getData(rootKey("LASTPROFILEUPDATE").c_str(), LASTPROFILEUPDATE, false);
    sys.getData(rootKey("INSTALLTIME").c_str(), INSTALLTIME, false);
    // No profile name counts as failure even though all other values have been read and stay in
    // the fields.
    return GuiSigProfile.empty();
  } catch (...) {
    return true;
  }
}

// Copies the fields into `tree` and saves to the file last loaded; true means saved. Only values
// below Settings and the two mappings are copied. Root values such as GuiUpdateHost stay as `tree`
// holds them, so changing such a field alone does not reach the file.
bool ConfManager::writeSettings()
{
  try {
    UniversalConfMgr& t = tree;
    auto setLong = [&t](const char* name, long v) { t.setData(settingsKey(name).c_str(), v); };
    auto setStored = [&t](const char* name, const QString& v) {
      t.setData(settingsKey(name).c_str(), encodeStored(v).c_str());
    };
    setLong("Timestamp", Timestamp);
    setLong("SealTimestamp", SealTimestamp);
    setLong("GuiCheckSgnCert", GuiCheckSgnCert ? 1 : 0);
    const bool toDirectories = ProtFilesOutDirectoryOn || UnprotFilesOutDirectoryOn || SealFilesOutDirectoryOn;
    setLong("ProcessToDirectories", toDirectories ? 1 : 0);
    const struct {
      const char* key;
      bool on;
      const QString& folder;
    } folders[] = {{"ProtFilesOutDirectory", ProtFilesOutDirectoryOn, ProtFilesOutDirectory},
                   {"UnprotFilesOutDirectory", UnprotFilesOutDirectoryOn, UnprotFilesOutDirectory},
                   {"SealFilesOutDirectory", SealFilesOutDirectoryOn, SealFilesOutDirectory}};
    // With at least one folder on, the off ones are stored as empty text, which reads as off. With
    // none on, the keys go altogether, and the common switch of 0 turns all three off at the next
    // load.
    for (const auto& f : folders) {
      if (toDirectories)
        setStored(f.key, f.on ? f.folder : QString());
      else
        t.remove(settingsKey(f.key).c_str());
    }
    // Off is written as 0: a missing key reads as on, the default.
    setLong("NoDefaultProfile", NoDefaultProfile ? 1 : 0);
    setLong("GuiCheckUpdate", GuiCheckUpdate ? 1 : 0);
    setLong("GuiCommitmentType", GuiCommitmentType);
    setLong("GuiCadesExtenstion", GuiCadesExtenstion);
    setLong("GuiEnvelopeXmlDocAsBinary", GuiEnvelopeXmlDocAsBinary ? 1 : 0);
    setLong("SigningCertificateV2", SigningCertificateV2 ? 1 : 0);
    writeMapping(t, kSignatureMapping, signatureExtensions);
    writeMapping(t, kSealMapping, sealExtensions);
    setStored("GuiLastVersionLabel", GuiLastVersionLabel);
    // The folder may have changed since the load, so the current one is fetched before it is
    // stored.
    FileChooserDirectory = MVGuiUtils::getUserLastPath();
    setStored("FileChooserDirectory", FileChooserDirectory);
    setLong("DontUseNativeFileDialogs", DontUseNativeFileDialogs ? 1 : 0);
    t.setData(settingsKey("GuiLang").c_str(), GuiLang.toUtf8().constData());
    setLong("GuiHash", GuiHash);
    setLong("GuiSealHash", GuiSealHash);
    setLong("GuiSym", GuiSym);
    setLong("CadesArchiveDigestMethod", CadesArchiveDigestMethod);
    setLong("CreateRefArchiveForm", CreateRefArchiveForm);
    setLong("GuiNetTimeout", GuiNetTimeout);
    setLong("GuiAddGraphSign", GuiAddGraphSign ? 1 : 0);
    setLong("GuiAddGraphSeal", GuiAddGraphSeal ? 1 : 0);
    // Whole minutes only: 330 seconds are stored as 5 and come back as 300.
    setLong("GuiKeepPinMinutes", GuiKeepPinMinutes / 60);
    return saveConfiguration(profileMedia, lastLoadedPath);
  } catch (const std::exception& e) {
    lastSaveError = QString::fromUtf8(e.what());
    return false;
  } catch (...) {
    lastSaveError = AtomicFileWriter::reasonOf(EIO);
    return false;
  }
}

// Writes `tree` as it stands; fields not yet copied into it are not saved. True means saved,
// otherwise lastSaveError holds the file and the reason.
bool ConfManager::saveConfiguration(ProfileMedia medium, const std::string& location)
{
  lastSaveError.clear();
  QString name;
  // The user reads which file failed and why.
  auto failed = [&name, this](const QString& reason) {
    lastSaveError = name.isEmpty() ? reason : name + QStringLiteral(": ") + reason;
    return false;
  };
  try {
    name = getSignerCfgFileName(medium, QString::fromUtf8(location.c_str()));
    if (name.isEmpty())
      return failed(AtomicFileWriter::reasonOf(ENOENT));
    // Cleared so that an errno left by some earlier call is not shown as the reason for this
    // failure.
    errno = 0;
    // A temporary file beside it, synced and renamed, under the file's lock.
    const std::string file = local8(name);
    // For the file that was loaded or saved last, only the differences from `savedTree` are passed
    // on. Any other target has no baseline here and gets the whole tree.
    if (file == savedFile)
      tree.saveChangesToFile(file.c_str(), savedTree);
    else
      tree.seveToFile(file.c_str());
    // The baseline moves only after a successful write. After a failure the old one stays, so the
    // next save still includes the changes that did not get through.
    savedTree = tree;
    savedFile = file;
    return true;
  } catch (const std::exception& e) {
    // The system's reason where the write set one, else the tree's own text.
    const int err = errno;
    // `err` was taken before any text is built, as translating and joining strings could change
    // errno.
    return failed(err != 0 ? AtomicFileWriter::reasonOf(err) : QString::fromUtf8(e.what()));
  } catch (...) {
    return failed(AtomicFileWriter::reasonOf(errno != 0 ? errno : EIO));
  }
}

const char* ConfManager::configVersion() { return kConfigVersion; }

// True only if an update was made and saved; false covers both "nothing to do" and failure. In the
// general build it also overwrites the user's graphic switches and both timestamp settings with
// the values below, once per configuration version.
bool ConfManager::updateSettingsIfNeeded(bool flag)
{
  if (!GuiLastConfigUpdate.isEmpty() && GuiLastConfigUpdate.compare(QLatin1String(kConfigVersion)) >= 0)
    return false;
  try {
    std::string root = kSignerRoot;
#if defined(MORVELAN_TOLVOCONFIGURATION)
    if (!flag)
      root = "SOFTWARE\\NOVARI TRELK\\MORVELAN_TOLVO_CONFIGURATION\\3.9";
#elif defined(MORVELAN_ACTIVATOR)
    if (!flag)
      root = "SOFTWARE\\NOVARI TRELK\\MORVELAN_ACTIVATOR\\3.9";
#elif defined(MORVELAN_REZEDE)
    if (!flag)
      root = "SOFTWARE\\NOVARI TRELK\\MORVELAN_REZEDE\\3.9";
    GuiRezedeificationHostNonQual = "https://rezede.localdomain/ws/rezede";
    GuiRezedeificationHostNonQualCertificateService = "https://rezede.localdomain/ws/certificate";
    tree.setData(rootKey("GuiRezedeificationHostNonQual").c_str(), GuiRezedeificationHostNonQual.c_str());
    tree.setData(rootKey("GuiRezedeificationHostNonQualCertificateService").c_str(),
                 GuiRezedeificationHostNonQualCertificateService.c_str());
#else
    (void)flag;
    GuiAddGraphSeal = true;
    GuiAddGraphSign = true;
    Timestamp = 5;
    SealTimestamp = 5;
    tree.setData(settingsKey("GuiAddGraphSeal").c_str(), 1L);
    tree.setData(settingsKey("GuiAddGraphSign").c_str(), 1L);
    tree.setData(settingsKey("Timestamp").c_str(), 5L);
    tree.setData(settingsKey("SealTimestamp").c_str(), 5L);
#endif
    GuiLastConfigUpdate = QLatin1String(kConfigVersion);
    // writeSettings does not store this stamp, so it has to enter `tree` here; otherwise the
    // update would run again at every load.
    tree.setData(settingsKey("GuiLastConfigUpdate").c_str(), kConfigVersion);
    return saveConfiguration(profileMedia, root);
  } catch (...) {
    return false;
  }
}

// Finds the language without a full load: each file goes into a tree of its own, and `tree` and
// the fields are not touched. The user's file comes first, then the system's; an empty result
// means that neither names a language.
QString ConfManager::homeLanguage()
{
  for (ProfileMedia medium : {PROFILE_MEDIA_USER, PROFILE_MEDIA_SYSTEM}) {
    // Inside the loop, so that a broken user file still lets the system file be asked.
    try {
      const QString path = getSignerCfgFileName(medium, QString());
      if (path.isEmpty() || !QFileInfo::exists(path))
        continue;
      UniversalConfMgr stored;
      stored.loadFromFile(local8(path).c_str());
      std::string lang;
      if (stored.getData(settingsKey("GuiLang").c_str(), lang, false) && !lang.empty())
        return QString::fromUtf8(lang.c_str());
    } catch (...) {
      // An unreadable file names no language; the load reports it.
    }
  }
  return QString();
}

// Reads `tree`, not the GuiLang field, so a change to the field alone is not seen. Empty when the
// key is missing.
QString ConfManager::getLanguageFromSignerUserConfig() const
{
  std::string lang;
  if (!tree.getData(settingsKey("GuiLang").c_str(), lang, false))
    return QString();
  return QString::fromUtf8(lang.c_str());
}

// Stores this one key without writeSettings, so other fields changed in memory but not yet
// confirmed do not get into the file.
bool ConfManager::saveLanguageToSignerUserConfig(const QString& code)
{
  GuiLang = code;
  try {
    tree.setData(settingsKey("GuiLang").c_str(), code.toUtf8().constData());
  } catch (const std::exception& e) {
    lastSaveError = QString::fromUtf8(e.what());
    return false;
  }
  return saveConfiguration(profileMedia, lastLoadedPath);
}

bool ConfManager::saveTolvoConfig()
{
  try {
    tree.setData(settingsKey("GuiTolvoConfigurationPath").c_str(), GuiTolvoConfigurationPath.c_str());
    return saveConfiguration(profileMedia, lastLoadedPath);
  } catch (...) {
    return false;
  }
}

// The way GuiPinQueryType reaches the file: writeSettings leaves it out, so a change of this field
// has to be followed by this call.
bool ConfManager::savePinPolicy()
{
  try {
    tree.setData(settingsKey("GuiPinQueryType").c_str(), GuiPinQueryType);
    return saveConfiguration(profileMedia, lastLoadedPath);
  } catch (...) {
    return false;
  }
}

// The separate flag tells a chosen id from none without relying on the text being empty.
void ConfManager::setDefaultCertificateId(std::string id)
{
  defaultCertificateId = std::move(id);
  defaultCertificateSet = true;
}

bool ConfManager::resetDefaultCertificate()
{
  defaultCertificateId.clear();
  defaultCertificateSet = false;
  return writeSettings();
}

namespace {

// Every environment array and entry this process made: kept for its whole
// life, so that a thread still reading an earlier array reads valid memory.
std::vector<std::unique_ptr<char*[]>>& keptArrays()
{
  // Allocated and never deleted on purpose: a static object would be destroyed at exit while other
  // threads may still read the environment.
  static auto* kept = new std::vector<std::unique_ptr<char*[]>>;
  return *kept;
}

std::vector<std::unique_ptr<char[]>>& keptEntries()
{
  static auto* kept = new std::vector<std::unique_ptr<char[]>>;
  return *kept;
}

}  // namespace

// Returns true for a refused name and false when done. A null or empty `value` removes the
// variable. Each completed call keeps its memory for good, so this is not meant for frequent
// calls.
bool ConfManager::setEnv(const char* name, const char* value)
{
  if (name == nullptr || *name == '\0' || std::strchr(name, '=') != nullptr)
    return true;
  // setenv and unsetenv change the environment's array in place or move it
  // (freeing the old one) while other threads read it: Qt at every thread's
  // start, the modules in their calls. The new environment is built beside
  // the old one and takes its place in one store; the old array and its
  // entries stay valid, so a reader needs no lock and a module call in
  // flight holds up no change. Only changes exclude each other.
  static std::mutex changes;
  std::lock_guard<std::mutex> lock(changes);
  const std::size_t nameLength = std::strlen(name);
  std::size_t count = 0;
  while (environ != nullptr && environ[count] != nullptr)
    ++count;
  // Room for the worst case: all old entries, one new one and the closing null. With 3 entries and
  // a new name that is 5 slots.
  auto array = std::make_unique<char*[]>(count + 2);
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char* entry = environ[i];
    // The check for '=' keeps longer names apart: PATH must not match PATHEXT=x. An equal prefix
    // also proves that the entry reaches nameLength, so the index is valid.
    if (std::strncmp(entry, name, nameLength) == 0 && entry[nameLength] == '=')
      continue;
    array[n++] = environ[i];
  }
  if (value != nullptr && *value != '\0') {
    const std::size_t valueLength = std::strlen(value);
    // Two bytes more than name and value, for '=' and the closing zero: A and 1 need 4 bytes. The
    // last memcpy brings the zero along from `value`.
    auto entry = std::make_unique<char[]>(nameLength + valueLength + 2);
    std::memcpy(entry.get(), name, nameLength);
    entry[nameLength] = '=';
    std::memcpy(entry.get() + nameLength + 1, value, valueLength + 1);
    array[n++] = entry.get();
    // Moving the unique_ptr does not move the characters, so the pointer just put into the array
    // stays valid.
    keptEntries().push_back(std::move(entry));
  }
  array[n] = nullptr;
  // The entries are complete before a reader can reach them.
  __atomic_store_n(&environ, array.get(), __ATOMIC_RELEASE);
  // Ownership moves to the kept list while the array stays at the address environ now holds.
  // Without this the array would be freed on return.
  keptArrays().push_back(std::move(array));
  return false;
}

void ConfManager::turnOnPkcs11Logging()
{
  pkcs11LoggingOn = true;
  setEnv("KARVEN_PKCS11_ENABLE_LOGGING", "1");
  setEnv("KARVEN_PKCS11_LOG_FILE_NAME", pkcs11LogFileName.toLocal8Bit().constData());
  setEnv("KARVEN_PKCS11_PKCS15_FLAGS", "0x3000");
}

void ConfManager::turnOffPkcs11Logging()
{
  pkcs11LoggingOn = false;
  // The empty text makes setEnv drop the variable altogether, not set it to nothing.
  setEnv("KARVEN_PKCS11_ENABLE_LOGGING", "");
  setEnv("KARVEN_PKCS11_LOG_FILE_NAME", "");
  setEnv("KARVEN_PKCS11_PKCS15_FLAGS", "");
}

// ---------------------------------------------------------------- mappings

bool ConfManager::readExtensions(bool seal)
{
  // Returns true only on an exception; a tree without this mapping is no error. Entries are added
  // to the set, never replaced, so what is already in memory wins over the file.
  const char* root = seal ? kSealMapping : kSignatureMapping;
  QSet<SignatureFileExtProfile>& mapping = seal ? sealExtensions : signatureExtensions;
  try {
    UniversalConfMgr::Iterator it;
    if (!tree.getIterator(it, root, UCM_KEY))
      return false;
    for (; !it.atEnd; ++it) {
      std::string name;
      it.getDescr(nullptr, &name, nullptr);
      // The iterator's key name may end with a backslash. It is cut so that the pattern is clean
      // and the node path below gets exactly one.
      if (!name.empty() && name.back() == '\\')
        name.pop_back();
      const QString pattern = QString::fromUtf8(name.c_str());
      const std::string node = root + name + "\\";
      long packaging = 0, format = 0;
      // An entry needs both values. One with only half of them is skipped, and the loop goes on
      // with the next pattern.
      if (!tree.getData((node + "SignatureDetached").c_str(), packaging, false))
        continue;
      if (!tree.getData((node + "SgnFormat").c_str(), format, false))
        continue;
      const SignatureFileExtProfile entry(pattern, static_cast<SgnFormatGui>(format), static_cast<SgnTypeGui>(packaging),
                                          isPredefinedPattern(pattern));
      if (!mapping.contains(entry))
        mapping.insert(entry);
    }
    return false;
  } catch (...) {
    return true;
  }
}

void ConfManager::setPredefinedExtensionsConfigIfNotSet()
{
  setPredefinedExtensionsConfigIfNotSet(&signatureExtensions);
  setPredefinedExtensionsConfigIfNotSet(&sealExtensions);
}

// Fills gaps only: the user's own entry for *.PDF stays, and the built-in one is added just where
// the pattern is missing.
void ConfManager::setPredefinedExtensionsConfigIfNotSet(QSet<SignatureFileExtProfile>* mapping)
{
  const SignatureFileExtProfile builtIn[] = {
      {QStringLiteral("*.XML"), SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, true},
      {QStringLiteral("*.PDF"), SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, true},
      {QStringLiteral("*.*"), SGN_FORMAT_XADES, SGN_TYPE_DETACHED, true},
  };
  for (const SignatureFileExtProfile& e : builtIn)
    if (!mapping->contains(e))
      mapping->insert(e);
}

// Changes the set in memory; the file follows with the next writeSettings. The same goes for the
// seal variant and the two clear methods.
void ConfManager::insertSignatureFileExtProfile(SignatureFileExtProfile& entry)
{
  insertReplacing(signatureExtensions, entry);
}

void ConfManager::insertSealFileExtProfile(SignatureFileExtProfile& entry) { insertReplacing(sealExtensions, entry); }

void ConfManager::clearSgnFileExtProfileMapping() { signatureExtensions.clear(); }

void ConfManager::clearSealFileExtProfileMapping() { sealExtensions.clear(); }

// ---------------------------------------------------------------- profiles

void ConfManager::testAndCopyProfiles()
{
  // Needs the GuiSigProfile that readSettings filled in. Without a user profile file it makes one
  // from the system's; otherwise, in the general build, it adds the system's further modules to
  // the user's profile. A missing system file throws, as do failed loads, so callers must be ready
  // to catch.
  const QString systemFile = getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString());
  const QString userFile = getProfileCfgFileName(PROFILE_MEDIA_USER, QString());
  if (!QFileInfo::exists(systemFile))
    throw std::runtime_error(
        local8(QCoreApplication::translate("QObject", "błąd otwarcia pliku z konfiguracją profili: '") + systemFile +
               QStringLiteral("'")));
  const std::string& p = GuiSigProfile;
  const std::string profile = "\\" + p + "\\";
  UniversalConfMgr s;
  s.loadFromFile(local8(systemFile).c_str());
  std::string db;
  // With an empty profile name `profile` would be just two backslashes, hence the check before
  // each use.
  if (!p.empty())
    s.getData((profile + "db").c_str(), db, false);

  // A profile that a file does not hold is not made there from a single value.
  if (!QFileInfo::exists(userFile)) {
    // The user's copy gets its database path under the home folder: keys.db becomes
    // /home/u/keys.db. These edits touch only `s` in memory, and the system file is not written.
    if (!p.empty() && s.doesPathExist(("\\" + p).c_str())) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      char stamp[32];
      // Fixed widths make 14 digits from year to second, so sorting the stamps as text sorts them
      // by time.
      std::snprintf(stamp, sizeof stamp, "%.4d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
      s.setData((profile + "db").c_str(), (QDir::homePath().toUtf8().toStdString() + "/" + db).c_str());
      s.setData((profile + "LASTPROFILEUPDATE").c_str(), stamp);
    }
    // Under the file's lock: a file another program made meanwhile is kept.
    UniversalConfMgr copied;
    // The whole system tree is copied, with every profile it holds and not only the chosen one.
    copied.updateFile(local8(userFile).c_str(), [&s](UniversalConfMgr& now) {
      if (now.isEmpty())
        now = s;
    });
    return;
  }
#if !defined(MORVELAN_TOLVOCONFIGURATION) && !defined(MORVELAN_REZEDE) && !defined(MORVELAN_ACTIVATOR)
  if (p.empty())
    return;
  // Puts the system's further modules behind the user's own; false when
  // there is nothing to add.
  auto addSystemModules = [&](UniversalConfMgr& u) {
    if (!u.doesPathExist(("\\" + p).c_str()))
      return false;
    std::string userList, systemList;
    // A profile without a module list (a key file's) gets none, and a
    // profile the system file lacks has no further modules to add.
    if (!u.getData((profile + "PKCS11LIBRARY").c_str(), userList, false))
      return false;
    // A list that already has a semicolon is left alone. This also stops a second run from adding
    // the same modules again, as the first run leaves one behind.
    if (userList.find(';') != std::string::npos)
      return false;
    if (!s.getData((profile + "PKCS11LIBRARY").c_str(), systemList, false))
      return false;
    // The first system module is dropped when more follow, as the user's own takes its place: a.so
    // with x.so;b.so;c.so gives a.so;b.so;c.so. A single system module is added whole: a.so with
    // b.so gives a.so;b.so.
    const size_t semicolon = systemList.find(';');
    const std::string rest = semicolon == std::string::npos ? systemList : systemList.substr(semicolon + 1);
    if (rest.empty())
      return false;
    u.setData((profile + "PKCS11Library").c_str(), (userList + ";" + rest).c_str());
    return true;
  };
  // A trial on a private copy first, so that the user's file is locked and updated only when there
  // is something to add.
  UniversalConfMgr u;
  u.loadFromFile(local8(userFile).c_str());
  if (!addSystemModules(u))
    return;
  // Again on the file as it is under its lock, so that a change another
  // writer made since the read above stays.
  u.updateFile(local8(userFile).c_str(), [&addSystemModules](UniversalConfMgr& now) { addSystemModules(now); });
#endif
}
