// Record checksum and encryption of encrypted tables. Only the field data
// of a record (its first recordDataSize bytes) is enciphered; the record id,
// the null flags and the checksum area stay plain. The checksum area is a
// 13-byte short string holding the CRC32 of the plain field data as MIME
// Base64 text (4 digest bytes little-endian, 8 characters). A stored text
// equal to the Base64 of the big-endian digest is accepted on reading too,
// for files written with the other byte order.
//
// The cipher is the container's Rijndael keyed by the password's bytes; it
// is prepared once per open table and restarts its chaining for every
// buffer, so each record is enciphered independently with the same key (no
// per-record IV: fixed by the file format).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "db/storage/container/usfs_cipher.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/format/table_format.h"

namespace db {

// Writes the 13-byte checksum text of `size` bytes at `buffer` to `target`.
void CountBufferCrc(const void* buffer, std::int64_t size, std::uint8_t* target);
// Whether the short string at `stored` is a prefix (of at least one
// character) of the checksum text of the data, in either byte order.
bool CheckBufferCrc(const void* buffer, std::int64_t size, const std::uint8_t* stored);

// The cipher of one open table.
class TRecordCipher {
 public:
  // password: the table password's Windows-1252 bytes.
  TRecordCipher(std::string_view password, const TRecordGeometry& geometry);

  // Enciphers (encode) or deciphers one record buffer of RecordSize bytes in
  // place; encoding first writes the checksum of the plain data. Deciphering
  // a record whose checksum does not match raises the crc-error text.
  void ChangeBufferEncryption(std::uint8_t* buffer, bool encode) const;

 private:
  usfs::TRijndaelCipher cipher_;
  std::int32_t recordDataSize_;
  std::int32_t recordCrcOffset_;
};

// Whether `password` opens the table: false for an empty password; true for
// a table that is not encrypted or has no record; otherwise record 0 must
// lie in the file and decipher to its checksum. Never raises; a caller that
// reports damage checks the records against the file's size first.
bool CheckPassword(std::string_view password, const TTableHeader& header, const TRecordGeometry& geometry,
                   TAbstractFile& datFile);

}  // namespace db
