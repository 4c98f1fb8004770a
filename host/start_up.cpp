/*
 * Start-up helpers for the host process: a console of its own for debugging, and the command line
 * as UTF-8 arguments. CollectCommandLineArguments converts each argument through WideToUtf8.
 * OpenDebugConsole reopens the standard streams first and only then asks the engine library to
 * follow them again.
 */
#include "host/start_up.h"

#include <windows.h>

#include <shellapi.h>

#include <io.h>
#include <cstdio>
#include <cwchar>
#include <iostream>

#include "host/ui_engine.h"

namespace quillbarge::host {

void OpenDebugConsole() {
    if (!::AllocConsole()) {
        return;
    }
    FILE* reopened = nullptr;
    if (::freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) {
        ::_dup2(::_fileno(stdout), 1);
    }
    if (::freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) {
        // Error output then goes wherever standard output goes.
        ::_dup2(::_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio(true);
    // This must come after both reopenings, or the engine keeps writing to the streams it had
    // before the console existed.
    QbUiResyncOutputStreams();
}

std::vector<std::string> CollectCommandLineArguments() {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (split == nullptr) {
        return {};
    }
    std::vector<std::string> arguments;
    // The loop starts at 1 to skip the program name. A failed conversion still pushes an empty
    // text, so later arguments keep their positions.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(WideToUtf8(split[i]));
    }
    ::LocalFree(split);
    return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    // With a length of -1 the size asked for includes the terminator: L"ab" gives 3, so length is
    // 2 and the second call writes exactly 2 bytes.
    const int sizeWithTerminator = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1,
                                                         nullptr, 0, nullptr, nullptr);
    if (sizeWithTerminator == 0) {
        return {};
    }
    const int length = sizeWithTerminator - 1;
    if (length == 0) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(length), '\0');
    const int inputLength = static_cast<int>(std::wcslen(text));
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, inputLength, converted.data(),
                              length, nullptr, nullptr) == 0) {
        return {};
    }
    return converted;
}

}  // namespace quillbarge::host
