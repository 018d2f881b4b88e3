// The rows of a distinguished name in its three forms (tree item, model item,
// text): one per attribute value in the name's encoded order, each
// "description: value" with the value as openssl reads it and the type's
// one-letter code under the user role; a type outside the table, a
// multi-valued relative name, a null and an empty name.
#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QStringList>
#include <QTreeWidgetItem>

#include <string>

#include "viewers/DnQTreeItem.h"
#include "viewers/DnQTreeWidgetItem.h"
#include "viewers_fixture.h"

namespace {

using viewerstest::loadDer;
using viewerstest::opensslSays;

struct Material {
  Material()
  {
    const char* subjects[][2] = {
        {"full",
         "/C=PL/ST=mazowieckie/L=Warszawa/O=Firma Łódź & Syn/OU=Dział/CN=Jan Kowalski/"
         "emailAddress=jan@example.org/serialNumber=PESEL-123/organizationIdentifier=VATPL-1234567890"},
        // A type outside the attribute table.
        {"private", "/C=PL/privAttr=prywatny/CN=Prywatny"},
        // Common name and serial number in one relative name.
        {"multi", "/C=PL/CN=Jan Nowak+serialNumber=42"},
    };
    // A name for a private attribute type, which openssl does not know.
    suitetest::writeFile(dir.file("names.cnf"), std::string("oid_section=oids\n[oids]\nprivAttr=1.3.6.1.4.1.32473.1.1\n"
                                                            "[req]\ndistinguished_name=dn\n[dn]\n"));
    std::vector<std::string> commands = {"openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out k.pem"};
    for (const auto& s : subjects)
      commands.push_back(
          std::string("openssl req -config names.cnf -new -x509 -key k.pem -utf8 -multivalue-rdn -days 2 -subj '") +
          s[1] + "' -outform DER -out " + s[0] + ".der");
    failed = suitetest::runAll(dir, commands);
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

class DnItem : public viewerstest::WithMaterial<Material> {
protected:
  // The subject's values in encoded order, as openssl prints them, one a line
  // (one relative name a line: multi-valued names are read with asn1crypto).
  QStringList opensslValues(const std::string& der)
  {
    const std::string out =
        opensslSays(material_->dir, "openssl x509 -inform DER -in " + der +
                                        " -noout -subject -nameopt utf8,sep_multiline,oid,-esc_msb,-esc_2253 | "
                                        "sed -n 's/^ \\+[^=]*=//p'");
    return QString::fromStdString(out).split('\n');
  }
};

// Row texts and codes of the three forms over one name, and the values
// openssl reads from the same encoding.
TEST_F(DnItem, AllFormsAgreeWithOpenssl)
{
  struct Expect {
    const char* description;
    int code;
  };
  const Expect expected[] = {{"Kraj", 'c'},
                             {"Województwo", 's'},
                             {"Miejscowość", 'l'},
                             {"Organizacja", 'o'},
                             {"Jednostka organizacyjna", 'u'},
                             {"Nazwa powszechna", 'n'},
                             {"E-mail", 'e'},
                             {"Numer seryjny", 'r'},
                             {"Identyfikator organizacji", 'j'}};
  auto cert = loadDer(material_->dir, "full.der");
  ASSERT_NE(nullptr, cert);
  const QStringList values = opensslValues("full.der");
  ASSERT_EQ(9, values.size());
  DnQTreeWidgetItem item(&cert->tbsCertificate.subject);
  EXPECT_EQ(1005, item.type());
  DnQTreeItem model(&cert->tbsCertificate.subject);
  QString text = QStringLiteral("Wystawca:\n");
  DnQTreeItem::buildDnInfoMessage(&cert->tbsCertificate.subject, text);
  ASSERT_EQ(9, item.childCount());
  ASSERT_EQ(9, model.rowCount());
  QString lines = QStringLiteral("Wystawca:\n");
  for (int i = 0; i < 9; ++i) {
    const QString row = QString::fromUtf8(expected[i].description) + QStringLiteral(": ") + values[i];
    EXPECT_EQ(row, item.child(i)->text(0));
    EXPECT_EQ(0, item.child(i)->type());
    EXPECT_EQ(expected[i].code, item.child(i)->data(0, Qt::UserRole).toInt()) << row.toStdString();
    EXPECT_EQ(row, model.child(i, 0)->text());
    EXPECT_EQ(expected[i].code, model.child(i, 0)->data(Qt::UserRole).toInt());
    lines += QLatin1Char('\t') + row + QLatin1Char('\n');
  }
  EXPECT_EQ(lines, text);

  // The static forms add the same rows under items of their own.
  QTreeWidgetItem plain;
  DnQTreeWidgetItem::buildDnSubTree(&cert->tbsCertificate.subject, &plain);
  ASSERT_EQ(9, plain.childCount());
  EXPECT_EQ(item.child(8)->text(0), plain.child(8)->text(0));
  QStandardItemModel standard;
  QAbstractItemModelTester tester(&standard, QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto* top = new QStandardItem(QStringLiteral("Podmiot"));
  standard.appendRow(top);
  DnQTreeItem::buildDnSubTree(&cert->tbsCertificate.subject, top);
  DnQTreeItem::buildDnSubTree(&cert->tbsCertificate.issuer, top);
  ASSERT_EQ(18, top->rowCount());
  EXPECT_EQ(model.child(5, 0)->text(), top->child(14, 0)->text());
}

// A type outside the table has no description and code 0; a multi-valued
// relative name gives one row per value, in encoded order.
TEST_F(DnItem, UnknownTypeAndMultiValuedName)
{
  auto priv = loadDer(material_->dir, "private.der");
  ASSERT_NE(nullptr, priv);
  DnQTreeWidgetItem item(&priv->tbsCertificate.subject);
  ASSERT_EQ(3, item.childCount());
  EXPECT_EQ(QStringLiteral(": prywatny"), item.child(1)->text(0));
  EXPECT_EQ(0, item.child(1)->data(0, Qt::UserRole).toInt());
  QString text;
  DnQTreeItem::buildDnInfoMessage(&priv->tbsCertificate.subject, text);
  EXPECT_EQ(QStringLiteral("\tKraj: PL\n\t: prywatny\n\tNazwa powszechna: Prywatny\n"), text);

  auto multi = loadDer(material_->dir, "multi.der");
  ASSERT_NE(nullptr, multi);
  const std::string listed = opensslSays(material_->dir,
                                         "/usr/bin/python3 -c \"\nfrom asn1crypto import x509\n"
                                         "c = x509.Certificate.load(open('multi.der','rb').read())\n"
                                         "for rdn in c.subject.chosen:\n"
                                         "    for a in rdn:\n"
                                         "        print(a['value'].native)\n\"");
  const QStringList values = QString::fromStdString(listed).split('\n');
  DnQTreeItem model(&multi->tbsCertificate.subject);
  ASSERT_EQ(3, model.rowCount());
  ASSERT_EQ(3, values.size());
  for (int i = 1; i < 3; ++i)
    EXPECT_TRUE(model.child(i, 0)->text().endsWith(QStringLiteral(": ") + values[i]))
        << model.child(i, 0)->text().toStdString();
  EXPECT_NE(model.child(1, 0)->data(Qt::UserRole), model.child(2, 0)->data(Qt::UserRole));
}

// Null and empty names: no rows and the text unchanged; the default items
// have type 0.
TEST(DnItemEdges, NullAndEmptyNamesAddNothing)
{
  DistinguishedName empty;
  for (DistinguishedName* dn : {static_cast<DistinguishedName*>(nullptr), &empty}) {
    DnQTreeWidgetItem item(dn, QStringLiteral("Podpisany przez: "));
    EXPECT_EQ(1005, item.type());
    EXPECT_EQ(QStringLiteral("Podpisany przez: "), item.text(0));
    EXPECT_EQ(0, item.childCount());
    DnQTreeItem model(dn);
    EXPECT_EQ(0, model.rowCount());
    QString text = QStringLiteral("Wystawca:\n");
    DnQTreeItem::buildDnInfoMessage(dn, text);
    EXPECT_EQ(QStringLiteral("Wystawca:\n"), text);
  }
  DnQTreeWidgetItem plain;
  EXPECT_EQ(0, plain.type());
}

}  // namespace
