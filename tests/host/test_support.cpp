/*
 * Shared helpers for the host tests. They read the engine's call log line by line and search it by
 * prefix, pump this thread's Windows messages, and record calls to DwmSetWindowAttribute and
 * RegisterClassW through replacements defined here. The recorded DWM calls and the RegisterClassW
 * count live in function-local statics, so each test resets them itself. ThemeSetting writes or
 * removes the current user's AppsUseLightTheme value, and it removes that value on construction
 * and again on destruction.
 */
#include "tests/host/test_support.h"

#include <dwmapi.h>

#include <sstream>

#include "host/stand_ins/ui_engine_stand_in.h"

namespace quillbarge::host::test {

namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
// How long PumpUntil waits for the next message before it gives up.
constexpr DWORD kMessageWaitMilliseconds = 10000;

// Counts the call, then forwards it to the real RegisterClassW. The real function is fetched from
// user32 by name because the import pointer defined below points here, so a plain call would loop
// back.
ATOM WINAPI CountRegisterClassW(const WNDCLASSW* windowClass) {
    ++RegisterClassCalls();
    using RegisterClassFunction = ATOM(WINAPI*)(const WNDCLASSW*);
    // The lookup runs once, on the first call, and the static keeps the address for the rest of
    // the process.
    static const auto real = reinterpret_cast<RegisterClassFunction>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "RegisterClassW")));
    return real(windowClass);
}

}  // namespace

}  // namespace quillbarge::host::test

// The tests take the place of two system functions that the host's code calls, so that
// every call is recorded: DwmSetWindowAttribute, which the host calls by name (the tests
// define the function itself, so the linker never takes the system's), and RegisterClassW,
// which it calls through its import pointer (the tests define that pointer, and forward
// each call to the system).
extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value,
                                                DWORD size) {
    // Only a BOOL-sized payload is read as the flag. Other sizes record FALSE but keep their size,
    // so the tests can still tell such calls apart.
    BOOL flag = FALSE;
    if (size == sizeof(BOOL)) {
        flag = *static_cast<const BOOL*>(value);
    }
    quillbarge::host::test::DwmAttributeCalls().push_back({window, attribute, flag, size});
    return S_OK;
}

extern "C" {
ATOM(WINAPI* __imp_RegisterClassW)(const WNDCLASSW*) = &quillbarge::host::test::CountRegisterClassW;
}

namespace quillbarge::host::test {

std::vector<std::string> RecordedCalls() {
    std::vector<std::string> calls;
    // Splits the log at newlines, so an empty log gives no entries.
    std::istringstream lines(QbStandInCalls());
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

std::vector<std::string> RecordedCalls(const std::string& prefix) {
    std::vector<std::string> matching;
    for (const std::string& call : RecordedCalls()) {
        if (call.starts_with(prefix)) {
            matching.push_back(call);
        }
    }
    return matching;
}

bool RecordedBefore(const std::string& first, const std::string& second) {
    const std::vector<std::string> calls = RecordedCalls();
    // Gives the index of the first call that starts with the prefix, or -1. For calls a, b, a,
    // RecordedBefore("b", "a") compares 1 with 0 and gives false.
    auto position = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].starts_with(prefix)) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return std::ptrdiff_t{-1};
    };
    const std::ptrdiff_t firstPosition = position(first);
    const std::ptrdiff_t secondPosition = position(second);
    return firstPosition >= 0 && secondPosition >= 0 && firstPosition < secondPosition;
}

bool PumpUntil(const std::function<bool()>& condition) {
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (condition()) {
            return true;
        }
        // Each arriving message restarts the ten-second wait, so the whole call can run longer
        // than that. Only a quiet interval ends it, after one last check of the condition.
        if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, kMessageWaitMilliseconds, QS_ALLINPUT) ==
            WAIT_TIMEOUT) {
            return condition();
        }
    }
}

void PumpPending() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::vector<DwmAttributeCall>& DwmAttributeCalls() {
    // Lives for the whole process, so a test must clear it itself, as WindowTest::SetUp does.
    static std::vector<DwmAttributeCall> calls;
    return calls;
}

int& RegisterClassCalls() {
    static int calls = 0;
    return calls;
}

ThemeSetting::ThemeSetting() {
    // Starting without the value drops whatever an earlier run left in the registry.
    Remove();
}

ThemeSetting::~ThemeSetting() {
    Remove();
}

void ThemeSetting::SetNumber(DWORD value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, REG_DWORD, &value,
                      sizeof(value));
}

// The size counts the terminating null, so L"0" is two wide characters, or four bytes.
void ThemeSetting::SetText(const wchar_t* value) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, REG_SZ, value,
                      static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
}

void ThemeSetting::Remove() {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue);
}

}  // namespace quillbarge::host::test
