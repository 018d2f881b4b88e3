#pragma once
// A one-column tree that shows an X.509 certificate field by field. This unit
// holds the plain-text summary of a certificate, which the engine's
// signature-information models show.
#include <QString>
#include <QTreeWidget>

class SignedCertificate;

class CertificateTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  explicit CertificateTreeWidget(QWidget* parent = nullptr);
  ~CertificateTreeWidget() override;

  // Appends, without clearing `text`, one line per fact, each ended by a line
  // feed: the issuer and the subject attribute by attribute, the validity in
  // UTC, the public key's algorithm with its size and standard curve, the
  // version and the serial number in hexadecimal. A null certificate appends
  // nothing. Holds no state: the engine calls it on its worker thread.
  static void buildCertificateInfoMessage(SignedCertificate* cert, QString& text);
};
