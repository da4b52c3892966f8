#include "settings/settingsstore.h"

namespace {

const std::map<std::string, std::string>& defaults()
{
    static const std::map<std::string, std::string> values = {
        {"frmItemsWindowState", "0"},
        {"frmItemsHeight", "6930"},
        {"frmItemsWidth", "3645"},
        {"frmItemsLeft", "6945"},
        {"frmItemsTop", "2970"},
        {"frmItemstoolbarchecked", "True"},
        {"frmItemstextbarchecked", "True"},
        {"NewFile", ""},
        {"frmFileSearchWindowState", "0"},
        {"frmFileSearchHeight", "6210"},
        {"frmFileSearchWidth", "4800"},
        {"frmFileSearchLeft", "1275"},
        {"frmFileSearchTop", "1380"},
        {"frmFileSearchtoolbarchecked", "True"},
        {"frmFileSearchtextbarchecked", "True"},
        {"CURRENTPASSWORD", ""},
        {"DatabasePassword", "Enabled"},
        {"CURRENTBUTTONPASSWORD", ""},
        {"lblEXCELSTATUS", "NERADI"},
    };
    return values;
}

bool inRange(int number, int count)
{
    return number >= 1 && number <= count;
}

} // namespace

SettingsStore::SettingsStore()
{
    reset();
}

void SettingsStore::reset()
{
    fields_ = defaults();
    recent_.fill(RecentFile{});
    buttonShown_.fill(false);
    locked_ = false;
}

std::string SettingsStore::get(const std::string& name) const
{
    const auto it = fields_.find(name);
    return it != fields_.end() ? it->second : std::string();
}

void SettingsStore::set(const std::string& name, const std::string& value)
{
    fields_[name] = value;
}

SettingsStore::RecentFile SettingsStore::recentFile(int number) const
{
    return inRange(number, RecentFileCount) ? recent_[static_cast<std::size_t>(number - 1)] : RecentFile{};
}

void SettingsStore::setRecentFile(int number, const RecentFile& file)
{
    if (inRange(number, RecentFileCount))
        recent_[static_cast<std::size_t>(number - 1)] = file;
}

bool SettingsStore::customButtonShown(int number) const
{
    return inRange(number, CustomButtonCount) && buttonShown_[static_cast<std::size_t>(number - 1)];
}

void SettingsStore::setCustomButtonShown(int number, bool shown)
{
    if (inRange(number, CustomButtonCount))
        buttonShown_[static_cast<std::size_t>(number - 1)] = shown;
}
