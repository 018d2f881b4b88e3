/*
 * Runs a file through a CBC cipher piece by piece, so memory use does not grow with the file. Both
 * directions build the cipher with makeCipher, take two work buffers, then loop over readSome,
 * step and write until `length` bytes are consumed, and finish handles the padding. Cipher
 * exceptions become SYMF_CIPHER and other library exceptions become ZirizException. Output is
 * written as the loop goes and is not rolled back, so after any result but SYMF_OK `out` may hold
 * a partial file.
 */
#include "src/src/keys/cbcfilestream.h"

#include <memory>
#include <new>

#include "LvEcbCbc.h"
#include "LvException.h"
#include "MemFile.h"
#include "ZirizException.h"

namespace {

// A multiple of both 8 and 16, so full pieces end on a block boundary for ciphers with those block
// sizes.
const long kChunk = 14400;
// Room for the final block and for what the cipher holds back.
const long kSlack = 64;

// Null means that the cipher refused its parameters or the IV is too short; both callers report it
// as SYMF_CIPHER.
std::unique_ptr<LvCbc> makeCipher(LvBcAlgo algo, LvSymEncDir dir, const unsigned char* key, int keyLength,
                                  const unsigned char* iv, int ivLength)
{
  try {
    std::unique_ptr<LvCbc> cbc(new LvCbc(algo, LV_SYM_ENC_PAD_PKCS7));
    // The sign is tested before the cast, which would turn -1 into a large length that passes. A
    // longer IV is accepted, but only its first block is used: of 32 bytes, a 16-byte cipher takes
    // 16.
    if (ivLength < 0 || static_cast<unsigned>(ivLength) < cbc->getBlockOctets())
      return nullptr;
    cbc->setKey(key, static_cast<unsigned int>(keyLength));
    cbc->init(dir, iv, cbc->getBlockOctets());
    return cbc;
  } catch (const LvEncryptionDecryptionException&) {
    return nullptr;
  } catch (const LvException& e) {
    throw ZirizException(e.what());
  }
}

// Two wiping work buffers of one call.
struct Buffers {
  std::unique_ptr<MemFile> in;
  std::unique_ptr<MemFile> out;
  bool make()
  {
    try {
      in.reset(new MemFile(kChunk, 1));
      // Larger than the input buffer because symEncryptFile puts the last piece and the padded
      // final block into it together.
      out.reset(new MemFile(kChunk + kSlack, 1));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return in->pBuf != nullptr && out->pBuf != nullptr;
  }
};

// Reads up to `want` bytes; 0 bytes before `length` is reached counts as a failure.
bool readSome(GenericFile* in, long want, unsigned char* buf, long* got)
{
  // A short read is fine, as the callers loop on what they got. A count above `want` is refused,
  // so their remaining length cannot drop below zero.
  std::uint64_t n = 0;
  if (in->read(static_cast<std::uint64_t>(want), buf, &n) != 0 || n == 0 ||
      n > static_cast<std::uint64_t>(want))
    return false;
  *got = static_cast<long>(n);
  return true;
}

}  // namespace

int symEncryptFile(GenericFile* in, long length, GenericFile* out, LvBcAlgo algo, unsigned char* key,
                   int keyLength, unsigned char* iv, int ivLength)
{
  std::unique_ptr<LvCbc> cbc = makeCipher(algo, LV_SYM_ENC_DIR_ENCRYPT, key, keyLength, iv, ivLength);
  if (!cbc)
    return SYMF_CIPHER;
  Buffers b;
  if (!b.make())
    return SYMF_MEMORY;
  // A zero or negative length skips the loop, and finish alone then writes one block of padding:
  // 16 bytes for a 16-byte cipher.
  long remaining = length > 0 ? length : 0;
  unsigned int produced = 0;
  try {
    while (remaining > 0) {
      long got = 0;
      if (!readSome(in, remaining < kChunk ? remaining : kChunk, b.in->pBuf, &got))
        return SYMF_READ;
      remaining -= got;
      produced = cbc->step(b.in->pBuf, static_cast<unsigned int>(got), b.out->pBuf);
      // The last piece goes out together with the padded final block.
      if (remaining > 0) {
        if (produced > 0 && out->write(produced, b.out->pBuf) != 0)
          return SYMF_WRITE;
        produced = 0;
      }
    }
    // Appended behind the last step's output, which the loop left unwritten. With 16-byte blocks,
    // 20000 bytes of input come to 20016 in all, the last 16 being a full block of padding.
    produced += cbc->finish(b.out->pBuf + produced);
  } catch (const LvEncryptionDecryptionException&) {
    return SYMF_CIPHER;
  } catch (const LvException& e) {
    throw ZirizException(e.what());
  }
  if (out->write(produced, b.out->pBuf) != 0)
    return SYMF_WRITE;
  return SYMF_OK;
}

int symDecryptFile(GenericFile* in, long length, GenericFile* out, LvBcAlgo algo, unsigned char* key,
                   int keyLength, unsigned char* iv, int ivLength, int, unsigned char*, int, LvHash*, int)
{
  std::unique_ptr<LvCbc> cbc = makeCipher(algo, LV_SYM_ENC_DIR_DECRYPT, key, keyLength, iv, ivLength);
  if (!cbc)
    return SYMF_CIPHER;
  Buffers b;
  if (!b.make())
    return SYMF_MEMORY;
  const unsigned int block = cbc->getBlockOctets();
  long consumed = 0;
  try {
    while (length > 0 && consumed < length) {
      // Limited by what is left of `length`, so bytes that follow the ciphertext in `in` are not
      // read.
      const long want = length - consumed < kChunk ? length - consumed : kChunk;
      long got = 0;
      if (!readSome(in, want, b.in->pBuf, &got))
        return SYMF_READ;
      consumed += got;
      const unsigned int n = cbc->step(b.in->pBuf, static_cast<unsigned int>(got), b.out->pBuf);
      if (n > 0 && out->write(n, b.out->pBuf) != 0)
        return SYMF_WRITE;
    }
    // The padding is judged only here, when the earlier plaintext is already in `out`; a caller
    // must not use that output unless the result is SYMF_OK.
    const unsigned int n = cbc->finish(b.out->pBuf);
    // Valid padding removes at least one byte: a last byte of 0 is no padding.
    if (n >= block)
      return SYMF_CIPHER;
    // Zero is a valid outcome: the last block was all padding, as happens when the plaintext
    // length is a multiple of the block.
    if (n > 0 && out->write(n, b.out->pBuf) != 0)
      return SYMF_WRITE;
  } catch (const LvEncryptionDecryptionException&) {
    return SYMF_CIPHER;
  } catch (const LvException& e) {
    throw ZirizException(e.what());
  }
  return SYMF_OK;
}
