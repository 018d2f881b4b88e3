#pragma once
// The reports' fixture: the engine's verification of the peers' and the
// core's signature files, the report of a verified file written to a PDF
// and read back with the peers' PDF tools (qpdf, pdfinfo, pdftotext,
// pdfimages, pdftoppm), and the peer's reading of a CMS file (signer count
// and signer names from the openssl command line).
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidgetItem>

#include <memory>
#include <string>

#include "engine/task_fixture.h"
#include "engine/verify_fixture.h"
#include "gui_support.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/resultapi_int.h"
#include "viewers/PdfRaportGenerator.h"

namespace reporttest {

// A written report as the peers read it.
struct ReadReport {
  std::string text;    // pdftotext, NFKC-normalised
  std::string info;    // pdfinfo
  std::string images;  // pdfimages -list
  int imageCount = -1;
  bool valid = false;  // qpdf --check
  std::string check;
};

class ReportE2E : public verifytest::EngineVerify {
protected:
  void SetUp() override
  {
    verifytest::EngineVerify::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    for (const char* program : {"pdftotext", "pdfinfo", "pdfimages", "pdftoppm"})
      SUITE_NEED_PROGRAM(program, "poppler-utils");
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
  }

  // The report of kind `type` of `root` written to `pdf` of the test's folder
  // (no message may come), read back; its first page kept among the step
  // pictures.
  ReadReport write(const QTreeWidgetItem* root, PdfRaportGenerator::DocumentType type, const std::string& pdf,
                   const QString& title)
  {
    PdfRaportGenerator generator(type);
    generator.setTitle(title);
    generator.createPdfBody(root);
    lastBody = generator.getBody();
    {
      guitest::ModalAnswerer answerer([](QWidget* w) {
        // The wait box the report is written behind is no question.
        if (w->inherits("PleaseWaitDialog"))
          return;
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
      });
      generator.generatePdf(qfile(pdf), false);
    }
    return read(pdf);
  }

