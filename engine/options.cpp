// The options' form extensions and their section of the settings file.
#include "engine/options.h"

#include <string>

#include "engine/settings_file.h"

namespace dpr {

std::vector<std::string> FormExtensions(bool allFrameworks)
{
    if (allFrameworks)
        return {".dfm", ".xfm", ".fmx", ".lfm"};
    return {".dfm", ".xfm"};
}

std::vector<std::string> FormExtensions(const Options& options)
{
    return FormExtensions(options.forms);
}

Options ReadOptions(const SettingsFile& ini)
{
    Options options;
    for (const OptionRow& row : kOptionRows)
        options.*row.member = ini.ReadBool(kOptionsSection, row.key, false);
    const std::optional<std::int32_t> history = ParseInt32(ini.ReadString(kOptionsSection, kHistoryKey, ""));
    options.history = history && *history > 0 ? *history : 0;
    return options;
}

void WriteOptions(const SettingsFile& ini, const Options& options)
{
    bool on = options.history != 0;
    bool inFile = !ini.ReadString(kOptionsSection, kHistoryKey, "").empty();
    for (const OptionRow& row : kOptionRows) {
        on = on || options.*row.member;
        inFile = inFile || !ini.ReadString(kOptionsSection, row.key, "").empty();
    }
    if (!on && !inFile)
        return;
    for (const OptionRow& row : kOptionRows)
        ini.WriteBool(kOptionsSection, row.key, options.*row.member);
    ini.WriteString(kOptionsSection, kHistoryKey, std::to_string(options.history));
}

} // namespace dpr
