#pragma once
// The settings store of the graphical programs: every setting as a plain field,
// read from and written to the settings file "davuzudez.conf" (the user's
// hidden copy in the home directory over the system-wide one) through the
// core's registry-like configuration tree. The shell's keys lie under
// "\Settings\", the administrator's keys at the root (the system file supplies
// them where the user's file lacks them), the extension mappings under
// "\ExtensionsMapping\" and "\VardoExtensionsMapping\".
#include <QSet>
#include <QString>

#include <string>

#include "settings/SignatureFileExtProfile.h"
#include "src/src/config/univcfgmgr.h"
#include "src/src/profiles/mrvprofile_int.h"

class ConfManager {
public:
  // PIN policies of GuiPinQueryType.
  enum PinQueryType { PinKeepForDocuments = 0, PinAskEveryTime = 1, PinKeepForTime = 2 };

  // The defaults; registers the profile files of media 0 and 1 with the core.
  ConfManager();
  ~ConfManager();
  ConfManager(const ConfManager&) = delete;
  ConfManager& operator=(const ConfManager&) = delete;

  // The settings file of a medium: 0 the user's hidden file, 1 the file of the
  // system folder, 2 the location itself; empty for any other medium.
  static QString getSignerCfgFileName(ProfileMedia medium, const QString& location);
  // The profile file of a medium by the same rules ("davuzudezprofiles.conf").
  static QString getProfileCfgFileName(ProfileMedia medium, const QString& location);

  // Loads a medium's file into the tree and reads it; false when the tree
  // holds no settings, names no signing profile, or anything failed.
  bool loadConfiguration(ProfileMedia medium, const std::string& location, bool upgradeFlag);
  // Fills the fields from the tree; true when no signing profile name was read.
  bool readSettings();
  // Puts the fields into the tree and saves it to the file last loaded.
  bool writeSettings();
  // Writes the whole tree to the medium's file; false on any failure, with
  // the file and the reason in lastSaveError (the old file stays whole then).
  bool saveConfiguration(ProfileMedia medium, const std::string& location);
  // The one-time upgrade of the settings version; the save's result, false
  // when the stored version is not older.
  bool updateSettingsIfNeeded(bool flag);
  // The settings version this program writes; a file that records it (or a
  // later one) is not upgraded at start-up.
  static const char* configVersion();

  QString getLanguageFromSignerUserConfig() const;
  // The language the home's settings name, read from their files before
  // any settings are loaded (the user's, else the system's); empty when
  // neither names one. A program sets it before its first text.
  static QString homeLanguage();
  // Stores the language alone; false on a failed save, with the file and the
  // reason in lastSaveError.
  bool saveLanguageToSignerUserConfig(const QString& code);
  bool saveTolvoConfig();
  bool savePinPolicy();

  void setDefaultCertificateId(std::string id);
  // Clears the default certificate and writes the settings.
  bool resetDefaultCertificate();

  // setenv when the value is non-empty, else unsetenv; true on failure.
  static bool setEnv(const char* name, const char* value);
  void turnOnPkcs11Logging();
  void turnOffPkcs11Logging();

  // Extension mappings. readExtensions gives true when an exception ended the walk.
  bool readExtensions(bool seal);
  void setPredefinedExtensionsConfigIfNotSet();
  void setPredefinedExtensionsConfigIfNotSet(QSet<SignatureFileExtProfile>* mapping);
  void insertSignatureFileExtProfile(SignatureFileExtProfile& entry);
  void insertSealFileExtProfile(SignatureFileExtProfile& entry);
  void clearSgnFileExtProfileMapping();
  void clearSealFileExtProfileMapping();
  // Copies the system profiles to the user's profile file when the user has
  // none; in the signing program puts the system's further PKCS#11 modules
  // behind the user's own. std::runtime_error when the system file is missing.
  void testAndCopyProfiles();

