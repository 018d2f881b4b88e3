// The IAS-ECC driver: selection with recovery when another application took the
// selection, the applets, file creation, deletion, resizing and reading.
#include <cstring>
#include <memory>
#include <new>

#include "ZirizException.h"
#include "sc_card_ias.h"

namespace {

constexpr unsigned short kMF = 0x3F00;

// A header read from a refused selection goes before the selection is repeated.
void dropHeader(SCFileHeader** header)
{
  if (header != nullptr && *header != nullptr) {
    SCFileHeader::Destroy(*header);
    *header = nullptr;
  }
}
// 32767 is 0x7FFF, the highest offset ReadBinaryFilePart will send. READ BINARY has 15 bits for a
// plain offset, as the top bit of P1 selects another addressing form.
constexpr int kMaxFileSize = 32767;
// Select and SelectById take this result as a hint that the IAS applet is no longer the selected
// application. ChangeDirByName takes it as a reason to retry with other selection bits.
const long kForeign = SC_CardStatus(0x6A86);

}  // namespace

// ---- selection ---------------------------------------------------------------------------------

long SCCard_IAS::Select(unsigned char p1, const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  const unsigned short mf = kMF;
  if (path == nullptr) {
    path = &mf;
    count = 1;
  }
  // The card answers a selection with its FCP template (P2 04) when a header
  // is wanted, and with nothing (P2 0C) otherwise.
  const auto send = [&]() -> long {
    // The output is cleared on each sending, so a header from the first attempt has to be
    // destroyed before the second or it would leak.
    if (header != nullptr)
      *header = nullptr;
    // 127 identifiers make 254 data bytes, the most whole identifiers that fit a short command. It
    // also keeps the loop inside data.
    if (count > 127)
      return SC_E_BAD_PARAMS;
    unsigned char data[2 * 127];
    for (unsigned int i = 0; i < count; ++i) {
      data[2 * i] = static_cast<unsigned char>(path[i] >> 8);
      data[2 * i + 1] = static_cast<unsigned char>(path[i]);
    }
    return SelectCommand(p1, header != nullptr ? 0x04 : 0x0C, data, static_cast<unsigned short>(2 * count), header);
  };
  long r = send();
  if (r != kForeign)
    return r;
  // Once SelectRecognizedApplet has found no applet, there is nothing to select again, and the
  // card's refusal goes back unchanged.
  if (GetCardLifeCycleState() == STATE_NOT_INSTALLED) {
    warn(r, "COMMAND WARNING: No IAS-ECC applet, command SELECT not supported");
    return r;
  }
  warn(r, "COMMAND WARNING: Probably other application deselected IAS applet - re-selecting it again: ");
  long s = SelectIASApplet(nullptr);
  // No applet on the card means the refusal had another cause, so the first result is returned and
  // not the failure of the recovery.
  if (s == SC_E_FILE_NOT_FOUND)
    return r;
  if (s < 0) {
    warn(s, "COMMAND WARNING: Could't select IAS applet: ");
    return s;
  }
  // A path from the MF names the same file again; anything relative does not.
  if ((p1 < 3 || p1 == 9) && count != 0 && path[0] == kMF) {
    dropHeader(header);
    return send();
  }
  // The applet is selected again, but the directory that was current before is lost. A relative
  // path could now name a different file, so the caller is told to start over instead of having
  // the selection repeated.
  warn(SC_E_CARD_NEEDED_REINIT, "COMMAND WARNING: current card state is not known: ");
  return SC_E_CARD_NEEDED_REINIT;
}

long SCCard_IAS::SelectByPath(const unsigned short* path, unsigned short count, SCFileHeader** header)
{
  return Select(9, path, count, header);
}

