// udbtool: inspects, fills and checks a single-file container from the
// command line. Paths inside the container use "\" or "/" and compare
// without regard to case; arguments and output are UTF-8, held as
// Windows-1252 inside. A password only ever comes from the first line of a
// file (--password-file), never from the command line. create refuses an
// existing file unless --force is given.
// Exit codes: 0 done, 1 the command failed (the engine's message on
// standard error, or the check's faults), 2 bad usage.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/container/check_container.h"
#include "db/storage/container/directory.h"
#include "db/storage/container/page_file.h"
#include "db/storage/container/single_file_system.h"
#include "db/storage/container/usfs_cipher.h"
#include "db/storage/container/usfs_names.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace {

using usfs::TUSingleFileSystem;

// Largest piece moved at once by WriteNew and Get, 1 MiB; it bounds their buffers and lets each
// count fit an int.
constexpr int kChunk = 1 << 20;
constexpr std::uint16_t kOpenRead = 0;
constexpr std::uint16_t kOpenReadWrite = 2;

// Thrown for a bad command line. main prints the text without conversion, followed by the usage,
// and returns 2.
struct UsageError {
  std::string text;
};
// Thrown when a command can't be carried out. WriteLine converts the text to UTF-8, so disk paths,
// which are kept as given, must pass through Inside before they are joined into it.
struct Failure {
  std::string text;  // Windows-1252
};

void WriteLine(std::FILE* f, const std::string& cp1252) {
  const std::string utf8 = rtl::cp1252ToUtf8(cp1252);
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fputc('\n', f);
}

// " (No space left on device)" when errno e says the disk is full, else "".
std::string DiskFull(int e) {
  // Other error numbers give an empty string, so callers can append the result to a message
  // without a test. The caller must have cleared errno before the operation, or an older error
  // could show up here.
  return e == ENOSPC || e == EDQUOT ? " (" + std::string(std::strerror(e)) + ")" : std::string();
}

// Converts an argument or a password line to Windows-1252; bytes that aren't valid UTF-8 are taken
// to be in that encoding already.
std::string Inside(std::string_view utf8) { return rtl::isValidUtf8(utf8) ? rtl::utf8ToCp1252(utf8) : std::string(utf8); }

// The optionals tell an option that was not given from one given an empty value; ParseArgs uses
// this to find repeats, and Run to refuse options that don't fit the command.
struct Options {
  std::vector<std::string> args;  // command and its operands, as given
  std::optional<std::string> passwordFile;
  std::optional<std::string> mode;
  std::optional<std::string> partSize;
  bool force = false;  // create replaces an existing file
};

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Takes the next argument as the option's value, whatever it looks like, and moves i past it
    // so that the loop doesn't read it again as an operand.
    auto value = [&](std::optional<std::string>& slot) {
      if (i + 1 >= argc) throw UsageError{std::string(a) + " needs a value"};
      if (slot) throw UsageError{std::string(a) + " given twice"};
      slot = argv[++i];
    };
    // Options may stand before, between or after the operands. A lone "-" counts as an operand,
    // since get uses it to mean standard output.
    if (a == "--password-file")
      value(o.passwordFile);
    else if (a == "--mode")
      value(o.mode);
    else if (a == "--part-size")
      value(o.partSize);
    else if (a == "--force")
      o.force = true;
    else if (a.size() > 1 && a[0] == '-' && a != "-")
      throw UsageError{"unknown option " + std::string(a)};
    else
      o.args.emplace_back(a);
  }
  return o;
}

// The password: the first line of the file, UTF-8 or Windows-1252.
std::string ReadPassword(const Options& o) {
  // Without the option the password is the empty string.
  if (!o.passwordFile) return {};
  std::ifstream in(*o.passwordFile, std::ios::binary);
  if (!in) throw Failure{"can not read the password file \"" + Inside(*o.passwordFile) + "\""};
  std::string line;
  std::getline(in, line);
  // getline removes the line feed but leaves the carriage return of a CRLF file, which would
  // otherwise become part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string password = Inside(line);
  // The undecoded copy is wiped here; the returned string is wiped by the guard in Run.
  usfs::WipeSecret(line);
  return password;
}

