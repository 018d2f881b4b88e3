#include "activation/ActivationCode.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

#include "LvEcbCbc.h"
#include "engine/MVSecret.h"

namespace {

constexpr int kBlock = 16;
// Shortest Base64 text of a secret field: more than a bare vector.
constexpr int kMinSecretField = 17;

QString formatError(const char* reason)
{
  // The window's context: both programs and the window share these texts.
  return QCoreApplication::translate("ActivateCardDialog", reason);
}

const char kBadCount[] = QT_TRANSLATE_NOOP("ActivateCardDialog",
                                           "Nieprawidłowy format pliku z kodem aktywacyjnym (błędna liczba tokenów)");
const char kEmptyIv[] = QT_TRANSLATE_NOOP("ActivateCardDialog",
                                          "Nieprawidłowy format pliku z kodem aktywacyjnym (pusty iv)");
const char kEmptyCert[] = QT_TRANSLATE_NOOP("ActivateCardDialog",
                                            "Nieprawidłowy format pliku z kodem aktywacyjnym (pusty certyfikat)");
const char kCertDecrypt[] = QT_TRANSLATE_NOOP("ActivateCardDialog",
                                              "Nieprawidłowy format pliku z kodem aktywacyjnym (błąd deszyfrowania)");
const char kPinLength[] = QT_TRANSLATE_NOOP("ActivateCardDialog",
                                            "Nieprawidłowy format pliku z kodem aktywacyjnym (błędna długość PIN'u)");
const char kNoKey[] = QT_TRANSLATE_NOOP(
    "ActivateCardDialog",
    "Konfiguracja: Brak klucza kodów aktywacyjnych (ustawienie GuiActivationCodeKey). Nie można odczytać kodu.");
const char kPinDecrypt[] = QT_TRANSLATE_NOOP(
    "ActivateCardDialog", "Nieprawidłowy format pliku z kodem aktywacyjnym (nie można odszyfrować PIN'u)");

// The key of 32 hexadecimal digits (either case) into `key`; false, with
// nothing kept, for any other text.
bool keyFromHex(const std::string& hex, unsigned char (&key)[kBlock])
{
  if (hex.size() != 2 * kBlock)
    return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < kBlock; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      explicit_bzero(key, sizeof key);
      return false;
    }
    key[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

// AES-128-CBC with PKCS #7 padding in one call; false on any cipher failure
// (no key, short vector, no or partial ciphertext, wrong padding). The key's
// stack copy and the work buffer are wiped whatever the outcome.
bool decryptAesCbc(const std::string& keyHex, const QByteArray& iv, const QByteArray& cipherText, QByteArray& plain)
{
  mvWipe(plain);
  if (iv.size() < kBlock || cipherText.isEmpty() || cipherText.size() % kBlock != 0)
    return false;
  unsigned char key[kBlock];
  if (!keyFromHex(keyHex, key))
    return false;
  QByteArray out(cipherText.size(), '\0');
  bool ok = false;
  try {
    LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_PKCS7);
    cbc.setKey(key, kBlock);
    const unsigned int n =
        cbc.process(LV_SYM_ENC_DIR_DECRYPT, reinterpret_cast<const unsigned char*>(iv.constData()), kBlock,
                    reinterpret_cast<const unsigned char*>(cipherText.constData()),
                    static_cast<unsigned int>(cipherText.size()), reinterpret_cast<unsigned char*>(out.data()));
    if (n <= static_cast<unsigned int>(out.size())) {
      plain = QByteArray(out.constData(), static_cast<int>(n));
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  explicit_bzero(out.data(), static_cast<std::size_t>(out.size()));
  explicit_bzero(key, sizeof key);
  return ok;
}

QByteArray fromBase64Field(const QString& field) { return QByteArray::fromBase64(field.toLatin1()); }

// One certificate field (Base64 of the ciphertext) appended to `out`; the
// unversioned form checks the vector only once a certificate field decoded.
bool readCertificate(const QString& field, const QByteArray& iv, bool checkIvHere, const std::string& keyHex,
                     ActivationCodeContent& out, QString& message)
{
  const QByteArray cipherText = fromBase64Field(field);
  if (cipherText.isEmpty()) {
    message = formatError(kEmptyCert);
    return false;
  }
  if (checkIvHere && iv.isEmpty()) {
    message = formatError(kEmptyIv);
    return false;
  }
  // Without the key nothing decrypts: that is the settings' fault, not the
  // code's.
  if (keyHex.empty()) {
    message = formatError(kNoKey);
    return false;
  }
  SignedCertificate certificate;
  if (!decryptUserCert(cipherText, iv, keyHex, certificate)) {
    message = formatError(kCertDecrypt);
    return false;
  }
  out.userCertificates.push_back(certificate);
  return true;
}

// The three encrypted current codes, in this order; the first failure ends.
bool readSecrets(const QStringList& fields, int first, const std::string& keyHex, ActivationCodeContent& out,
                 QString& message)
{
  QString* const targets[] = {&out.cardPin, &out.signPin, &out.cardPuk};
  for (int k = 0; k < 3; ++k) {
    if (!decryptActivationSecret(fields[first + k].toLatin1(), keyHex, *targets[k], message))
      return false;
    out.secretsRead = k + 1;
  }
  return true;
}

bool parseVersioned(const QStringList& fields, bool renewalMode, const std::string& keyHex,
                    ActivationCodeContent& out, QString& message)
{
  const int n = fields.size();
  // Fewer than five fields hold no vector and nothing after it.
  if (renewalMode ? n != 7 : !(n > 8 || n % 2 == 1) || n < 5) {
    message = formatError(kBadCount);
    return false;
  }
  // Without transport code the pairs end before the three secret fields:
  // 7 + 2k fields, else a name would be the first secret.
  if (!renewalMode && fields[2].isEmpty() && (n < 7 || (n - 7) % 2 != 0)) {
    message = formatError(kBadCount);
    return false;
  }
  out.cardSerial = fields[1];
  out.hasCardSerial = true;
  const QByteArray iv = fromBase64Field(fields[3]);
  if (iv.isEmpty()) {
    message = formatError(kEmptyIv);
    return false;
  }
  if (!fields[2].isEmpty()) {
    mvWipe(out.transportCode);
    mvAppendCopy(out.transportCode, fields[2]);
    out.hasTransportCode = true;
    if (renewalMode)
      return true;
    for (int i = 4; i < n && !fields[i].isEmpty(); i += 2) {
      // A certificate without its name field: the pairs do not fill the list.
      if (i + 1 >= n) {
        message = formatError(kBadCount);
        return false;
      }
      if (!readCertificate(fields[i], iv, false, keyHex, out, message))
        return false;
      out.tokenNames.append(fields[i + 1]);
    }
    return true;
  }
  if (!renewalMode) {
    for (int i = 4; i < n - 3; i += 2) {
      if (!readCertificate(fields[i], iv, false, keyHex, out, message))
        return false;
      out.tokenNames.append(fields[i + 1]);
    }
  }
  return readSecrets(fields, n - 3, keyHex, out, message);
}

bool parseUnversioned(const QStringList& fields, const std::string& keyHex, ActivationCodeContent& out,
                      QString& message)
{
  const int n = fields.size();
  if (!(n == 3 || (n >= 4 && n % 2 == 0))) {
    message = formatError(kBadCount);
    return false;
  }
  mvWipe(out.transportCode);
  mvAppendCopy(out.transportCode, fields[0]);
  out.hasTransportCode = true;
  const QByteArray iv = fromBase64Field(fields[1]);
  for (int i = 2; i < n; i += 2) {
    if (!readCertificate(fields[i], iv, true, keyHex, out, message))
      return false;
    if (i < n - 1)
      out.tokenNames.append(fields[i + 1]);
  }
  return true;
}

}  // namespace

ActivationCodeContent::~ActivationCodeContent()
{
  for (QString* s : {&cardPin, &signPin, &cardPuk, &transportCode})
    mvWipe(*s);
}

bool decryptUserCert(const QByteArray& cipherText, const QByteArray& iv, const std::string& keyHex,
                     SignedCertificate& certificate)
{
  QByteArray der;
  if (!decryptAesCbc(keyHex, iv, cipherText, der) || der.isEmpty())
    return false;
  // The plaintext is one certificate and nothing after it.
  const long length = static_cast<long>(der.size());
  const bool ok = certificate.readFromBuff(der.constData(), length, 0) == length;
  mvWipe(der);
  return ok;
}

bool decryptActivationSecret(const QByteArray& field, const std::string& keyHex, QString& secret, QString& message)
{
  if (field.size() < kMinSecretField) {
    message = formatError(kPinLength);
    return false;
  }
  if (keyHex.empty()) {
    message = formatError(kNoKey);
    return false;
  }
  QByteArray decoded = QByteArray::fromBase64(field);
  QByteArray iv = decoded.left(kBlock);
  QByteArray cipherText = decoded.mid(kBlock);
  QByteArray plain;
  const bool ok = decryptAesCbc(keyHex, iv, cipherText, plain);
  for (QByteArray* b : {&decoded, &iv, &cipherText})
    mvWipe(*b);
  if (!ok || plain.isEmpty()) {
    mvWipe(plain);
    message = formatError(kPinDecrypt);
    return false;
  }
  mvWipe(secret);
  secret = QString::fromLatin1(plain);
  mvWipe(plain);
  return true;
}

bool parseActivationCode(const QString& code, bool renewalMode, const std::string& keyHex,
                         ActivationCodeContent& out, QString& message)
{
  message.clear();
  out.userCertificates.clear();
  out.tokenNames.clear();
  if (!code.startsWith(QLatin1Char(';')))
    return false;
  QString body = code.mid(1);
  QStringList fields = body.split(QLatin1Char(';'), Qt::KeepEmptyParts);
  mvWipe(body);
  const bool versioned = fields[0] == QLatin1String("V1") || fields[0] == QLatin1String("V2");
  const bool ok = versioned ? parseVersioned(fields, renewalMode, keyHex, out, message)
                            : parseUnversioned(fields, keyHex, out, message);
  if (ok)
    out.twoPins = out.tokenNames.size() > 1;
  // The fields are copies of the code's text: the transport code's field
  // goes wiped (the content keeps a copy of its own).
  const int transport = versioned ? 2 : 0;
  if (transport < fields.size())
    mvWipeInPlace(fields[transport]);
  return ok;
}
