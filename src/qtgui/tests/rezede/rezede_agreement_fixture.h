#pragma once
// A foreign authority's signed application on SoftHSM: python3-cryptography
// makes the keys and certificates (the certificate being renewed, the
// service's signing certificate, renewed certificates for the new card's key,
// the old key and an unrelated key); the application PDFs get their 2 or 3
// signatures from the renewal's own PAdES signing (the service's first, then
// the new card's through its temporary certificate, then the old card's) and
// pdfsig confirms each one. The recertification and certificate doubles run
// per test; every dialog the renewal opens is answered, noted and shot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextCodec>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcceptRezedeificationParametersDialog.h"
#include "MailDialog.h"
#include "RezedeTolvoActivationDialog.h"
#include "RezedeificationForeignCaDialog.h"
#include "RezedeificationParametersDialog.h"
#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "cardservice/cardsvc_fixture.h"
#include "cards/Pkcs11Utils.h"
#include "cards/softhsm_fixture.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "rezede_manager_fixture.h"
#include "rezede_profiles.h"
#include "src/api/core/optapi_int.h"
#include "src/src/tests/tls/tls_peer.h"
#include "suite_pdf.h"

namespace agreementtest {

inline constexpr const char* kPin = "1234";
inline constexpr const char* kOldToken = "KARVEN Stary";
inline constexpr const char* kServiceToken = "Usluga";
inline constexpr const char* kNewToken = "Nowa";

inline const char kMakeMaterial[] = R"PY(
import datetime
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa

now = datetime.datetime.now(datetime.timezone.utc)
day = datetime.timedelta(days=1)
ca = rsa.generate_private_key(public_exponent=65537, key_size=2048)
keys = {n: rsa.generate_private_key(public_exponent=65537, key_size=2048) for n in ("old", "new", "svc", "other")}
for n, k in keys.items():
    open(n + ".key", "wb").write(k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                 serialization.NoEncryption()))
    open(n + ".pub", "wb").write(k.public_key().public_bytes(serialization.Encoding.DER,
                                                             serialization.PublicFormat.SubjectPublicKeyInfo))
    # RFC 5280's first method: SHA-1 of the subjectPublicKey bits.
    open(n + ".kid", "w").write(x509.SubjectKeyIdentifier.from_public_key(k.public_key()).digest.hex())

def cert(out, key, cn, start, days):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    c = (x509.CertificateBuilder().subject_name(name)
         .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Inne Centrum CA")]))
         .public_key(keys[key].public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(start).not_valid_after(start + days * day)
         .add_extension(x509.KeyUsage(True, True, False, False, False, False, False, False, False), critical=True)
         .sign(ca, hashes.SHA256()))
    open(out + ".pem", "wb").write(c.public_bytes(serialization.Encoding.PEM))
    open(out + ".der", "wb").write(c.public_bytes(serialization.Encoding.DER))

cert("oldCert", "old", "Jan Stary", now - 300 * day, 330)
cert("svcCert", "svc", "Usluga wnioskow", now - day, 300)
cert("renewedNew", "new", "Jan Nowy", now - day, 700)
cert("renewedOld", "old", "Jan Odnowiony", now - day, 700)
cert("renewedOther", "other", "Ktos Inny", now - day, 700)
)PY";

// The SHA-256 digest of what signature `index` (in the file's order) signs:
// the two ranges its /ByteRange names, in Base64.
inline const char kRangeDigest[] = R"PY(
import base64, hashlib, re, sys
data = open(sys.argv[1], "rb").read()
ranges = re.findall(rb"/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\]", data)
a, b, c, d = (int(x) for x in ranges[int(sys.argv[2])])
print(base64.b64encode(hashlib.sha256(data[a:a + b] + data[c:c + d]).digest()).decode())
)PY";

// Replaces the value of the file's only signature by openssl's CMS
// signature with the service's key: content type, signing time and message
// digest signed, no signing-certificate attribute. The service sizes the
// slot to the signature it makes, as its own signing does: one signature
// made first tells the size, the update is laid out again with a slot of
// that size (the byte ranges, the offsets of its cross-reference section
// and startxref moved with it), and the signature made over its ranges
// fills it.
// With "partly" the certificate is one of the same key that expired a month
// ago, and openssl's time stamp of the signature value joins it as an
// unsigned attribute: a signature valid when stamped whose certificate has
// since expired, with no revocation data to show it was valid until then.
inline const char kResignPlain[] = R"PY(
import datetime, re, subprocess, sys
from cryptography import x509
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa

