// The file work of the self-update commands, apart from the page and the event loop.
//
// The update directory is private: created 0700, and when it exists already it must be a
// real directory owned by this user and writable by nobody else, or nothing is written.
// The download is opened without following a symbolic link at every step, so nothing
// planted in the shared temporary directory can redirect the write or the installer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "appframe/result.h"
#include "main/update_rules.h"
#include "main/update_slot.h"

namespace kavro {

// $TMPDIR (or "/tmp" when unset or empty) joined with "kavro-update".
std::string update_directory();

// Cleans and checks the name, makes the update directory, creates or empties the file and
// makes it the pending download. Gives the download's path.
appframe::Result<std::string> begin_download(UpdateSlot& slot, std::string_view filename,
                                             std::uint64_t total);

// Decodes `data` and appends it to the pending download. Gives the new progress.
appframe::Result<UpdateProgress> append_chunk(UpdateSlot& slot, std::string_view data);

// A finished download, checked and ready to start.
struct ReadyInstaller {
  std::string path;
  InstallerLaunch launch;
};

// Checks that the pending download is complete.
appframe::Result<ReadyInstaller> check_download(UpdateSlot& slot);

// Gives an AppImage its mode, then starts the installer without waiting for it.
appframe::Result<void> start_installer(const ReadyInstaller& installer);

}  // namespace kavro
