// The shared constant tables as their readers use them: the signed-file
// filter of a folder, the engine's lookups over the error tables, and the
// system-language choice under other locales (in a child run of this
// program, since Qt reads the locale once per process).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "settings/Languages.h"
#include "src/api/core/errtextapi_int.h"
#include "suite_cli.h"

namespace {

// A folder added for an operation on signed files takes what the filters
// name: S/MIME under both names, the RFC 1421 files under both, and no
// other file.
TEST(GuiConstants, SignedFolderFilter)
{
  suitetest::ScratchDir dir;
  const char* taken[] = {"a.p7s", "b.eml", "c.pem", "d.dud", "e.sig", "f.p7m", "g.xades", "h.xml",
                         "i.pdf", "j.asics", "k.asice", "l.sdoc", "m.txt.p7s"};
  const char* skipped[] = {"n.txt", "o.quelt", "p.p7s.txt", "q", "r.pdf~", "s.p7"};
  for (const char* name : taken)
    suitetest::writeFile(dir.file(name), std::string("x"));
  for (const char* name : skipped)
    suitetest::writeFile(dir.file(name), std::string("x"));
  const QStringList found =
      QDir(QString::fromStdString(dir.path())).entryList(signedFileNameFilters(), QDir::Files, QDir::Name);
  QStringList want;
  for (const char* name : taken)
    want << QString::fromLatin1(name);
  want.sort();
  EXPECT_EQ(want, found);

  // The format each extension is read as: S/MIME under both names, the
  // RFC 1421 files as XAdES.
  EXPECT_EQ(SGN_FORMAT_CADES_SMIME, SgnFormatExtensions.at(QStringLiteral(".p7s")));
  EXPECT_EQ(SGN_FORMAT_CADES_SMIME, SgnFormatExtensions.at(QStringLiteral(".eml")));
  EXPECT_EQ(SGN_FORMAT_XADES, SgnFormatExtensions.at(QStringLiteral(".pem")));
  EXPECT_EQ(SGN_FORMAT_XADES, SgnFormatExtensions.at(QStringLiteral(".dud")));
  EXPECT_EQ(0u, SgnFormatExtensions.count(QStringLiteral(".quelt")));
}

// The engine's lookup takes the first row of a code; codes that share a text
// (204, 210, 211) read alike; a code without a row gets the core's text.
TEST(GuiConstants, ErrorTextLookup)
{
  MrvGuiCtx engine;
  std::set<int> seen;
  for (const MrvErrorText& row : mrvErrorToText) {
    if (!seen.insert(row.code).second)
      continue;
    EXPECT_EQ(QString::fromUtf8(row.text), engine.getErrorText(row.code)) << row.code;
  }
  EXPECT_EQ(engine.getErrorText(204), engine.getErrorText(210));
  EXPECT_EQ(engine.getErrorText(204), engine.getErrorText(211));
  EXPECT_EQ(QString::fromUtf8(mrvcodes::errorText(nullptr, 10)), engine.getErrorText(10));
}

// Every service code with a row reads its text; codes between and around
// the rows read "Kod błędu: " and the code.
TEST(GuiConstants, ServerErrorTextLookup)
{
  MrvGuiCtx engine;
  for (const auto& row : tolvoConnector::errorCodesMap)
    EXPECT_EQ(QString::fromUtf8(row.second),
              engine.getServerErrorText(static_cast<tolvoConnector::ServerReturnCodes>(row.first)))
        << row.first;
  for (int code : {35, 0, 3, 29, 67, -1}) {
    ASSERT_EQ(0u, tolvoConnector::errorCodesMap.count(static_cast<tolvoConnector::ServerReturnCodes>(code)));
    EXPECT_EQ(QString::fromUtf8("Kod błędu: ") + QString::number(code),
              engine.getServerErrorText(static_cast<tolvoConnector::ServerReturnCodes>(code)));
  }
}

// Run as a child with SUITE_LOCALE_CHILD set: prints the choice for the
// locale of its environment. In the ordinary run: the choice is one of the
// table's codes.
TEST(GuiConstantsChild, SystemLanguage)
{
  const QString lang = Languages::getSystemLang();
  if (std::getenv("SUITE_LOCALE_CHILD") != nullptr)
    std::printf("systemLang=%s\n", lang.toUtf8().constData());
  EXPECT_GE(Languages::getIndexOfLang(lang), 0) << lang.toStdString();
}

TEST(GuiConstants, SystemLanguageFromTheLocale)
{
  const struct {
    const char* locale;
    const char* code;
  } cases[] = {{"uk_UA.UTF-8", "uk"}, {"de_DE.UTF-8", "en"}, {"ru_RU.UTF-8", "ru"},
               {"pl_PL.UTF-8", "pl"}, {"en_GB.UTF-8", "en"}, {"C", "en"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
    env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.locale));
    env.insert(QStringLiteral("SUITE_LOCALE_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=GuiConstantsChild.SystemLanguage")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(0, child.exitCode()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("systemLang=") + QString::fromLatin1(c.code) + '\n'))
        << out.toStdString();
  }
}

}  // namespace
