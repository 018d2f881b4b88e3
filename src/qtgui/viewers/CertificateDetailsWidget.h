#pragma once
// The summary card of one certificate in the certificate list: three lines of
// rich text (subject, issuer, validity), a collapsible details tree (serial
// number and key usage) and an icon telling an ordinary certificate, an
// electronic seal or a certificate of the remote-signing service. The card
// keeps no pointer to the certificate; its height follows the details tree
// and is passed on to the list row that shows it.
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class DistinguishedName;
class QListWidgetItem;
class QTreeWidgetItem;
class SignedCertificate;
class Ui_CertificateDetailsWidget;
struct MRVctx;

class CertificateDetailsWidget : public QWidget {
  Q_OBJECT
public:
  explicit CertificateDetailsWidget(QWidget* parent = nullptr);
  ~CertificateDetailsWidget() override;

  // The list row that shows the card (not owned); its size hint follows the
  // card's height.
  void setListWidgetItem(QListWidgetItem* item) { listItem = item; }
  QListWidgetItem* listWidgetItem() const { return listItem; }

  // Builds the texts, the details tree and the icon; called once per card.
  void setCertificate(SignedCertificate* certificate);
  // The card height after the details tree was expanded or collapsed.
  void treeSizeChanged();

  // The rich-text lines. Every text taken from the certificate is
  // HTML-escaped, so a certificate can add no markup and load no file.
  static QString buildSubjectDn(SignedCertificate* certificate);
  static void buildSubjectInfo(DistinguishedName dn, QString* out);
  static QString buildIssuer(SignedCertificate* certificate);
  static QString buildValidity(SignedCertificate* certificate);
  // The phrases of the set key-usage bits; "nie określone" without any.
  static QString buildKeyUsage(SignedCertificate* certificate);
  // "<b>label</b>".
  static QString applyLabelStyle(QString* label);
  // The translation of a long Polish attribute name of the name's text form;
  // any other text unchanged (UTF-8 both ways).
  static std::string translate(std::string name);
  // Whether the certificate is on a remote-signing ("tolvo") slot of the
  // context's tokens, valid now and allowed to sign. A null context has no
  // tokens.
  static bool isTolvo(MRVctx* ctx, SignedCertificate* certificate);
  // The heights of the visible rows under `item`, expanded children's rows
  // included.
  int calculateVisibleHeight(QTreeWidgetItem& item);

Q_SIGNALS:
  // A click into the details tree: the list selects the card's row.
  void detailsTreeClicked();

private Q_SLOTS:
  void on_detailsTree_clicked();

private:
  void buildCertificateInfo(SignedCertificate* certificate);
  void buildDetails(SignedCertificate* certificate);
  void buildDriver(SignedCertificate* certificate);

  std::unique_ptr<Ui_CertificateDetailsWidget> ui;
  QListWidgetItem* listItem = nullptr;
};
