#include "viewers/CertDialog.h"

// Stand-in until the dialog's form lands.
class Ui_CertDialog {};

CertDialog::CertDialog(SignedCertificate*, QWidget* parent) : QDialog(parent), ui(new Ui_CertDialog) {}

CertDialog::~CertDialog() = default;
