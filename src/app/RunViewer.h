#pragma once

class UserDialogs;

// Shows the viewer's window, its boxes and file dialogs on `dialogs`, until it closes: at Exit,
// or at a signal of logging out, closing the terminal or kill, which ends it as Exit does, so
// that the workspace goes. The application object must exist; returns its exit code.
int RunViewer(UserDialogs& dialogs);
