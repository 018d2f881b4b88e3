#pragma once
// The activation code of a new card: one line of ";"-separated fields in an
// unversioned form (transport code, vector, certificate and token-name pairs)
// and a versioned form ("V1"/"V2", card serial number, transport code or an
// IDPrime card's encrypted current codes). Certificates and secrets are
// AES-128-CBC under the issuer's key, which the settings hold as 32
// hexadecimal digits. No widget here: the card activation window and the
// renewal show the message this parse returns.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "signcert.h"

// What a code yields. A refused code keeps what was read before the fault
// (the `has...` flags tell which of the single values were reached).
struct ActivationCodeContent {
  ActivationCodeContent() = default;
  ~ActivationCodeContent();
  ActivationCodeContent(const ActivationCodeContent&) = delete;
  ActivationCodeContent& operator=(const ActivationCodeContent&) = delete;

  bool hasTransportCode = false;
  bool hasCardSerial = false;
  QString transportCode;
  QString cardSerial;
  std::vector<SignedCertificate> userCertificates;
  QStringList tokenNames;
  // The decrypted current codes of a versioned code without transport code,
  // in this order; `secretsRead` of them were reached.
  QString cardPin;
  QString signPin;
  QString cardPuk;
  int secretsRead = 0;
  // More than one token name (set on an accepted code only).
  bool twoPins = false;
};

// Parses `code` (with its leading ";"). True when accepted; false with
// `message` the translated reason, or empty when the text does not begin with
// ";" (refused silently). `renewalMode`: the recertification service's code,
// exactly seven versioned fields and no certificate. `keyHex`: the AES key;
// without one (the setting is missing) every code is refused with a text that
// names the setting; one of another length or with other characters decrypts
// nothing.
bool parseActivationCode(const QString& code, bool renewalMode, const std::string& keyHex,
                         ActivationCodeContent& out, QString& message);

// One encrypted secret field (Latin-1 bytes of Base64: the vector, then the
// ciphertext) into `secret`; false with the translated reason.
bool decryptActivationSecret(const QByteArray& field, const std::string& keyHex, QString& secret, QString& message);

// One certificate's ciphertext (Base64 already removed) under the shared
// vector: true when the plaintext is exactly one DER certificate.
bool decryptUserCert(const QByteArray& cipherText, const QByteArray& iv, const std::string& keyHex,
                     SignedCertificate& certificate);
