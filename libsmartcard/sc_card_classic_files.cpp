// Files and directories of the ClassIC applet: creation within the free space,
// directory names and conditions, recursive deletion with the directory's
// security objects, reads in parts and access analysis.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ZirizException.h"

#include "sc_buffer.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"

// Rounds the size up to a multiple of 64 and adds 64 more, so 1 to 64 bytes need 128, 65 bytes
// need 192 and 100 bytes need 192. An empty file counts as 128, the same as a file of one byte.
// The create and resize methods compare this figure, not the raw size, with the free space.
unsigned int SCCard_ClassIC::BinaryFileSpace(unsigned int size)
{
  return size == 0 ? 128u : ((size + 127u) & ~63u);
}

// Builds a new file header, serialises it to an FCP and lets the card create the file from that.
// On success the caller owns the header stored in *header; on each failure *header is null.
long SCCard_ClassIC::CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long permissions,
                                      const SCSecurityObjectInfo& info, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (size < 0)
    return SC_E_BAD_PARAMS;
  const unsigned int need = BinaryFileSpace(static_cast<unsigned int>(size));
  // Also bounds the size itself: 32640 bytes need 32704 and pass, 32641 need 32768 and are
  // refused. The later cast to unsigned short therefore loses nothing.
  if (need > 0x7FFF)
    return SC_E_NO_SPACE_ON_CARD;
  SCTransactionGuard guard(*this, true);
  // The figure is read inside the transaction that also covers the creation. A negative result and
  // a true 0 both skip the check below, which leaves the decision to the card and its status
  // 0x6A84.
  long free = GetCardFreeSpace();
  if (free < 0)
    free = 0;  // unknown: no check
  if (free > 0 && static_cast<unsigned long>(free) < need)
    return SC_E_NO_SPACE_ON_CARD;
  std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
  if (!h)
    return SC_E_NO_MEMORY;
  static const unsigned char one = 0x01;
  // A requested size of 0 is created as a file of one byte.
  if (!h->SetType(SC_FT_TRANSPARENT) || !h->SetSize(static_cast<unsigned short>(size == 0 ? 1 : size)) ||
      !h->SetFid(fid) || !h->SetDataObject(0x85, &one, 1))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForBinaryFile(permissions, info);
  if (r < 0)
    return r;
  unsigned char fcp[40];
  // From here r holds the length of the serialised FCP, which CreateFile needs; a negative value
  // is an error.
  r = h->Write(fcp, sizeof fcp);
  if (r < 0)
    return r;
  // Dropped before and after the creation, so no figure from before the attempt is used later,
  // whatever the outcome.
  InvalidateFreeSpace();
  r = CreateFile(fcp, static_cast<unsigned short>(r));
  InvalidateFreeSpace();
  if (r == SC_CardStatus(0x6A84))
    return SC_E_NO_SPACE_ON_CARD;
  if (r == SC_CardStatus(0x6A89))
    return SC_E_ALREADY_EXISTS;
  if (r < 0)
    return r;
  if (header != nullptr)
    *header = h.release();
  return SC_OK;
}

