// The simulator's end of the line: a pseudo-terminal whose slave a client
// opens as its serial port. The slave is put in raw mode at once and one
// slave descriptor stays open, unread, for the pty's whole life: the line
// settings then survive a client's close, and the master sees no hang-up
// while no client holds the slave, so a client may close and reopen it.
#pragma once

#include <string>

namespace devsim {

// An owned file descriptor; -1 when none.
class Fd {
 public:
  // No descriptor.
  Fd() = default;
  // Takes ownership of fd.
  explicit Fd(int fd) : fd_(fd) {}
  // Takes over other's descriptor.
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  // Closes this descriptor and takes over other's.
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Closes the descriptor.
  ~Fd() { reset(); }
  // The descriptor; -1 when none.
  int get() const { return fd_; }
  // Gives up ownership and returns the descriptor.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor.
  void reset();

 private:
  int fd_ = -1;
};

// An open pseudo-terminal.
class Pty {
 public:
  // Opens a new pseudo-terminal with a raw slave; throws std::system_error.
  static Pty Open();
  // The master descriptor (non-blocking).
  int master() const { return master_.get(); }
  // The slave device's path, such as /dev/pts/3.
  const std::string& slavePath() const { return slavePath_; }

 private:
  Fd master_;
  Fd keptSlave_;
  std::string slavePath_;
};

// Makes link a symbolic link to target, replacing an existing one atomically; throws std::system_error.
void PointLink(const std::string& link, const std::string& target);

// Removes link when it still points to target.
void RemoveLinkIfOurs(const std::string& link, const std::string& target);

}  // namespace devsim
