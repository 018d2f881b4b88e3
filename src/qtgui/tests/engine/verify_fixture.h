#pragma once
// The fixture of the engine's verification: the signing fixture's engine (a
// key file of the openssl-made PKI's signer, its root trusted, its CRL known,
// the time-stamp double), verification tasks made as the verification wizard
// makes them, the run of one task into its result tree, and the tree read
// back through its item types and roles. Helpers make the peers' files: CRLs
// of the PKI dated as a test needs them, an expired signer, a second trusted
// authority without revocation data.
#include <QColor>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QResource>
#include <QTreeWidgetItem>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actions/MVResultEvent.h"
#include "engine/ResultTree.h"
#include "mainwindow/MorvelanObject.h"
#include "icon_pictures.h"
#include "sign_fixture.h"

namespace verifytest {

inline constexpr const char* kGreen = ":/images/images/pen_green.png";
inline constexpr const char* kYellow = ":/images/images/pen_yellow.png";
inline constexpr const char* kRed = ":/images/images/pen_red.png";

// The status word of a signature (masculine) by its status.
inline QString statusWord(long status)
{
  switch (status) {
    case 1:
      return QStringLiteral("nieweryfikowalny");
    case 2:
      return QStringLiteral("niepoprawny");
    case 3:
      return QStringLiteral("nie w pełni zweryfikowany");
    case 4:
      return QStringLiteral("poprawnie zweryfikowany");
    default:
      return QString();
  }
}

// The result of one verification: its code, its task and its tree.
struct Verified {
  int rc = -999;
  QSharedPointer<MVTaskParam> task;
  std::unique_ptr<QTreeWidgetItem> root;
};

// The children of `parent` of item type `type`, in order.
inline std::vector<QTreeWidgetItem*> childrenOfType(const QTreeWidgetItem* parent, int type)
{
  std::vector<QTreeWidgetItem*> out;
  if (parent == nullptr)
    return out;
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->type() == type)
      out.push_back(parent->child(i));
  return out;
}

inline QTreeWidgetItem* childOfType(const QTreeWidgetItem* parent, int type)
{
  const auto all = childrenOfType(parent, type);
  return all.empty() ? nullptr : all.front();
}

// The signature items under the root's count item.
inline std::vector<QTreeWidgetItem*> signatureItems(const QTreeWidgetItem* root)
{
  return childrenOfType(childOfType(root, resulttree::SignatureCountItem), resulttree::SignatureItem);
}

inline GuiSignatureStatus statusOf(const QTreeWidgetItem* item)
{
  return item->data(0, resulttree::StatusRole).value<GuiSignatureStatus>();
}

// Whether the item's decoration is the picture of `resource` (none: null).
inline bool iconIs(const QTreeWidgetItem* item, const char* resource)
{
  const QIcon icon = item->icon(0);
  if (resource == nullptr)
    return icon.isNull() || icon.pixmap(16, 16).isNull();
  const QImage expected = QIcon(QString::fromLatin1(resource)).pixmap(16, 16).toImage();
  return !expected.isNull() && icon.pixmap(16, 16).toImage() == expected;
}

