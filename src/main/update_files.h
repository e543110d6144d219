// The file work of the self-update commands, apart from the page and the event loop.
//
// The update directory is private: created 0700; when it exists already it must be a real
// directory owned by this user, and one that others could write in is closed to them (0700)
// before use. It stays open from begin on and every file step works inside it, without
// following a symbolic link and without waiting on a pipe or device, so nothing planted in
// the shared temporary directory can redirect the write or the installer, or stall the UI.
#pragma once

#include <cstdint>
#include <memory>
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
  std::string name;  // inside `directory`, the update directory opened at begin
  std::shared_ptr<const FileDescriptor> directory;
  InstallerLaunch launch;
};

// Checks that the pending download is complete.
appframe::Result<ReadyInstaller> check_download(UpdateSlot& slot);

// Gives an AppImage its mode, then starts the installer without waiting for it.
appframe::Result<void> start_installer(const ReadyInstaller& installer);

}  // namespace kavro
