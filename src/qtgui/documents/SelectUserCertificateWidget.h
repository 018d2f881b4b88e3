#pragma once
// The scrollable list of the user's certificates inside the certificate
// choice. A double click on an entry runs the OK of the dialog it sits in.
#include <QWidget>

#include "viewers/CertificateDesc.h"

class CertificateListWidget;

class SelectUserCertificateWidget : public QWidget {
  Q_OBJECT
public:
  explicit SelectUserCertificateWidget(QWidget* parent);
  void setCertificates(SignedCertificateList certificates);
  // The certificate of the first selected entry; null when none is selected.
  SignedCertificate* getSelectedCertificate() const;
  CertificateListWidget* getCertificateListWidget() const { return listWidget_; }

private:
  CertificateListWidget* listWidget_;
};
