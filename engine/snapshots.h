// The snapshots of a backup folder that keeps history: a folder per BackUp
// inside the backup folder, named for the local time the command started,
// holding what a first BackUp would hold, its unchanged files second names of
// the copies in the snapshot before it. Their names, the order they are kept
// in, and the removal of those beyond the number kept.
//   <backup folder>/2027-01-02_110830/Unit1.pas
//   <backup folder>/2027-01-02_110830_2/Unit1.pas   (a second one in that second)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace dpr {

// The name of the n-th snapshot made at local time t (n from 1).
//   SnapshotName({2027, 1, 2, 11, 8, 30}, 1) => "2027-01-02_110830"
//   SnapshotName({2027, 1, 2, 11, 8, 30}, 3) => "2027-01-02_110830_3"
std::string SnapshotName(const os::LocalTime& t, int n = 1);

// What a snapshot's name says: the local time and the count within its second.
struct SnapshotStamp {
    os::LocalTime time;
    int n = 1;
};
// The stamp of a snapshot's name; nothing for any other name, also one that
// only looks like one: a date or time that does not exist, a count below 2,
// with a leading zero or too long, anything before or after.
//   "2027-01-02_110830"     => 2027-01-02 11:08:30, 1
//   "2027-01-02_110830_12"  => 2027-01-02 11:08:30, 12
//   "2027-01-02_110830.txt", "2027-13-45_999999", "2027-02-29_120000",
//   "2027-01-02_110830_1", "2027-01-02_110830_02", "2027-1-2_110830" => nothing
std::optional<SnapshotStamp> ParseSnapshotName(std::string_view name);

// true when a's name sorts before b's: by time, then by count (so "_10"
// comes after "_9", which byte order would not give).
bool SnapshotBefore(const SnapshotStamp& a, const SnapshotStamp& b);

// The names of the snapshots in folder (a backup folder), oldest first by
// name: the folders (not links to one) whose names are snapshot names.
std::vector<std::string> ListSnapshots(const std::string& folder);

// The snapshot that a new one named name shares its unchanged copies with,
// of snapshots (oldest first): the newest whose name sorts before name, or,
// when the clock was set back and every name sorts after it, the newest of
// all; "" when there is none.
//   EarlierSnapshot({"2027-01-01_090000", "2027-01-02_090000"}, "2027-01-03_090000") => "2027-01-02_090000"
//   EarlierSnapshot({"2027-01-01_090000", "2030-05-05_120000"}, "2027-01-03_090000") => "2027-01-01_090000"
//   EarlierSnapshot({"2030-05-05_120000"}, "2027-01-03_090000")                      => "2030-05-05_120000"
std::string EarlierSnapshot(const std::vector<std::string>& snapshots, const std::string& name);

// The snapshots beyond kept, of snapshots (oldest first) and the one just
// made (made), which counts as the newest whatever its name: the oldest by
// name first. made itself is never among them.
//   OldSnapshots({"2027-01-01_090000", "2027-01-02_090000", "2027-01-03_090000"}, "2027-01-04_090000", 2)
//     => {"2027-01-01_090000", "2027-01-02_090000"}
//   OldSnapshots({"2027-01-01_090000", "2030-05-05_120000"}, "2027-01-02_090000", 2) => {"2027-01-01_090000"}
std::vector<std::string> OldSnapshots(const std::vector<std::string>& snapshots, const std::string& made, int kept);

// Removes the snapshots of folder beyond kept, made counted newest; one that
// cannot be removed is left for the next BackUp, whatever of it is left.
void RemoveOldSnapshots(const std::string& folder, const std::string& made, int kept);

// Removes the private folders that killed commands left for snapshots in
// folder (a backup folder), never a running program's.
void SweepSnapshotLeftovers(const std::string& folder);

} // namespace dpr
