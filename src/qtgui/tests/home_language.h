#pragma once
// The home's language for a window test: stored in the user's settings as
// the language choice stores it, read back as a program reads it before its
// first text, and applied; Polish, the sources' language, again at the end.
#include <QString>

#include <gtest/gtest.h>

#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"

namespace guitest {

class HomeLanguage {
public:
  HomeLanguage(ConfManager& settings, const QString& code) : settings_(settings)
  {
    EXPECT_TRUE(settings.saveLanguageToSignerUserConfig(code)) << settings.lastSaveError.toStdString();
    EXPECT_EQ(code, ConfManager::homeLanguage());
    MVGuiUtils::applyLanguage(MVGuiUtils::startLanguage(ConfManager::homeLanguage()));
  }
  ~HomeLanguage()
  {
    settings_.saveLanguageToSignerUserConfig(QStringLiteral("pl"));
    MVGuiUtils::applyLanguage(QStringLiteral("pl"));
  }
  HomeLanguage(const HomeLanguage&) = delete;
  HomeLanguage& operator=(const HomeLanguage&) = delete;

private:
  ConfManager& settings_;
};

}  // namespace guitest