long SCCard_IAS::SelectById(unsigned short fid, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  // 0xFFFF stands for the current file elsewhere in this driver, as in DeleteFileById, but cannot
  // be selected.
  if (fid == 0xFFFF) {
    warn(SC_E_UNSUPPORTED_FEATURE, "Implementation ERROR: Select Current File not available on IAS card");
    return SC_E_UNSUPPORTED_FEATURE;
  }
  SCTransactionGuard guard(*this, true);
  // The base selection goes through Select(0, ...) of the generic card, not
  // this driver's recovering Select, so that the recovery runs once here.
  const std::uint16_t remembered = lastSW;
  // Identifier 0 is taken as the MF, just like 3F00.
  long r = fid == 0 || fid == kMF ? SCCard::Select(0, &kMF, 1, header) : SCCard::Select(0, &fid, 1, header);
  if (r != kForeign)
    return r;
  warn(r, "COMMAND WARNING: Probably other application deselected IAS applet - re-selecting it again: ");
  long s = SelectIASApplet(nullptr);
  if (s == SC_E_FILE_NOT_FOUND) {
    warn(s, "COMMAND WARNING: OK - false alarm - no IAS applet exist");
    lastSW = remembered;
    return r;
  }
  if (s < 0) {
    warn(s, "COMMAND WARNING: Could't select IAS applet: ");
    return s;
  }
  // The MF can be reached from wherever the applet starts, so its selection is repeated. Another
  // identifier depends on the directory that was lost.
  if (fid == kMF || fid == 0) {
    dropHeader(header);
    return SCCard::Select(0, &kMF, 1, header);
  }
  warn(SC_E_CARD_NEEDED_REINIT, "COMMAND WARNING: current card state is not known: ");
  return SC_E_CARD_NEEDED_REINIT;
}

long SCCard_IAS::ChangeDirByName(const unsigned char* aid, unsigned short length, unsigned char occurrence,
                                 SCFileHeader** header)
{
  long r = SCCard_GlobalPlatform::ChangeDirByName(aid, length, occurrence, header);
  // The second attempt adds the bits for the wanted answer to P2: 0x04 for a header, 0x0C for
  // none. Occurrence 2 without a header becomes 0x0E. Values of 4 and above already carry such
  // bits and are not retried.
  if (r == kForeign && occurrence < 4)
    r = SCCard_GlobalPlatform::ChangeDirByName(aid, length,
                                               static_cast<unsigned char>(occurrence | (header ? 0x04 : 0x0C)),
                                               header);
  return r;
}

long SCCard_IAS::SelectRecognizedApplet(SCFileHeader** header)
{
  long r = SCCard_GlobalPlatform::SelectRecognizedApplet(header);
  // The state moves to not installed from unknown alone, so a card once recognised is not written
  // off after one failed selection. Select reads this state to skip its recovery.
  if (r == SC_E_FILE_NOT_FOUND && GetCardLifeCycleState() == STATE_UNKNOWN)
    SetCardLifeCycleState(STATE_NOT_INSTALLED, 0xFFFF00FFu);
  if (r < 0)
    return r;
  if (GetAutoAuthenticatePersonalizationAgent()) {
    // The result of setting up secure messaging replaces that of the selection, so this method can
    // fail although the applet was selected.
    r = ReSetupSM(static_cast<SCSmCtx::SecLevel>(-2), static_cast<SCSmCtx::SMMode>(0),
                  static_cast<SCSmCtx::SMModeImpl>(-1), nullptr, 0);
    // The session is set up but left inactive, and no new authentication is demanded. Commands
    // stay unprotected until something activates the context.
    if (smContext != nullptr) {
      smContext->SetActive(false);
      smContext->SetReAuthRequired(false);
    }
  }
  return r;
}

long SCCard_IAS::SelectIASApplet(SCFileHeader** header) { return SelectRecognizedApplet(header); }

long SCCard_IAS::SelectCardManagerApplet(SCFileHeader** header)
{
  // The driver's own card manager identifier is tried first. The generic search follows when that
  // one is not found; other errors are returned at once.
  long r = ChangeDirByName(oberthurCardManagerAidV70, sizeof oberthurCardManagerAidV70, 0, header);
  if (r == SC_E_FILE_NOT_FOUND)
    r = SCCard_GlobalPlatform::SelectCardManagerApplet(header);
  return r;
}

// ---- creation ---------------------------------------------------------------------------------

namespace {

// CREATE FILE with an encoded header; maps the creation status words.
long createStatus(std::uint16_t sw)
{
  // Two refusals get results of their own because callers act on them: CreateDir still hands out
  // the header when the directory exists or the card is full.
  if (sw == 0x9000)
    return SC_OK;
  if (sw == 0x6A89)
    return SC_E_ALREADY_EXISTS;
  if (sw == 0x6A84)
    return SC_E_NO_SPACE_ON_CARD;
  return SC_CardStatus(sw);
}

}  // namespace

