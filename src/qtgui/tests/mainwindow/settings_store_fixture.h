#pragma once
// Settings files written by hand in the scratch home and, for the tests named
// SettingsStoreSystem*, in the system folders of the tree (those tests run alone:
// tests/discovery.cmake), removed again at the end.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <string>
#include <vector>

#include "gui_support.h"
#include "libut/SystemRoot.h"
#include "mainwindow/ConfManager.h"

namespace storetest {

inline std::string readAll(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return "<missing>";
  return f.readAll().toStdString();
}

inline void writeAll(const QString& path, const std::string& bytes)
{
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(static_cast<qint64>(bytes.size()), f.write(bytes.data(), static_cast<qint64>(bytes.size())));
}

// A child's standard output.
inline std::string run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray())
{
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000))
    return "<not started>";
  p.write(input);
  p.closeWriteChannel();
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

class SettingsStore : public guitest::GuiTest {
protected:
  static QString userFile() { return ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()); }
  static QString userProfiles() { return ConfManager::getProfileCfgFileName(PROFILE_MEDIA_USER, QString()); }
  // One line per value: "\PATH[l] = 1" or "\PATH[s] = "text"".
  static void writeUser(const std::string& lines) { writeAll(userFile(), lines); }
};

// Writes files under the system folders and removes what it wrote (and
// the folders it made) at the end, also when the test fails.
class SettingsStoreSystem : public SettingsStore {
protected:
  static constexpr const char* kOpt = "/opt/morvelan_signer/etc/";
  static constexpr const char* kEtc = "/etc/morvelan_signer/";
  // A file of one of those folders, as the tree's system folder holds it.
  static QString systemFile(const char* dir, const char* base)
  {
    return QString::fromStdString(suiteSystemPath(dir)) + QString::fromLatin1(base);
  }

  // Every system file is set aside for the test and put back after it.
  void SetUp() override
  {
    SettingsStore::SetUp();
    for (const char* dir : {kOpt, kEtc})
      for (const char* base : {"davuzudez.conf", "davuzudezprofiles.conf"}) {
        const QString path = systemFile(dir, base);
        if (QFileInfo::exists(path)) {
          saved_.push_back({path, readAll(path)});
          ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
        }
      }
  }
  void TearDown() override
  {
    for (const QString& f : written_)
      QFile::remove(f);
    for (const auto& s : saved_)
      writeAll(s.first, s.second);
    for (auto it = madeDirs_.rbegin(); it != madeDirs_.rend(); ++it)
      QDir().rmdir(*it);
    SettingsStore::TearDown();
  }
  void writeSystem(const char* dir, const char* base, const std::string& bytes)
  {
    const QString path = systemFile(dir, base);
    std::vector<QString> chain;
    for (QDir up(systemFile(dir, "")); !up.exists(); up.setPath(QFileInfo(up.absolutePath()).absolutePath()))
      chain.push_back(up.absolutePath());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      madeDirs_.push_back(*it);
    writeAll(path, bytes);
    written_.push_back(path);
  }

private:
  std::vector<QString> written_;
  std::vector<QString> madeDirs_;
  std::vector<std::pair<QString, std::string>> saved_;
};

}  // namespace storetest
