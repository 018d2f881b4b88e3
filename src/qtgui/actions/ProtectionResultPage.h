#pragma once
// The page that signs and encrypts a list of files for a list of recipients
// and shows, under every processed file, its result and the recipients it
// was encrypted for. The user's own encryption certificate is always one of
// the recipients (the last), so that the user can open what was encrypted.
// GUI thread only.
#include <QList>
#include <QSharedPointer>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "actions/MVResultEvent.h"
#include "documents/SelectFilesWizardPage.h"
#include "engine/MVTaskParam.h"

class DistinguishedName;
class QTreeWidgetItem;
class SignedCertificate;

class ProtectionResultPage : public SelectFilesWizardPage {
  Q_OBJECT
public:
  explicit ProtectionResultPage(QWidget* parent = nullptr);
  // Frees the user's certificate and its encoding, and lets go of the
  // address list (a worker still running keeps its share).
  ~ProtectionResultPage() override;
  ProtectionResultPage(const ProtectionResultPage&) = delete;
  ProtectionResultPage& operator=(const ProtectionResultPage&) = delete;

  // Loads the user's encryption certificate once; false (after a warning)
  // when the core has none or cannot give it.
  bool loadUserEncryptCrt();
  // The recipients (not owned); with the user's certificate loaded, the
  // user's own certificate object follows them, once.
  void setRecipientsList(QList<SignedCertificate*> list);
  // The queue of the next run; its input files are listed in the tree.
  void setTasksList(std::list<QSharedPointer<MVTaskParam>> list);
  // Fills `buffer` (of `size` bytes) with the address list of `list` and the
  // user's certificate. False, after a warning naming it, when a recipient
  // cannot be added; false without a message when the list cannot be set up.
  bool buildRecipientsList(QList<SignedCertificate*> list, char* buffer, long size);

  // `text` with every `from` replaced by `to`, except where `keep` stands.
  static std::string replaceAllSubstrings(const std::string& text, std::string from, std::string to,
                                          std::string keep);

  // For the host and for tests.
  const QList<SignedCertificate*>& recipientsList() const { return recipients; }
  const char* addressListData() const { return addressList ? addressList->data() : nullptr; }
  long long addressListBytes() const { return addressList ? static_cast<long long>(addressList->size()) : 0; }

public Q_SLOTS:
  // Builds the address list for this run and runs the queue.
  void startProtect();
  void onProtectDone();
  // Shows one result with the recipients it was encrypted for.
  void appendResult(MVResultEvent phResult);
  void onCreatePdfRaportAction();

private:
  // Bytes the address list of `list` and the user's certificate takes.
  long long addressListSizeFor(const QList<SignedCertificate*>& list) const;
  // The certificate's encoding equals the user's encryption certificate.
  bool isUserCertificate(const void* der, long length) const;
  // The recipients' subtree under the file row.
  void addRecipientsSubtree(QTreeWidgetItem* fileRow);
  // A recipient's name as shown (blank after every comma); empty when the
  // name cannot be rendered.
  static QString nameText(const DistinguishedName* dn);
  static QString subjectText(const SignedCertificate* certificate);
  static QString issuerText(const SignedCertificate* certificate);
  static QString serialText(const SignedCertificate* certificate);
  static QString validityText(const SignedCertificate* certificate, unsigned long which);
  void freeUserCertificateObject();

  QList<SignedCertificate*> recipients;
  // The list of the last run, shared with its workers.
  std::shared_ptr<const std::vector<char>> addressList;
  void* userEncryptCertificate = nullptr;
  long long userEncryptCertificateSize = 0;
  // The user's certificate object appended to `recipients` (owned).
  SignedCertificate* userCertificateObject = nullptr;
};
