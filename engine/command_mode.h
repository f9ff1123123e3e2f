// The command mode: which of the three commands runs. Kept as an int where it
// is stored, since the window's FMode may hold any value.
#pragma once

namespace dpr {

// ShowFiles lists the files, BackUp copies the whole project, UnitFiles only
// its unit sources. Below kUnitFiles the whole project is taken; above
// kShowFiles a backup folder is made.
enum Mode { kShowFiles = 0, kBackUp = 1, kUnitFiles = 2 };

} // namespace dpr