  ReadReport read(const std::string& pdf)
  {
    ReadReport r;
    r.valid = sh("qpdf --check '" + pdf + "' 2>&1", &r.check);
    std::string raw;
    EXPECT_TRUE(sh("pdftotext -enc UTF-8 '" + pdf + "' - 2>&1", &raw)) << raw;
    // Qt's PDF writer joins letters such as "fi" into ligatures.
    // Qt's PDF writer joins letters such as "fi" into ligatures; pdftotext
    // breaks lines where the font changes: every run of white space counts
    // as one blank.
    r.text = QString::fromUtf8(raw.c_str())
                 .normalized(QString::NormalizationForm_KC)
                 .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "))
                 .toStdString();
    EXPECT_TRUE(sh("pdfinfo '" + pdf + "' 2>&1", &r.info)) << r.info;
    EXPECT_TRUE(sh("pdfimages -list '" + pdf + "' 2>&1", &r.images)) << r.images;
    // One line per picture (its transparency mask has a line of its own).
    r.imageCount = 0;
    for (const QString& line : QString::fromStdString(r.images).split('\n', Qt::SkipEmptyParts))
      if (line.simplified().section(QLatin1Char(' '), 2, 2) == QLatin1String("image"))
        ++r.imageCount;
    const QString png = QStringLiteral("%1/%2-report-%3").arg(shots.dir()).arg(++pages, 2, 10, QLatin1Char('0'))
                            .arg(QString::fromStdString(pdf));
    std::string log;
    EXPECT_TRUE(sh("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + png.toStdString() + "' 2>&1", &log))
        << log;
    const QImage page(png + QStringLiteral(".png"));
    EXPECT_FALSE(page.isNull()) << png.toStdString();
    EXPECT_FALSE(guitest::StepShots::oneColour(page)) << png.toStdString();
    return r;
  }

  // The checks every report passes: a valid A4 file, its title, the end
  // line, and the logo as its only picture.
  static void expectFrame(const ReadReport& r, const std::string& title)
  {
    EXPECT_TRUE(r.valid) << r.check;
    EXPECT_NE(std::string::npos, r.info.find("(A4)")) << r.info;
    EXPECT_NE(std::string::npos, r.text.find(title)) << r.text;
    EXPECT_NE(std::string::npos, r.text.find("------------------------ KONIEC RAPORTU ------------------------"))
        << r.text;
    EXPECT_EQ(1, r.imageCount) << r.images;
  }

  // The peer's number of signer infos of a CMS file (DER or S/MIME).
  int peerSignerCount(const std::string& name, bool smime = false)
  {
    std::string log;
    EXPECT_TRUE(sh("openssl cms -cmsout -print -noout " + std::string(smime ? "" : "-inform DER ") + "-in " + name +
                       " > cmsout.txt 2>&1 && grep -c 'signatureAlgorithm:' cmsout.txt || true",
                   &log))
        << log;
    return std::atoi(log.c_str());
  }
  // The peer's signer common names of a CMS file (the signers' certificates
  // as `openssl cms -verify -signer` writes them).
  QStringList peerSignerNames(const std::string& name, bool smime = false, const std::string& content = "")
  {
    std::string log;
    EXPECT_TRUE(sh("rm -f signers.pem; openssl cms -verify -noverify -nosigs -binary " +
                       std::string(smime ? "" : "-inform DER ") + "-in " + name +
                       (content.empty() ? "" : " -content " + content) +
                       " -signer signers.pem -out /dev/null >/dev/null 2>&1; openssl crl2pkcs7 -nocrl -certfile "
                       "signers.pem | openssl pkcs7 -print_certs -noout 2>&1 | "
                       "sed -n 's/^subject=.*CN *= *\\([^,]*\\).*/\\1/p'",
                   &log))
        << log;
    QStringList names = QString::fromUtf8(log.c_str()).split('\n', Qt::SkipEmptyParts);
    names.removeDuplicates();
    return names;
  }
  // The peer's SHA-256 of a file, upper case.
  std::string peerSha256(const std::string& name)
  {
    std::string log;
    EXPECT_TRUE(sh("sha256sum " + name + " | cut -d' ' -f1 | tr a-f A-F", &log)) << log;
    return log.substr(0, log.find('\n'));
  }

  // A certificate of the PKI's authority for `subject` (openssl's -subj
  // form) with an RSA or an EC key: `name`.pem and `name`.key.
  void issue(const std::string& name, const std::string& subject, bool ec = false)
  {
    std::string log;
    ASSERT_TRUE(sh("printf 'keyUsage=critical,digitalSignature,nonRepudiation\\n' > " + name + ".cnf && " +
                       "openssl req -new " +
                       (ec ? std::string("-newkey ec -pkeyopt ec_paramgen_curve:P-256 ") : "-newkey rsa:2048 ") +
                       "-nodes -keyout " + name + ".key -subj '" + subject + "' -out " + name + ".csr 2>&1 && " +
                       "openssl x509 -req -in " + name + ".csr -CA " + ca() + " -CAkey " + pki.dir.file("ca.key") +
                       " -set_serial 0x" + std::to_string(4000 + serial++) + " -days 30 -extfile " + name +
                       ".cnf -out " + name + ".pem 2>&1",
                   &log))
        << log;
  }

  // The engine's verification of `name` into a result tree (its task under
  // the root), as the verification wizard runs it.
  std::unique_ptr<QTreeWidgetItem> verifiedRoot(const std::string& name)
  {
    verifytest::Verified v = verifyFile(name);
    EXPECT_LE(v.rc, 10) << report();
    return std::move(v.root);
  }

  void peer(const std::string& out, bool detached, const std::string& signer = "leaf")
  {
    peerSign(out, detached, signer);
  }
  void must(const std::string& command)
  {
    std::string log;
    ASSERT_TRUE(sh(command, &log)) << command << "\n" << log;
  }
  void python(const std::string& script)
  {
    suitetest::writeFile(file("edit.py"), script);
    must("/usr/bin/python3 edit.py");
  }
  std::string coreSigned(const std::string& input, SgnFormatGui format, long form, const std::string& out)
  {
    auto t = built(input, format, SGN_TYPE_ENVELOPING, form);
    EXPECT_FALSE(t.isNull());
    if (t.isNull())
      return out;
    MVResultEvent event;
    event.task = t;
    engine->opType = MRV_OP_SIGN;
    EXPECT_LE(engine->sign(t, &event), 10) << report();
    delete event.treeItem;
    engine->opType = MRV_OP_VERIFY;
    must("mv '" + t->temporary.toStdString() + "' " + out);
    return out;
  }
  // The engine's counter-signature over every signature of `in`.
  std::string counterSigned(const std::string& in, const std::string& out)
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_COUNTERSIGN));
    t->input = qfile(in);
    t->output = t->input;
    t->temporary = t->input + QStringLiteral(".rpr");
    t->replaceTarget = 1;
    t->viaTemporary = 1;
    EXPECT_EQ(0, engine->buildCtrList(t));
    MsgInfo* info = nullptr;
    EXPECT_LE(mrvUnprotectMessageFile(engine->ctx, file(in).c_str(), file("cs.out").c_str(), &info), 10) << report();
    t->msgInfo = info;
    MVResultEvent event;
    event.task = t;
    engine->opType = MRV_OP_COUNTERSIGN;
    EXPECT_LE(engine->countersign(t, &event), 10) << report();
    delete event.treeItem;
    engine->opType = MRV_OP_VERIFY;
    if (QFileInfo::exists(t->temporary))
      must("mv '" + t->temporary.toStdString() + "' " + out);
    else
      must("cp " + in + " " + out);
    return out;
  }

  guitest::StepShots shots;
  QString lastBody;
  int pages = 0;
  int serial = 0;
};

}  // namespace reporttest
