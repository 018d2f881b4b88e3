#include "actions/GraphicalSignature.h"

#include <utility>

GraphicalSignature::GraphicalSignature(QStringList files, QVector<PdfSigAppCtx>& placements, QString signerName,
                                       bool seal, QWidget* parent)
    : QDialog(parent), files(std::move(files)), placements(placements), signerName(std::move(signerName)),
      seal(seal)
{
}

int GraphicalSignature::exec()
{
  setResult(QDialog::Rejected);
  return QDialog::Rejected;
}
