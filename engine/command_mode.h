// The command mode: which of the three commands runs. Kept as an int where it
// is stored, since the window's FMode may hold any value.
#pragma once

namespace dpr {

// ShowFiles lists the files, BackUp copies the whole project, UnitFiles only
// its unit sources.
enum Mode { kShowFiles = 0, kBackUp = 1, kUnitFiles = 2 };

// The scan lists the whole project (its forms, includes, resources), not only
// the unit sources: every mode below kUnitFiles.
//   TakesWholeProject(kShowFiles) => true;  TakesWholeProject(kUnitFiles) => false
constexpr bool TakesWholeProject(int mode)
{
    return mode < kUnitFiles;
}

// The command makes the backup folder when it is missing: every mode above kShowFiles.
//   MakesBackupFolder(kBackUp) => true;  MakesBackupFolder(3) => true
constexpr bool MakesBackupFolder(int mode)
{
    return mode > kShowFiles;
}

// The command copies the listed files into the backup folder: BackUp and UnitFiles only.
//   CopiesFiles(kUnitFiles) => true;  CopiesFiles(3) => false
constexpr bool CopiesFiles(int mode)
{
    return mode == kBackUp || mode == kUnitFiles;
}

} // namespace dpr
