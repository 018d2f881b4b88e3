// The plain-text form of a certificate's QC statements, over certificates
// whose qcStatements extension openssl wrote from an ASN.1 description.
#include <string>
#include <vector>

#include "asnoids.h"
#include "qcstmt.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers_fixture.h"

namespace {

using viewerstest::loadDer;

const char kHeading[] = "Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements):";
const char kIndent[] = "\n        ";

// Every statement a case may name, as sections of openssl's ASN.1
// configuration; a case's extension is the SEQUENCE of the ones it names.
const char kStatementSections[] = R"(
[compliance]
id = OID:0.4.0.1862.1.1
[sscd]
id = OID:0.4.0.1862.1.4
[esign]
id = OID:0.4.0.1862.1.6
info = SEQUENCE:esign_types
[esign_types]
t = OID:0.4.0.1862.1.6.1
[two_types]
id = OID:0.4.0.1862.1.6
info = SEQUENCE:two_types_list
[two_types_list]
t1 = OID:0.4.0.1862.1.6.1
t2 = OID:0.4.0.1862.1.6.3
[unknown_type]
id = OID:0.4.0.1862.1.6
info = SEQUENCE:unknown_type_list
[unknown_type_list]
t = OID:1.3.6.1.4.1.32473.9.9
[bad_type]
id = OID:0.4.0.1862.1.6
info = INTEGER:7
[pds]
id = OID:0.4.0.1862.1.5
info = SEQUENCE:pds_list
[pds_list]
en = SEQUENCE:pds_en
pl = SEQUENCE:pds_pl
[pds_en]
url = IA5STRING:https://pds.example.test/en.pdf
lang = PRINTABLESTRING:en
[pds_pl]
url = IA5STRING:https://pds.example.test/pl.pdf
lang = PRINTABLESTRING:pl
[empty_pds]
id = OID:0.4.0.1862.1.5
info = SEQUENCE:empty_seq
[empty_seq]
[limit_pln]
id = OID:0.4.0.1862.1.2
info = SEQUENCE:limit_pln_value
[limit_pln_value]
currency = PRINTABLESTRING:PLN
amount = INTEGER:5000
exponent = INTEGER:2
[limit_numeric]
id = OID:0.4.0.1862.1.2
info = SEQUENCE:limit_numeric_value
[limit_numeric_value]
currency = INTEGER:978
amount = INTEGER:1
exponent = INTEGER:30
[limit_unknown_currency]
id = OID:0.4.0.1862.1.2
info = SEQUENCE:limit_unknown_currency_value
[limit_unknown_currency_value]
currency = INTEGER:999
amount = INTEGER:12
exponent = INTEGER:0
[limit_absent]
id = OID:0.4.0.1862.1.2
[limit_bad]
id = OID:0.4.0.1862.1.2
info = UTF8String:many
[retention]
id = OID:0.4.0.1862.1.3
info = INTEGER:20
[retention_bad]
id = OID:0.4.0.1862.1.3
info = UTF8String:long
[role_own]
id = OID:1.2.616.1.101.3.1.1.2
info = ENUMERATED:1
[role_other]
id = OID:1.2.616.1.101.3.1.1.2
info = ENUMERATED:9
[natural]
id = OID:1.3.6.1.5.5.7.11.2
info = SEQUENCE:natural_info
[natural_info]
id = OID:0.4.0.194121.1.1
[semantics_id]
id = OID:0.4.0.194121.1.2
[unknown]
id = OID:1.3.6.1.4.1.32473.1.2
info = UTF8String:not a statement we know
)";

struct Case {
  const char* name;
  std::vector<const char*> statements;  // sections of kStatementSections, in order
  bool described;
  std::string lines;  // what follows the heading
};

const std::vector<Case>& cases()
{
  static const std::vector<Case> all = {
      {"compliance_sscd_esign_pds",
       {"compliance", "sscd", "esign", "pds"},
       true,
       std::string(kIndent) + "Klucz publiczny znajduje się na QSCD" + kIndent + "Podpis elektroniczny" + kIndent +
           "Lokalizacja polityki kwalifikowanych usług zaufania. Język: en, URL: https://pds.example.test/en.pdf\n"
           "Lokalizacja polityki kwalifikowanych usług zaufania. Język: pl, URL: https://pds.example.test/pl.pdf"},
      // QcCompliance is told elsewhere in the results: alone it describes nothing.
      {"compliance_only", {"compliance"}, false, ""},
      {"unknown_statement", {"compliance", "unknown"}, false, ""},
      {"unknown_between_known", {"sscd", "unknown", "esign"}, true,
       std::string(kIndent) + "Klucz publiczny znajduje się na QSCD" + kIndent + "Podpis elektroniczny"},
      {"two_types", {"two_types"}, true, std::string(kIndent) + "Podpis elektroniczny, Uwierzytelnianie witryn"},
      {"unknown_type", {"unknown_type"}, true, std::string(kIndent) + "1.3.6.1.4.1.32473.9.9"},
      {"unreadable_type", {"bad_type"}, true, std::string(kIndent) + "Błąd odczytu rozszerzenia QcType"},
      {"empty_pds", {"empty_pds", "sscd"}, true, std::string(kIndent) + "Klucz publiczny znajduje się na QSCD"},
      {"limit_alphabetic", {"limit_pln"}, true,
       std::string(kIndent) +
           "Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: 500000 PLN (złoty polski)"},
      {"limit_numeric_large_exponent", {"limit_numeric"}, true,
       std::string(kIndent) + "Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: 1×10^30 EUR (euro)"},
      {"limit_unknown_currency", {"limit_unknown_currency"}, true,
       std::string(kIndent) +
           "Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: 12 Nieznana waluta (kod waluty: 999)"},
      {"limit_absent", {"limit_absent"}, true,
       std::string(kIndent) + "Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: brak informacji!"},
      {"limit_unreadable", {"limit_bad"}, true,
       std::string(kIndent) +
           "Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: błąd odczytu wartości!"},
      {"retention", {"retention"}, true, std::string(kIndent) + "Okres przechowywania: 20"},
      {"retention_unreadable", {"retention_bad"}, true,
       std::string(kIndent) + "Okres przechowywania: błąd odczytu wartości!"},
      {"role_own_behalf", {"role_own"}, true,
       std::string(kIndent) + "Podmiot składając podpis działa w imieniu własnym"},
      {"role_unknown_value", {"role_other"}, true,
       std::string(kIndent) + "Nierozpoznane wskazanie w czyim imieniu działa podmiot składając podpis"},
      {"natural_person", {"natural"}, true, std::string(kIndent) + "Certyfikat wystawiony dla osoby fizycznej"},
      {"semantics_identifier", {"semantics_id"}, true, std::string(kIndent) + "Identyfikator semantyki: Legal"},
  };
  return all;
}

