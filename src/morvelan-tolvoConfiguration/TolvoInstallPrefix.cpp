#include "TolvoInstallPrefix.h"

#ifndef MORVELAN_INSTALL_PREFIX
#define MORVELAN_INSTALL_PREFIX "/opt/morvelan_signer"
#endif

namespace {
QString& prefix()
{
  static QString p = QStringLiteral(MORVELAN_INSTALL_PREFIX);
  return p;
}
}  // namespace

QString tolvoInstallPrefix() { return prefix(); }

void setTolvoInstallPrefix(const QString& p) { prefix() = p; }

QString tolvoModuleConfTemplate()
{
#ifdef KARVEN_CONF_TEMPLATE
  return QStringLiteral(KARVEN_CONF_TEMPLATE);
#else
  return prefix() + QStringLiteral("/KARVEN/pkcs11.conf");
#endif
}