  // ---- settings under "\Settings\", named as stored
  long Timestamp = 5;      // signature form of signatures (4 BES ... 12 A)
  long SealTimestamp = 5;  // the same for seals
  bool NoDefaultProfile = true;
  // Output folders, each with its switch (ProcessToDirectories).
  bool ProtFilesOutDirectoryOn = false;
  QString ProtFilesOutDirectory;
  bool UnprotFilesOutDirectoryOn = false;
  QString UnprotFilesOutDirectory;
  bool SealFilesOutDirectoryOn = false;
  QString SealFilesOutDirectory;
  bool GuiCheckUpdate = true;
  long GuiCommitmentType = 0;
  long GuiCadesExtenstion = 0;  // 0 ".sig", 1 ".p7m"
  bool GuiEnvelopeXmlDocAsBinary = false;
  bool GuiCheckSgnCert = true;
  bool SigningCertificateV2 = false;
  bool GuiAddGraphSign = true;
  bool GuiAddGraphSeal = true;
  // The smallest visible signature the placement takes, in millimetres of
  // the page (width, height); read only, 1 .. 500, else the default.
  long GuiGraphSignMinWidthMm = 20;
  long GuiGraphSignMinHeightMm = 10;
  QString GuiLastConfigUpdate;
  QString GuiLastVersionLabel;
  QString FileChooserDirectory;
  bool DontUseNativeFileDialogs = true;
  QString GuiLang;
  long GuiHash = 4;
  long GuiSealHash = 4;
  long GuiSym = 6;
  long CadesArchiveDigestMethod = 0;
  long CreateRefArchiveForm = 1;
  long GuiNetTimeout = 5;
  long GuiPinQueryType = PinKeepForDocuments;
  long GuiKeepPinMinutes = 0;  // held in seconds, stored in minutes
  // Read from this tree, else from the system tree.
  std::string GuiTolvoConfigurationPath;
  std::string GuiTolvoCaCertPath;
  std::string GuiTolvoSubCaCertPath;

  // ---- keys at the root (this tree first, else the system file)
  std::string GuiSigProfile;
  std::string GuiUpdateHost;
  std::string GuiUpdateDoc;
  long GuiUpdatePort = 0;
  long GuiVerifyAskPin = 0;
  std::string GuiCardHost;
  std::string GuiCardServiceCertPath;
  long GuiAllwaysAskForCard = 0;  // the system file only
  std::string GuiRezedeificationHost;
  std::string GuiRezedeificationHostCertificateService;
  std::string GuiRezedeificationHostNonQual;
  std::string GuiRezedeificationHostNonQualCertificateService;
  std::string GuiRezedeificationTlsCertPath;  // files separated by '|'
  // Connect, send and receive limit of the card and recertification
  // services' clients, in seconds.
  long GuiServiceTimeout = 30;
  // The help line of the services' error texts: "telephone|e-mail".
  std::string GuiHelpLine = "+48 000 000 000|pomoc@dalvon.invalid";
  // The certification authority's pages the personal-data information of a
  // renewal names: the form that withdraws a consent, the privacy policy.
  // An empty stored value keeps the default.
  static constexpr const char kDalvonConsentWithdrawalUrl[] = "https://www.morvelan.example/zgody/wycofanie-zgody/";
  static constexpr const char kDalvonPrivacyPolicyUrl[] = "https://www.morvelan.example/polityka-prywatnosci/";
  std::string GuiDalvonConsentWithdrawalUrl = kDalvonConsentWithdrawalUrl;
  std::string GuiDalvonPrivacyPolicyUrl = kDalvonPrivacyPolicyUrl;
  // The e-mail address a non-qualified renewal sends (no contact data is
  // asked for there).
  std::string GuiRezedePlaceholderMail = "rezede-nq@dalvon.invalid";
  long GuiActivatorPinMinLength = 0;
  long GuiActivatorPukMinLength = 0;
  // The AES-128 key of the activation codes: 32 hexadecimal digits.
  std::string GuiActivationCodeKey;
  long CommonProfiles = 0;        // the system file only
  std::string LASTPROFILEUPDATE;  // the system file only
  std::string INSTALLTIME;        // the system file only

  // ---- not stored
  QSet<SignatureFileExtProfile> signatureExtensions;
  QSet<SignatureFileExtProfile> sealExtensions;
  QString outputFolder;  // of the operation under way; empty: next to the inputs
  // The signature policy of the current run (settings' policy page): the
  // switch, the dotted identifier, its URL, the Base64 digest and the digest's
  // algorithm in the interface's numbering.
  bool SigPolicyOn = false;
  std::string SigPolicyId;
  std::string SigPolicyUrl;
  std::string SigPolicyHash;
  long SigPolicyHashAlgo = 0;
  std::string chosenCertificateId;  // the certificate chosen for signing
  std::string defaultCertificateId;
  bool defaultCertificateSet = false;
  bool pkcs11LoggingOn = false;
  QString pkcs11LogFileName;  // pattern of the module's log files
  ProfileMedia profileMedia = PROFILE_MEDIA_USER;
  std::string lastLoadedPath;  // UTF-8 path of the file last loaded
  QString lastSaveError;       // file and translated reason of the last failed save
  UniversalConfMgr tree;

private:
  // The tree as this program last read or wrote the file savedFile: a save to
  // that file writes only what changed since, over what the file holds then
  // (another window's or program's changes stay).
  UniversalConfMgr savedTree;
  std::string savedFile;
};
