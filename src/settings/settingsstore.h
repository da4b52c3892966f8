#pragma once

#include <array>
#include <map>
#include <string>

// The settings that outlive a run: named text fields with their defaults, plus the
// few values kept beside them (custom buttons shown, customization lock).
// The settings file stores and restores all of it.
class SettingsStore {
  public:
    static constexpr int RecentFileCount = 10;
    static constexpr int CustomButtonCount = 5;

    struct RecentFile {
        std::string path;  // shown as the menu caption
        std::string title; // the name without folder, shown as the tool tip
        bool operator==(const RecentFile&) const = default;
    };

    SettingsStore();

    // A field by name; an unknown name reads as empty.
    std::string get(const std::string& name) const;
    void set(const std::string& name, const std::string& value);

    RecentFile recentFile(int number) const; // 1..10
    void setRecentFile(int number, const RecentFile& file);

    bool customButtonShown(int number) const; // 1..5
    void setCustomButtonShown(int number, bool shown);
    bool customizationsLocked() const { return locked_; }
    void setCustomizationsLocked(bool locked) { locked_ = locked; }

    // Back to the values of a fresh store.
    void reset();

  private:
    std::map<std::string, std::string> fields_;
    std::array<RecentFile, RecentFileCount> recent_{};
    std::array<bool, CustomButtonCount> buttonShown_{};
    bool locked_ = false;
};
