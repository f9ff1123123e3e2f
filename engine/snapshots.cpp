// The snapshots of a backup folder: names, order, the one before a new one,
// and the removal of the oldest.
#include "engine/snapshots.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "engine/path_text.h"

namespace dpr {

namespace {

// The number of the digits of s at [at, at + count); nothing when one is no digit.
std::optional<int> Digits(std::string_view s, std::size_t at, std::size_t count)
{
    if (s.size() < at + count)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

int DaysIn(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The private folder of a snapshot's making: "~<snapshot name>.dprtmp-..."
// (".dprtree-..." for one that keeps the folders); the snapshot's name, or ""
// for any other name.
std::string PrivateFolderOf(const std::string& name)
{
    std::size_t mark = name.find(".dprtmp-");
    if (mark == std::string::npos)
        mark = name.find(".dprtree-");
    if (name.empty() || name[0] != '~' || mark == std::string::npos || !os::is_temporary_name(name))
        return {};
    std::string snapshot = name.substr(1, mark - 1);
    return ParseSnapshotName(snapshot) ? snapshot : std::string();
}

} // namespace

std::string SnapshotName(const os::LocalTime& t, int n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string name = text;
    if (n > 1)
        name += "_" + std::to_string(n);
    return name;
}

std::optional<SnapshotStamp> ParseSnapshotName(std::string_view name)
{
    // "YYYY-MM-DD_HHMMSS", 17 characters, then "_n" or nothing.
    if (name.size() < 17 || name[4] != '-' || name[7] != '-' || name[10] != '_')
        return std::nullopt;
    const auto year = Digits(name, 0, 4), month = Digits(name, 5, 2), day = Digits(name, 8, 2);
    const auto hour = Digits(name, 11, 2), minute = Digits(name, 13, 2), second = Digits(name, 15, 2);
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
        *day > DaysIn(*year, *month) || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    SnapshotStamp stamp{os::LocalTime{*year, *month, *day, *hour, *minute, *second}, 1};
    if (name.size() == 17)
        return stamp;
    // "_2" to "_999999999": no leading zero, no 1 (the first has no count).
    const std::string_view count = name.substr(18);
    if (name[17] != '_' || count.empty() || count.size() > 9 || count[0] == '0')
        return std::nullopt;
    const auto n = Digits(count, 0, count.size());
    if (!n || *n < 2)
        return std::nullopt;
    stamp.n = *n;
    return stamp;
}

bool SnapshotBefore(const SnapshotStamp& a, const SnapshotStamp& b)
{
    const auto key = [](const SnapshotStamp& s) {
        return std::tie(s.time.year, s.time.month, s.time.day, s.time.hour, s.time.minute, s.time.second, s.n);
    };
    return key(a) < key(b);
}

std::vector<std::string> ListSnapshots(const std::string& folder)
{
    std::vector<std::pair<SnapshotStamp, std::string>> found;
    // A folder that cannot be read holds no snapshot to go by.
    std::ignore = os::find_entries(
        WithDelimiter(folder) + "*",
        [&](const os::DirEntry& e) {
            if (e.attributes & os::kDirectory)
                if (const auto stamp = ParseSnapshotName(e.name))
                    found.emplace_back(*stamp, e.name);
            return true;
        },
        os::EntryDetail::kKinds);
    std::vector<std::string> names;
    for (const auto& [stamp, name] : found)
        // A link to a folder is the user's, not a snapshot.
        if (os::entry_kind(WithDelimiter(folder) + name) == os::EntryKind::kOther)
            names.push_back(name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return SnapshotBefore(*ParseSnapshotName(a), *ParseSnapshotName(b));
    });
    return names;
}

std::string EarlierSnapshot(const std::vector<std::string>& snapshots, const std::string& name)
{
    const std::optional<SnapshotStamp> made = ParseSnapshotName(name);
    std::string earlier;
    for (const std::string& s : snapshots)
        if (made && SnapshotBefore(*ParseSnapshotName(s), *made))
            earlier = s;
    if (earlier.empty() && !snapshots.empty() && snapshots.back() != name)
        earlier = snapshots.back();
    return earlier;
}

std::vector<std::string> OldSnapshots(const std::vector<std::string>& snapshots, const std::string& made, int kept)
{
    std::vector<std::string> others;
    for (const std::string& s : snapshots)
        if (s != made)
            others.push_back(s);
    // made is the newest: kept - 1 of the others stay, the newest by name.
    const std::size_t stay = kept > 1 ? static_cast<std::size_t>(kept - 1) : 0;
    if (others.size() <= stay)
        return {};
    others.resize(others.size() - stay);
    return others;
}

void RemoveOldSnapshots(const std::string& folder, const std::string& made, int kept)
{
    for (const std::string& name : OldSnapshots(ListSnapshots(folder), made, kept))
        // What is left of one that fails is removed by the next BackUp.
        std::ignore = os::remove_tree(WithDelimiter(folder) + name);
}

void SweepSnapshotLeftovers(const std::string& folder)
{
    std::vector<std::string> snapshots;
    std::ignore = os::find_entries(
        WithDelimiter(folder) + "~*",
        [&](const os::DirEntry& e) {
            if (e.attributes & os::kDirectory) {
                std::string snapshot = PrivateFolderOf(e.name);
                if (!snapshot.empty() && std::find(snapshots.begin(), snapshots.end(), snapshot) == snapshots.end())
                    snapshots.push_back(std::move(snapshot));
            }
            return true;
        },
        os::EntryDetail::kKinds);
    for (const std::string& snapshot : snapshots)
        os::remove_dead_private_folders(WithDelimiter(folder) + snapshot);
}

} // namespace dpr
