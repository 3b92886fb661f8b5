// KXLIB_FIL on POSIX: attributes are derived from the mode bits and the
// name, the copy reads the whole source and writes the target in one go
// (the files are settings and update files, small by nature). The look-up
// ignoring case reads the folder only when the name as written is missing.
#include "kxlib/settings/kxlib_fil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/szdd.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/encoding.h"
#include "rtl/file_system.h"
#include "rtl/posix_io.h"

namespace kx {

namespace {

// Sixteen characters "0"/"1", lowest bit first.
std::string AttributeBits(std::uint32_t attributes) {
  std::string bits(16, '0');
  // Bit 0 becomes the leftmost character: read-only plus directory (0x11) shows as
  // 1000100000000000.
  for (int i = 0; i < 16; ++i)
    if (attributes & (1u << i)) bits[static_cast<std::size_t>(i)] = '1';
  return bits;
}

}  // namespace

bool PosixFileOps::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::uint32_t PosixFileOps::attributes(const std::string& path) {
  struct stat st {};
  // lstat describes a symbolic link itself and not what it points to, which matches unlink
  // removing the link. A failed call gives 0, the same as a file without attributes.
  if (::lstat(path.c_str(), &st) != 0) return 0;
  std::uint32_t attributes = 0;
  if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  const std::size_t slash = path.find_last_of('/');
  // For /a/.x the last slash is at 2, so the name starts at 3 and its dot sets hidden. After a
  // trailing slash the start equals the size, which the next test catches before indexing.
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart < path.size() && path[nameStart] == '.') attributes |= kAttrHidden;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  return attributes;
}

bool PosixFileOps::setAttributes(const std::string& path, std::uint32_t attributes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly)
    mode &= static_cast<mode_t>(~S_IWUSR);
  else
    mode |= S_IWUSR;
  return ::chmod(path.c_str(), mode) == 0;
}

FileOps& Files() {
  auto& ops = State().Files;
  // Created on first use, which is also how SetFiles(nullptr) returns to the real ones. A
  // reference from here must not be kept across SetFiles, which may destroy the object.
  if (!ops) ops = std::make_shared<PosixFileOps>();
  return *ops;
}

void SetFiles(std::shared_ptr<FileOps> ops) { State().Files = std::move(ops); }

std::string NativePath(std::string_view fileName) { return rtl::cp1252ToUtf8(rtl::ToSlashes(fileName)); }

bool DeleteFileMitRetries(std::string_view FileName) {
  // Two forms of one name: name stays Windows-1252 for the notices, path is the native form for
  // the calls. Aliases have to be replaced first, because NativePath leaves them alone.
  const std::string name = rtl::ToSlashes(Alias2Pfad(FileName));
  const std::string path = NativePath(name);
  FileOps& ops = Files();
  if (ops.remove(path)) return true;

  std::uint32_t attributes = ops.attributes(path);
  Ui().notice(name + "<BR>konnte nicht gel\xF6" "scht werden:(V1)<BR>Attributs: " +
              AttributeBits(attributes));
  // The second notice shows this computed value, not a fresh look at the file: 0x13 becomes 0x10.
  // The result of setAttributes is ignored, as the next delete decides.
  attributes &= ~(kAttrReadOnly | kAttrHidden | kAttrSystem);
  ops.setAttributes(path, attributes);
  if (ops.remove(path)) return true;

  Ui().notice(name + "<BR>konnte nicht gel\xF6" "scht werden(V2):<BR>Attributs: " +
              AttributeBits(attributes));
  if (ops.remove(path)) return true;

  Ui().notice(name + "<BR>konnte nicht gel\xF6" "scht werden(V3)");
  return false;
}

bool CopyFileLZ(std::string_view Source, std::string_view Target) {
  const std::string source = NativePath(Alias2Pfad(Source));
  const std::string target = NativePath(Alias2Pfad(Target));

  rtl::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::string data;
  if (!rtl::ReadAll(in.get(), data)) return false;
  // Source is fully in memory and closed before Target is truncated, so both may name the same
  // file.
  in.close();

  bool complete = true;
  if (IsSzdd(data)) {
    SzddExpansion expanded = ExpandSzdd(data);
    data = std::move(expanded.data);
    complete = expanded.complete;
  }

  // The source's permission bits count only when the target is created, and the umask still
  // reduces them; an existing target keeps its mode.
  rtl::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                           static_cast<mode_t>(st.st_mode & 0777)));
  if (out.get() < 0) return false;
  const bool written = rtl::WriteAll(out.get(), data);
  // close stands first so that it runs even after a failed write, and its own failure counts too.
  return out.close() && written && complete;
}

namespace {

// The look-up compares names folding ASCII letters only.

bool SameFileNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

// One stat of the name as written, then one pass over the folder's entries.
std::string FindFileIgnoringCase(std::string_view folder, std::string_view name) {
  if (name.empty()) return {};
  std::string prefix(folder);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::error_code ec;
  const std::filesystem::path dir(folder.empty() ? std::string(".") : NativePath(folder));
  // A folder of that name does not count and leads to the search below. The result keeps folder as
  // passed, in Windows-1252, so it needs NativePath before it is opened.
  if (std::filesystem::is_regular_file(dir / NativePath(name), ec)) return prefix + std::string(name);
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return {};
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    const std::string raw = it->path().filename().string();
    const std::string entry = rtl::isValidUtf8(raw) ? rtl::utf8ToCp1252(raw) : raw;
    // The order of directory entries is unspecified, so with A.txt and a.TXT present a search for
    // a.txt may return either.
    if (SameFileNameIgnoringCase(entry, name) && it->is_regular_file(ec)) return prefix + entry;
  }
  return {};
}

}  // namespace kx
