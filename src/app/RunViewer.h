#pragma once

#include <optional>
#include <string>

class UserDialogs;

// Shows the viewer's window, its boxes and file dialogs on `dialogs`, until it closes: at Exit,
// or at a signal of logging out, closing the terminal or kill, which ends it as Exit does, so
// that the workspace goes. Once the window shows, it opens `document` (a full path in the file
// system's encoding), if there is one, as File > "Open..." would. The application object must
// exist; returns its exit code.
int RunViewer(UserDialogs& dialogs, const std::optional<std::string>& document = std::nullopt);
