#pragma once
// The fixture of signing tasks: the engine of the operation tests (a key file
// of the openssl-made PKI's signer, its root trusted, the loopback
// time-stamp authority), tasks made as the signing dialog makes them and
// built by the engine, a SoftHSM token holding the same signer's key, and the
// peers' checks of every signature format.
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QTreeWidgetItem>

#include <string>
#include <vector>

#include "addsign_fixture.h"
#include "ops_fixture.h"

namespace signtest {

inline constexpr const char* kPkiToken = "pki";
inline constexpr const char* kSignedPropertiesId = " --id-attr:Id http://uri.etsi.org/01903/v1.3.2#:SignedProperties ";

// Writes the token kPkiToken of the engine material's SoftHSM (in `dir`) with
// the PKI's signer: its key and certificate under id 01. Empty when done,
// else what failed.
inline std::string writePkiToken(const suitetest::ScratchDir& dir, const formstest::Pki& pki)
{
  const std::string tool = std::string("pkcs11-tool --module ") + authtest::kModule + " --login --pin " +
                           authtest::kPinMain + " --token-label " + kPkiToken + " ";
  std::string failed = suitetest::runAll(
      dir, {std::string("softhsm2-util --init-token --free --label ") + kPkiToken + " --so-pin 12345678 --pin " +
                authtest::kPinMain,
            "openssl pkey -in " + pki.dir.file("leaf.key") + " -outform DER -out pki-leaf-key.der",
            tool + "--write-object pki-leaf-key.der --type privkey --usage-sign --id 01 --label k01",
            tool + "--write-object " + pki.dir.file("leaf.der") + " --type cert --id 01 --label c01"});
  PKCS11Device::unloadHandles();
  return failed;
}

class EngineSign : public opstest::EngineOps {
protected:
  static void SetUpTestSuite()
  {
    opstest::EngineOps::SetUpTestSuite();
    const formstest::Pki& pki = formstest::Pki::get();
    if (material_ == nullptr || !material_->failed.empty() || !pki.ok)
      return;
    tokenFailed_ = writePkiToken(material_->dir, pki);
  }

  void SetUp() override
  {
    opstest::EngineOps::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine->settings->signatureExtensions.insert({"*.*", SGN_FORMAT_XADES, SGN_TYPE_DETACHED});
    engine->settings->signatureExtensions.insert({"*.PDF", SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING});
    engine->settings->signatureExtensions.insert({"*.XML", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED});
    engine->opType = MRV_OP_SIGN;
  }

  // Moves the engine's session onto the SoftHSM token of the PKI's signer
  // (the PIN is asked by the worker); `keepSession` as for openToken.
  void useToken(bool keepSession = false)
  {
    ASSERT_TRUE(tokenFailed_.empty()) << tokenFailed_;
    closeEngine();
    engine.reset(new MrvGuiCtx);
    openToken(kPkiToken, 0, 0, keepSession);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, engine->ctx);
    trust(engine->ctx);
    engine->settings->Timestamp = 0;
    engine->settings->signatureExtensions.insert({"*.*", SGN_FORMAT_XADES, SGN_TYPE_DETACHED});
    engine->opType = MRV_OP_SIGN;
  }

