#pragma once
// The list a signing certificate is chosen from: one certificate card per
// row, framed by a border that turns blue on the selected row. Each row keeps
// the certificate's pointer (owned by the caller, who keeps it alive while
// the list shows it) under kCertificateRole, and the card's short text as the
// row's display text (for keyboard search and accessibility; the card covers
// it on screen).
#include <QListWidget>

#include "viewers/CertificateDesc.h"


class CertificateDetailsWidget;

class CertificateListWidget : public QListWidget {
  Q_OBJECT
public:
  static constexpr int kCertificateRole = Qt::UserRole + 15;

  explicit CertificateListWidget(QWidget* parent = nullptr);
  // Replaces every row by one card per certificate, in order (null entries
  // are left out).
  void setCertificates(SignedCertificateList certificates);
  // The certificate a row stands for; null for anything else.
  static SignedCertificate* certificateOf(const QListWidgetItem* item);
  // The short text of a certificate's row.
  static QString describe(const SignedCertificate& certificate);
  // The card a row shows; null for a row without one.
  CertificateDetailsWidget* cardOf(const QListWidgetItem* item) const;

private:
  // A click into a card's details tree selects the card's row.
  void cardClicked(const CertificateDetailsWidget* card);
  // Gives every row's frame its "selected" state.
  void updateFrames();
};
