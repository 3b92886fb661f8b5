// The table's redo journal: its codec and its file (see table_journal.h).
#include "db/storage/table/table_journal.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "db/storage/container/crc32.h"
#include "db/storage/format/le_codec.h"
#include "rtl/exceptions.h"

namespace db {
namespace {

// Turns a table's changes into checksummed journal entries and back, and plays them onto its
// `.dat` and `.bif` files. Write stores one entry in a new journal and AppendTo puts further ones
// behind the last. Recover decodes the unbroken run of entries at the start of the journal, Apply
// writes them in order, and Retire then removes the journal. Retire must come last: an interrupted
// Apply can simply be repeated, because entries hold plain bytes for fixed offsets and not steps
// that depend on the old content.
constexpr std::uint8_t kMagic[4] = {'T', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeadSize = 16;  // magic, version, body length
constexpr std::size_t kTailSize = 4;   // CRC-32

// Low half first, so the value ends up as eight little-endian bytes: 0x100000002 is written as 2,
// then 1.
void U64(TLeWriter& out, std::uint64_t value) {
  out.U32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  out.U32(static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t U64(TLeReader& in) {
  // Two statements, because C++ does not fix the order in which the operands of one expression
  // would read the halves.
  const std::uint64_t low = in.U32();
  const std::uint64_t high = in.U32();
  return low | (high << 32);
}

std::uint32_t Crc(std::span<const std::uint8_t> bytes) { return usfs::Crc32(bytes.data(), bytes.size()); }

std::string BifName(const std::string& tableName) { return tableName + ".bif"; }
std::string DatName(const std::string& tableName) { return tableName + ".dat"; }

// Whether every byte of `.dat` below the last entry's length is either in
// the file (`have` bytes) or written by an entry. Committed entries always
// are: `.dat` grows only by their writes (or by records a statement wrote
// beyond the committed count before its entry, which the file holds), and
// a cut never goes below that length. Anything else is damage and would
// leave a hole of unset bytes.
bool CoversLength(std::span<const TTableJournal> journals, std::int64_t have) {
  // Expects at least one journal, as the last one gives the length to reach. Spans are trimmed to
  // their entry's length, just as Apply trims the writes.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (const TTableJournal& journal : journals) {
    for (const TTableJournal::TWrite& w : journal.DatWrites) {
      if (w.Offset >= journal.DatSize) continue;
      const auto size = std::min<std::int64_t>(static_cast<std::int64_t>(w.Bytes.size()), journal.DatSize - w.Offset);
      spans.emplace_back(w.Offset, w.Offset + size);
    }
  }
  std::sort(spans.begin(), spans.end());
  std::int64_t covered = have;
  for (const auto& [begin, end] : spans) {
    // The spans are sorted by start, so no later one can fill this gap. With 100 bytes in the
    // file, spans 100-150 and 140-200 cover a length of 200; if the second began at 160, bytes 150
    // to 159 would stay unset and the result is false.
    if (begin > covered) break;
    covered = std::max(covered, end);
  }
  return covered >= journals.back().DatSize;
}

}  // namespace

// The body is built first because the head states its length. An entry without writes and without
// a `.bif` has a body of 8 + 4 + 4 = 16 bytes and takes 16 + 16 + 4 = 36 in all.
std::vector<std::uint8_t> EncodeTableJournal(const TTableJournal& journal) {
  TLeWriter body;
  U64(body, static_cast<std::uint64_t>(journal.DatSize));
  body.U32(static_cast<std::uint32_t>(journal.DatWrites.size()));
  for (const TTableJournal::TWrite& w : journal.DatWrites) {
    U64(body, static_cast<std::uint64_t>(w.Offset));
    body.U32(static_cast<std::uint32_t>(w.Bytes.size()));
    body.Bytes(w.Bytes);
  }
  body.U32(static_cast<std::uint32_t>(journal.BifFile.size()));
  body.Bytes(journal.BifFile);
  const std::vector<std::uint8_t> content = body.Take();

  TLeWriter out;
  out.Bytes(kMagic);
  out.U32(kVersion);
  U64(out, content.size());
  out.Bytes(content);
  std::vector<std::uint8_t> bytes = out.Take();
  TLeWriter crc;
  // The checksum covers head and body, so it is taken before the tail is added.
  crc.U32(Crc(bytes));
  const std::vector<std::uint8_t> tail = crc.Take();
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Accepts exactly one entry: bytes missing or left over make it fail, as does a wrong checksum.
std::optional<TTableJournal> DecodeTableJournal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeadSize + kTailSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return std::nullopt;
  TLeReader head(bytes.first(kHeadSize));
  head.Skip(sizeof kMagic);
  if (head.U32() != kVersion) return std::nullopt;
  const std::uint64_t length = U64(head);
  // The size check at the top keeps this subtraction from wrapping below zero.
  if (length != bytes.size() - kHeadSize - kTailSize) return std::nullopt;
  TLeReader tail(bytes.last(kTailSize));
  if (tail.U32() != Crc(bytes.first(bytes.size() - kTailSize))) return std::nullopt;

  TLeReader in(bytes.subspan(kHeadSize, static_cast<std::size_t>(length)));
  TTableJournal journal;
  journal.DatSize = static_cast<std::int64_t>(U64(in));
  const std::uint32_t writes = in.U32();
  // A write takes at least 12 bytes, 8 for the offset and 4 for the size, so 120 remaining bytes
  // allow at most 10. This bounds the reserve below by the real input. A stored length with its
  // top bit set turns negative in the cast and is refused.
  if (journal.DatSize < 0 || writes > in.Remaining() / 12) return std::nullopt;
  journal.DatWrites.reserve(writes);
  for (std::uint32_t i = 0; i < writes && !in.Failed(); ++i) {
    TTableJournal::TWrite w;
    w.Offset = static_cast<std::int64_t>(U64(in));
    const std::uint32_t size = in.U32();
    if (w.Offset < 0 || size > in.Remaining()) return std::nullopt;
    w.Bytes = in.Bytes(size);
    journal.DatWrites.push_back(std::move(w));
  }
  const std::uint32_t bifSize = in.U32();
  // The `.bif` content must fill the rest of the body exactly.
  if (in.Failed() || bifSize != in.Remaining()) return std::nullopt;
  journal.BifFile = in.Bytes(bifSize);
  if (in.Failed()) return std::nullopt;
  return journal;
}

// Stops at the first entry that is cut short or does not decode and returns those before it, so an
// append that was interrupted loses only its own entry.
std::vector<TTableJournal> DecodeTableJournals(std::span<const std::uint8_t> bytes) {
  std::vector<TTableJournal> journals;
  std::size_t at = 0;
  while (bytes.size() - at >= kHeadSize + kTailSize) {
    // Starts at byte 8, past magic and version, where the body length is stored.
    TLeReader head(bytes.subspan(at, kHeadSize), 8);
    const std::uint64_t bodySize = U64(head);
    // Compared by subtraction, which the loop condition keeps from wrapping; adding a damaged,
    // huge bodySize to the position could overflow.
    if (head.Failed() || bodySize > bytes.size() - at - kHeadSize - kTailSize) break;
    const std::size_t size = kHeadSize + static_cast<std::size_t>(bodySize) + kTailSize;
    std::optional<TTableJournal> journal = DecodeTableJournal(bytes.subspan(at, size));
    if (!journal) break;
    journals.push_back(std::move(*journal));
    at += size;
  }
  return journals;
}

bool TTableJournalFile::Exists() const { return files_.FileExists(FileName(), storeMode_); }

void TTableJournalFile::WriteInto(TAbstractFile& file, const TTableJournal& journal) {
  const std::vector<std::uint8_t> bytes = EncodeTableJournal(journal);
  const auto size = static_cast<std::int64_t>(bytes.size());
  file.SetPosition(0);
  file.WriteBuffer(bytes.data(), size);
  // Cuts what a longer earlier journal left behind: 120 new bytes over 500 old ones leave 120, so
  // no old bytes follow the entry.
  if (file.GetSize() > size) file.SetSize(size);
  file.Flush();
}

// `end` must be where the last intact entry stops, because decoding does not look past a gap. The
// returned value is the `end` for the next append.
std::int64_t TTableJournalFile::AppendTo(TAbstractFile& file, std::int64_t end, const TTableJournal& journal) {
  const std::vector<std::uint8_t> bytes = EncodeTableJournal(journal);
  const auto size = static_cast<std::int64_t>(bytes.size());
  file.SetPosition(end);
  file.WriteBuffer(bytes.data(), size);
  if (file.GetSize() > end + size) file.SetSize(end + size);
  file.Flush();
  return end + size;
}

void TTableJournalFile::Write(const TTableJournal& journal) {
  TFileRef file = files_.OpenFile(FileName(), storeMode_, {.Create = true});
  try {
    WriteInto(*file, journal);
  } catch (...) {
    // Not committed: the journal goes, the table files are untouched.
    files_.CloseFile(*file);
    file.reset();
    files_.DeleteFile(FileName(), storeMode_);
    throw;
  }
  files_.CloseFile(*file);
}

void TTableJournalFile::Apply(const TTableJournal& journal) { Apply(std::span(&journal, 1)); }

void TTableJournalFile::Apply(std::span<const TTableJournal> journals) {
  if (journals.empty()) return;
  const TTableJournal& last = journals.back();
  {
    TFileRef dat = files_.OpenFile(DatName(tableName_), storeMode_, {});
    try {
      // Checked before the first write, so a journal that fails here leaves `.dat` unchanged.
      if (!CoversLength(journals, dat->GetSize())) {
        throw rtl::Exception("Table is corrupted - the journal leaves bytes of \"" + DatName(tableName_) +
                             "\" unwritten.");
      }
      // Entries in order; only the last one's length counts, so an earlier
      // cut never drops bytes that the file holds for a later entry.
      for (const TTableJournal& journal : journals) {
        for (const TTableJournal::TWrite& w : journal.DatWrites) {
          // Bytes past the entry's length are cut: not written.
          if (w.Offset >= journal.DatSize) continue;
          dat->SetPosition(w.Offset);
          dat->WriteBuffer(w.Bytes.data(), std::min<std::int64_t>(static_cast<std::int64_t>(w.Bytes.size()),
                                                                  journal.DatSize - w.Offset));
        }
      }
      // After the coverage check and the writes the file reaches at least this length, so a
      // difference means that bytes beyond it are cut.
      if (dat->GetSize() != last.DatSize) dat->SetSize(last.DatSize);
      dat->Flush();
    } catch (...) {
      files_.CloseFile(*dat);
      throw;
    }
    files_.CloseFile(*dat);
  }
  // The newest `.bif` of the entries.
  const std::vector<std::uint8_t>* newestBif = nullptr;
  for (const TTableJournal& journal : journals) {
    // An empty BifFile means the entry brings no `.bif`: if only the first of three entries has
    // one, that one is written.
    if (!journal.BifFile.empty()) newestBif = &journal.BifFile;
  }
  if (newestBif == nullptr) return;
  TFileRef bif = files_.OpenFile(BifName(tableName_), storeMode_, {.Create = true});
  try {
    bif->WriteBuffer(newestBif->data(), static_cast<std::int64_t>(newestBif->size()));
    bif->Flush();
  } catch (...) {
    files_.CloseFile(*bif);
    throw;
  }
  files_.CloseFile(*bif);
}

void TTableJournalFile::Retire() {
  {
    TFileRef file = files_.OpenFile(FileName(), storeMode_, {});
    try {
      // Emptied and flushed before the delete, so if the file should remain, it holds no entries
      // and Recover does not apply them again.
      file->SetSize(0);
      file->Flush();
    } catch (...) {
      files_.CloseFile(*file);
      throw;
    }
    files_.CloseFile(*file);
  }
  files_.DeleteFile(FileName(), storeMode_);
}

// Compares the length and the bytes that Apply would have written for this entry; the first
// difference ends the loop, and the file is still closed below.
bool TTableJournalFile::LastEntryInPlace(const TTableJournal& journal) {
  TFileRef dat = files_.OpenFile(DatName(tableName_), storeMode_, {.ReadOnly = true});
  bool inPlace = dat->GetSize() == journal.DatSize;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; inPlace && i < journal.DatWrites.size(); ++i) {
    const TTableJournal::TWrite& w = journal.DatWrites[i];
    if (w.Offset >= journal.DatSize) continue;
    const auto size = std::min<std::int64_t>(static_cast<std::int64_t>(w.Bytes.size()), journal.DatSize - w.Offset);
    bytes.resize(static_cast<std::size_t>(size));
    dat->SetPosition(w.Offset);
    inPlace = dat->Read(bytes.data(), size) == size && std::equal(bytes.begin(), bytes.end(), w.Bytes.begin());
  }
  files_.CloseFile(*dat);
  return inPlace;
}

TTableJournalFile::TRecovery TTableJournalFile::Recover(bool readOnly) {
  if (!Exists()) return TRecovery::None;
  const std::vector<std::uint8_t> bytes = ReadDatabaseFile(files_, FileName(), storeMode_);
  const std::vector<TTableJournal> journals = DecodeTableJournals(bytes);
  if (journals.empty()) {
    // Without one intact entry there is nothing to apply and the table files stay as they are. A
    // read-only open leaves the journal in place but reports the same result.
    if (!readOnly) files_.DeleteFile(FileName(), storeMode_);
    return TRecovery::Discarded;
  }
  if (readOnly) {
    // The journal of a table that a writer holds open: its entries are in
    // `.dat` already and stay until the writer's checkpoint.
    if (LastEntryInPlace(journals.back())) return TRecovery::None;
    throw rtl::Exception("TUlvoDataManager.Open - table \"" + tableName_ +
                         "\" holds changes that were not completed; open it once for writing to complete them.");
  }
  try {
    // If either step throws, the error is raised again with the table's name. A journal that Apply
    // could not finish is kept, so the next open for writing tries again.
    Apply(journals);
    Retire();
  } catch (const std::exception& e) {
    throw rtl::Exception("TUlvoDataManager.Open - the changes held for table \"" + tableName_ +
                         "\" cannot be completed: " + e.what());
  }
  return TRecovery::Applied;
}

}  // namespace db