// Resizes by deleting the file and creating it again from its own header with a new size. The
// identifier and the attributes held in the header survive, the contents do not: a caller who
// needs them must read them first and write them back.
long SCCard_ClassIC::ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header)
{
  // The card's answer when memory runs out while the file is re-created.
  constexpr long kNoSpaceOnRecreate = sc_detail::code(0xE000000000000027ULL);
  if (header != nullptr)
    *header = nullptr;
  if (size < 0 || size > 0xFFFF)
    return SC_E_BAD_PARAMS;
  const unsigned int need = BinaryFileSpace(static_cast<unsigned int>(size));
  if (need > 0x7FFF)
    return SC_E_NO_SPACE_ON_CARD;
  SCTransactionGuard guard(*this, true);
  long free = GetCardFreeSpace();
  SCFileHeader* selected = nullptr;
  long r = SelectById(fid, &selected);
  // Takes ownership before r is tested, so a header that comes back along with an error is
  // destroyed too. The class's own Destroy is the deleter.
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> h(selected, SCFileHeader::Destroy);
  if (r < 0)
    return r;
  if (!h)
    return SC_E_UNSUPPORTED_FEATURE;
  if (h->GetType() != SC_FT_TRANSPARENT)
    return SC_E_INVALID_FILE_TYPE;
  const unsigned int old = h->GetSize();
  // Nothing is deleted when the size already fits, so the contents stay. *header remains null on
  // this path, although the result is success.
  if (old == static_cast<unsigned int>(size))
    return SC_OK;
  const unsigned int had = BinaryFileSpace(old);
  // Only the growth has to fit, because the old file is deleted first. Going from 100 to 300 bytes
  // takes 384 - 192 = 192 more; shrinking is not checked at all.
  if (free > 0 && need > had && need - had > static_cast<unsigned long>(free))
    return SC_E_NO_SPACE_ON_CARD;
  if (!h->SetSize(static_cast<unsigned short>(size)))
    return SC_E_NO_MEMORY;
  unsigned char fcp[64];
  long n = h->Write(fcp, sizeof fcp);
  // The tag byte is examined next, so a serialised header must have at least a tag and a length.
  if (n < 2)
    return n < 0 ? n : SC_E_INVALID_DATA_FORMAT;
  // In ISO 7816-4, 0x6F marks an FCI template and 0x62 an FCP template. Only the outer tag
  // changes; the length and the data objects after it stay as they are.
  if (fcp[0] == 0x6F)
    fcp[0] = 0x62;  // re-created from the FCP template
  // The header must be read, changed and serialised before this step, since afterwards the card no
  // longer has the file to read it from.
  r = DeleteFileById(fid);
  if (r < 0)
    return r;
  InvalidateFreeSpace();
  r = CreateFile(fcp, static_cast<unsigned short>(n));
  InvalidateFreeSpace();
  // The old file is already deleted here, which is what sets this code apart from
  // SC_E_NO_SPACE_ON_CARD, returned above while the file is still intact.
  if (r == SC_CardStatus(0x6A84))
    return kNoSpaceOnRecreate;
  if (r < 0)
    return r;
  if (header != nullptr)
    *header = h.release();
  return SC_OK;
}

// Creates an empty sibling of an existing file: the header of fid is read, only size and
// identifier are replaced, and the result is created as a new file. Access conditions thus come
// from the model file, so no permissions are passed in. The model file itself is not altered.
long SCCard_ClassIC::CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size)
{
  // 0x3F00 is the master file and 0xFFFF is reserved in ISO 7816-4, so neither can name a new
  // file.
  if (size < 0 || size > 0xFFFF || newFid == fid || newFid == 0x3F00 || newFid == 0xFFFF)
    return SC_E_BAD_PARAMS;
  const unsigned int need = BinaryFileSpace(static_cast<unsigned int>(size));
  if (need > 0x7FFF)
    return SC_E_NO_SPACE_ON_CARD;
  SCTransactionGuard guard(*this, true);
  const long free = GetCardFreeSpace();
  // The model file stays on the card, so the full need of the new file counts, unlike in
  // ResizeBinaryFile. Zero or a negative figure skips the check.
  if (free > 0 && need > static_cast<unsigned long>(free))
    return SC_E_NO_SPACE_ON_CARD;
  SCFileHeader* selected = nullptr;
  long r = SelectById(fid, &selected);
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> h(selected, SCFileHeader::Destroy);
  if (r < 0)
    return r;
  if (!h)
    return SC_E_UNSUPPORTED_FEATURE;
  if (h->GetType() != SC_FT_TRANSPARENT)
    return SC_E_INVALID_FILE_TYPE;
  if (!h->SetSize(static_cast<unsigned short>(size == 0 ? 1 : size)) || !h->SetFid(newFid))
    return SC_E_NO_MEMORY;
  unsigned char fcp[64];
  const long n = h->Write(fcp, sizeof fcp);
  if (n < 2)
    return n < 0 ? n : SC_E_INVALID_DATA_FORMAT;
  if (fcp[0] == 0x6F)
    fcp[0] = 0x62;  // created from the FCP template
  InvalidateFreeSpace();
  r = CreateFile(fcp, static_cast<unsigned short>(n));
  InvalidateFreeSpace();
  if (r == SC_CardStatus(0x6A84))
    return SC_E_NO_SPACE_ON_CARD;
  if (r == SC_CardStatus(0x6A89))
    return SC_E_ALREADY_EXISTS;
  return r < 0 ? r : SC_OK;
}

