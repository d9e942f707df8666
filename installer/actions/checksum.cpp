/*
 * Computes the SHA-256 of a file by feeding it block by block to a CNG hash object and spells the
 * digest in hexadecimal. Sha256 owns both CNG handles, so they are closed when a read or hash step
 * throws as well.
 */
#include "installer/actions/checksum.h"

#include <bcrypt.h>

#include <vector>

#include "installer/restore/failure.h"
#include "installer/restore/messages.h"

namespace actions {
namespace {

constexpr DWORD kBlock = 65536;
constexpr ULONG kDigestBytes = 32;

// The algorithm provider and the hash object, closed in reverse order.
class Sha256 {
 public:
  Sha256() {
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
      throw Failure(text::kChecksumUnavailable);
    // The destructor does not run when the constructor throws, so the provider opened above has to
    // be closed by hand.
    if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0))) {
      ::BCryptCloseAlgorithmProvider(algorithm_, 0);
      throw Failure(text::kChecksumUnavailable);
    }
  }
  ~Sha256() {
    ::BCryptDestroyHash(hash_);
    ::BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  // A copy would close the same two handles a second time.
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  bool add(unsigned char* data, DWORD size) {
    return BCRYPT_SUCCESS(::BCryptHashData(hash_, data, size, 0));
  }
  // Ends the calculation: the hash object takes no more data afterwards, so each Sha256 serves one
  // digest.
  bool finish(unsigned char (&digest)[kDigestBytes]) {
    return BCRYPT_SUCCESS(::BCryptFinishHash(hash_, digest, kDigestBytes, 0));
  }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::wstring sha256Hex(HANDLE file) {
  Sha256 sha;
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, block.data(), kBlock, &got, nullptr))
      throw Failure(text::kModuleUnreadable);
    // A successful read of 0 bytes is the end of the file. An empty file gets here at once and
    // yields the digest of no data.
    if (got == 0)
      break;
    if (!sha.add(block.data(), got))
      throw Failure(text::kModuleUnreadable);
  }
  unsigned char digest[kDigestBytes] = {};
  if (!sha.finish(digest))
    throw Failure(text::kModuleUnchecked);
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring hex;
  for (const unsigned char byte : digest) {
    // High half first: 0xa7 becomes "a" and then "7", so 32 bytes give 64 digits.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0f];
  }
  return hex;
}

}  // namespace actions