class EngineVerify : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine->opType = MRV_OP_VERIFY;
    engine->fromVerifyWizard = true;
    SUITE_NEED_PROGRAM("rcc", "qtbase5-dev-tools");
    std::string log;
    ASSERT_TRUE(icontest::registerIcons(log)) << log;
  }

  // The task of `name` as the verification wizard builds it: the format
  // detected by the core, the detached documents found beside it, the output
  // named after it.
  QSharedPointer<MVTaskParam> wizardTask(const std::string& name, MrvOpType op = MRV_OP_VERIFY)
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(op));
    std::list<QString> references;
    const int info = engine->getMessageInfo(qfile(name), t, references);
    EXPECT_EQ(0, info) << name << "\n" << report();
    t->detached = t->protectionType != SIG_XML && t->protectionType != SIG_PDF && !references.empty() ? 1 : 0;
    std::list<QString> queue{qfile(name)};
    std::list<QString> leftovers;
    EXPECT_EQ(0, engine->buildVerifyList(qfile(name), queue, references, t, leftovers)) << name;
    return t;
  }

  Verified verify(QSharedPointer<MVTaskParam> t)
  {
    Verified v;
    v.task = t;
    MVResultEvent event;
    event.task = t;
    v.rc = engine->verifySignature(t, &event);
    v.root.reset(event.treeItem);
    event.treeItem = nullptr;
    return v;
  }
  Verified verifyFile(const std::string& name) { return verify(wizardTask(name)); }

  // A CRL of the PKI made now in a copy of its database (the PKI's own files
  // stay as they are): `revoke` (a certificate of the PKI) revoked for key
  // compromise, `lastUpdate` / `nextUpdate` as openssl's YYYYMMDDHHMMSSZ when
  // given. The DER file's name in the test's folder.
  std::string makeCrl(const std::string& name, const std::string& revoke = "", const std::string& lastUpdate = "",
                      const std::string& nextUpdate = "")
  {
    const std::string caFiles = "-keyfile " + pki.dir.file("ca.key") + " -cert " + ca();
    std::string steps = "rm -rf crlca && mkdir crlca && cp " + pki.dir.file("ca.cnf") + " " + pki.dir.file("index.txt") +
                        " " + pki.dir.file("crlnumber") + " crlca/ && cd crlca";
    if (!revoke.empty())
      steps += " && openssl ca -config ca.cnf " + caFiles + " -revoke " + pki.dir.file(revoke + ".pem") +
               " -crl_reason keyCompromise";
    steps += " && openssl ca -config ca.cnf -gencrl " + caFiles;
    if (!lastUpdate.empty())
      steps += " -crl_lastupdate " + lastUpdate;
    if (!nextUpdate.empty())
      steps += " -crl_nextupdate " + nextUpdate;
    steps += " -out crl.pem && openssl crl -in crl.pem -outform DER -out ../" + name;
    std::string log;
    EXPECT_TRUE(sh(steps, &log)) << log;
    return name;
  }
  // The engine knows only the CRL `name` of the test's folder.
  void useOnlyCrl(const std::string& name)
  {
    RevocationManager& revocation = engine->ctx->revManager;
    revocation.clean();
    auto* crl = new SignedCertRevList();
    const std::string der = bytes(name);
    ASSERT_TRUE(formstest::readDer(*crl, der)) << name;
    if (revocation.insertNonVer(crl) == 0)
      delete crl;
  }
  // A CRL issued after every signature made so far (the seconds of the two
  // times differ).
  void useFreshCrl()
  {
    ASSERT_TRUE(sh("sleep 1"));
    useOnlyCrl(makeCrl("fresh.der"));
  }
  // The issue time of the CRL `name` (DER) in seconds since the epoch, as
  // openssl reads it.
  long crlIssued(const std::string& name) const
  {
    std::string out;
    EXPECT_TRUE(sh("date -u -d \"$(openssl crl -inform DER -in " + name +
                       " -noout -lastupdate | cut -d= -f2)\" +%s",
                   &out))
        << out;
    return std::atol(out.c_str());
  }
  // The signature item whose signer's name ends with `commonName`.
  static QTreeWidgetItem* signatureOf(const std::vector<QTreeWidgetItem*>& sigs, const QString& commonName)
  {
    for (QTreeWidgetItem* sig : sigs) {
      const QTreeWidgetItem* signer = childOfType(sig, resulttree::NameItem);
      for (int i = 0; signer != nullptr && i < signer->childCount(); ++i)
        if (signer->child(i)->text(0).endsWith(commonName))
          return sig;
    }
    return nullptr;
  }
  // Opens the engine anew on the key file `p12` of the test's folder; its
  // PINs `pin` stored (authenticated when `authenticate`).
  void reopenOn(const std::string& p12, const char* pin, bool authenticate)
  {
    const MrvOpType op = engine->opType;
    closeEngine();
    engine.reset(new MrvGuiCtx);
    openFileAt(file(p12), 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, engine->ctx);
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, pin));
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 2, pin));
    if (authenticate) {
      ASSERT_EQ(0, mrvAuthenticateEx(engine->ctx, 0)) << report();
    }
    trust(engine->ctx);
    engine->settings->Timestamp = 0;
    engine->opType = op;
    engine->fromVerifyWizard = true;
  }

  // An attached (or detached) signature of doc.txt by `signer` with openssl
  // under the PKI's chain, DER.
  void peerSign(const std::string& out, bool detached, const std::string& signer = "leaf",
                const std::string& key = "") const
  {
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 " + std::string(detached ? "" : "-nodetach ") +
                       "-in doc.txt -signer " + signerFile(signer + ".pem") + " -inkey " +
                       signerFile((key.empty() ? signer : key) + ".key") + " -certfile " + ca() +
                       " -outform DER -out " + out,
                   &log))
        << log;
  }
  // A signer's file of the test's folder, else of the PKI.
  std::string signerFile(const std::string& name) const { return exists(name) ? name : pki.dir.file(name); }

  // openssl's verdict over an attached signature with the PKI's root and
  // the CRL `crl` (none when empty): empty when it verifies.
  std::string peerVerdict(const std::string& sig, const std::string& crl = "", const std::string& detachedData = "")
  {
    std::string log;
    // openssl reads the CRL from the trust file.
    if (!sh("cp " + ca() + " peer-trust.pem" +
                (crl.empty() ? "" : " && openssl crl -inform DER -in " + crl + " >> peer-trust.pem"),
            &log))
      return log;
    const bool ok = sh("openssl cms -verify -binary -inform DER -in " + sig + " -CAfile peer-trust.pem" +
                           (crl.empty() ? "" : " -crl_check") +
                           (detachedData.empty() ? "" : " -content " + detachedData) + " -out peer.out 2>&1",
                       &log);
    return ok ? std::string() : log.empty() ? std::string("refused") : log;
  }

  // Checks of one signature item: its status record, line and icon, its
  // object data, its details and signer items.
  void expectSignature(const QTreeWidgetItem* sig, long status, long reason, const char* icon)
  {
    ASSERT_NE(nullptr, sig);
    EXPECT_EQ(resulttree::SignatureItem, sig->type());
    const GuiSignatureStatus s = statusOf(sig);
    EXPECT_EQ(status, s.status) << sig->text(0).toStdString();
    EXPECT_EQ(reason, s.reason) << sig->text(0).toStdString();
    const QString line = sig->text(0);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Status weryfikacji podpisu: Podpis ") + statusWord(status)))
        << line.toStdString();
    if (status == 4)
      EXPECT_TRUE(line.endsWith(QStringLiteral(". "))) << line.toStdString();
    else
      EXPECT_TRUE(line.endsWith(QStringLiteral(". ") + MrvGuiCtx::getReasonText(static_cast<int>(reason))))
          << line.toStdString();
    EXPECT_TRUE(iconIs(sig, icon)) << line.toStdString();
    const MorvelanObject info = sig->data(0, resulttree::SigInfoRole).value<MorvelanObject>();
    EXPECT_NE(nullptr, info.sigInfo());
    EXPECT_TRUE(sig->data(0, resulttree::FormRole).isValid());
    const QTreeWidgetItem* details = childOfType(sig, resulttree::DetailsItem);
    ASSERT_NE(nullptr, details);
    EXPECT_TRUE(details->text(0).startsWith(QStringLiteral("Rodzaj podpisu: niekwalifikowany\nFunkcja skrótu podpisu: ")))
        << details->text(0).toStdString();
    EXPECT_TRUE(details->text(0).contains(QStringLiteral(". Funkcja skrótu dokumentu: "))) << details->text(0).toStdString();
    EXPECT_NE(nullptr, childOfType(sig, resulttree::ValidityDateItem));
  }
  // The signer item's attribute children hold `commonName`; the name role
  // wraps the same name.
  void expectSigner(const QTreeWidgetItem* sig, const QString& commonName)
  {
    const QTreeWidgetItem* signer = childOfType(sig, resulttree::NameItem);
    ASSERT_NE(nullptr, signer);
    EXPECT_EQ(QStringLiteral("Podpisany przez: "), signer->text(0));
    bool found = false;
    for (int i = 0; i < signer->childCount(); ++i)
      found = found || signer->child(i)->text(0).endsWith(commonName);
    EXPECT_TRUE(found) << commonName.toStdString();
    EXPECT_NE(nullptr, sig->data(0, resulttree::NameRole).value<MorvelanObject>().name());
  }
};

}  // namespace verifytest
