#pragma once
// The user's certificates on the tokens of the profile's PKCS#11 modules, and
// the choice of the one to sign with.
#include <QDialog>

#include <string>
#include <vector>

#include "viewers/CertificateDesc.h"

class QDialogButtonBox;
class SelectUserCertificateWidget;
class SignedCertificate;
struct MRVctx;

class SelectUserCertificateDialog : public QDialog {
  Q_OBJECT
public:
  explicit SelectUserCertificateDialog(QWidget* parent);

  // Every certificate object of every token, in the order the modules, slots
  // and objects come. A `token` that is not blank keeps only the token whose
  // label it names, compared without the trailing blanks either side pads it
  // with (a token's label is 32 bytes padded with blanks); a blank one keeps
  // all.
  // `chooseOnlySignCerts` keeps certificates whose key usage allows
  // digitalSignature or nonRepudiation (or that have none); `checkValidity`
  // keeps those valid now. A failure to start the search is shown in a box
  // and gives an empty list; a certificate that cannot be encoded throws
  // std::runtime_error, which every caller catches and shows (it never
  // crosses a slot or the event loop). The scan shows the busy cursor.
  Q_INVOKABLE static CertificateDescList findCertificates(MRVctx* ctx, std::string& token, bool chooseOnlySignCerts,
                                                          bool checkValidity);
  // Key usage allows digitalSignature (bit 0) or nonRepudiation (bit 1); no
  // extension allows everything, one that does not decode allows nothing.
  static bool maySign(const SignedCertificate& certificate);

  // Shown in the given order; the certificates must outlive the dialog.
  void setCertificates(SignedCertificateList certificates);
  SignedCertificate* getSelectedCertificate();
  void setTitleText(const QString& text);

public Q_SLOTS:
  void on_buttonbox_accepted();
  void on_buttonbox_rejected();

private:
  SelectUserCertificateWidget* widget_;
  QDialogButtonBox* buttonBox_;
};

// Chooses the signing certificate: the only one, else the first whose key
// identifier equals `keyId`, else the user's pick. On true the five
// references hold the chosen certificate's key identifier, trimmed token label
// and slot description, DER and module path; on false they are unchanged.
// A search that fails with an error is shown in a critical box and gives false.
// `parent` is not used: the dialog and the boxes have no parent.
bool selectCertificateForSignatureDialog(MRVctx* ctx, std::string& keyId, std::string& tokenLabel,
                                         std::string& slotDescription, std::vector<char>& certificate,
                                         std::string& modulePath, bool checkValidity, QWidget* parent);