// Turns status 0x6985 into SC_E_DIR_NOT_EMPTY. DeleteDirContents depends on this to notice that a
// listed identifier is a directory that still has contents.
long SCCard_ClassIC::DeleteFileById(unsigned short fid)
{
  if (fid == 0xFFFF)
    return SC_E_UNSUPPORTED_FEATURE;
  long r = SCCard_GlobalPlatform::DeleteFileById(fid);
  if (r == SC_CardStatus(0x6985))
    return SC_E_DIR_NOT_EMPTY;
  if (r >= 0)
    InvalidateFreeSpace();
  return r;
}

// Applies the same translation of 0x6985 as DeleteFileById; DeleteDirWithContents uses that result
// to decide whether it has to enter the directory.
long SCCard_ClassIC::DeleteDir(unsigned short fid)
{
  long r = SCCard_GlobalPlatform::DeleteDir(fid);
  if (r == SC_CardStatus(0x6985))
    return SC_E_DIR_NOT_EMPTY;
  if (r >= 0)
    InvalidateFreeSpace();
  return r;
}

// ---- directories -----------------------------------------------------------------

namespace {

// Maps a mode of this class to what SMOperationModeGuard expects: plain switches secure messaging
// off while the guard lives, and each other mode leaves the current state alone.
int smOp(int mode)
{
  return mode == SCCard_ClassIC::SM_MODE_PLAIN ? SCSmCtx::SMOperationModeGuard::op_sm_off
                                               : SCSmCtx::SMOperationModeGuard::op_keep;
}

}  // namespace

