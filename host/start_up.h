#pragma once

// The process-level steps of the host program's start.

#include <string>
#include <vector>

namespace quillbarge::host {

// Gives a program started without a console (under a debugger) a console of its own and
// points standard output and standard error at it. Reports nothing when that fails.
void OpenDebugConsole();

// The process's command-line arguments after the program name, as UTF-8, in order. An
// argument that cannot be converted keeps its place as an empty text; a command line that
// cannot be split gives no arguments.
std::vector<std::string> CollectCommandLineArguments();

// The UTF-8 form of a null-terminated UTF-16 text. Empty for null, for an empty text and
// for every text that is not valid UTF-16 (an unpaired surrogate).
std::string WideToUtf8(const wchar_t* text);

}  // namespace quillbarge::host
