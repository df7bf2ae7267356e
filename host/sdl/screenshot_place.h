// Where the window's F12 pictures go: the folder the user started in (the
// --dir folder when one is given) when it is writable, else the pictures
// folder ($XDG_PICTURES_DIR, or as user-dirs.dirs names it), else home. A
// program started from a desktop menu often runs in a folder nobody may
// write to.
#pragma once

#include <string>

#include "host/run/options.h"

namespace host {

std::string screenshotFolder(const HostOptions& options, const std::string& workingDirectory);

// After ketoba-999.png the names take more digits, up to this one.
constexpr int mostScreenshots = 999999;

// The full path of the first "ketoba-NNN.png" up to `most` not yet taken
// in `folder` by a file, a folder or a link; "" when every one is.
std::string nextScreenshotPath(const std::string& folder, int most = mostScreenshots);

}  // namespace host
