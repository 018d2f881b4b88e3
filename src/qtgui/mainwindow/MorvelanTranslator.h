#pragma once
// Every text of the core and of the engine that the desktop programs show
// through the translator in the context "QObject": the core's error texts,
// the verification reasons, the names of distinguished-name attributes, the
// remote-signing service's texts and the engine's own error texts. The class
// exists so that the translation sources carry these texts under the context
// in which they are looked up; nothing constructs it.
#include <QObject>

class MorvelanTranslator : public QObject {
  Q_OBJECT
public:
  explicit MorvelanTranslator(QObject* parent = nullptr);
  ~MorvelanTranslator() override = default;
};
