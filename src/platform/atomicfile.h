#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Writes a file so that it is either wholly replaced or left as it was: the bytes go to a
// temporary file beside the target, which is flushed to disk and renamed over the target
// only when everything was written. Dropped without commit(), the temporary file is removed.
class AtomicFile {
  public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(const char* data, std::size_t size);
    bool commit();

    // Why the last step failed, in a few words ("No space left on device").
    const std::string& error() const { return error_; }
    const std::filesystem::path& target() const { return target_; }

  private:
    bool fail(int errorNumber);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::string error_;
};
