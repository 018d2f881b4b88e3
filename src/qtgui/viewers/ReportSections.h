#pragma once
// The blocks every signature and counter-signature of the verification
// report shares: the status statement, the time-stamps, the archive
// time-stamps, the counter-signatures at any depth and the signer's name.
// Each returns an HTML fragment with "\n" for line breaks; every text that
// comes from a file or a certificate is escaped before it enters it.
#include <QString>

struct GuiSignatureStatus;
struct TimeStampStatus;
class QTreeWidgetItem;
class SigInfo;
class DistinguishedName;

// The attribute texts of a level-N element: plain, verified, partly verified
// and failed status.
QString reportLevel(int level);
QString reportSuccessLevel(int level);
QString reportWarningLevel(int level);
QString reportFailLevel(int level);

// `output` becomes the bold status element of a signature (or, with
// `counterSignature`, a counter-signature) one level below `level`.
void getSigStatus(GuiSignatureStatus& status, bool counterSignature, QString& output, int level);
// The display texts of `item`'s descendants, one line per item, `depth` tabs
// in front of the children's lines and one more per level below.
QString gatherInfoFromChildren(QTreeWidgetItem* item, int depth);
// The signer-name block: one line per attribute, its label in italics.
QString reportNameBlock(DistinguishedName* name);

// The line of one time-stamp (or archive time-stamp) of status record
// `stamp`, generated at `timeText` (empty: not known).
QString timeStampLine(const TimeStampStatus& stamp, const QString& timeText, bool archive);

// The signature time-stamps of `signature`: their number into `count`, the
// highest status among them into `highest` (1 with none).
QString analyseTimeStamps(const SigInfo* signature, long& count, long& highest, int level);
QString analyseArchiveTimeStamps(const SigInfo* signature, int level);
// The counter-signatures of `signature` and theirs below them; lowers
// `worstStatus` and `lowestForm`, sets `raisedByCrl` when a counter-signature
// is taken as verified on the date of its revocation list. Empty when any of
// them cannot be read.
QString analyseContrSignatures(const SigInfo* signature, int& worstStatus, bool& raisedByCrl, long& lowestForm,
                               int level);

// The evidential-value rule of a signature (or counter-signature) as the
// result window applies it (`MrvGuiCtx::applyRevocationDateRule`, past dates
// only for a counter-signature): a status of 3 for reason 11 without a usable
// time-stamp becomes 4 on the issue date of the CRL behind the signer's
// certificate, given in `evidenceTime`. False when building must stop: a
// path call answered above 10, where the window's verification stops too.
bool applyCrlEvidenceRule(const SigInfo* signature, bool counterSignature, long timeStampCount,
                          long highestTimeStamp, long reason, long& status, long& evidenceTime);
