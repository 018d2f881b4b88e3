#include "mainwindow/FileExtValidator.h"

#include <QStandardItemModel>
#include <QtGlobal>

FileExtValidator::FileExtValidator(QStandardItemModel* model, QObject* parent) : QValidator(parent), model(model) {}

QValidator::State FileExtValidator::validate(QString& input, int& position) const
{
  input = input.trimmed().toUpper();
  if (!input.startsWith(QLatin1String("*."))) {
    input = QStringLiteral("*.");
    position = 2;
  }
  // Trimming may leave the cursor past the end.
  position = qBound(0, position, input.size());
  return Acceptable;
}
