// The name item of a result tree: one child per attribute of the name, in the
// name's order, each "description: value" with the value as openssl reads it.
#include <QTreeWidgetItem>

#include "viewers/DnQTreeWidgetItem.h"
#include "viewers_fixture.h"

namespace {

using viewerstest::loadDer;

struct Material {
  Material()
  {
    if (!suitetest::run(dir,
                        "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -utf8 -days 2 "
                        "-subj '/C=PL/O=Firma Łódź & Syn/CN=Jan Kowalski' -outform DER -out c.der",
                        failed))
      return;
    failed.clear();
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

using DnItem = viewerstest::WithMaterial<Material>;

TEST_F(DnItem, OneChildPerAttributeInOrder)
{
  auto cert = loadDer(material_->dir, "c.der");
  ASSERT_NE(nullptr, cert);
  DnQTreeWidgetItem item(&cert->tbsCertificate.subject, QStringLiteral("Podpisany przez: "));
  EXPECT_EQ(1005, item.type());
  EXPECT_EQ(QStringLiteral("Podpisany przez: "), item.text(0));
  ASSERT_EQ(3, item.childCount());
  const QString values[] = {QStringLiteral("PL"), QStringLiteral("Firma Łódź & Syn"), QStringLiteral("Jan Kowalski")};
  for (int i = 0; i < 3; ++i) {
    const QString text = item.child(i)->text(0);
    EXPECT_TRUE(text.endsWith(QStringLiteral(": ") + values[i])) << text.toStdString();
    EXPECT_GT(text.size(), values[i].size() + 2) << "no description: " << text.toStdString();
  }
}

TEST_F(DnItem, NullNameHasNoChildren)
{
  DnQTreeWidgetItem item(nullptr, QStringLiteral("Wystawiony przez:"));
  EXPECT_EQ(1005, item.type());
  EXPECT_EQ(0, item.childCount());
}

}  // namespace
