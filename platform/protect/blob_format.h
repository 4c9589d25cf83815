#pragma once
// The one definition of a protected blob, as protect() writes it and
// unprotect() reads it:
//
//   offset 0   format byte (magic and version in one): 0x5A, version 1
//   offset 1   nonce, 24 bytes (random, fresh for every blob)
//   offset 25  ciphertext with its 16-byte authentication tag
//              (XChaCha20-Poly1305 IETF; the format byte is the additional data)
//
// The cipher key is BLAKE2b-256 keyed with the 32-byte key file over
// key_domain, the scope byte and the optional-entropy text, so a blob opens
// only with the same key file, the same scope and the same entropy.
#include <cstddef>
#include <cstdint>

namespace platform::protect::blob_format {

inline constexpr uint8_t format_v1 = 0x5A;
inline constexpr size_t format_size = 1;
inline constexpr size_t nonce_size = 24;
inline constexpr size_t tag_size = 16;
inline constexpr size_t header_size = format_size + nonce_size;
inline constexpr size_t overhead = header_size + tag_size;

inline constexpr size_t key_file_size = 32;
inline constexpr char key_domain[] = "zav-protect-v1";  // hashed with its terminating zero
inline constexpr uint8_t scope_machine = 'M';
inline constexpr uint8_t scope_user = 'U';

}  // namespace platform::protect::blob_format
