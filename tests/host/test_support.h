#pragma once

// Shared helpers of the host tests: the stand-in engine's record, message pumping, the
// recording import hooks and the theme setting in the registry.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace quillbarge::host::test {

// The stand-in engine's recorded calls, one line each.
std::vector<std::string> RecordedCalls();

// The recorded calls that start with the prefix, in order.
std::vector<std::string> RecordedCalls(const std::string& prefix);

// Whether the first call with the prefix `first` comes before the first with `second`;
// false when either is missing.
bool RecordedBefore(const std::string& first, const std::string& second);

// Dispatches this thread's messages until the condition holds; false when no message came
// for several seconds while it did not.
bool PumpUntil(const std::function<bool()>& condition);

// Dispatches this thread's messages until none is waiting.
void PumpPending();

// One call of DwmSetWindowAttribute as the tests' import hook saw it.
struct DwmAttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};

// Calls made through the recording import hooks since the last reset.
std::vector<DwmAttributeCall>& DwmAttributeCalls();
int& RegisterClassCalls();

// Sets AppsUseLightTheme of the current user for the life of the object (a REG_DWORD, or a
// text to test a value of the wrong type); the destructor removes it again.
class ThemeSetting {
  public:
    ThemeSetting();
    ~ThemeSetting();
    void SetNumber(DWORD value);
    void SetText(const wchar_t* value);
    void Remove();
};

}  // namespace quillbarge::host::test
