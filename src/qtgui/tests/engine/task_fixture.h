#pragma once
// Files made by peer tools for the engine's format and task-list tests: CMS
// and S/MIME messages of openssl, XML signatures of xmlsec1, a PDF signed by
// pdfsig, ASiC-S containers packed with Python's zipfile; and an engine
// without a core session (the format detection needs none).
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "suite_pdf.h"
#include "src/api/core/mrvctx.h"
#include "src/api/xml/mvxmlapi_int.h"

namespace tasktest {

// A one-page PDF with a correct cross-reference table: a page of `mediaBox`
// whose content stream is `contents` (by default a line, some ink).
inline std::string onePagePdf(const std::string& mediaBox = "0 0 200 200",
                              const std::string& contents = "0 0 m 100 100 l S\n")
{
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents + "\nendstream",
  };
  return suitetest::pdfFromObjects(objects);
}

// An XML signature template for xmlsec1: the references given (URI and
// whether the enveloped transform applies), RSA-SHA256, the key's
// certificate in KeyInfo.
inline std::string xmlTemplate(const std::vector<std::pair<std::string, bool>>& references, bool inDocument)
{
  std::string refs;
  for (const auto& r : references) {
    refs += "<Reference URI=\"" + r.first + "\">";
    if (r.second)
      refs += "<Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
              "</Transforms>";
    refs += "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/></Reference>";
  }
  const std::string signature =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>" +
      refs + "</SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>";
  if (!inDocument)
    return "<?xml version=\"1.0\"?>\n" + signature + "\n";
  return "<?xml version=\"1.0\"?>\n<doc><data>payload</data>" + signature + "</doc>\n";
}

// The signer's key and certificate (RSA, for every peer tool), made once.
class Material {
public:
  Material()
  {
    failed = suitetest::runAll(
        dir, {"openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=ca -days 30 -out ca.crt",
              "openssl req -new -newkey rsa:2048 -nodes -keyout signer.key -subj /CN=signer -out signer.csr",
              "printf 'keyUsage=digitalSignature,nonRepudiation,keyEncipherment\\n' > ext.cnf",
              "openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -out signer.crt"});
  }
  std::string key() const { return dir.file("signer.key"); }
  std::string cert() const { return dir.file("signer.crt"); }

  suitetest::ScratchDir dir;
  std::string failed;
};

// The engine's format detection and task-list builders over files in a
// scratch folder "in" (and an output folder "out").
class TaskTest : public guitest::GuiTest {
public:  // the case tables of the tests call the makers
  static void SetUpTestSuite()
  {
    // What the engine's start-up does before any file is analysed.
    mvXmlInit();
    material_ = new Material;
  }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(material_->failed.empty()) << material_->failed;
    ASSERT_TRUE(QDir().mkpath(in("")) && QDir().mkpath(out("")));
    engine.reset(new MrvGuiCtx);
    // A bare core context: the XML analysis reads the context's settings;
    // no session is needed.
    engine->ctx = new MRVctx;
  }
  void TearDown() override
  {
    if (engine) {
      delete engine->ctx;
      engine->ctx = nullptr;
    }
    engine.reset();
    guitest::GuiTest::TearDown();
  }

  QString in(const QString& name) const { return QString::fromStdString(scratch.path()) + "/in/" + name; }
  QString out(const QString& name) const { return QString::fromStdString(scratch.path()) + "/out/" + name; }
  void write(const QString& path, const std::string& data)
  {
    QDir().mkpath(QFileInfo(path).absolutePath());
    suitetest::writeFile(path.toStdString(), data);
  }
  // Runs a command in the folder "in"; fails the test when it fails.
  void make(const std::string& command)
  {
    std::string output;
    EXPECT_TRUE(suitetest::run(scratch, "cd '" + in("").toStdString() + "' && " + command, output))
        << command << ": " << output;
  }

  // Detached CMS of d.txt as d.txt.sig (DER).
  void makeDetachedCms(const std::string& document = "d.txt", const std::string& signature = "d.txt.sig")
  {
    write(in(QString::fromStdString(document)), "detached document\n");
    make("openssl cms -sign -binary -in " + document + " -signer " + material_->cert() + " -inkey " +
         material_->key() + " -outform DER -out " + signature);
  }
  // Attached CMS of a fresh document as `name` (DER).
  void makeAttachedCms(const std::string& name)
  {
    write(in("content.bin"), "attached content\n");
    make("openssl cms -sign -nodetach -binary -in content.bin -signer " + material_->cert() + " -inkey " +
         material_->key() + " -outform DER -out '" + name + "' && rm content.bin");
  }
  // A PDF signed by pdfsig (NSS database with the signer's key) as `name`.
  void makeSignedPdf(const std::string& name)
  {
    SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
    SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
    SUITE_NEED_PROGRAM("pk12util", "libnss3-tools");
    write(in("plain.pdf"), onePagePdf());
    const std::string nss = scratch.file("nss");
    make("mkdir -p " + nss + " && certutil -N -d sql:" + nss + " --empty-password && certutil -A -d sql:" + nss +
         " -n ca -t CT,C,C -i " + material_->dir.file("ca.crt") + " && openssl pkcs12 -export -in " +
         material_->cert() + " -inkey " + material_->key() + " -passout pass: -name signer -out " +
         scratch.file("signer.p12") + " && pk12util -i " + scratch.file("signer.p12") + " -d sql:" + nss +
         " -W '' && pdfsig -add-signature -nssdir sql:" + nss + " -nick signer plain.pdf '" + name +
         "' && rm plain.pdf");
  }
  // An XML signature made by xmlsec1 from a template, in folder `sub` of "in".
  void makeXmlSignature(const std::string& sub, const std::string& name, const std::string& tmpl)
  {
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    const QString dir = in(QString::fromStdString(sub));
    QDir().mkpath(dir);
    write(dir + "/tmpl.xml", tmpl);
    make("cd '" + dir.toStdString() + "' && xmlsec1 --sign --privkey-pem " + material_->key() + "," +
         material_->cert() + " --output '" + name + "' tmpl.xml && rm tmpl.xml");
  }
  // An ASiC-S container: the mimetype entry, the documents given and a CMS
  // signature over the first one under META-INF.
  void makeAsic(const std::string& name, const std::vector<std::string>& documents)
  {
    SUITE_NEED_PROGRAM("python3", "python3");
    write(in("asic-doc.bin"), "contained document\n");
    make("openssl cms -sign -binary -in asic-doc.bin -signer " + material_->cert() + " -inkey " + material_->key() +
         " -outform DER -out asic-sig.p7s");
    std::string list;
    for (const std::string& d : documents)
      list += "'" + d + "',";
    make("python3 -c \"import zipfile\n"
         "z = zipfile.ZipFile('" + name + "', 'w')\n"
         "z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.etsi.asic-s+zip')\n"
         "for d in [" + list + "]:\n"
         "    z.write('asic-doc.bin', d, zipfile.ZIP_DEFLATED)\n"
         "z.write('asic-sig.p7s', 'META-INF/signature.p7s')\n"
         "z.close()\" && rm asic-doc.bin asic-sig.p7s");
  }

  inline static Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
  std::unique_ptr<MrvGuiCtx> engine;
};

}  // namespace tasktest