partly = len(sys.argv) > 3 and sys.argv[3] == "partly"
data = open(sys.argv[1], "rb").read()
byte_range = re.search(rb"/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\]", data)
a, b, c, d = (int(x) for x in byte_range.groups())
assert a == 0 and c + d == len(data), "not the only update's signature"

def layout(width):
    # The file with a slot of `width` octets ("<", hex digits, ">") where the
    # old slot stood; everything after it moves by the difference.
    shift = width - (c - b)
    out = data[:b] + b"<" + b"0" * (width - 2) + b">" + data[c:]
    at = [m for m in re.finditer(rb"startxref\s+(\d+)", out)][-1]
    table = int(at.group(1))
    assert table > c, "the cross-reference section is not after the slot"
    moved = str(table + shift).encode()
    out = out[:at.start(1)] + moved + out[at.end(1):]
    section = out.index(b"trailer", table + shift)
    rows = re.sub(rb"(\d{10}) (\d{5}) n",
                  lambda m: (b"%010d" % (int(m.group(1)) + (shift if int(m.group(1)) > c else 0))) + b" " +
                  m.group(2) + b" n", out[table + shift:section])
    out = out[:table + shift] + rows + out[section:]
    ranges = b"/ByteRange [0 %d %d %d" % (b, b + width, len(out) - b - width)
    room = byte_range.end() - byte_range.start()
    assert len(ranges) < room
    out = out[:byte_range.start()] + ranges + b" " * (room - 1 - len(ranges)) + b"]" + out[byte_range.end():]
    return out

def issue(out, key, cn, start, end, tsa=False):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    builder = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
               .serial_number(x509.random_serial_number()).not_valid_before(start).not_valid_after(end))
    if tsa:
        builder = builder.add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.TIME_STAMPING]), critical=True)
    open(out, "wb").write(builder.sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.PEM))

signer = "svcCert.pem"
if partly:
    now = datetime.datetime.now(datetime.timezone.utc)
    day = datetime.timedelta(days=1)
    svc = serialization.load_pem_private_key(open("svc.key", "rb").read(), None)
    issue("svcExpired.pem", svc, "Usluga wnioskow", now - 400 * day, now - 30 * day)
    tsa = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    open("tsa.key", "wb").write(tsa.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                  serialization.NoEncryption()))
    issue("tsa.pem", tsa, "Znacznik czasu", now - day, now + 300 * day, tsa=True)
    signer = "svcExpired.pem"

def tlv(buf, at):
    # (tag, header length, value length) of the DER element at `at`.
    tag, n = buf[at], buf[at + 1]
    if n < 0x80:
        return tag, 2, n
    k = n & 0x7F
    return tag, 2 + k, int.from_bytes(buf[at + 2:at + 2 + k], "big")

def children(buf, at):
    tag, h, n = tlv(buf, at)
    out, p = [], at + h
    while p < at + h + n:
        ct, ch, cn = tlv(buf, p)
        out.append(p)
        p += ch + cn
    return out

def element(tag, value):
    n = len(value)
    size = bytes([n]) if n < 0x80 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag]) + size + value

def whole(buf, at):
    tag, h, n = tlv(buf, at)
    return buf[at:at + h + n]

