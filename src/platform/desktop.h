#pragma once

#include <QString>

#include <filesystem>

// What the program asks of the desktop around it; tests put a fake in its place.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // Opens the file in the desktop's default application for its type; false when none can.
    virtual bool openFile(const std::filesystem::path& file) = 0;
    // Opens a web address in the default browser; false when no browser took it.
    virtual bool openWebAddress(const QString& address) = 0;
    // The user's documents folder (made when missing).
    virtual std::filesystem::path documentsFolder() = 0;
    // The processor clock in MHz, 0 when unknown.
    virtual int cpuMhz() = 0;
};

// The Linux desktop: xdg's default applications, the XDG documents folder, /proc/cpuinfo.
class SystemDesktop : public Desktop {
  public:
    bool openFile(const std::filesystem::path& file) override;
    bool openWebAddress(const QString& address) override;
    std::filesystem::path documentsFolder() override;
    int cpuMhz() override;
};