// Creates the directory, then names it with a second command and, for certain permission
// templates, adds its security objects. A name needs the second command to be allowed, so a named
// directory is created with two conditions opened, and the final ones are sent together with the
// name.
long SCCard_ClassIC::CreateDir(int capacity, unsigned short fid, const unsigned char* name, unsigned short nameLength,
                               SCFileLifeStatus, unsigned long long permissions, const SCSecurityObjectInfo& info,
                               SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (name != nullptr && nameLength > 16)
    return SC_E_BAD_PARAMS;
  std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
  if (!h)
    return SC_E_NO_MEMORY;
  static const unsigned char one = 0x01;
  // A capacity from 0 to 126 is passed on; a negative one or one of 127 and more becomes 0.
  if (!h->SetType(SC_FT_DF) || !h->SetFid(fid) ||
      !h->SetDirCapacity(static_cast<unsigned short>(capacity >= 0 && capacity < 127 ? capacity : 0)) ||
      !h->SetDataObject(0x85, &one, 1))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForDir(permissions, info);
  if (r < 0)
    return r;
  unsigned char finalAc[9];
  const bool named = name != nullptr && nameLength != 0;
  // finalAc keeps the nine conditions the template asks for, while the header gets a copy with
  // bytes 5 and 6 set to 0x00. An unnamed directory skips this and is created with its final
  // conditions at once.
  if (named) {
    unsigned short n = 0;
    const unsigned char* ac = h->GetAccessConditions(&n);
    ZIRIZ_ASSERT(ac && n == 9);
    std::memcpy(finalAc, ac, 9);
    unsigned char open[9];
    std::memcpy(open, ac, 9);
    open[5] = 0x00;
    open[6] = 0x00;
    if (!h->SetAccessConditions(open, 9))
      return SC_E_NO_MEMORY;
  }
  unsigned char fcp[64];
  r = h->Write(fcp, sizeof fcp);
  if (r < 0)
    return r;
  // Held until the method returns, so creation, naming and the security objects below run in one
  // transaction.
  SCTransactionGuard guard(*this, true);
  InvalidateFreeSpace();
  r = CreateFile(fcp, static_cast<unsigned short>(r));
  InvalidateFreeSpace();
  if (r == SC_CardStatus(0x6A84))
    return SC_E_NO_SPACE_ON_CARD;
  if (r == SC_CardStatus(0x6A89))
    return SC_E_ALREADY_EXISTS;
  if (r < 0)
    return r;
  // The new directory is the current one at this point, which is why the command carries no
  // identifier. The buffer fits the largest case: 2 + 16 bytes for the name and 2 + 9 for the
  // conditions.
  if (named) {
    unsigned char data[2 + 16 + 11];
    unsigned int at = 0;
    data[at++] = 0x84;
    data[at++] = static_cast<unsigned char>(nameLength);
    std::memcpy(data + at, name, nameLength);
    at += nameLength;
    // Remembers where the conditions start, so that the retry can send those 11 bytes without the
    // name in front of them.
    const unsigned int acAt = at;
    data[at++] = 0x86;
    data[at++] = 0x09;
    std::memcpy(data + at, finalAc, 9);
    at += 9;
    r = SendCommand(0x00, 0xDA, 0x01, 0x6F, data, static_cast<unsigned short>(at), nullptr, nullptr);
    // If the card answers 0x6985 to name and conditions together, the conditions are sent alone.
    // When that succeeds the method goes on as normal, and the directory has no name.
    if (r >= 0 && lastSW == 0x6985)
      r = SendCommand(0x00, 0xDA, 0x01, 0x6F, data + acAt, 11, nullptr, nullptr);
    if (r >= 0)
      r = lastSW == 0x9000 ? SC_OK : StatusCode();
    if (r == SC_E_ACCESS_DENIED)
      r = SC_OK;  // the directory keeps its creation conditions
    // The directory has to be left before it can be deleted. The caller gets the error of the
    // naming step; the outcome of the cleanup is not reported.
    if (r < 0) {
      if (ChangeDirUp(nullptr) >= 0)
        DeleteDir(fid);
      return r;
    }
  }
  const unsigned long long t = permissions;
  // The template selects which set of objects goes into the new directory. 0x80000023 gets the
  // profile set, 0x80000012 the default set and 0x80000025, left out of the first range, the user
  // set further down. Other values create a bare directory.
  if ((t >= 0x80000020 && t <= 0x80000024) || t == 0x80000026)
    return CreateProfileDfBSObjects(info, h.get(), nullptr, 0, nullptr, permissions);
  if ((t >= 0x80000010 && t <= 0x80000014) || t == 0x8000001A)
    return CreateDefaultMfBSObjects(info, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, nullptr, permissions,
                                    nullptr, 0, 0);
  if (permissions == 0x80000025)
    return CreateUserDfBSObjects(info, h.get(), nullptr, 0, nullptr, permissions);
  return SC_OK;
}

