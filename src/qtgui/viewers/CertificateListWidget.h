#pragma once
// A list with one entry per certificate: its subject, issuer and validity.
// Each item keeps the certificate's pointer (owned by the caller) under
// kCertificateRole.
#include <QListWidget>

#include "viewers/CertificateDesc.h"

class CertificateListWidget : public QListWidget {
  Q_OBJECT
public:
  static constexpr int kCertificateRole = Qt::UserRole + 15;

  explicit CertificateListWidget(QWidget* parent = nullptr);
  // Replaces the entries by the given certificates, in order.
  void setCertificates(SignedCertificateList certificates);
  // The certificate an item stands for; null for anything else.
  static SignedCertificate* certificateOf(const QListWidgetItem* item);
  // The short text of a certificate's entry.
  static QString describe(const SignedCertificate& certificate);
};
