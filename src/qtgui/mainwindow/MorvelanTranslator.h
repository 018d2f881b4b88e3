#pragma once
// The translation context of the core's and the engine's error texts.
#include <QCoreApplication>

class MorvelanTranslator {
  Q_DECLARE_TR_FUNCTIONS(MorvelanTranslator)
};
