#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// For readers and writers that need a real folder (an atomic write renames within it, a log is
// refused through a link): one per run, in memory where the machine offers it, removed at its end.
class ScratchFolder {
  public:
    ScratchFolder()
    {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/qel-fuzz-XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr) {
                folder_ = pattern;
                return;
            }
        }
        std::abort();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const char* name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
};