long SCCard_IAS::CreateMf(unsigned long long objectId, const SCSecurityObjectInfo& profile, const unsigned char* aid,
                          int aidLength, SCFileHeader_IAS** header)
{
  if (header != nullptr)
    *header = nullptr;
  SCFileHeader_IAS* h = new (std::nothrow) SCFileHeader_IAS(SC_FH_FCP);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  const unsigned char fd = 0xFF;
  // A negative length means the identifier is a zero-terminated string. Either way it is cut to 16
  // bytes, the longest an AID may be, whereas CreateDir rejects a longer one.
  unsigned int n = aid == nullptr ? 0 : (aidLength < 0 ? std::strlen(reinterpret_cast<const char*>(aid)) : aidLength);
  if (n > 16)
    n = 16;
  // Without a usable identifier the MF is created under the driver's own appletId.
  if (aid == nullptr || n == 0) {
    aid = appletId;
    n = sizeof appletId;
  }
  if (!h->SetDataObject(0x82, &fd, 1) || !h->SetFid(kMF) || !h->SetAid(aid, static_cast<unsigned short>(n))) {
    delete h;
    return SC_E_NO_MEMORY;
  }
  long r = h->SetAccessConditionsForDir(objectId, profile);
  if (r >= 0) {
    unsigned char enc[64];
    long len = h->Write(enc, sizeof enc);
    if (len < 0) {
      r = len;
    } else {
      r = SendCommand(0x00, 0xE0, 0x00, 0x00, enc, static_cast<unsigned short>(len), nullptr, nullptr);
      // The remembered free space is dropped whatever the outcome, since the card may have changed
      // even if the answer was lost.
      ResetFreeSpace();
      if (r >= 0)
        r = createStatus(lastSW);
    }
  }
  // The caller receives the header, and must free it, even when encoding or creation failed. It
  // stays null only if the header could not be built in the first place.
  if (header != nullptr)
    *header = h;
  else
    delete h;
  return r;
}

long SCCard_IAS::CreateDir(int, unsigned short fid, const unsigned char* aid, unsigned short aidLength,
                           SCFileLifeStatus status, unsigned long long objectId, const SCSecurityObjectInfo& profile,
                           SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (fid == 0x3FFF || fid == 0x0000 || fid == 0xFFFF)
    return SC_E_BAD_PARAMS;
  if (aid == nullptr)
    aidLength = 0;
  // A null aid has already set the length to 0, so a stray length beside it does no harm.
  if (aidLength > 16)
    return SC_E_BAD_PARAMS;
  SCFileHeader_IAS* h = new (std::nothrow) SCFileHeader_IAS(SC_FH_FCP);
  if (h == nullptr)
    return SC_E_NO_MEMORY;
  // The descriptor byte depends on the name: 0xFF for a directory with an AID, 0x38 for one
  // without.
  const unsigned char fd = aidLength != 0 ? 0xFF : 0x38;
  if (!h->SetDataObject(0x82, &fd, 1) || !h->SetFid(fid) || !h->SetLifeStatus(status) ||
      (aidLength != 0 && !h->SetAid(aid, aidLength))) {
    delete h;
    return SC_E_NO_MEMORY;
  }
  long r = h->SetAccessConditionsForDir(objectId, profile);
  unsigned char enc[64];
  // An error from the access conditions is carried in len, so both failures share the one exit
  // that frees the header.
  long len = r >= 0 ? h->WriteSorted(enc, sizeof enc) : r;
  if (len < 0) {
    delete h;
    return len;
  }
  // The transaction lasts until the method returns, so the security objects made at the end go
  // into the new directory before another application can select something else.
  SCTransactionGuard guard(*this, true);
  r = SendCommand(0x00, 0xE0, 0x00, 0x00, enc, static_cast<unsigned short>(len), nullptr, nullptr);
  if (r < 0) {
    delete h;
    return r;
  }
  ResetFreeSpace();
  r = createStatus(lastSW);
  // The header also goes to the caller when the directory already exists or does not fit, as a
  // description of what was asked for. On other errors it is freed and the output stays null.
  if (r == SC_OK || r == SC_E_ALREADY_EXISTS || r == SC_E_NO_SPACE_ON_CARD) {
    if (header != nullptr)
      *header = h;
    else
      delete h;
  } else {
    delete h;
  }
  // Security objects are created just for a directory made by this call. One that already existed
  // is left as it was.
  if (r != SC_OK)
    return r;
  // The directory's own security objects, by its kind.
  if ((objectId >= 0x80000010ULL && objectId <= 0x80000014ULL) || objectId == 0x8000001AULL)
    return CreateMfObjects(profile, nullptr, 0, nullptr, nullptr, 0, nullptr);
  if ((objectId >= 0x80000020ULL && objectId <= 0x80000024ULL) || objectId == 0x80000026ULL ||
      objectId == 0x80000077ULL)
    return CreateProfileDfBSObjects(profile, nullptr, 0, nullptr);
  // 0x80000025 lies between the values tested above, which stop at 24 and resume at 26, because it
  // gets the user's objects instead of the profile's. Identifiers outside these groups get a plain
  // directory.
  if (objectId == 0x80000025ULL)
    return CreateUserDfBSObjects(profile, nullptr, 0, nullptr);
  return SC_OK;
}

