#pragma once
// What the tests of the document-processing widgets share: real X11 windows
// and an engine whose operation type the widgets follow.
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"

class DocumentWidgetsE2E : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine.reset(new MrvGuiCtx);
    ASSERT_EQ(engine.get(), mrvGuiCtx);
  }
  void TearDown() override
  {
    engine.reset();
    guitest::GuiTest::TearDown();
  }

  std::unique_ptr<MrvGuiCtx> engine;
};

// An engine whose profile cannot be read: a window that prepares it gets the
// engine's own message and nothing to show.
class UnpreparedEngineTest : public DocumentWidgetsE2E {
protected:
  void SetUp() override
  {
    DocumentWidgetsE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine->profileName = QStringLiteral("BRAK_PROFILU");
    engine->profileCfgFileName = QString::fromStdString(home.file("missing-profiles.conf"));
  }
};
