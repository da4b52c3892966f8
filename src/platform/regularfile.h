#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

// Imports read regular files only: a pipe would hang the read and a device never ends.
// Why `file` cannot be read as one, for a person; empty when it can, or when it does not
// exist (opening it then says so).
std::string whyNotARegularFile(const std::filesystem::path& file);

// An open file descriptor, closed when it goes.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// A regular file opened for reading, or why it could not be.
struct RegularFile {
    FileDescriptor fd;
    std::uint64_t size = 0;    // when it was opened: read no further, whatever it grows to
    std::int64_t modified = 0; // when it was last written, nanoseconds since 1970
    int errorNumber = 0;       // open's or fstat's; EISDIR for a folder, ENODEV for a pipe or device
    std::string why;           // for a person, lower-case: "no such file or directory"
};

// Opens `file` to read as a regular file of ours: never through a symbolic link at its name
// (a link put in its place could make us read anything), and without waiting for a pipe's
// writer or reading a device that never ends.
// A file the user named (a table's own file) may be a link to the file itself.
enum class Links { Refused, Followed };
RegularFile openRegularFile(const std::filesystem::path& file, Links links = Links::Refused);

// Why a file call failed, lower-case, for a sentence of the program's own: "no space left on
// device", "the file size limit was reached".
std::string reasonFor(int errorNumber);