// Opens an existing container. The last three arguments are where Create passes page size, extent
// page count and part size; an open gives 0, 0 and -1 instead.
std::unique_ptr<TUSingleFileSystem> Open(const std::string& file, const std::string& password, std::uint16_t mode) {
  return std::make_unique<TUSingleFileSystem>(file, mode, false, password, "", "", 0, 0, -1);
}

std::string TimeText(std::int64_t fileTime) {
  const usfs::TLocalTime t = usfs::FileTimeToLocal(fileTime);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  return text;
}

// The options and the existing file are checked before the container object is built, so a refusal
// leaves the disk untouched.
void Create(const Options& o, const std::string& file, const std::string& password) {
  usfs::TDatabaseFileMode mode = usfs::TDatabaseFileMode::dfmNormal;
  if (o.mode) {
    if (*o.mode == "compact")
      mode = usfs::TDatabaseFileMode::dfmCompact;
    else if (*o.mode == "large")
      mode = usfs::TDatabaseFileMode::dfmLarge;
    else if (*o.mode != "normal")
      throw UsageError{"--mode is compact, normal or large"};
  }
  // Stays -1 when no part size is given, the same value that Open passes.
  std::int64_t partSize = -1;
  if (o.partSize) {
    const std::string& s = *o.partSize;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), partSize);
    // The number must fill the whole argument: "4096k" parses as 4096 but stops at the k and is
    // refused, as are zero, negative and overflowing values.
    if (ec != std::errc() || end != s.data() + s.size() || partSize <= 0)
      throw UsageError{"--part-size is a number of bytes"};
  }
  struct stat st;
  // lstat doesn't follow links, so a symbolic link counts as existing even when its target is
  // gone.
  if (!o.force && lstat(file.c_str(), &st) == 0) throw Failure{"File \"" + Inside(file) + "\" exists"};
  const usfs::TPageGeometry g = usfs::GeometryOf(mode);
  // The shared state receives the mode's extent page count before the constructor runs, and the
  // constructor is given the same number.
  usfs::State().CurrentExtentPageCount = g.ExtentPageCount;
  // Building the object creates the container; nothing more is written through it, and it is
  // destroyed on return.
  TUSingleFileSystem fs(file, usfs::kCreateMode, false, password, "", "", g.PageSize, g.ExtentPageCount, partSize);
}

void List(TUSingleFileSystem& fs, const std::string& folder) {
  // -1 is the parent number of items in the root. For a folder it is replaced by the folder's own
  // item number, which its direct children carry as ParentID.
  int parent = -1;
  if (!folder.empty() && folder != "\\" && folder != "/") {
    parent = fs.Directory().FindPath(folder);
    if (parent < 0 || !fs.Directory().Items().ReadItem(parent).IsDirectory)
      throw Failure{"folder \"" + folder + "\" not found"};
  }
  const usfs::TDIRArray& items = fs.Directory().Items();
  std::vector<int> shown;
  for (int n = 0; n < items.ItemTotal(); ++n) {
    const usfs::TDirItem& it = items.ReadItem(n);
    // Deleted items still take up numbers in the array, so they have to be skipped.
    if (!it.Deleted && it.ParentID == parent) shown.push_back(n);
  }
  // Sorts item numbers rather than the items, in the container's own name order; names that
  // compare equal keep their directory order.
  std::stable_sort(shown.begin(), shown.end(), [&](int a, int b) {
    return usfs::CompareNames(items.ReadItem(a).Name, items.ReadItem(b).Name) < 0;
  });
  for (int n : shown) {
    const usfs::TDirItem& it = items.ReadItem(n);
    // One line per item: "d" for a folder or "-" for a file, then size, last write time and name.
    WriteLine(stdout, std::string(it.IsDirectory ? "d" : "-") + " " + std::to_string(it.Size) + " " +
                          TimeText(it.LastWriteTime) + " " + it.Name);
  }
}