long SCCard_IAS::CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long objectId,
                                  const SCSecurityObjectInfo& profile, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (size > kMaxFileSize)
    return SC_E_NO_SPACE_ON_CARD;
  if (size < 0)
    return SC_E_BAD_PARAMS;
  SCFileHeader_IAS h(SC_FH_FCP);
  // The size fits 16 bits because of the limit checked above. Under ISO 7816-4 an empty 88 object
  // states that the file has no short identifier.
  if (!h.SetType(2) || !h.SetSize(static_cast<unsigned short>(size)) || !h.SetFid(fid) ||
      !h.SetDataObject(0x88, nullptr, 0))
    return SC_E_NO_MEMORY;
  long r = h.SetAccessConditionsForBinaryFile(objectId, profile);
  if (r < 0)
    return r;
  unsigned char enc[40];
  long len = h.Write(enc, sizeof enc);
  if (len < 0)
    return len;
  return createFile(enc, static_cast<unsigned short>(len), fid, header);
}

long SCCard_IAS::CreateBinaryFileWithRules(int size, unsigned short fid, const unsigned char* rules,
                                           unsigned short length, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (size > kMaxFileSize)
    return SC_E_NO_SPACE_ON_CARD;
  // The rules may be at most 64 bytes, which leaves 32 of the 96-byte encoding buffer below for
  // type, size, identifier and the object headers. Null rules with length 0 create a file without
  // access conditions.
  if (size < 0 || (rules == nullptr && length != 0) || length > 64)
    return SC_E_BAD_PARAMS;
  SCFileHeader_IAS h(SC_FH_FCP);
  if (!h.SetType(2) || !h.SetSize(static_cast<unsigned short>(size)) || !h.SetFid(fid) ||
      !h.SetDataObject(0x88, nullptr, 0) || (rules != nullptr && !h.SetAccessConditions(rules, length)))
    return SC_E_NO_MEMORY;
  unsigned char enc[96];
  const long len = h.Write(enc, sizeof enc);
  if (len < 0)
    return len;
  return createFile(enc, static_cast<unsigned short>(len), fid, header);
}

long SCCard_IAS::CreateBinaryFileLike(unsigned short fid, unsigned short newFid, int size)
{
  if (size < 0 || newFid == fid || newFid == 0x3F00 || newFid == 0xFFFF)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  SCFileHeader* selected = nullptr;
  long r = SelectFileById(fid, &selected);
  // The header is taken over before r is tested, so the early returns free it too. It also stays
  // alive until the creation further down has used the rules.
  std::unique_ptr<SCFileHeader, void (*)(SCFileHeader*)> h(selected, SCFileHeader::Destroy);
  if (r < 0)
    return r;
  if (!h || h.get() == SCFileHeader::NoneMarker())
    return SC_E_UNSUPPORTED_FEATURE;
  if (h->GetType() != SC_FT_TRANSPARENT)
    return SC_E_INVALID_FILE_TYPE;
  unsigned short length = 0;
  const unsigned char* rules = h->GetAccessConditions(&length);
  if (rules == nullptr)
    length = 0;
  // The A1 value holds the compact rules the new file takes as they are.
  if (length > 64)
    return SC_E_INVALID_DATA_FORMAT;
  SCFileHeader* made = nullptr;
  // Asking for a header makes createFile select the new file, so this call succeeds only if the
  // file can also be selected afterwards. The header itself is not needed.
  r = CreateBinaryFileWithRules(size, newFid, rules, length, &made);
  SCFileHeader::Destroy(made);
  return r;
}

