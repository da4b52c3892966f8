#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

// Writes a file so that it is either wholly replaced or left as it was: the bytes go to a
// temporary file beside the target, which is flushed to disk and renamed over the target
// only when everything was written. Dropped without commit(), the temporary file is removed.
// Every file the program writes (databases, button files, settings, CSV, workbooks) goes
// through it.
//
// A target the user may not write (a read-only file) is refused at open(), as a read-only
// folder is. A symbolic link is written through to the file it names, which is made when it
// does not exist yet; a link into a missing folder is refused. The new file keeps the old one's permission bits.
// Temporary files that interrupted saves of the same target left behind are removed by the
// next open(), and those of other targets in the folder too once they are ten seconds old.
// A temporary file nobody holds and that is ours by its exact name is the only kind removed.
class AtomicFile {
  public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool open();
    bool write(const char* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    bool commit();
    // The same, but only when no file of the target's name exists yet (fails with
    // errorNumber() EEXIST otherwise): a new document never replaces one made meanwhile.
    bool commitAsNew();

    // Where the bytes go until commit(): a library that writes a file by name (a workbook
    // writer) writes here between open() and commit() instead of calling write().
    const std::filesystem::path& temporaryPath() const { return temp_; }

    // Why the last step failed, in a few words ("No space left on device").
    const std::string& error() const { return error_; }
    int errorNumber() const { return errorNumber_; }
    const std::filesystem::path& target() const { return target_; }

    // The name a temporary file of `target` has: ".NAME.XXXXXX.qelsave" beside it.
    static bool isTemporaryOf(const std::filesystem::path& target, std::string_view fileName);
    // Removes what interrupted saves of `target` left beside it (see open()).
    static void removeLeftoversOf(const std::filesystem::path& target);
    // From now on, a stop by SIGTERM, SIGINT or SIGHUP first removes the temporary files of
    // the saves under way, then ends the process by that signal (for a command-line tool).
    static void removeTemporariesWhenStopped();

  private:
    bool fail(int errorNumber);
    bool failWith(std::string why, int errorNumber = 0);
    bool finish(bool replace);
    void startFlushing();
    void discard();
    bool createTemporary();
    void followLinks();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    int liveSlot_ = -1; // where a stop by a signal finds the temporary file
    off_t written_ = 0;
    off_t flushedFrom_ = 0; // the bytes before it are on their way to the disk
    mode_t mode_ = 0;
    std::string error_;
    int errorNumber_ = 0;
    bool throughLink_ = false;
    bool linkLoop_ = false;
};

// The whole file in one call, through AtomicFile. Empty on success, else why it failed.
std::string writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);
