#pragma once
// The modal dialog in which the user places the visible signature of each
// PDF document on a page; one placement per file is appended to the
// caller's vector, in file order.
//
// This is its least form: the placement view itself is not there yet, so the
// dialog places nothing and its run ends rejected, which the signing dialog
// treats as a cancelled placement (the files stay in its list).
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

#include "src/pdf/pdfappearance.h"

class GraphicalSignature : public QDialog {
  Q_OBJECT
public:
  GraphicalSignature(QStringList files, QVector<PdfSigAppCtx>& placements, QString signerName, bool seal,
                     QWidget* parent);

  int exec() override;

private:
  QStringList files;
  QVector<PdfSigAppCtx>& placements;
  QString signerName;
  bool seal;
};
