// The sub-folders of a backup folder that keeps the project's folders: made
// on the way to each file's place, and only ever real folders inside it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/error.h"

namespace dpr {

class SubFolders {
public:
    // In target (the backup folder or the command's private folder, with a
    // delimiter); with sweep, the leftovers of ended programs in each folder
    // on the way that was there already are removed, once.
    SubFolders(std::string target, bool sweep) : target_(std::move(target)), sweep_(sweep) {}

    // Makes the missing folders on the way to place (a path relative to
    // target, the file's name last). kAlreadyExists when a name on the way is
    // anything but a folder (a file, a link, a junction): nothing is written
    // through it; the making's error when one cannot be made.
    //   Prepare("app/sub/U1.pas") in an empty target => target/app, target/app/sub made
    os::Error Prepare(const std::string& place);

    // Each sub-folder on the way to a place prepared, as a full path, a folder before those in it.
    const std::vector<std::string>& Folders() const { return folders_; }

private:
    std::string target_;
    bool sweep_;
    std::vector<std::string> folders_;
    std::set<std::string> known_;
};

} // namespace dpr
