// Saving a file without loss, and without letting anyone else read, write or
// steer it. The name is followed once, part by part, to its folder, which is
// then held open: every later step (the new file beside the target, its
// owner, attributes and mode, the sync, the rename, the removal of leftovers)
// happens inside that folder, never through the path again. In a folder that
// others can write, a name that belongs neither to the user nor to the
// folder's owner is never followed, opened or replaced.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace tack {

// Which existing file a created name replaces.
enum class CreatedName {
    kDosCase,  // an existing file whose name differs only in letter case
    kExact,    // only the file of exactly that name
};

// Whether the leftovers of killed runs beside the name are removed first.
enum class StrayTempFiles {
    kRemove,
    kRemovedAlready,  // the caller removed them once for the many files it makes in one folder
};

// What a replaced file passes on to the new one.
struct ReplacedFile {
    unsigned mode = 0;  // permission, set-id and sticky bits
    unsigned owner = 0;
    unsigned group = 0;
    // Extended attributes (the access ACL among them), names and values.
    std::vector<std::pair<std::string, std::string>> attributes;
};

// A new file on its way to replace its target (or to stand where none was).
struct Replacement {
    int folderFd = -1;                     // the target's folder, opened once
    std::string name;                      // the target's name in that folder, links followed
    std::string tempName;                  // the new file's name beside it, until it is renamed
    int fd = -1;                           // the new file, locked while the save lives
    int unfinishedSlot = -1;               // the new file's slot with the signal handlers
    std::optional<ReplacedFile> replaced;  // the old file, when there is one
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();  // an unfinished new file is removed
};

// Begins the save of a name (a file system path, not empty). Returns 0 or the
// DOS error. A name that is a link keeps the link and leads to its target; a
// device, a FIFO or the name of an open descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written in place, through inPlaceFd (the descriptor
// itself for one of this process, so a shell's ">>" holds). Any other name
// gets a new file in replacement: made exclusively under a name nobody can
// guess, never through a link, locked, and readable by its owner only while
// it replaces an old file. A save refused because a name in a folder that
// others can write belongs to someone else comes back as error 5, with the
// reason and what to do instead in refusal (code page 437).
int BeginSave(const FsPath& name, CreatedName rule, StrayTempFiles strays, Replacement& replacement,
              int& inPlaceFd, std::string& refusal);
// Syncs the new file, gives it the old one's owner, group, attributes and
// only then its mode (the set-id bits only where the owner is kept), renames
// it over the old one and syncs the folder. Returns 0 or the DOS error; after
// a failure the old file is as it was and the new one is gone. Given
// folderToSync, the folder is not synced here: its descriptor is handed
// over, for one who saves many files to sync each folder once (FolderSyncs).
int CommitReplacement(Replacement& replacement, int* folderToSync = nullptr);
// Removes the new file; the old one stays as it was.
void AbandonReplacement(Replacement& replacement);

// Which names' new files are the caller's to clean up: the name as the new
// file's own name keeps it, and whether that is cut (a very long name keeps
// only its start).
using StrayTempFileOwner = std::function<bool(std::string_view name, bool cut)>;
// Removes, in one look at the directory, the new files that killed runs left
// beside the names that ours takes: only regular files of the current user
// whose lock nobody holds (a live save holds its own, in whatever process
// namespace it runs), never through a link.
void RemoveStrayTempFiles(const std::string& directory, const StrayTempFileOwner& ours);

// The folders of saves whose sync was left to the caller (CommitReplacement
// with folderToSync), each held open as its save found it, the same folder
// once; closed when it goes.
struct FolderSyncs {
    std::vector<int> fds;
    FolderSyncs() = default;
    FolderSyncs(const FolderSyncs&) = delete;
    FolderSyncs& operator=(const FolderSyncs&) = delete;
    ~FolderSyncs();
};
// Takes a folder's descriptor (-1: none), closing it when the folder is held already.
void AddFolderToSync(FolderSyncs& folders, int folderFd);
// Syncs every folder held, so that the names saved in them last, and lets them go.
void SyncFolders(FolderSyncs& folders);

// How many saves can be under way at once within the limit of open files
// (each holds its folder and its new file, and briefly one more), beside the
// reserve of descriptors the program needs otherwise; at least 1.
int SavesWithinOpenFileLimit(int reserve);

}  // namespace tack
