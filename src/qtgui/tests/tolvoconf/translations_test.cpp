// The configuration program's build carries the same catalogues under
// ":/trans/" (its library is a second static build, linked the same way).
#include <gtest/gtest.h>

#include <QFile>
#include <QTranslator>

#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

class TolvoConfTranslations : public guitest::GuiTest {};

TEST_F(TolvoConfTranslations, EnglishAndQtCataloguesLoad)
{
  for (const char* name : {"morvelan_en.qm", "qt_pl.qm", "qtbase_pl.qm", "qt_uk.qm", "qt_ru.qm"})
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/trans/") + QLatin1String(name))) << name;
  QTranslator app, qt;
  ASSERT_TRUE(MVGuiUtils::switchTranslator(app, QStringLiteral("morvelan_en.qm")));
  ASSERT_TRUE(MVGuiUtils::switchTranslator(qt, QStringLiteral("qt_pl.qm")));
  EXPECT_EQ(QStringLiteral("Card blocked !!!"), QObject::tr("Karta zablokowana !!!"));
  EXPECT_EQ(QStringLiteral("&Tak"), QCoreApplication::translate("QPlatformTheme", "&Yes"));
}

}  // namespace