// Sends just those attributes of the current directory that differ from the ones in header;
// without a header, each one given is sent. ac must point to 9 bytes and sm to 24. A null pointer
// leaves that attribute alone, and so does an empty name.
long SCCard_ClassIC::ModifyDirAttributes(const unsigned char* name, int nameLength, const unsigned char* ac,
                                         const unsigned char* sm, SCFileHeader* header, int smMode)
{
  const unsigned char* oldName = nullptr;
  unsigned short oldNameLength = 0;
  const unsigned char* oldAc = nullptr;
  const unsigned char* oldSm = nullptr;
  if (header != nullptr) {
    oldName = header->GetAid(&oldNameLength);
    unsigned short n = 0;
    oldAc = header->GetAccessConditions(&n);
    if (oldAc == nullptr || n != 9)
      return SC_E_CARD_UNSUPPORTED;
    unsigned short m = 0;
    oldSm = header->GetDataObject(0xCB, &m);
    if (oldSm != nullptr && m != 24)
      return SC_E_CARD_UNSUPPORTED;
  }
  unsigned int nl = 0;
  // A negative length means that name is a zero-terminated string.
  if (name != nullptr)
    nl = nameLength < 0 ? static_cast<unsigned int>(std::strlen(reinterpret_cast<const char*>(name)))
                        : static_cast<unsigned int>(nameLength);
  if (nl > 16)
    return SC_E_BAD_PARAMS;
  // Sized for all three objects at their largest: 18 bytes of name, 11 of conditions and 26 of
  // secure messaging data.
  unsigned char data[2 + 16 + 11 + 26];
  unsigned int at = 0;
  const bool newName = name != nullptr && nl != 0 &&
                       (oldName == nullptr || oldNameLength != nl || std::memcmp(oldName, name, nl) != 0);
  if (newName) {
    data[at++] = 0x84;
    data[at++] = static_cast<unsigned char>(nl);
    std::memcpy(data + at, name, nl);
    at += nl;
  }
  const bool newAc = ac != nullptr && (oldAc == nullptr || std::memcmp(oldAc, ac, 9) != 0);
  if (newAc) {
    data[at++] = 0x86;
    data[at++] = 0x09;
    std::memcpy(data + at, ac, 9);
    at += 9;
  }
  // If the header has no 0xCB object, 24 bytes of 0xFF count as no change and are not sent. If it
  // has one, a plain comparison decides, so 0xFF bytes can overwrite earlier settings.
  const bool newSm = sm != nullptr && (header == nullptr || (oldSm == nullptr ? !std::all_of(sm, sm + 24, [](unsigned char b) {
                                                                 return b == 0xFF;
                                                               })
                                                                              : std::memcmp(oldSm, sm, 24) != 0));
  if (newSm) {
    data[at++] = 0xCB;
    data[at++] = 0x18;
    std::memcpy(data + at, sm, 24);
    at += 24;
  }
  // Having nothing to change is reported as an error, not as success.
  if (at == 0)
    return SC_E_BAD_PARAMS;
  // Mode 3 derives the mode from the settings the directory had before this call: default only if
  // bytes 12 and 13 both differ from 0xFF, otherwise plain. Without a header there are no old
  // settings, so the result is plain.
  if (smMode == 3)
    smMode = oldSm != nullptr && oldSm[12] != 0xFF ? (oldSm[13] == 0xFF ? SM_MODE_PLAIN : SM_MODE_DEFAULT)
                                                   : SM_MODE_PLAIN;
  long r;
  {
    // The inner block limits the changed secure messaging state to this one command; the guard
    // ends before the status is examined.
    SCSmCtx::SMOperationModeGuard smGuard(smContext, smOp(smMode));
    r = SendCommand(0x00, 0xDA, 0x01, 0x6F, data, static_cast<unsigned short>(at), nullptr, nullptr);
  }
  if (r < 0)
    return r;
  if (lastSW != 0x9000)
    return StatusCode();
  // The caller's header is updated only after the card has accepted the change, so a refused
  // command leaves it as it was. SC_E_NO_MEMORY from here means that the card has already changed.
  if (header != nullptr) {
    if ((newAc && !header->SetAccessConditions(ac, 9)) || (newSm && !header->SetDataObject(0xCB, sm, 24)) ||
        (newName && !header->SetAid(name, static_cast<unsigned short>(nl))))
      return SC_E_NO_MEMORY;
  }
  return SC_OK;
}

// Uses a temporary directory header just to turn the template into its nine condition bytes, then
// hands over to the other overload.
long SCCard_ClassIC::ModifyDirAttributes(unsigned long long templ, const SCSecurityObjectInfo& info,
                                         const unsigned char* name, int nameLength, SCFileHeader* header, int smMode)
{
  std::unique_ptr<SCFileHeader_ClassIC> h(SCFileHeader_ClassIC::CreateNew(true));
  if (!h || !h->SetType(SC_FT_DF))
    return SC_E_NO_MEMORY;
  long r = h->SetAccessConditionsForDir(templ, info);
  if (r < 0)
    return r;
  unsigned short n = 0;
  const unsigned char* ac = h->GetAccessConditions(&n);
  if (ac == nullptr || n != 9)
    return SC_E_UNKNOWN_AC_TEMPLATE;
  unsigned char sm[24];
  // All 0xFF asks for no secure messaging settings: existing ones in header are overwritten, and a
  // header without a 0xCB object causes nothing to be sent for them.
  std::memset(sm, 0xFF, sizeof sm);
  return ModifyDirAttributes(name, nameLength, ac, sm, header, smMode);
}