long SCCard_IAS::createFile(const unsigned char* fcp, unsigned short length, unsigned short fid,
                            SCFileHeader** header)
{
  SCTransactionGuard guard(*this, true);
  long r = SendCommand(0x00, 0xE0, 0x00, 0x00, fcp, length, nullptr, nullptr);
  if (r < 0)
    return r;
  ResetFreeSpace();
  r = createStatus(lastSW);
  // The header is read back from the card by selecting the new file, not copied from the encoded
  // request. Without a header pointer this selection is left out.
  if (r == SC_OK && header != nullptr)
    return SelectFileById(fid, header);
  return r;
}

// ---- deletion and resizing ----------------------------------------------------------------------

long SCCard_IAS::DeleteFileById(unsigned short fid)
{
  SCTransactionGuard guard(*this, true);
  // The deletion below acts on the current file, so a named file is selected first. 0xFFFF skips
  // that and deletes what is already selected. The transaction keeps the selection from changing
  // between the two commands.
  if (fid != 0xFFFF) {
    long r = SelectFileById(fid, nullptr);
    if (r < 0)
      return r;
  }
  long r = SCCard::DeleteFileById(0xFFFF);
  if (r >= 0)
    ResetFreeSpace();
  return r;
}

long SCCard_IAS::DeleteDir(unsigned short fid) { return DeleteFileById(fid); }

long SCCard_IAS::ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header)
{
  if (header != nullptr)
    *header = nullptr;
  if (size > kMaxFileSize)
    return SC_E_NO_SPACE_ON_CARD;
  if (size < 0)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  SCFileHeader* current = nullptr;
  // The struct holds a reference to the pointer, not its value, so it frees the header that
  // SelectFileById stores later.
  struct Release {
    SCFileHeader*& h;
    ~Release() { SCFileHeader::Destroy(h); }
  } release{current};
  if (fid != 0xFFFF) {
    long r = SelectFileById(fid, &current);
    if (r < 0)
      return r;
    if (current == nullptr)
      return SC_E_UNSUPPORTED_FEATURE;
    if (current->GetType() != 2)
      return SC_E_INVALID_FILE_TYPE;
    // An unchanged size needs no resize command; the selection just supplies the header.
    if (current->GetSize() == size)
      return SelectFileById(fid, header);
    if (size == 0) {
      // Delete and create again, empty, from the same header.
      SCFileHeader* copy = current->Duplicate();
      bool done = false;
      if (copy != nullptr && copy->SetSize(0)) {
        unsigned char enc[256];
        long len = copy->Write(enc, sizeof enc);
        if (len >= 0 && SCCard::DeleteFileById(0xFFFF) >= 0) {
          ResetFreeSpace();
          done = SCCard::CreateFile(enc, static_cast<unsigned short>(len)) >= 0;
        }
      }
      SCFileHeader::Destroy(copy);
      if (done)
        return SelectFileById(fid, header);
    }
  }
  // The new size goes most significant byte first: 300 becomes 01 2C.
  unsigned char data[2] = {static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  long r = SendCommand(0x00, 0x01, 0x00, 0x00, data, 2, nullptr, nullptr);
  if (r < 0)
    return r;
  // A card that refuses size 0 with 6A80 is asked for one byte instead. The call then succeeds
  // with a file of size 1, so the caller should take the size from the header.
  if (lastSW == 0x6A80 && size == 0) {
    data[1] = 1;
    r = SendCommand(0x00, 0x01, 0x00, 0x00, data, 2, nullptr, nullptr);
    if (r < 0)
      return r;
  }
  if (lastSW != 0x9000)
    return StatusCode();
  ResetFreeSpace();
  if (fid != 0xFFFF)
    return SelectFileById(fid, header);
  return SC_OK;
}

// ---- reading ---------------------------------------------------------------------------------

long SCCard_IAS::ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short length)
{
  if (buffer == nullptr)
    return SC_E_BAD_USAGE;
  if (length == 0)
    return 0;
  SCTransactionGuard guard(*this, true);
  unsigned int chunk = reader != nullptr ? reader->GetMaxApduRecvBytes() : 230;
  if (chunk > 230)
    chunk = 230;
  if (smContext != nullptr) {
    // The overhead of a protected answer comes off the chunk: with an overhead of 30, a chunk of
    // 230 becomes 200. It never drops below 1, or the loop would not advance.
    const unsigned int overhead = smContext->GetSMResponseOverhead(static_cast<unsigned short>(chunk));
    chunk = overhead < chunk ? chunk - overhead : 1;
  }
  if (chunk == 0)
    chunk = 1;
  unsigned int done = 0;
  unsigned int pos = offset;
  unsigned char resp[258];
  while (done < length) {
    // Offsets above 0x7FFF cannot be expressed in P1 and P2, so reading ends there with what has
    // been collected.
    if (pos > 0x7FFF)
      break;
    unsigned int want = length - done;
    if (want > chunk)
      want = chunk;
    unsigned short got = static_cast<unsigned short>(want);
    long r = SendCommand(0x00, 0xB0, static_cast<unsigned char>(pos >> 8), static_cast<unsigned char>(pos), nullptr,
                         0, resp, &got);
    if (r < 0)
      return r;
    // 6282 is a warning that the file ended early. The bytes that came with it are valid and are
    // kept.
    if (lastSW == 0x9000 || lastSW == 0x6282) {
      // The clamp protects the caller's buffer, which has room for no more than want further bytes
      // here.
      if (got > want)
        got = static_cast<unsigned short>(want);
      std::memcpy(buffer + done, resp, got);
      done += got;
      pos += got;
      // A short answer is the end of the file: reading on would leave a gap.
      if (lastSW == 0x6282 || got < want || got == 0)
        break;
      continue;
    }
    if (lastSW == 0x6981)
      return SC_E_INVALID_FILE_TYPE;
    if (lastSW == 0x6B00) {
      // An offset past the end is an error at the first read but a normal end later. Reading 500
      // bytes from a 460-byte file in chunks of 230 gives two full answers, then 6B00 at offset
      // 460, and returns 460.
      if (done == 0 && pos == offset)
        return SC_E_INVALID_FILE_OFFSET;
      break;
    }
    return StatusCode();
  }
  // The count may be smaller than the requested length, so callers have to compare the two.
  return static_cast<long>(done);
}