// Refuses a container path that would not be stored as given: one with "."
// or ".." segments, or a name longer than the directory holds.
void CheckNewPath(const std::string& path) {
  std::size_t start = 0;
  // i runs one past the last character so that the end of the path closes the final segment like a
  // separator: "a\..\b" is tested as "a", ".." and "b". Empty segments pass here; for put,
  // CheckFileDestination refuses them.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\' && path[i] != '/') continue;
    const std::string part = path.substr(start, i - start);
    if (part == "." || part == "..")
      throw Failure{"\"" + path + "\": a path may not hold \".\" or \"..\""};
    // The path is in Windows-1252 by now, one byte per character, so the byte count is the
    // character count.
    if (part.size() > static_cast<std::size_t>(usfs::kMaxItemName))
      throw Failure{"\"" + path + "\": a name is longer than " + std::to_string(usfs::kMaxItemName) + " characters"};
    start = i + 1;
  }
}

// Writes the whole stream into a new file of the container.
void WriteNew(TUSingleFileSystem& fs, const std::string& name, std::istream& in) {
  // Cleared so that DiskFull describes this open and not an earlier failure; the write loop does
  // the same before each write.
  errno = 0;
  const int h = fs.FileOpen(name, usfs::kCreateMode);
  if (h < 0)
    throw Failure{"can not create \"" + name + "\" (error " + std::to_string(fs.LastError) + ")" + DiskFull(errno)};
  std::vector<char> buffer(kChunk);
  try {
    while (in) {
      in.read(buffer.data(), kChunk);
      // The last read usually comes up short and ends the loop, yet its bytes still have to be
      // written: 1,500,000 bytes arrive as 1,048,576 and then 451,424. An empty source gives 0,
      // skips the write and leaves an empty file.
      const auto n = static_cast<int>(in.gcount());
      errno = 0;
      if (n > 0 && fs.FileWrite(h, buffer.data(), n) != n)
        throw Failure{"can not write \"" + name + "\" (error " + std::to_string(fs.LastError) + ")" +
                      DiskFull(errno)};
    }
  } catch (...) {
    // On failure the handle is closed, the half-written file is deleted, and the error goes on to
    // the caller.
    fs.FileClose(h);
    fs.DeleteFile(name);
    throw;
  }
  fs.FileClose(h);
}

// Refuses a destination of put without a file name at its end ("", "a/")
// or with an empty folder name inside ("a//b"); a leading separator means
// the root.
void CheckFileDestination(const std::string& path) {
  const std::size_t first = path.find_first_not_of("\\/");
  // Must come before the loop: a path made of separators alone has no `first`, and this test
  // already refuses it.
  if (path.empty() || path.back() == '/' || path.back() == '\\')
    throw Failure{"\"" + path + "\": the destination names no file"};
  // Starting at the first other character lets leading separators through, while "a//b" fails at
  // its first slash.
  for (std::size_t i = first; i + 1 < path.size(); ++i) {
    const bool separator = path[i] == '/' || path[i] == '\\';
    if (separator && (path[i + 1] == '/' || path[i + 1] == '\\'))
      throw Failure{"\"" + path + "\": a path may not hold an empty name"};
  }
}