// Tries a plain delete first and enters the directory only when the card says it is not empty.
// After clearing the contents it must step back up, since the final delete addresses the directory
// from its parent.
long SCCard_ClassIC::DeleteDirWithContents(unsigned short fid, const SCSecurityObjectInfo& info,
                                           const unsigned short* fids, unsigned short count,
                                           unsigned long long permissions)
{
  SCTransactionGuard guard(*this, true);
  long r = DeleteDir(fid);
  if (r >= 0)
    return r;
  if (r != SC_E_DIR_NOT_EMPTY && r != SC_CardStatus(0x6985))
    return r;
  r = ChangeDirById(fid, nullptr);
  if (r < 0)
    return r;
  const long contents = DeleteDirContents(info, fids, count, permissions, 0);
  // Runs even if clearing failed, so that the caller is not left inside the directory. The error
  // from the contents takes precedence over one from this step.
  const long up = ChangeDirUp(nullptr);
  if (contents < 0)
    return contents;
  if (up < 0)
    return up;
  return DeleteDir(fid);
}

// Works on the current directory: first the listed files, then the security objects in list order.
// Identifiers are gathered first because the template decides which ones are tried, and in the
// general case the named references come at the end.
long SCCard_ClassIC::DeleteDirContents(const SCSecurityObjectInfo& info, const unsigned short* fids,
                                       unsigned short count, unsigned long long permissions, unsigned int keep)
{
  SCTransactionGuard guard(*this, true);
  for (unsigned int i = 0; fids != nullptr && i < count; ++i) {
    long r = DeleteFileById(fids[i]);
    if (r == SC_E_FILE_NOT_FOUND)
      continue;
    // A listed directory is cleared through DeleteDirWithContents, which calls back here. No file
    // list is passed down, so only security objects are removed inside it; if files remain there,
    // its deletion fails.
    if (r == SC_E_DIR_NOT_EMPTY)
      r = DeleteDirWithContents(fids[i], info, nullptr, 0, 0xFFFFFFFFull);
    if (r < 0) {
      // Selects the item that could not be deleted. The outcome of this select is ignored, and the
      // error from the deletion is returned.
      SCFileHeader* discard = nullptr;
      SelectById(fids[i], &discard);
      SCFileHeader::Destroy(discard);
      return r;
    }
  }
  std::vector<unsigned short> objects;
  // Each identifier is a class byte followed by a number from 1 to 31, so these run from 0x2001
  // and 0x3001 to 0x201F and 0x301F.
  for (unsigned int n = 1; n <= 31; ++n) {
    objects.push_back(static_cast<unsigned short>(0x2000 | n));
    objects.push_back(static_cast<unsigned short>(0x3000 | n));
  }
  // Keeps the reference as it is, so 0x81 is deleted as 0x0081; low() below masks it to five bits
  // and gives 0x0001.
  auto full = [&objects](unsigned char ref) {
    if (ref != SC_REF_NONE)
      objects.push_back(ref);
  };
  auto low = [&objects](unsigned char ref) {
    if (ref != SC_REF_NONE)
      objects.push_back(static_cast<unsigned short>(ref & 0x1F));
  };
  const unsigned long long t = permissions;
  // These templates, and 0x80000025 below, delete only objects named in info besides the two
  // classes above. The keep mask has no effect on them.
  if (t == 0x80000021 || t == 0x80000022 || t == 0x80000026) {
    for (unsigned char ref : {info.otpPinRef, info.otpPukRef, info.userPinAndOtpPinObjectRef,
                              info.soPinOrUserPukObjectRef, info.userPukRef, info.soPukRef, info.userPinRef,
                              info.soPinRef, info.userOrAdmObjectRef, info.userOrSoPinRef, info.admObjectRef})
      full(ref);
  } else if (t == 0x80000025) {
    for (unsigned char ref : {info.otpPinRef, info.otpPukRef, info.userPinAndOtpPinObjectRef})
      full(ref);
  } else {
    const unsigned char mac = info.extAuthMacKeyRef, enc = info.extAuthEncKeyRef;
    // Both key references must be known before other objects of class 0x10 are touched. If one is
    // missing, the whole class is left alone, because the key to spare could not be told apart.
    if (mac != SC_REF_NONE && enc != SC_REF_NONE) {
      for (unsigned int n = 1; n <= 31; ++n)
        if (n != (mac & 0x1Fu) && n != (enc & 0x1Fu))
          objects.push_back(static_cast<unsigned short>(0x1000 | n));
    }
    // Numbers used by these references are left out of the sweep below. That holds for the ones
    // that keep protects as well, which would otherwise be deleted there. With userPinRef 0x81,
    // number 1 is skipped, so neither 0x0001 nor 0x0101 comes from the sweep.
    const unsigned char named[] = {info.otpPinRef,          info.otpPukRef,     info.userPinAndOtpPinObjectRef,
                                   info.soPinOrUserPukObjectRef, info.userPukRef, info.soPukRef,
                                   info.userPinRef,         info.soPinRef,      info.userOrAdmObjectRef,
                                   info.userOrSoPinRef,     info.admObjectRef,  info.libAuthKeyRef,
                                   info.extAuthKeyRef};
    for (unsigned int n = 1; n <= 31; ++n) {
      bool reserved = false;
      for (unsigned char ref : named)
        reserved = reserved || (ref != SC_REF_NONE && (ref & 0x1Fu) == n);
      if (!reserved) {
        objects.push_back(static_cast<unsigned short>(n));
        objects.push_back(static_cast<unsigned short>(0x0100 | n));
      }
    }
    low(info.otpPinRef);
    low(info.otpPukRef);
    low(info.userPinAndOtpPinObjectRef);
    low(info.soPinOrUserPukObjectRef);
    // From here each set bit in keep spares a reference. A mask of 0x1100, for example, leaves out
    // userPinRef, soPinRef and userOrSoPinRef. DeleteDirWithContents passes 0 and so spares none.
    if ((keep & 0x2000) == 0)
      low(info.userPukRef);
    if ((keep & 0x0200) == 0)
      low(info.soPukRef);
    if ((keep & 0x1000) == 0)
      low(info.userPinRef);
    if ((keep & 0x0100) != 0) {
      if ((keep & 0x4400) == 0)
        low(info.userOrAdmObjectRef);
    } else {
      low(info.soPinRef);
      if ((keep & 0x4400) == 0)
        low(info.userOrAdmObjectRef);
      low(info.userOrSoPinRef);
    }
    if ((keep & 0x0010) == 0)
      low(info.admObjectRef);
    if ((keep & 0x0004) == 0)
      low(info.libAuthKeyRef);
    if ((keep & 0x0001) == 0)
      low(info.extAuthKeyRef);
  }
  for (unsigned short id : objects) {
    long r = DeleteBso(id, SM_MODE_DEFAULT);
    // The list is made of possible identifiers, not of ones found on the card, so a missing object
    // is expected. This also covers two references that mask to the same number.
    if (r < 0 && r != SC_E_NO_REFERENCED_DATA)
      return r;
  }
  return SC_OK;
}

