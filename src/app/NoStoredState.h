#pragma once

// The program keeps no state between runs. Qt would: the file dialogs keep their history and last
// folder in Qt's settings file in the user's configuration folder, and the view's shader binaries
// go to the user's cache folder. Turns both off; call before the window and any dialog exist.
void KeepNothingUnderHome();