void Put(TUSingleFileSystem& fs, const std::string& source, const std::string& dest) {
  // The source is opened before anything in the container changes, so an unreadable source leaves
  // the container as it was.
  std::ifstream in(source, std::ios::binary);
  if (!in) throw Failure{"can not read \"" + Inside(source) + "\""};
  CheckFileDestination(dest);
  CheckNewPath(dest);
  const int existing = fs.Directory().FindPath(dest);
  if (existing < 0) {
    // Splits off the folder at the last separator: "docs\a.txt" gives "docs". With no separator,
    // or just one at the start, the folder is empty and means the root.
    const std::size_t slash = dest.find_last_of("\\/");
    const std::string folder = slash == std::string::npos || slash == 0 ? "" : dest.substr(0, slash);
    const int parent = folder.empty() ? -1 : fs.Directory().FindPath(folder);
    if (parent < -1 || (parent >= 0 && !fs.Directory().Items().ReadItem(parent).IsDirectory))
      throw Failure{"folder \"" + folder + "\" not found"};
    WriteNew(fs, dest, in);
    return;
  }
  if (fs.Directory().Items().ReadItem(existing).IsDirectory) throw Failure{"\"" + dest + "\" is a folder"};
  // The new content goes into a scratch file first; ReplaceFile then swaps
  // it in, so a stop leaves the old or the new content.
  std::string scratch;
  // The empty name forces a first round with "~udbtool0.tmp"; the number then rises while that
  // name is taken, so a file left by an interrupted run is not overwritten.
  for (int k = 0; scratch.empty() || fs.FileExists(scratch); ++k) scratch = "~udbtool" + std::to_string(k) + ".tmp";
  WriteNew(fs, scratch, in);
  if (!fs.ReplaceFile(scratch, dest)) {
    // WriteNew removes its own file when writing fails; here the scratch file is complete but
    // couldn't be swapped in, so it is deleted separately.
    fs.DeleteFile(scratch);
    throw Failure{"can not replace \"" + dest + "\""};
  }
}

void Get(TUSingleFileSystem& fs, const std::string& source, const std::string& dest) {
  const int n = fs.Directory().FindPath(source);
  if (n < 0 || fs.Directory().Items().ReadItem(n).IsDirectory) throw Failure{"file \"" + source + "\" not found"};
  const int h = fs.FileOpen(source, kOpenRead);
  if (h < 0) throw Failure{"can not open \"" + source + "\""};
  // Holds just a file opened here, so it is closed on the throwing path too, while standard output
  // is left open.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
  std::FILE* out = stdout;
  if (dest != "-") {
    owned.reset(std::fopen(dest.c_str(), "wb"));
    out = owned.get();
  }
  std::vector<char> buffer(kChunk);
  // A failed fopen doesn't throw at once: the loop is skipped, the container handle is closed, and
  // the common error at the end reports it.
  bool ok = out != nullptr;
  // The directory's size sets how many bytes to copy, so a read that returns fewer than asked for
  // is an error and not an end of file.
  std::int64_t left = fs.Directory().Items().ReadItem(n).Size;
  while (ok && left > 0) {
    const int want = static_cast<int>(std::min<std::int64_t>(left, kChunk));
    const int got = fs.FileRead(h, buffer.data(), want);
    if (got != want) {
      fs.FileClose(h);
      throw Failure{"can not read \"" + source + "\" (error " + std::to_string(fs.LastError) + ")"};
    }
    ok = std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out) == static_cast<std::size_t>(got);
    left -= got;
  }
  fs.FileClose(h);
  // Written data may still sit in the stream's buffer, so a full disk can show up first on the
  // flush or the close; both results count.
  if (ok) ok = std::fflush(out) == 0;
  // release keeps the deleter from closing the file a second time. fclose stands left of && so
  // that it runs even after an earlier failure.
  if (owned) ok = std::fclose(owned.release()) == 0 && ok;
  if (!ok) throw Failure{"can not write \"" + Inside(dest) + "\""};
}

// Returns the process exit code. Faults go to standard output, one per line, and give 1; leaked
// pages are mentioned but still count as "ok" and give 0.
int Check(const std::string& file, const std::string& password) {
  const usfs::TCheckResult r = usfs::CheckContainer(file, password);
  if (!r.Ok()) {
    for (const std::string& fault : r.Faults) WriteLine(stdout, fault);
    return 1;
  }
  WriteLine(stdout, r.LeakedPages == 0 ? std::string("ok")
                                       : "ok (" + std::to_string(r.LeakedPages) + " pages leaked)");
  return 0;
}

