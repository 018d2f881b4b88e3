// Viewing certificates: every certificate of the system trust store
// (/etc/ssl/certs/*.pem) read from its DER and shown in the certificate
// dialog's tree, a shown widget, as the dialog shows it (names attribute by
// attribute, validity, key, version, serial and every extension decoded, each
// row a Qt item with a translated label, the rows expanded and the column
// sized to them) plus the engine's text summary;
// against libcrypto's d2i_X509 and X509_print_ex into a memory BIO. Items are
// certificates.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

#include "signcert.h"
#include "viewers/CertificateTreeWidget.h"

namespace {

// The DER of every PEM certificate of the trust store, read once.
const std::vector<QByteArray>& storeCertificates()
{
  static const std::vector<QByteArray> all = [] {
    std::vector<QByteArray> out;
    const QDir dir(QStringLiteral("/etc/ssl/certs"));
    for (const QString& name : dir.entryList({QStringLiteral("*.pem")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::ReadOnly))
        continue;
      const QByteArray text = f.readAll();
      const QByteArray begin("-----BEGIN CERTIFICATE-----"), end("-----END CERTIFICATE-----");
      const int from = text.indexOf(begin);
      const int to = text.indexOf(end, from);
      if (from < 0 || to < 0)
        continue;
      out.push_back(QByteArray::fromBase64(text.mid(from + begin.size(), to - from - begin.size())));
    }
    return out;
  }();
  return all;
}

bool ready(benchmark::State& state)
{
  if (qApp == nullptr) {
    state.SkipWithError("no X display");
    return false;
  }
  if (storeCertificates().empty()) {
    state.SkipWithError("no certificate in /etc/ssl/certs");
    return false;
  }
  return true;
}

void BM_CertView_Ours(benchmark::State& state)
{
  if (!ready(state))
    return;
  const std::vector<QByteArray>& store = storeCertificates();
  CertificateTreeWidget tree;
  tree.resize(600, 400);
  tree.show();
  QApplication::processEvents();
  long rows = 0;
  for (auto _ : state) {
    for (const QByteArray& der : store) {
      SignedCertificate cert;
      if (cert.readFromBuff(der.constData(), der.size(), 0) <= 0) {
        state.SkipWithError("a certificate of the store did not read");
        return;
      }
      tree.setCertificate(&cert);
      QString summary;
      CertificateTreeWidget::buildCertificateInfoMessage(&cert, summary);
      rows += tree.topLevelItemCount();
      benchmark::DoNotOptimize(summary);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(store.size()));
  state.counters["certificates"] = static_cast<double>(store.size());
  benchmark::DoNotOptimize(rows);
}

void BM_CertView_OpenSSL(benchmark::State& state)
{
  if (!ready(state))
    return;
  const std::vector<QByteArray>& store = storeCertificates();
  for (auto _ : state) {
    for (const QByteArray& der : store) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
      X509* x = d2i_X509(nullptr, &p, der.size());
      if (x == nullptr) {
        state.SkipWithError("a certificate of the store did not read");
        return;
      }
      BIO* out = BIO_new(BIO_s_mem());
      X509_print_ex(out, x, XN_FLAG_COMPAT, X509_FLAG_COMPAT);
      char* text = nullptr;
      benchmark::DoNotOptimize(BIO_get_mem_data(out, &text));
      BIO_free(out);
      X509_free(x);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(store.size()));
  state.counters["certificates"] = static_cast<double>(store.size());
}

}  // namespace

BENCHMARK(BM_CertView_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CertView_OpenSSL)->Unit(benchmark::kMillisecond)->UseRealTime();