// Reads from the current file in chunks and returns the number of bytes copied, which is smaller
// than length when the file ends early. An error in a later chunk is returned instead of the
// count, though earlier chunks are already in buffer.
long SCCard_ClassIC::ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short length)
{
  if (buffer == nullptr)
    return SC_E_BAD_USAGE;
  if (length == 0)
    return 0;
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  unsigned int chunk = reader->GetMaxApduRecvBytes();
  if (chunk == 0 || chunk > 256)
    chunk = 256;
  // Secure messaging adds bytes to each response, so the payload shrinks by that overhead. At
  // least 1 byte is requested, which keeps the loop going.
  if (smContext != nullptr) {
    const unsigned int overhead = smContext->GetSMResponseOverhead(static_cast<unsigned short>(chunk));
    chunk = overhead < chunk ? chunk - overhead : 1;
  }
  SCTransactionGuard guard(*this, true);
  unsigned int done = 0;
  while (done < length) {
    const unsigned int at = offset + done;
    // READ BINARY carries a 15-bit offset, as the top bit of P1 selects another addressing form.
    // Reading 512 bytes from 0x7F00 in chunks of 256 gets one chunk and stops at 0x8000 with 256.
    if (at > 0x7FFF)
      break;
    const unsigned int want = length - done < chunk ? length - done : chunk;
    unsigned char part[258];
    unsigned short got = static_cast<unsigned short>(want);
    long r = SendCommand(0x00, 0xB0, static_cast<unsigned char>(at >> 8), static_cast<unsigned char>(at), nullptr, 0,
                         part, &got);
    if (r < 0)
      return r;
    // An offset beyond the end is an error only for the first chunk; later it just means that the
    // previous chunk ended exactly at the end of the file.
    if (lastSW == 0x6B00) {
      if (done == 0)
        return SC_E_INVALID_FILE_OFFSET;
      break;
    }
    if (lastSW == 0x6981)
      return SC_E_INVALID_FILE_TYPE;
    // 0x6282 reports the end of the file before the requested length and 0x61xx reports more data
    // available. Both come with usable bytes, so they are handled like 0x9000.
    if (lastSW != 0x9000 && (lastSW & 0xFF00) != 0x6100 && lastSW != 0x6282)
      return StatusCode();
    const unsigned int n = got < want ? got : want;
    std::memcpy(buffer + done, part, n);
    done += n;
    // A short answer marks the end of the file. It also ends the loop when the card returns no
    // bytes at all, which would otherwise repeat the same request forever.
    if (got < want)
      break;
  }
  return static_cast<long>(done);
}

