/*
 * Keeps one NSS certificate database open for the process and imports and looks up DER
 * certificates in it. open() must succeed first: it initialises NSS and takes the internal key
 * slot into g_slot, the target of import(), which fails while the slot is null.
 * findByIssuerSerial() goes through the default certificate database instead.
 */
#include "crt_nss.h"

#include <cert.h>
#include <certdb.h>
#include <nss.h>
#include <pk11pub.h>

#include <cstring>

namespace crtnss {

namespace {

PK11SlotInfo* g_slot = nullptr;

}  // namespace

bool open(const std::string& dir)
{
  const std::string dbName = "sql:" + dir;
  if (NSS_Initialize(dbName.c_str(), "", "", SECMOD_DB, NSS_INIT_NOROOTINIT) != SECSuccess)
    return false;
  g_slot = PK11_GetInternalKeySlot();
  if (!g_slot)
    return false;
  // A new database: give the token its empty password.
  if (PK11_NeedUserInit(g_slot) && PK11_InitPin(g_slot, "", "") != SECSuccess)
    return false;
  return true;
}

void close()
{
  // The slot reference goes back first, because NSS_Shutdown reports busy while references are
  // held.
  if (g_slot)
    PK11_FreeSlot(g_slot);
  g_slot = nullptr;
  NSS_Shutdown();
}

bool import(const Der& der, const std::string& nick)
{
  SECItem item{siBuffer, const_cast<unsigned char*>(der.data()), static_cast<unsigned>(der.size())};
  return g_slot &&
         PK11_ImportDERCert(g_slot, &item, CK_INVALID_HANDLE, const_cast<char*>(nick.c_str()), PR_FALSE) ==
             SECSuccess;
}

bool findByIssuerSerial(const Der& issuer, const Der& serialValue)
{
  CERTIssuerAndSN isn;
  std::memset(&isn, 0, sizeof isn);
  isn.derIssuer = SECItem{siBuffer, const_cast<unsigned char*>(issuer.data()), static_cast<unsigned>(issuer.size())};
  isn.serialNumber =
      SECItem{siBuffer, const_cast<unsigned char*>(serialValue.data()), static_cast<unsigned>(serialValue.size())};
  CERTCertificate* c = CERT_FindCertByIssuerAndSN(CERT_GetDefaultCertDB(), &isn);
  if (!c)
    return false;
  // Only presence matters, so the reference is dropped at once; a kept one would hinder close().
  CERT_DestroyCertificate(c);
  return true;
}

}  // namespace crtnss
