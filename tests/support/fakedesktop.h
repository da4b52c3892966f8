#pragma once

#include "platform/desktop.h"

#include <QStringList>

#include <filesystem>
#include <vector>

// A desktop for tests: a documents folder of the test's choosing, a clock that says what it
// is told, and a record of the files and web addresses it was asked to open.
class FakeDesktop : public Desktop {
  public:
    std::filesystem::path documents;
    int mhz = 2000;
    bool canOpen = true;
    std::vector<std::filesystem::path> opened;
    bool browserWorks = true;
    QStringList webAddresses;

    bool openFile(const std::filesystem::path& file) override
    {
        opened.push_back(file);
        return canOpen;
    }
    bool openWebAddress(const QString& address) override
    {
        webAddresses << address;
        return browserWorks;
    }
    std::filesystem::path documentsFolder() override { return documents; }
    int cpuMhz() override { return mhz; }
};
