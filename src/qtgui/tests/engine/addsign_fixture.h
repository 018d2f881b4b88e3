#pragma once
// The fixture of counter-signing and added signatures through the engine:
// the operations' fixture (a key-file session of the openssl-made PKI's
// signer, its root trusted, its CRL known, the HTTP double as time-stamp
// server) with the helpers these tests add: a task carried by the event,
// signatures by the PKI's counter-signers, the core's verification result
// of a file for a task's msgInfo, and python3 scripts.
#include <QSharedPointer>
#include <QString>
#include <QTreeWidgetItem>

#include <string>

#include "actions/MVResultEvent.h"
#include "src/api/messages/resultapi_int.h"
#include "ops_fixture.h"

namespace addsigntest {

class EngineAddSign : public opstest::EngineOps {
protected:
  void TearDown() override
  {
    delete event.treeItem;
    event.treeItem = nullptr;
    opstest::EngineOps::TearDown();
  }

  // A task over `input`; the event carries it.
  QSharedPointer<MVTaskParam> task(MrvOpType op, const std::string& input)
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(op));
    t->input = qfile(input);
    t->output = t->input;
    t->temporary = t->input + QStringLiteral(".rpr");
    t->replaceTarget = 1;
    t->viaTemporary = 1;
    event.task = t;
    return t;
  }

  // A CAdES-BES signature of doc.txt by `signer` of the PKI (DER); a
  // counter-signer by default, so that its signature is not the engine's.
  void opensslSign(const std::string& out, bool detached, const std::string& signer = "cs1") const
  {
    opstest::EngineOps::opensslSign(out, detached, signer);
  }

  // The core's verification result of a signature file (with `data` for a
  // detached one), as the verification that precedes countersigning gives it.
  MsgInfo* verified(const std::string& name, const std::string& data = "")
  {
    MsgInfo* info = nullptr;
    (void)::remove(file("verified.out").c_str());
    const int rc = data.empty()
                       ? mrvUnprotectMessageFile(engine->ctx, file(name).c_str(), file("verified.out").c_str(), &info)
                       : mrvVerifyDetachedSignatureFile(engine->ctx, file(data).c_str(), file(name).c_str(), &info);
    EXPECT_LE(rc, 10) << name << "\n" << report();
    return info;
  }

  // A counter-signature task over an openssl-made "in.sig" under the
  // settings' form level `timestampSetting`, its signatures verified and its
  // form set to `form`: as the verification page hands it to the worker. Null
  // (with the failure recorded) when it cannot be made.
  QSharedPointer<MVTaskParam> counterSignTask(long timestampSetting, std::int64_t form)
  {
    engine->settings->Timestamp = timestampSetting;
    opensslSign("in.sig", false);
    if (::testing::Test::HasFatalFailure())
      return nullptr;
    auto t = task(MRV_OP_COUNTERSIGN, "in.sig");
    EXPECT_EQ(0, engine->buildCtrList(t));
    t->signatureForm = form;
    t->msgInfo = verified("in.sig");
    if (t->msgInfo == nullptr)
      return nullptr;
    return t;
  }

  // The number of signatures the core finds in a file; each must verify
  // (status 4 positive, or 3 when only its revocation stays unsettled). -1
  // when the file does not open.
  long validSignatures(const std::string& name, const std::string& data = "")
  {
    MsgInfo* info = verified(name, data);
    if (info == nullptr)
      return -1;
    long count = 0;
    long valid = 0;
    EXPECT_EQ(0, mrvGetMessageSignatureCount(info, &count));
    for (long i = 0; i < count; ++i) {
      SigInfo* sig = nullptr;
      long status = 0, qual = 0, reason = 0;
      if (mrvGetMessageSignature(info, i, &sig) <= 10 && mrvSignatureStatus(sig, &status, &qual, &reason) <= 10 &&
          status >= 3)
        ++valid;
    }
    (void)mrvDeleteObject(info);
    EXPECT_EQ(count, valid) << name << ": not every signature is valid\n" << report();
    return count;
  }

  // `openssl cms -verify` of a DER signature against the PKI's root (over
  // doc.txt when detached), the content written to got.bin: empty when it
  // verifies, else openssl's log.
  std::string opensslVerifyLog(const std::string& der, bool detached) const
  {
    std::string log;
    if (sh("openssl cms -verify -binary -inform DER -in " + der + " -CAfile " + ca() +
               (detached ? " -content doc.txt" : "") + " -out got.bin",
           &log))
      return "";
    return log.empty() ? std::string("openssl cms -verify failed") : log;
  }

  // Runs a python3 script (asn1crypto available) in the test's folder; its
  // standard output, or "FAILED" with the log.
  std::string python(const std::string& script) const
  {
    suitetest::writeFile(work.file("script.py"), script);
    std::string log;
    if (!sh("/usr/bin/python3 script.py 2>&1", &log))
      return "FAILED " + log;
    return log;
  }

  MVResultEvent event;
};

}  // namespace addsigntest