// ---- access conditions ---------------------------------------------------------------------------

long SCCard_IAS::AnalyseAccessConditions(const unsigned short* path, unsigned short count, SCAccessInfo* entries,
                                         int entryCount, SCFileHeader** headers, int headerCount, bool keepHeader,
                                         const SCSecurityObjectInfo* profile)
{
  // The path must start at the MF, so that the selection below does not depend on the current
  // directory.
  if (path == nullptr || count == 0 || path[0] != kMF)
    return SC_E_BAD_USAGE;
  if (headers != nullptr) {
    // The headers run from the target upwards, against the order of the path. For 3F00 5000 0001,
    // headers[0] must have identifier 0001 and headers[1] 5000. The MF's own header is not
    // compared, and null entries are passed over.
    for (int i = 0; i < headerCount && i < count - 1; ++i) {
      if (headers[i] != nullptr && headers[i]->GetFid() != path[count - 1 - i])
        return SC_E_MISMATCHED_HEADER;
    }
  }
  SCFileHeader* target = headers != nullptr && headerCount > 0 ? headers[0] : nullptr;
  SCFileHeader* selected = nullptr;
  // A header supplied by the caller saves the selection, and no command is sent to the card from
  // here.
  if (target == nullptr) {
    const long rv = Select(9, path, count, &selected);
    if (rv < 0) {
      SCFileHeader::Destroy(selected);
      return rv;
    }
    const SCFileHeader* pFileHeader = selected;
    ZIRIZ_ASSERT(rv != SC_OK || pFileHeader != NULL);
    if (selected == nullptr)
      return SC_E_BAD_USAGE;
    target = selected;
    // Ownership passes to the caller's array. Clearing selected keeps the Destroy at the end from
    // freeing a header the caller now holds, while target goes on pointing to it.
    if (keepHeader && headers != nullptr && headerCount > 0) {
      headers[0] = selected;
      selected = nullptr;
    }
  }
  long result = SC_OK;
  for (int i = 0; entries != nullptr && i < entryCount; ++i) {
    entries[i].count = 0;
    // Operation 7 is not evaluated for the MF itself: its entry keeps a count of 0 and the result
    // is unaffected.
    if (entries[i].operation == 7 && count == 1)
      continue;
    // The first failure ends the loop, so the entries after it keep whatever counts they came
    // with.
    result = target->AnalyseAccessConditions(entries[i], profile);
    if (result < 0)
      break;
  }
  SCFileHeader::Destroy(selected);
  return result;
}
