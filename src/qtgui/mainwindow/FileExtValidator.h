#pragma once
// The validator of the extension editor's line edit: the text is kept trimmed,
// in capitals and beginning with "*." (anything else becomes "*.").
#include <QValidator>

class QStandardItemModel;

class FileExtValidator : public QValidator {
  Q_OBJECT
public:
  FileExtValidator(QStandardItemModel* model, QObject* parent);

  // Rewrites `input` as above; the text is always acceptable.
  State validate(QString& input, int& position) const override;

private:
  QStandardItemModel* model;  // the list being edited; not used
};
