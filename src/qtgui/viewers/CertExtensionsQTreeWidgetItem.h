#pragma once
// The extensions of an X.509 certificate as rows of a tree: one header row per
// extension (its Polish name and whether it is critical) and beneath it the
// decoded content. Extensions it does not know are shown by identifier with
// their value in hexadecimal. The same class renders the QC statements as
// plain text, which the verification results put under a signer's entry.
// The certificate is borrowed; the rows belong to their parent item.
#include <QObject>
#include <QString>
#include <QTreeWidgetItem>

#include "asnseql.h"

class Extension;
class GeneralName;
class QcStatement;
class SignedCertificate;

class CertExtensionsQTreeWidgetItem : public QObject, public QTreeWidgetItem {
  Q_OBJECT
public:
  // An empty item.
  CertExtensionsQTreeWidgetItem();
  // An item whose children are the extension rows of the certificate; the
  // caller sets the item's own text.
  explicit CertExtensionsQTreeWidgetItem(SignedCertificate* cert);

  // Appends the extension rows of the certificate under `parent`, in the
  // certificate's order; a null certificate adds nothing.
  void buildCertExtensionsView(SignedCertificate* cert, QTreeWidgetItem* parent);
  // The same under any item.
  static void buildCertExtesionsSubTree(SignedCertificate* cert, QTreeWidgetItem* parent);

  // Clears both texts, then fills them for one general name: the kind of
  // name and its value. A null name leaves both empty.
  void decodeGeneralName(GeneralName* name, QString& label, QString& value);
  // One child row per name: label + ": " + value.
  void addGeneralNamesToItem(QTreeWidgetItem* parent, ASNsequenceList<GeneralName>& names);
  void addGeneralNames2ToItem(QTreeWidgetItem* parent, ASNsequenceList<GeneralName>& names);
  // Adds the text (in the local 8-bit encoding) as child rows: a line ends at
  // a line feed or, once it holds 76 characters, at the next blank; the
  // blanks and line feeds after a break are skipped. Null or empty: nothing.
  void addWrappedText(QTreeWidgetItem* parent, const char* text);

  // Sets `text` to the description of one QC statement; false, leaving
  // `text` alone, when the statement is null or has no description.
  static bool getQcStatementString(const QcStatement* statement, QString& text);
  // Appends the heading and, for every described statement of the
  // certificate's QC statements extensions other than QcCompliance, a line
  // feed, eight blanks and the description. True when at least one statement
  // was described; a null certificate gives false and appends nothing. Holds
  // no state: the engine calls it on its worker thread.
  static bool getQCStatementsString(SignedCertificate* cert, QString& text);

private:
  // The detail rows of one kind of extension under its header row.
  using Handler = void (CertExtensionsQTreeWidgetItem::*)(const Extension&, QTreeWidgetItem*);
  struct Kind {
    const char* oid;
    const char* label;
    bool translated;
    Handler handler;
  };
  static const Kind kKinds[];

  void showHex(const Extension& e, QTreeWidgetItem* header);
  void showSubjectKeyId(const Extension& e, QTreeWidgetItem* header);
  void showKeyUsage(const Extension& e, QTreeWidgetItem* header);
  void showPrivateKeyUsagePeriod(const Extension& e, QTreeWidgetItem* header);
  void showGeneralNames(const Extension& e, QTreeWidgetItem* header);
  void showBasicConstraints(const Extension& e, QTreeWidgetItem* header);
  void showPolicies(const Extension& e, QTreeWidgetItem* header);
  void showPolicyMappings(const Extension& e, QTreeWidgetItem* header);
  void showAuthorityKeyId(const Extension& e, QTreeWidgetItem* header);
  void showPolicyConstraints(const Extension& e, QTreeWidgetItem* header);
  void showExtendedKeyUsage(const Extension& e, QTreeWidgetItem* header);
  void showInhibitAnyPolicy(const Extension& e, QTreeWidgetItem* header);
  void showQcStatements(const Extension& e, QTreeWidgetItem* header);
  void showDistributionPoints(const Extension& e, QTreeWidgetItem* header);
  void showAccessDescriptions(const Extension& e, QTreeWidgetItem* header);
  void showUserNotice(const char* der, long length, QTreeWidgetItem* qualifierRow);
};
