#pragma once

#include <filesystem>

// What the program asks of the desktop around it; tests put a fake in its place.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // Opens the file in the desktop's default application for its type; false when none can.
    virtual bool openFile(const std::filesystem::path& file) = 0;
    // The user's documents folder (made when missing).
    virtual std::filesystem::path documentsFolder() = 0;
    // The processor clock in MHz, 0 when unknown.
    virtual int cpuMhz() = 0;
};

// The Linux desktop: xdg's default applications, the XDG documents folder, /proc/cpuinfo.
class SystemDesktop : public Desktop {
  public:
    bool openFile(const std::filesystem::path& file) override;
    std::filesystem::path documentsFolder() override;
    int cpuMhz() override;
};
