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