// Analyses the entries against the header of the last path element, taken from the caller or
// selected here. The path must be absolute, starting at the master file 0x3F00.
long SCCard_ClassIC::AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* entries,
                                             int entryCount, SCFileHeader** headers, int headerCount, bool keepHeader,
                                             const SCSecurityObjectInfo* info)
{
  if (path == nullptr || count == 0 || path[0] != 0x3F00)
    return SC_E_BAD_USAGE;
  SCFileHeader* h = nullptr;
  bool selectedHere = false;
  if (headers != nullptr && headerCount > 0) {
    // Empty slots are not given; a slot the caller filled must match.
    for (int i = 0; i < headerCount && i < count; ++i) {
      // Headers run from the file upwards, opposite to the path. For the path 3F00, 5000, 4001,
      // slot 0 belongs to 4001, slot 1 to 5000 and slot 2 to 3F00.
      if (headers[i] != nullptr && headers[i]->GetFid() != path[count - 1 - i])
        return SC_E_MISMATCHED_HEADER;
    }
    h = headers[0];
  }
  if (h == nullptr) {
    long r = SelectByPath(path, count, &h);
    if (r < 0) {
      SCFileHeader::Destroy(h);
      return r;
    }
    if (h == nullptr)
      return SC_E_UNSUPPORTED_FEATURE;
    selectedHere = true;
  }
  const bool mf = h->GetFid() == 0x3F00;
  long result = SC_OK;
  for (int i = 0; entries != nullptr && i < entryCount; ++i) {
    SCAccessInfo& e = entries[i];
    e.count = 0;
    // Deleting the master file is not analysed; the entry keeps a count of 0.
    if (e.operation == SC_AK_DELETE && mf)
      continue;
    long r = h->AnalyseAccessConditions(e, info);
    // The first failure stops the loop, and later entries are not touched. It breaks instead of
    // returning so that the header is still released or handed over below.
    if (r < 0) {
      result = r;
      break;
    }
  }
  // Only a header selected here is disposed of; one supplied by the caller stays the caller's.
  // With keepHeader it moves into slot 0 and the caller must destroy it, even when the analysis
  // failed.
  if (selectedHere) {
    if (keepHeader && headers != nullptr && headerCount > 0)
      headers[0] = h;
    else
      SCFileHeader::Destroy(h);
  }
  return result;
}
