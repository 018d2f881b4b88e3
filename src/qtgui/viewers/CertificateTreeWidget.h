#pragma once
// A one-column tree that shows an X.509 certificate field by field: issuer,
// subject, validity, public key, version, serial number and extensions. It
// shows one certificate with its rows at the top level, or a numbered list of
// certificates, each under a header row that keeps the certificate under
// kCertificateRole; the user's default certificate (by subject key
// identifier) is marked in bold. The static summary writes the same facts as
// plain text for the engine's signature-information models.
#include <QString>
#include <QTreeWidget>

#include <list>
#include <string>
#include <vector>

#include "viewers/CertificateDesc.h"

class QTreeWidgetItem;
class SignedCertificate;

class CertificateTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  // The data role of a header row's SignedCertificate*.
  static constexpr int kCertificateRole = Qt::UserRole + 15;

  explicit CertificateTreeWidget(QWidget* parent = nullptr);
  // Releases the owned certificate copies.
  ~CertificateTreeWidget() override;

  // One column sized to its contents (280 at first), the size policy and the
  // size limits the forms expect.
  void initCustomComponenets();
  // An optional white look with padding and slim scroll bars.
  void setCustomLook();

  // Empties the tree; a non-null certificate's rows go to the top level. The
  // caller keeps ownership and keeps the certificate alive while shown.
  void setCertificate(SignedCertificate* cert);
  // Empties the tree, releases the owned copies, saves the records and shows
  // a numbered list of copies of their certificates, marking those whose
  // subject key identifier equals `defaultId` (raw bytes).
  void setCertificates(CertificateDescList records, std::string defaultId);
  // The same for certificates the caller owns and keeps alive.
  void setCertificates(SignedCertificateList certs, std::string defaultId);
  // Shows the saved records again with another default; the tree and the
  // owned copies are emptied first.
  void setDefaultCertificate(std::string defaultId);
  // The 32 blank-padded bytes of the token manufacturer of the saved record
  // at `index`; empty outside the saved list.
  std::string getTokenManufacturer(int index) const;

  // Appends, without clearing `text`, one line per fact, each ended by a line
  // feed: the issuer and the subject attribute by attribute, the validity in
  // UTC, the public key's algorithm with its size and standard curve, the
  // version and the serial number in hexadecimal. A null certificate appends
  // nothing. Holds no state: the engine calls it on its worker thread.
  static void buildCertificateInfoMessage(SignedCertificate* cert, QString& text);

protected:
  // The rows of one certificate under `parent`, or at the top level without.
  void fillCertificateView(SignedCertificate* cert, QTreeWidgetItem* parent);
  // The numbered lists.
  void fillCertificateView(SignedCertificateList certs);
  void fillCertificateView(CertificateDescList records);
  // Replaces both saved forms of the records.
  void saveCertificatesList(CertificateDescList records);
  // Deletes every owned copy.
  void releaseCertificates();

private:
  // A numbered header row for `cert` (marked when it is the default), with
  // the certificate's rows under it.
  void addNumbered(SignedCertificate* cert, int number);

  std::vector<CertificateDesc> savedCertificatesVector;
  std::list<CertificateDesc> savedCertificatesList;
  std::list<SignedCertificate*> ownedCertificates;
  std::string defaultCertificateId;
};