// One EC key for all certificates; one self-signed certificate per case
// ("<name>.der"), one without extensions and one whose qcStatements value is
// no sequence.
class Material {
public:
  Material()
  {
    std::vector<std::string> commands = {"openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out k.pem"};
    for (const Case& c : cases()) {
      std::string config = "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + std::string(c.name) +
                           "\n[ext]\nqcStatements = ASN1:SEQUENCE:qcs\n[qcs]\n";
      int n = 0;
      for (const char* s : c.statements)
        config += "s" + std::to_string(n++) + " = SEQUENCE:" + s + "\n";
      suitetest::writeFile(dir.file(std::string(c.name) + ".cnf"), config + kStatementSections);
      commands.push_back(std::string("openssl req -x509 -new -key k.pem -days 10 -extensions ext -outform DER -config ") +
                         c.name + ".cnf -out " + c.name + ".der");
    }
    commands.push_back("openssl req -x509 -new -key k.pem -days 10 -subj /CN=plain -outform DER -out plain.der");
    commands.push_back("openssl req -x509 -new -key k.pem -days 10 -subj /CN=bad -addext qcStatements=DER:0500 "
                       "-outform DER -out bad.der");
    failed = suitetest::runAll(dir, commands);
  }

  suitetest::ScratchDir dir;
  std::string failed;
};

class QcStatementsTextTest : public viewerstest::WithMaterial<Material> {};

TEST_F(QcStatementsTextTest, DescribesEveryStatementButComplianceInOrder)
{
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto cert = loadDer(material_->dir, std::string(c.name) + ".der");
    ASSERT_NE(nullptr, cert);
    // The text is appended to, never replaced.
    QString text = QStringLiteral("before|");
    EXPECT_EQ(c.described, CertExtensionsQTreeWidgetItem::getQCStatementsString(cert.get(), text));
    EXPECT_EQ(QStringLiteral("before|") + QString::fromUtf8(kHeading) + QString::fromStdString(c.lines), text);
  }
}

TEST_F(QcStatementsTextTest, WithoutStatementsOnlyTheHeadingIsAppended)
{
  for (const char* name : {"plain.der", "bad.der"}) {
    SCOPED_TRACE(name);
    auto cert = loadDer(material_->dir, name);
    ASSERT_NE(nullptr, cert);
    QString text;
    EXPECT_FALSE(CertExtensionsQTreeWidgetItem::getQCStatementsString(cert.get(), text));
    EXPECT_EQ(QString::fromUtf8(kHeading), text);
  }
}

TEST_F(QcStatementsTextTest, NullCertificateLeavesTheTextAlone)
{
  QString text = QStringLiteral("kept");
  EXPECT_FALSE(CertExtensionsQTreeWidgetItem::getQCStatementsString(nullptr, text));
  EXPECT_EQ(QStringLiteral("kept"), text);
}

TEST_F(QcStatementsTextTest, OneStatementTextReplacesTheOldText)
{
  QcStatement compliance;
  compliance.statementId = OID_QC_STATEMENT_QC_COMPLIANCE;
  QString text = QStringLiteral("old");
  EXPECT_TRUE(CertExtensionsQTreeWidgetItem::getQcStatementString(&compliance, text));
  EXPECT_EQ(QStringLiteral("Certyfikat jest certyfikatem kwalifikowanym"), text);

  QcStatement unknown;
  unknown.statementId = "1.3.6.1.4.1.32473.1.2";
  text = QStringLiteral("old");
  EXPECT_FALSE(CertExtensionsQTreeWidgetItem::getQcStatementString(&unknown, text));
  EXPECT_FALSE(CertExtensionsQTreeWidgetItem::getQcStatementString(nullptr, text));
  EXPECT_EQ(QStringLiteral("old"), text);
}

}  // namespace
