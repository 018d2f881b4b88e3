/*
 * Serves server lookups and changes from the signing profile of the bound context, and import
 * numbers from its database manager. A walk copies the matching servers into the caller's cursor
 * at getFirst, and getNext then moves through that copy without asking the profile again. Changes
 * go to the profile first and are saved at once. Import number answers pass through mapRetCodes,
 * and a context or profile that is not set raises an assertion.
 */
#include "src/src/certstore/srvdb.h"

#include <string>

#include "ZirizException.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/api/core/mrvctx.h"
#include "src/db/commonerror.h"

namespace {

constexpr int kSrvExists = 30;    // "Serwer o podanej nazwie już istnieje"
constexpr int kSrvNotFound = 31;  // "Serwer nie znaleziony"

}  // namespace

SrvSeekCtx::~SrvSeekCtx() = default;

MrvProfile& SrvDb::profile() const
{
  ZIRIZ_ASSERT(m_ctx != nullptr && m_ctx->profile != nullptr);
  return *m_ctx->profile;
}

void SrvDb::saveProfile() const
{
  profile().saveProfileWithRollbackIfError(static_cast<ProfileMedia>(m_ctx->profileMedia),
                                           m_ctx->profilePath.c_str());
}

int SrvDb::getFirst(SrvSeekCtx* cursor, ServerUsage usage, const DistinguishedName* caName, SrvDsc& out)
{
  ZIRIZ_ASSERT(cursor != nullptr);
  std::string caText;
  if (caName != nullptr)
    DnToXmlString(caName, caText);
  profile().getSrvListForCa(caText, usage, cursor->m_table);
  if (cursor->m_table.empty()) {
    cursor->m_hasPos = false;
    return kSrvNotFound;
  }
  cursor->m_pos = cursor->m_table.begin();
  cursor->m_hasPos = true;
  out = cursor->m_pos->second;
  return CE_OK;
}

int SrvDb::getNext(SrvSeekCtx* cursor, SrvDsc& out)
{
  ZIRIZ_ASSERT(cursor != nullptr);
  // m_hasPos guards a cursor whose walk found nothing or never began, where m_pos cannot be
  // compared; the end test keeps repeated calls after the last server from stepping past the
  // table.
  if (!cursor->m_hasPos || cursor->m_pos == cursor->m_table.end())
    return kSrvNotFound;
  if (++cursor->m_pos == cursor->m_table.end())
    return kSrvNotFound;
  out = cursor->m_pos->second;
  return CE_OK;
}

int SrvDb::find(const char* name, SrvDsc& out)
{
  SrvParams found;
  if (!profile().findSrv(name ? name : "", &found))
    return kSrvNotFound;
  out = found;
  return CE_OK;
}

int SrvDb::delSrv(ServerUsage usage, const char* name)
{
  // The database is touched last: if the profile throws for an unknown name or the save fails, the
  // import number is kept.
  profile().delSrv(name);
  saveProfile();
  m_ctx->dbManager.delSrv(usage, name);
  return CE_OK;
}

int SrvDb::moveFirst(const char* name)
{
  profile().moveSrvFirst(name);
  saveProfile();
  return CE_OK;
}

int SrvDb::moveLast(const char* name)
{
  profile().moveSrvLast(name);
  saveProfile();
  return CE_OK;
}

int SrvDb::getLastImportNr(ServerUsage usage, const char* name, int& number)
{
  ZIRIZ_ASSERT(m_ctx != nullptr);
  return mapRetCodes(m_ctx->dbManager.getLastImportNr(usage, name, number));
}

int SrvDb::setLastImportNr(ServerUsage usage, const char* name, int number)
{
  ZIRIZ_ASSERT(m_ctx != nullptr);
  return mapRetCodes(m_ctx->dbManager.setLastImportNr(usage, name, number));
}

int SrvDb::mapRetCodes(DB_RET ret)
{
  switch (ret) {
  case 1: return CE_OK;
  case 3: return kSrvNotFound;
  case 5: return kSrvExists;
  default: return CE_DB;  // 2, 4 and every other value
  }
}

void SrvDb::createSrvDsc(SrvDsc& out, ServerUsage usage, DistinguishedName* caName, const char* name,
                         SrvTypes type, const char* address, int port, const char* user, const char* password,
                         const char* path, int last)
{
  ZIRIZ_ASSERT(name != nullptr);
  ZIRIZ_ASSERT(type != 0);
  ZIRIZ_ASSERT(address != nullptr);
  // The assertions above come first, so a refused call leaves `out` as it was.
  out.usage = usage;
  if (caName != nullptr)
    out.setCaDn(*caName);
  out.name = name;
  out.type = type;
  out.address = address;
  out.port = port;
  if (user != nullptr)
    out.user = user;
  if (password != nullptr)
    out.password = password;
  if (path != nullptr)
    out.path = path;
  out.last = static_cast<int64_t>(last);
}

bool checkSrvName(const char* name)
{
  if (name == nullptr || *name == '\0')
    return false;
  for (const char* p = name; *p != '\0'; ++p) {
    const char c = *p;
    // Explicit ranges instead of isalnum() keep the result independent of the locale, and every
    // byte of a non-ASCII UTF-8 letter is refused.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok)
      return false;
  }
  return true;
}
