#pragma once

#include <optional>
#include <string>

#include <QStringList>

// The program's command line. The desktop gives it the document the user opened with it; Qt
// takes its own options when the application is made, and the arguments after --webEngineArgs
// are the web engine's. Whatever else is there is ignored.

enum class InformationRequest { Help, Version };

// --help or --version, whichever comes first among the program's own arguments. Asked before
// anything starts: the answer needs no display and starts no view.
std::optional<InformationRequest> InformationAsked(int argc, char** argv);

// Prints the usage or the version on standard output; the program's exit code.
int PrintInformation(InformationRequest request);

// Once the application has taken its own options: the first argument that is not an option, as
// a full path in the file system's encoding. A file:// address names its local file.
std::optional<std::string> DocumentArgument(int argc, char** argv);

// Where the web engine's arguments begin: the index of --webEngineArgs, or -1.
qsizetype EngineArgumentsMarker(const QStringList& arguments);