def service_signature(covered):
    # The service's CMS signature of the bytes `covered`.
    open("range.bin", "wb").write(covered)
    subprocess.run(["openssl", "cms", "-sign", "-binary", "-in", "range.bin", "-signer", signer, "-inkey",
                    "svc.key", "-md", "sha256", "-nosmimecap", "-outform", "DER", "-out", "plain.der"], check=True)
    cms = open("plain.der", "rb").read()
    if partly:
        # ContentInfo > [0] > SignedData > signerInfos (its last element) > the one SignerInfo.
        explicit = children(cms, 0)[1]
        signed = children(cms, explicit)[0]
        infos = children(cms, signed)[-1]
        info = children(cms, infos)[0]
        fields = children(cms, info)
        value = next(f for f in fields if cms[f] == 0x04)
        tag, h, n = tlv(cms, value)
        open("sig.bin", "wb").write(cms[value + h:value + h + n])
        open("ts.cnf", "w").write("[tsa]\ndefault_tsa = t\n[t]\nserial = tsaserial\nsigner_digest = sha256\n"
                                  "default_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n")
        open("tsaserial", "w").write("01\n")
        subprocess.run(["openssl", "ts", "-query", "-data", "sig.bin", "-sha256", "-cert", "-out", "q.tsq"], check=True)
        subprocess.run(["openssl", "ts", "-reply", "-config", "ts.cnf", "-queryfile", "q.tsq", "-inkey", "tsa.key",
                        "-signer", "tsa.pem", "-token_out", "-out", "token.der"], check=True)
        stamp_oid = bytes.fromhex("060B2A864886F70D010910020E")  # id-aa-signatureTimeStampToken
        attribute = element(0x30, stamp_oid + element(0x31, open("token.der", "rb").read()))
        new_info = element(0x30, b"".join(whole(cms, f) for f in fields) + element(0xA1, attribute))
        new_infos = element(0x31, new_info)
        signed_fields = children(cms, signed)
        new_signed = element(0x30, b"".join(whole(cms, f) for f in signed_fields[:-1]) + new_infos)
        cms = element(0x30, whole(cms, children(cms, 0)[0]) + element(0xA0, new_signed))
    return cms

# The size, from a signature of the ranges as they stand; then the one
# written, over the ranges of the slot sized to it (with room for a time
# stamp answer a few octets longer).
width = 2 * (len(service_signature(data[:b] + data[c:])) + 64) + 2
out = layout(width)
cms = service_signature(out[:b] + out[b + width:])
value = cms.hex().upper().encode()
assert len(value) <= width - 2
open(sys.argv[2], "wb").write(out[:b + 1] + value + b"0" * (width - 2 - len(value)) + out[b + width - 1:])
)PY";

// How the dialogs of one run are answered.
struct Answers {
  QString file;                // typed into the chooser; empty: the chooser is closed
  bool pickInFileDialog = false;  // picked through the chooser's file dialog instead
  QMessageBox::StandardButton question = QMessageBox::No;  // the pause and cancel questions
  bool closeInstallCode = false;  // the install-code dialog closed
  bool closeContact = false;      // the contact-data dialog closed (once)
  bool closeSummary = false;      // the final summary closed (once)
  QString phone;                  // typed into the contact-data dialog
};

class AgreementFixture : public cardtest::SoftHsmTest {
protected:
  void SetUp() override
  {
    cardtest::SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    savedCodec = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    suitetest::writeFile(dir.file("make.py"), kMakeMaterial);
    suitetest::writeFile(dir.file("range.py"), kRangeDigest);
    ASSERT_TRUE(suitetest::run(dir, "python3 make.py"));
    const std::string login = std::string("--login --pin ") + kPin + " --token-label ";
    ASSERT_TRUE(makeToken(kOldToken, kPin));
    ASSERT_TRUE(tool(login + "'" + kOldToken + "' --write-object old.key --type privkey --id 01"));
    ASSERT_TRUE(tool(login + "'" + kOldToken + "' --write-object old.pub --type pubkey --id 01"));
    ASSERT_TRUE(tool(login + "'" + kOldToken + "' --write-object oldCert.der --type cert --id 01"));
    ASSERT_TRUE(makeToken(kServiceToken, kPin));
    ASSERT_TRUE(tool(login + kServiceToken + " --write-object svc.key --type privkey --id 02"));
    ASSERT_TRUE(tool(login + kServiceToken + " --write-object svc.pub --type pubkey --id 02"));
    ASSERT_TRUE(tool(login + kServiceToken + " --write-object svcCert.der --type cert --id 02"));
    // The new card's key is known by its key identifier, as the maker's cards do.
    ASSERT_TRUE(makeToken(kNewToken, kPin));
    ASSERT_TRUE(tool(login + kNewToken + " --write-object new.key --type privkey --id " + file("new.kid")));
    ASSERT_TRUE(tool(login + kNewToken + " --write-object new.pub --type pubkey --id " + file("new.kid")));
    PKCS11Device::unloadHandles();
    logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
  }
  void TearDown() override
  {
    manager.reset();
    gui.reset();
    rezede.reset();
    certificate.reset();
    if (savedCodec != nullptr)
      QTextCodec::setCodecForLocale(savedCodec);
    cardtest::SoftHsmTest::TearDown();
  }