  // One file's task as the signing dialog makes it: the level from the
  // settings, the CMS extension, and the options the user set for the file.
  QSharedPointer<MVTaskParam> dialogTask(const std::string& input, SgnFormatGui format, SgnTypeGui type, long form)
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_SIGN));
    t->input = qfile(input);
    t->xmlAttachments.reset(new QStringList);
    t->signatureForm = engine->settings->Timestamp;
    t->cmsExtension = static_cast<std::int32_t>(engine->settings->GuiCadesExtenstion);
    t->signatureFormat = format;
    t->signatureType = type;
    t->signatureForm = form;
    t->useExtensionMapping = false;
    return t;
  }
  // The engine's task list of those tasks; every task accepted.
  std::list<QSharedPointer<MVTaskParam>> build(const QList<QSharedPointer<MVTaskParam>>& in)
  {
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    EXPECT_TRUE(engine->buildSignatureTaskList(in, tasks, bad, false));
    for (const MVBadFileParam& b : bad)
      ADD_FAILURE() << b.path.toStdString() << ": " << b.code;
    EXPECT_EQ(static_cast<std::size_t>(in.size()), tasks.size());
    // The tests that run an operation alone read its result under this
    // name; a task that begins gets a working file of its own all the same.
    for (const auto& t : tasks)
      t->temporary = t->workingBase + QStringLiteral(".rpr");
    return tasks;
  }
  QSharedPointer<MVTaskParam> built(const std::string& input, SgnFormatGui format, SgnTypeGui type, long form)
  {
    auto tasks = build({dialogTask(input, format, type, form)});
    return tasks.empty() ? QSharedPointer<MVTaskParam>() : tasks.front();
  }
  // A path of the test's folder relative to it.
  std::string rel(const QString& path) const
  {
    return QDir(QString::fromStdString(work.path())).relativeFilePath(path).toStdString();
  }

  // The peers' check of a signature `sig` of the document `doc` made in
  // `format` and `type`: empty when it verifies, else what the peer said.
  // The `attachments` of an XAdES signature (files of the test's folder,
  // referenced by their names) are mapped for xmlsec1.
  std::string peerCheck(SgnFormatGui format, SgnTypeGui type, const std::string& sig, const std::string& doc,
                        const std::vector<std::string>& attachments = {})
  {
    std::string log;
    const std::string docName = QFileInfo(QString::fromStdString(doc)).fileName().toStdString();
    switch (format) {
      case SGN_FORMAT_CADES_CMS:
        if (type == SGN_TYPE_DETACHED) {
          if (!sh("openssl cms -verify -binary -inform DER -in " + sig + " -content " + doc + " -CAfile " + ca() +
                      " -out /dev/null 2>&1",
                  &log))
            return log;
          return std::string();
        }
        if (!sh("openssl cms -verify -binary -inform DER -in " + sig + " -CAfile " + ca() + " -out peer.out 2>&1",
                &log))
          return log;
        return bytes("peer.out") == bytes(doc) ? std::string() : "another content: " + bytes("peer.out");
      case SGN_FORMAT_CADES_SMIME:
        if (!sh("openssl smime -verify -in " + sig + " -CAfile " + ca() + " -out peer.out 2>&1", &log))
          return log;
        {
          // The signed content is a MIME entity whose body is the document.
          const std::string entity = bytes("peer.out");
          const std::size_t body = entity.find("\r\n\r\n");
          if (body == std::string::npos || entity.substr(body + 4) != bytes(doc))
            return "another content: " + entity;
        }
        return std::string();
      case SGN_FORMAT_XADES: {
        std::string map;
        if (type == SGN_TYPE_DETACHED)
          map = " --url-map:" + docName + " " + doc;
        for (const std::string& a : attachments)
          map += " --url-map:" + a + " " + a;
        if (!sh("xmlsec1 --verify --trusted-pem " + ca() + kSignedPropertiesId + map + " " + sig + " 2>&1", &log))
          return log;
        return std::string();
      }
      case SGN_FORMAT_ASIC: {
        if (!sh("rm -rf asic && mkdir asic && /usr/bin/python3 -c \"\n"
                "import zipfile\n"
                "z = zipfile.ZipFile('" + sig + "')\n"
                "print(' '.join(sorted(z.namelist())))\n"
                "z.extractall('asic')\n\"",
                &log))
          return log;
        const std::string expected = "META-INF/signatures.xml " + docName + " mimetype";
        if (log.find(expected) == std::string::npos)
          return "container names: " + log;
        if (!sh("xmlsec1 --verify --trusted-pem " + ca() + kSignedPropertiesId + " --url-map:" + docName +
                    " asic/" + docName + " asic/META-INF/signatures.xml 2>&1",
                &log))
          return log;
        return bytes("asic/" + docName) == bytes(doc) ? std::string() : "another document in the container";
      }
      case SGN_FORMAT_PADES:
      case SGN_FORMAT_PADES_VISIBLE: {
        if (!sh("qpdf --check " + sig + " 2>&1", &log))
          return log;
        sh("pdfsig -nocert " + sig + " 2>&1", &log);
        if (log.find("Signature is Valid.") == std::string::npos)
          return log;
        return std::string();
      }
      default:
        return "no check for this format";
    }
  }

  // The signature time-stamps of the XAdES signatures of `name` that pass
  // `openssl ts -verify` over their ds:SignatureValue, canonicalised as each
  // stamp's CanonicalizationMethod names it (lxml, inclusive C14N 1.0 when
  // none is named); -1 when the file does not read.
  int xmlTimeStamps(const std::string& name) const
  {
    suitetest::writeFile(file("xmlstamps.py"),
                         "import base64, sys\n"
                         "from lxml import etree\n"
                         "ds = {'ds': 'http://www.w3.org/2000/09/xmldsig#'}\n"
                         "n = 0\n"
                         "for s in etree.parse(sys.argv[1]).xpath('//*[local-name()=\"SignatureTimeStamp\"]'):\n"
                         "  value = s.xpath('ancestor::ds:Signature[1]/ds:SignatureValue', namespaces=ds)[0]\n"
                         "  m = s.xpath('ds:CanonicalizationMethod/@Algorithm', namespaces=ds)\n"
                         "  m = m[0] if m else 'http://www.w3.org/TR/2001/REC-xml-c14n-20010315'\n"
                         "  n += 1\n"
                         "  open('xvalue%d.bin' % n, 'wb').write(etree.tostring(value, method='c14n',\n"
                         "      exclusive='xml-exc-c14n' in m, with_comments=m.endswith('#WithComments')))\n"
                         "  t = ''.join(s.xpath('*[local-name()=\"EncapsulatedTimeStamp\"]/text()'))\n"
                         "  open('xtoken%d.der' % n, 'wb').write(base64.b64decode(t))\n"
                         "print(n)\n");
    std::string log;
    if (!sh("/usr/bin/python3 xmlstamps.py " + name + " 2>&1", &log)) {
      ADD_FAILURE() << log;
      return -1;
    }
    const int n = std::atoi(log.c_str());
    int verified = 0;
    for (int i = 1; i <= n; ++i) {
      std::string out;
      if (sh("openssl ts -verify -token_in -in xtoken" + std::to_string(i) + ".der -data xvalue" +
                 std::to_string(i) + ".bin -CAfile " + ca() + " -untrusted " + pki.dir.file("tsa.pem") + " 2>&1",
             &out))
        ++verified;
      else
        ADD_FAILURE() << out;
    }
    return verified;
  }

  // The signature time-stamps of the PDF's signature (the first /Contents
  // that is a SignedData of data, not a document time-stamp's token) that
  // pass `openssl ts -verify`; -1 when there is no such signature.
  int pdfTimeStamps(const std::string& name) const
  {
    suitetest::writeFile(file("pdfcms.py"),
                         "import re, sys\n"
                         "from asn1crypto import cms\n"
                         "d = open(sys.argv[1], 'rb').read()\n"
                         "for m in re.finditer(rb'/Contents\\s*<([0-9A-Fa-f]+)>', d):\n"
                         "  ci = cms.ContentInfo.load(bytes.fromhex(m.group(1).decode()), strict=False)\n"
                         "  if ci['content']['encap_content_info']['content_type'].native == 'data':\n"
                         "    open(sys.argv[2], 'wb').write(ci.dump())\n"
                         "    print('found')\n"
                         "    break\n");
    std::string log;
    if (!sh("/usr/bin/python3 pdfcms.py " + name + " pdfsig.p7s 2>&1", &log) || log.find("found") != 0) {
      ADD_FAILURE() << name << ": no signature's contents: " << log;
      return -1;
    }
    return verifiedSignatureTimeStamps("pdfsig.p7s");
  }

  // Empty when pdfsig finds every signature of the PDF `name` valid, else
  // its output. Document time-stamps, which pdfsig does not validate, are
  // left to pdfDocTimeStamps.
  std::string pdfsigAllValid(const std::string& name) const
  {
    std::string log;
    sh("pdfsig -nocert " + name + " 2>&1", &log);
    std::size_t checked = 0;
    for (std::size_t at = log.find("\nSignature #"); at != std::string::npos;) {
      const std::size_t next = log.find("\nSignature #", at + 1);
      const std::string block = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
      at = next;
      if (block.find("Signature Type: ETSI.RFC3161") != std::string::npos ||
          block.find("Signature Type: unknown") != std::string::npos)
        continue;
      if (block.find("Signature Validation: Signature is Valid.") == std::string::npos)
        return log;
      ++checked;
    }
    return checked > 0 ? std::string() : log;
  }

  // The document time-stamps of the PDF `name` (a /Contents that is a
  // time-stamp token) that pass `openssl ts -verify` over the byte ranges
  // they cover; -1 when the file does not read.
  int pdfDocTimeStamps(const std::string& name) const
  {
    suitetest::writeFile(file("pdftst.py"),
                         "import re, sys\n"
                         "from asn1crypto import cms\n"
                         "d = open(sys.argv[1], 'rb').read()\n"
                         "n = 0\n"
                         "ranges = rb'/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]'\n"
                         "for m in re.finditer(ranges, d):\n"
                         "  a, b, c, e = (int(x) for x in m.groups())\n"
                         "  hexed = d[a + b:c].strip().lstrip(b'<').rstrip(b'>')\n"
                         "  ci = cms.ContentInfo.load(bytes.fromhex(hexed.decode()), strict=False)\n"
                         "  tst = '1.2.840.113549.1.9.16.1.4'\n"
                         "  if ci['content']['encap_content_info']['content_type'].dotted != tst:\n"
                         "    continue\n"
                         "  n += 1\n"
                         "  open('dtoken%d.der' % n, 'wb').write(ci.dump())\n"
                         "  open('dranges%d.bin' % n, 'wb').write(d[a:a + b] + d[c:c + e])\n"
                         "print(n)\n");
    std::string log;
    if (!sh("/usr/bin/python3 pdftst.py " + name + " 2>&1", &log)) {
      ADD_FAILURE() << log;
      return -1;
    }
    const int n = std::atoi(log.c_str());
    int verified = 0;
    for (int i = 1; i <= n; ++i) {
      std::string out;
      if (sh("openssl ts -verify -token_in -in dtoken" + std::to_string(i) + ".der -data dranges" +
                 std::to_string(i) + ".bin -CAfile " + ca() + " -untrusted " + pki.dir.file("tsa.pem") + " 2>&1",
             &out))
        ++verified;
      else
        ADD_FAILURE() << out;
    }
    return verified;
  }

  // Empty when the enveloped signature of the XML file `name` sits under its
  // element "body" and not under the root, else what was found.
  std::string signatureParent(const std::string& name) const
  {
    std::string log;
    if (sh("/usr/bin/python3 -c \"\n"
           "import xml.etree.ElementTree as E\n"
           "r = E.parse('" + name + "').getroot()\n"
           "b = r.find('body')\n"
           "assert b is not None and any(c.tag.endswith('Signature') for c in b), 'not under body'\n"
           "assert not any(c.tag.endswith('Signature') for c in r), 'under the root'\n\" 2>&1",
           &log))
      return std::string();
    return log.empty() ? "no answer" : log;
  }

  // The verified signature time-stamps of a signature made in `format`;
  // -2 for a format whose stamps are not extracted here (S/MIME, ASiC).
  int signatureTimeStamps(SgnFormatGui format, const std::string& name) const
  {
    switch (format) {
      case SGN_FORMAT_CADES_CMS:
        return verifiedSignatureTimeStamps(name);
      case SGN_FORMAT_XADES:
        return xmlTimeStamps(name);
      case SGN_FORMAT_PADES:
      case SGN_FORMAT_PADES_VISIBLE:
        return pdfTimeStamps(name);
      default:
        return -2;
    }
  }

  static inline std::string tokenFailed_;
};

}  // namespace signtest
