// The intro's folder made aside and moved in whole. The files are written
// into a hidden folder of their own (beside the folder the user named, or,
// when that exists, inside it); only when all are complete do they take
// their places: a new folder by one rename, an existing one entry by entry,
// each entry exchanged with the one it replaces (and one of the kit's own
// names that this run did not write taken out), so a failure, a full disk
// or a signal leaves the user's folder as it was. A folder that holds files
// of the user's own is written into only when asked (--force), and a file
// that is not writable is never replaced.
#pragma once
#include <string>
#include <vector>

#include "host/kit/output_folder.h"

namespace kit {

class StagedFolder {
public:
    StagedFolder() = default;
    // Removes the staging folder and what is in it unless commit() succeeded.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Checks that `path` may take the entries `names` (a new or empty
    // folder, one the kit made before, or any folder with `force`; no
    // symbolic link; none of the files it would replace read-only) and
    // makes the staging folder; false with a one-line `error` otherwise.
    bool begin(const std::string& path, const std::vector<std::string>& names, bool force, std::string& error);
    // Where the entries are written until commit().
    const OutputFolder& staging() const { return staging_; }
    // Moves every entry of the staging folder into place.
    bool commit(std::string& error);
    // Removes the staging folder and what is in it.
    void discard();

private:
    bool check_existing(bool force, std::string& error);
    bool move_entries_in(std::string& error);

    std::string path_;  // as the user named it
    std::string folder_;  // the same, without trailing slashes
    std::vector<std::string> names_;
    bool exists_ = false;
    int folder_fd_ = -1;  // the user's folder, when it exists
    std::string staging_path_;
    OutputFolder staging_;
};

}  // namespace kit
