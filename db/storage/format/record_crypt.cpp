// Record checksum and encryption: see record_crypt.h.
#include "db/storage/format/record_crypt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "db/storage/container/crc32.h"
#include "rtl/exceptions.h"

namespace db {
namespace {

using TCrcText = std::array<std::uint8_t, kRecordCrcSize>;

// The short string of a checksum text: at most 12 characters.
TCrcText ToCrcText(const std::string& text) {
  // Starts zeroed so the bytes after the text are fixed, as the whole array is copied into the
  // record.
  TCrcText out{};
  const std::size_t n = std::min<std::size_t>(text.size(), kRecordCrcSize - 1);
  out[0] = static_cast<std::uint8_t>(n);
  std::memcpy(out.data() + 1, text.data(), n);
  return out;
}

// Checksum texts of the data: little-endian digest (written) and big-endian.
std::array<TCrcText, 2> CrcTexts(const void* buffer, std::int64_t size) {
  const std::uint32_t crc = usfs::Crc32(buffer, static_cast<std::size_t>(size));
  const std::uint8_t le[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                              static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
  // A checksum of 0x11223344 is 44 33 22 11 in le and 11 22 33 44 here. The order of the returned
  // pair matters, because CountBufferCrc writes element 0.
  const std::uint8_t be[4] = {le[3], le[2], le[1], le[0]};
  return {ToCrcText(usfs::Base64Of4(le)), ToCrcText(usfs::Base64Of4(be))};
}

bool Matches(const TCrcText& computed, const std::uint8_t* stored) {
  const std::size_t n = stored[0];
  // The length byte comes from the record. Zero would make memcmp match everything, and more than
  // 12 would compare past the end of the field.
  if (n == 0 || n > kRecordCrcSize - 1) return false;
  return std::memcmp(computed.data() + 1, stored + 1, n) == 0;
}

}  // namespace

void CountBufferCrc(const void* buffer, std::int64_t size, std::uint8_t* target) {
  if (buffer == nullptr || target == nullptr || size < 0)
    throw rtl::Exception("Error in TUlvoDataManager.CountBufferCrc - crc calc error, encoding");
  const TCrcText text = CrcTexts(buffer, size)[0];
  std::memcpy(target, text.data(), text.size());
}

// Unlike CountBufferCrc, bad arguments give false and not an exception. Either byte order of the
// digest is accepted.
bool CheckBufferCrc(const void* buffer, std::int64_t size, const std::uint8_t* stored) {
  if (buffer == nullptr || stored == nullptr || size < 0) return false;
  const auto texts = CrcTexts(buffer, size);
  return Matches(texts[0], stored) || Matches(texts[1], stored);
}

TRecordCipher::TRecordCipher(std::string_view password, const TRecordGeometry& geometry)
    : cipher_(usfs::TRijndaelCipher::FromKeyText(password)),
      recordDataSize_(geometry.RecordDataSize),
      recordCrcOffset_(geometry.RecordCrcOffset) {}

// Works in place. Encoding sums the plain data first and then encrypts it; decoding reverses this,
// so the checksum is compared with plain data. The checksum field has to lie outside the data
// bytes, or writing it would change what was just summed. After an exception the buffer may
// already be altered.
void TRecordCipher::ChangeBufferEncryption(std::uint8_t* buffer, bool encode) const {
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataManager.ChangeBufferEncryption - buffer 0 pointer.");
  const auto size = static_cast<std::size_t>(recordDataSize_);
  if (encode) {
    CountBufferCrc(buffer, recordDataSize_, buffer + recordCrcOffset_);
    try {
      cipher_.Encode(buffer, size);
    } catch (const std::exception&) {
      throw rtl::Exception("Error in TUlvoDataManager.ChangeBufferEncryption - encoding error.");
    }
    return;
  }
  try {
    cipher_.Decode(buffer, size);
  } catch (const std::exception&) {
    throw rtl::Exception("Error in TUlvoDataManager.ChangeBufferEncryption - decoding error.");
  }
  // This is where a wrong password shows when the cipher itself reports no error; CheckPassword
  // depends on the throw.
  if (!CheckBufferCrc(buffer, recordDataSize_, buffer + recordCrcOffset_))
    throw rtl::Exception("Error in TUlvoDataManager.ChangeBufferEncryption - crc error, decoding");
}

// Tests the password by decoding record 0. With no encryption or no records there is nothing to
// test against, so any non-empty password passes. Read failures also count as false, and the
// file's position is not restored.
bool CheckPassword(std::string_view password, const TTableHeader& header, const TRecordGeometry& geometry,
                   TAbstractFile& datFile) {
  if (password.empty()) return false;
  if (header.Encrypted == 0 || header.RecordCount <= 0) return true;
  try {
    // A record 0 the file cannot hold is not read (nor its buffer allocated).
    if (geometry.RecordSize <= 0 || geometry.DataStart < 0 ||
        datFile.GetSize() - geometry.DataStart < geometry.RecordSize)
      return false;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(geometry.RecordSize), 0);
    datFile.SetPosition(geometry.DataStart);
    datFile.ReadBuffer(record.data(), geometry.RecordSize);
    // Decodes a private copy; returning without an exception is the positive answer.
    TRecordCipher(password, geometry).ChangeBufferEncryption(record.data(), false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace db