  std::string file(const std::string& name) const { return suitetest::readFile<std::string>(dir.file(name)); }
  QByteArray bytes(const std::string& name) const { return QByteArray::fromStdString(file(name)); }
  QString path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }

  // The doubles scripted with `script`, the context over SoftHSM, a manager
  // initialised against the service, in a foreign authority's session with
  // the carrier `carrier`.
  void start(int carrier, const std::map<std::string, std::string>& script = {})
  {
    manager.reset();
    gui.reset();
    svctest::DoubleOptions options;
    // Any program version is new enough.
    options.script = {{"getRezedeificationParameters", "version:0"}};
    for (const auto& row : script)
      options.script[row.first] = row.second;
    rezede = std::make_unique<svctest::ServiceDouble>(REZEDE_SERVICE_DOUBLE, options);
    certificate = std::make_unique<svctest::ServiceDouble>(CERTIFICATE_SERVICE_DOUBLE);
    ASSERT_NE(0, rezede->port);
    ASSERT_NE(0, certificate->port);
    gui = rezedetest::contextOnDoubles(home.file(""), cardtest::kSoftHsm, cardtest::kSoftHsm, *rezede, *certificate);
    ASSERT_NE(nullptr, gui);
    manager = std::make_unique<RezedeificationManager>(gui.get());
    ASSERT_TRUE(manager->init());
    manager->m_isRezedeForeignCa = true;
    manager->m_carrierType = carrier;
    manager->m_recertificationType = manager->getRezedeificationType();
    manager->m_sessionId = "sess-obcy";
    manager->m_recertificationCode = QStringLiteral("KOD-1");
    manager->m_newCardKnownPin = QString::fromLatin1(kPin);
  }

  // The SoftHSM token of that label, with its module.
  TokenDescription token(const std::string& label)
  {
    TokenDescription found;
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
    QList<TokenDescription> tokens;
    p11.getTokenList(tokens, false, false);
    for (const TokenDescription& t : tokens)
      if (t.label == QString::fromStdString(label))
        found = t;
    EXPECT_EQ(QString::fromStdString(label), found.label);
    found.libraryPath = hsmPath;
    return found;
  }
  // One more signature on `pdf` by the renewal's own signing: with the key
  // and certificate of a token, or (`newCard`) with the new card's key and
  // its temporary certificate.
  QByteArray sign(const QByteArray& pdf, const std::string& label, const QByteArray& keyId,
                  const std::string& certificateFile, bool newCard = false)
  {
    RezedeificationManager signer(gui.get());
    QByteArray out;
    const TokenDescription t = token(label);
    // Signing asks nothing: a dialog here is a fault, closed so the test goes
    // on. The wait box of the login with the PIN held asks nothing either.
    guitest::ModalAnswerer unexpected([](QWidget* w) {
      if (w->inherits("PleaseWaitDialog"))
        return;
      ADD_FAILURE() << "a dialog while signing: " << w->metaObject()->className() << " "
                    << rezedetest::labelTexts(w);
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    });
    try {
      if (newCard) {
        signer.m_newToken = t;
        signer.m_newCardPin = QString::fromLatin1(kPin);
        out = signer.signContract(pdf, RezedeificationParameters::NEW_CARD);
      } else {
        EXPECT_TRUE(p11.selectTokenBySerialNumberAndName(t.serialNumber, t.label, t.slotDescription));
        signer.m_oldToken = t;
        signer.m_oldKeyId = keyId;
        signer.m_oldCertDer = bytes(certificateFile);
        signer.m_oldCardKnownPin = QString::fromLatin1(kPin);
        out = signer.signContract(pdf, RezedeificationParameters::OLD_CARD);
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "signing with " << label << ": " << e.what() << "\n" << logText();
    }
    return out;
  }
  // The application as the service prepares it: one page.
  static QByteArray applicationPdf()
  {
    const std::string contents = "0 0 m 100 100 l S\n";
    return QByteArray::fromStdString(suitetest::pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
    }));
  }
  // The signed application in `name`: the service's signature (replaced by
  // openssl's as kResignPlain makes it when `resign` names a way, "plain" or
  // "partly"), the new card's when `withNewCard`, then the old card's;
  // pdfsig finds every one of them valid.
  void makeApplication(const std::string& name, bool withNewCard, const char* resign = nullptr)
  {
    QByteArray pdf = sign(applicationPdf(), kServiceToken, QByteArray::fromHex("02"), "svcCert.der");
    if (resign != nullptr) {
      suitetest::writeFile(dir.file("service.pdf"), pdf.toStdString());
      suitetest::writeFile(dir.file("resign.py"), kResignPlain);
      std::string out;
      EXPECT_TRUE(suitetest::run(dir, std::string("python3 resign.py service.pdf plain.pdf ") + resign + " 2>&1", out))
          << out;
      pdf = bytes("plain.pdf");
    }
    if (withNewCard)
      pdf = sign(pdf, kNewToken, QByteArray(), std::string(), true);
    pdf = sign(pdf, kOldToken, QByteArray::fromHex("01"), "oldCert.der");
    ASSERT_FALSE(pdf.isEmpty());
    suitetest::writeFile(dir.file(name), pdf.toStdString());
    std::string out;
    suitetest::run(dir, "pdfsig '" + name + "' 2>&1", out);
    const std::size_t expected = withNewCard ? 3 : 2;
    EXPECT_EQ(expected, count(out, "Signature Validation: Signature is Valid.")) << out;
    EXPECT_EQ(expected, count(out, "Signature #")) << out;
  }
  // The Base64 SHA-256 digest of the bytes the file's first signature (the
  // service's) covers, by python.
  std::string serviceDigest(const std::string& name)
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "python3 range.py '" + name + "' 0", out)) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
      out.pop_back();
    return out;
  }

  // Runs `act` from the dialog's own loop once the answerer's tick is over,
  // so that a message box it opens is answered by the next tick.
  template <typename F>
  static void later(QObject* context, F act)
  {
    QTimer::singleShot(0, context, act);
  }
  // Answers every dialog of a run by `a`; each one is noted in `told` and shot.
  std::unique_ptr<guitest::ModalAnswerer> answer(const Answers& a)
  {
    fullFlow = false;
    return std::make_unique<guitest::ModalAnswerer>([this, a](QWidget* w) {
      shots.shoot(w, QString::fromLatin1(w->metaObject()->className()));
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        told.push_back("box:" + box->text().toStdString());
        // The full renewal, started again, is cancelled at its first step.
        const bool cancelFullFlow =
            fullFlow && box->text() == QStringLiteral("Czy chcesz anulować recertyfikację?");
        QAbstractButton* b = box->button(cancelFullFlow ? QMessageBox::Yes : a.question);
        if (b == nullptr)
          b = box->button(QMessageBox::Ok);
        if (b != nullptr)
          b->click();
        else
          box->reject();
        return;
      }
      if (auto* files = qobject_cast<QFileDialog*>(w)) {
        told.push_back("file dialog");
        // The whole path typed: the dialog need not have listed the folder.
        guitest::typeFileName(files, a.file);
        // Queued: what the acceptance may show is answered by a later tick.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        return;
      }
      if (auto* chooser = qobject_cast<RezedeificationForeignCaDialog*>(w)) {
        told.push_back("chooser");
        if (a.file.isEmpty()) {
          chooser->reject();
          return;
        }
        if (a.pickInFileDialog) {
          // The file dialog runs inside the click; the answerer takes it.
          QTimer::singleShot(0, chooser, [chooser] {
            chooser->findChild<QToolButton*>(QStringLiteral("selectButton"))->click();
            chooser->findChild<QToolButton*>(QStringLiteral("nextButton"))->click();
          });
          return;
        }
        chooser->findChild<QLineEdit*>(QStringLiteral("fileLineEdit"))->setText(a.file);
        later(chooser, [chooser] { chooser->findChild<QToolButton*>(QStringLiteral("nextButton"))->click(); });
        return;
      }
      if (auto* parameters = qobject_cast<RezedeificationParametersDialog*>(w)) {
        // The first step of the full renewal: the resumed one fell back.
        told.push_back("full flow");
        fullFlow = true;
        parameters->reject();
        return;
      }
      if (auto* contact = qobject_cast<MailDialog*>(w)) {
        told.push_back("contact");
        if (a.closeContact && !contactClosed) {
          contactClosed = true;
          contact->reject();
          return;
        }
        contact->ui.mailLineEdit->setText(QStringLiteral("jan@example.com "));
        contact->ui.phoneLineEdit->setText(a.phone);
        later(contact, [contact] { contact->ui.nextButton->click(); });
        return;
      }
      if (auto* code = qobject_cast<RezedeTolvoActivationDialog*>(w)) {
        told.push_back("install code");
        if (a.closeInstallCode) {
          code->QDialog::reject();
          return;
        }
        later(code, [code] {
          QMetaObject::invokeMethod(code, "on_nextButton_clicked", Qt::DirectConnection);
          code->findChild<QLineEdit*>(QStringLiteral("installCodeLineEdit"))->setText(QStringLiteral("123456"));
          QMetaObject::invokeMethod(code, "on_nextButton_clicked", Qt::DirectConnection);
        });
        return;
      }
      if (auto* summary = qobject_cast<AcceptRezedeificationParametersDialog*>(w)) {
        told.push_back("summary");
        if (a.closeSummary && !summaryClosed) {
          summaryClosed = true;
          summary->reject();
          return;
        }
        summary->accept();
        return;
      }
      told.push_back(std::string("dialog:") + rezedetest::labelTexts(w));
      if (auto* d = qobject_cast<QDialog*>(w))
        d->accept();
    });
  }
  // getAndVerifyAgreement answered by `a`: its result, or the exception's text.
  std::string verify(const Answers& a, QByteArray& signedApplication, QString& chosen, QByteArray& digest,
                     bool* result = nullptr)
  {
    std::unique_ptr<guitest::ModalAnswerer> answerer = answer(a);
    try {
      const bool ok = manager->getAndVerifyAgreement(signedApplication, chosen, digest);
      if (result != nullptr)
        *result = ok;
    } catch (const RezedeificationException& e) {
      return e.what();
    }
    return std::string();
  }
  // recertifyWithAgreement answered by `a`: the exception's text, or empty.
  std::string resume(const Answers& a)
  {
    std::unique_ptr<guitest::ModalAnswerer> answerer = answer(a);
    try {
      manager->recertifyWithAgreement();
    } catch (const RezedeificationException& e) {
      return e.what();
    }
    return std::string();
  }
  // Option 37 of the signing context, read back through the interface.
  long verifyOnlyMath() const
  {
    long value = -1;
    EXPECT_EQ(0, mrvGetOption(gui->ctx(), 37, &value));
    return value;
  }
  std::vector<std::string> requests(const std::string& operation) const
  {
    std::vector<std::string> out;
    for (const std::string& r : rezede->lines())
      if (r.compare(0, operation.size() + 1, operation + " ") == 0 || r == operation)
        out.push_back(r);
    return out;
  }
  std::string logText() const
  {
    const std::string all = suitetest::readFile<std::string>(RezedeificationLogger::get()->path());
    return all.size() >= logStart ? all.substr(logStart) : all;
  }
  // The certificates on a token as pkcs11-tool lists them.
  std::string certificatesOn(const std::string& label)
  {
    std::string out;
    EXPECT_TRUE(tool("--token-label '" + label + "' --list-objects --type cert", out)) << out;
    return out;
  }
  std::string toldText() const
  {
    std::string out;
    for (const std::string& t : told)
      out += t + "\n";
    return out;
  }
  static std::size_t count(const std::string& text, const std::string& sought)
  {
    return rezedetest::count(text, sought);
  }
  static bool contains(const std::string& text, const std::string& sought)
  {
    return text.find(sought) != std::string::npos;
  }

  std::unique_ptr<svctest::ServiceDouble> rezede;
  std::unique_ptr<svctest::ServiceDouble> certificate;
  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<RezedeificationManager> manager;
  std::vector<std::string> told;
  bool contactClosed = false;
  bool summaryClosed = false;
  bool fullFlow = false;  // the full renewal has started
  guitest::StepShots shots;
  std::size_t logStart = 0;
  QTextCodec* savedCodec = nullptr;
};

}  // namespace agreementtest
