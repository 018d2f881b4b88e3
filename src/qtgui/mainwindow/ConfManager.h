#pragma once
// The settings store of the graphical programs: every setting as a plain field,
// read from and written to the settings file "davuzudez.conf" (the user's
// hidden copy in the home directory over the system-wide one) through the
// core's registry-like configuration tree, under the node "\Settings\".
#include <map>
#include <string>

#include "settings/SignatureFileExtProfile.h"
#include "src/src/profiles/mrvprofile.h"

class ConfManager {
public:
  // Built with the defaults; nothing is read until loadConfiguration.
  ConfManager();

  // PIN policies of GuiPinQueryType.
  enum PinQueryType { PinKeepForDocuments = 0, PinAskEveryTime = 1, PinKeepForTime = 2 };

  // Reads a settings file into the store: medium 1 the system-wide file, 0 the
  // user's; an empty name means the medium's default file. A missing file
  // leaves the settings as they are; `update` is reserved for the upgrade.
  void loadConfiguration(ProfileMedia media, const std::string& name, bool update);
  // Writes every setting to the user's settings file.
  void writeSettings();
  // Stores the PIN policy (GuiPinQueryType and the keep time); false when the
  // settings file cannot be written.
  bool savePinPolicy();
  // Upgrades stored settings once per configuration version; true when an
  // upgrade was made.
  bool updateSettingsIfNeeded(bool save);
  // Adds the predefined extension mappings when they are missing.
  void setPredefinedExtensionsConfigIfNotSet();
  // Checks the profile file of the user and copies the system-wide profile
  // file there when the user has none; throws std::runtime_error when the copy
  // fails.
  void testAndCopyProfiles();
  // The path of the profile file of a medium (an empty name: its default
  // file), with the home directory expanded.
  std::string getProfileCfgFileName(ProfileMedia media, const std::string& name) const;
  // GuiLang as the user's settings file holds it (empty when it has none).
  std::string getLanguageFromSignerUserConfig() const;

  void setDefaultCertificateId(std::string id);
  // Clears the default certificate and writes the settings file.
  void resetDefaultCertificate();

  // The settings files of the two media.
  static std::string settingsFileName(ProfileMedia media);

  // Settings, named as stored.
  bool NoDefaultProfile = false;
  std::string GuiSigProfile;
  std::string GuiLastVersionLabel;
  std::string GuiLang;
  long GuiNetTimeout = 0;
  long GuiHash = 4;
  long GuiSym = 4;
  long GuiCommitmentType = 0;
  long GuiPinQueryType = PinKeepForDocuments;
  long GuiKeepPinMinutes = 0;  // the PIN keep time, held in seconds
  bool GuiCheckSgnCert = false;
  bool GuiEnvelopeXmlDocAsBinary = false;
  bool SigningCertificateV2 = false;
  long CadesArchiveDigestMethod = 0;
  bool GuiAddGraphSign = false;
  bool GuiAddGraphSeal = false;
  std::string GuiCardServiceCertPath;  // certificate paths separated by "|"
  long Timestamp = 5;                  // signature level of signatures
  long SealTimestamp = 5;              // signature level of seals
  long GuiCadesExtenstion = 0;
  bool defaultCertificateSet = false;
  std::string defaultCertificateId;
  // The extension mappings of signatures and of seals, by extension pattern.
  std::map<std::string, SignatureFileExtProfile> signatureExtensions;
  std::map<std::string, SignatureFileExtProfile> sealExtensions;

  // Values of the current run, never saved.
  // The signature policy set by the settings' policy page: the switch, the
  // policy identifier (dotted), its URL, the Base64 digest of the policy and
  // the digest's algorithm in the interface's numbering.
  bool SigPolicyOn = false;
  std::string SigPolicyId;
  std::string SigPolicyUrl;
  std::string SigPolicyHash;
  long SigPolicyHashAlgo = 0;
  std::string outputFolder;          // empty: results go next to their inputs
  std::string chosenCertificateId;   // in/out of the certificate selection
};