// Command name, operand count and option fit are settled first, so a usage error is raised before
// the password file or the container is opened.
int Run(const Options& o) {
  if (o.args.empty()) throw UsageError{"no command given"};
  const std::string& command = o.args[0];
  struct Shape {
    const char* name;
    std::size_t minArgs, maxArgs;  // operands after the command, FILE included
  };
  // Operand limits per command: put takes FILE, SRC and DEST, hence 3 and 3, while the folder of
  // ls may be left out, hence 1 and 2.
  static constexpr Shape kShapes[] = {{"create", 1, 1}, {"ls", 1, 2}, {"put", 3, 3}, {"get", 3, 3},
                                      {"rm", 2, 2},     {"mv", 3, 3}, {"mkdir", 2, 2}, {"check", 1, 1}};
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes)
    if (command == s.name) shape = &s;
  if (shape == nullptr) throw UsageError{"unknown command " + command};
  const std::size_t operands = o.args.size() - 1;
  if (operands < shape->minArgs || operands > shape->maxArgs) throw UsageError{"wrong number of operands"};
  if ((o.mode || o.partSize) && command != "create") throw UsageError{"--mode and --part-size go with create"};
  if (o.force && command != "create") throw UsageError{"--force goes with create"};

  const std::string& file = o.args[1];  // a disk path: used as given
  // For paths inside the container. Disk paths, such as the source of put and the destination of
  // get, are taken from o.args unconverted.
  auto arg = [&](std::size_t i) { return Inside(o.args[i]); };
  std::string password = ReadPassword(o);
  // Wipes the password on return and on a throw alike. The guard holds a reference and is declared
  // after `password`, so it is destroyed first, while the string still exists.
  struct Wipe {
    std::string& s;
    ~Wipe() { usfs::WipeSecret(s); }
  } wipe{password};

  if (command == "create") {
    Create(o, file, password);
    return 0;
  }
  if (command == "check") {
    // Tested ahead of the check so that a wrong password is reported as a failure on standard
    // error rather than as faults of the container.
    if (!usfs::CheckSingleFilePassword(file, password))
      throw Failure{"TUSingleFileSystem.Create - invalid password specified, file name = \"" + Inside(file) + "\""};
    return Check(file, password);
  }
  // ls and get open the container read-only; the other commands that reach this point change it.
  const bool writes = command == "put" || command == "rm" || command == "mv" || command == "mkdir";
  auto fs = Open(file, password, writes ? kOpenReadWrite : kOpenRead);
  if (command == "ls") {
    List(*fs, operands == 2 ? arg(2) : std::string());
  } else if (command == "put") {
    Put(*fs, o.args[2], arg(3));
  } else if (command == "get") {
    Get(*fs, arg(2), o.args[3]);
  } else if (command == "rm") {
    if (!fs->DeleteFile(arg(2))) throw Failure{"can not delete \"" + arg(2) + "\""};
  } else if (command == "mv") {
    // Just the new name is checked, since the old one is looked up and not stored.
    CheckNewPath(arg(3));
    if (!fs->RenameFile(arg(2), arg(3))) throw Failure{"can not rename \"" + arg(2) + "\" to \"" + arg(3) + "\""};
  } else if (command == "mkdir") {
    CheckNewPath(arg(2));
    // A folder that already exists counts as success, so mkdir can be repeated.
    if (!fs->DirectoryExists(arg(2)) && !fs->ForceDirectories(arg(2)))
      throw Failure{"can not create folder \"" + arg(2) + "\""};
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The rtl::Exception handler below appends DiskFull(errno), so the value must not stem from
  // before the run.
  errno = 0;
  try {
    return Run(ParseArgs(argc, argv));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "udbtool: %s\n", e.text.c_str());
    std::fprintf(stderr,
                 "usage: udbtool create FILE [--mode compact|normal|large] [--part-size BYTES] [--force]\n"
                 "       udbtool ls FILE [FOLDER] | put FILE SRC DEST | get FILE SRC DEST|-\n"
                 "       udbtool rm FILE PATH | mv FILE OLD NEW | mkdir FILE PATH | check FILE\n"
                 "       every command takes --password-file PW\n");
    return 2;
  } catch (const Failure& e) {
    WriteLine(stderr, e.text);
  } catch (const rtl::Exception& e) {
    // Engine messages are in Windows-1252 and go through WriteLine; the text of other standard
    // exceptions is printed as it stands.
    WriteLine(stderr, e.Message() + DiskFull(errno));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  // Reached from every handler except the one for UsageError, which has returned 2.
  return 1;
}
