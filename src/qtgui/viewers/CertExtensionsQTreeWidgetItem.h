#pragma once
// The extensions of an X.509 certificate as rows of a tree. This unit holds
// the plain-text form of the qualified-certificate statements, which the
// verification results put under a signer's entry.
#include <QObject>
#include <QString>
#include <QTreeWidgetItem>

class QcStatement;
class SignedCertificate;

class CertExtensionsQTreeWidgetItem : public QObject, public QTreeWidgetItem {
  Q_OBJECT
public:
  // An empty item.
  CertExtensionsQTreeWidgetItem();

  // Sets `text` to the description of one QC statement; false, leaving
  // `text` alone, when the statement is null or has no description.
  static bool getQcStatementString(const QcStatement* statement, QString& text);
  // Appends the heading and, for every described statement of the
  // certificate's QC statements extensions other than QcCompliance, a line
  // feed, eight blanks and the description. True when at least one statement
  // was described; a null certificate gives false and appends nothing. Holds
  // no state: the engine calls it on its worker thread.
  static bool getQCStatementsString(SignedCertificate* cert, QString& text);
};
