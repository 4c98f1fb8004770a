// The built program, started as its own process under the stand-in engine, and its
// resources read back through the Windows API.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32_window.h"

namespace quillbarge::host {
namespace {

// Bounds a wait for a program that should long have reacted; reaching it fails the test.
constexpr DWORD kProgramWaitMilliseconds = 60000;

// Cuts the test executable's own module path at its last backslash. The program under test is
// looked for in that folder, and the started program gets it as its working folder.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring ProgramPath() {
    return ProgramFolder() + L"\\quill_barge.exe";
}

// With a unique number of 0, GetTempFileNameW creates an empty file under a new name, so the
// returned path already exists. RunProgram overwrites and deletes both files it makes this way.
std::wstring TemporaryFile() {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    wchar_t path[MAX_PATH];
    ::GetTempFileNameW(folder, L"qbh", 0, path);
    return path;
}

// Reads the whole file as bytes and drops every carriage return, so CRLF output compares equal to
// "\n" text. A file that cannot be opened yields an empty string.
std::string ReadFile(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    std::string text = content.str();
    std::erase(text, '\r');
    return text;
}

// Splits on '\n' only. For example, "a\nb\n" gives {"a", "b"}: a last line without a newline is
// still kept, but nothing follows the final newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Keeps the matching lines in their original order, so tests can compare the order of logged calls
// as well as their count.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
    std::vector<std::string> matching;
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) {
            matching.push_back(line);
        }
    }
    return matching;
}

struct ProgramRun {
    // Stays STILL_ACTIVE when the process could not be started, because GetExitCodeProcess is only
    // called for a started process.
    DWORD exitCode = STILL_ACTIVE;
    bool windowShown = false;
    std::vector<std::string> calls;
    // Standard output and standard error together.
    std::string output;
};

// Sets an environment variable for the programs this process starts, until destroyed.
class EnvironmentSetting {
  public:
    // The variable is set in this process, and CreateProcessW passes a null environment, so the
    // child inherits it. Only the name pointer is kept, so it must outlive the object; every
    // caller passes a literal.
    EnvironmentSetting(const wchar_t* name, const std::wstring& value) : name_(name) {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    // Passing nullptr deletes the variable rather than restoring an earlier value, so later runs
    // start without it.
    ~EnvironmentSetting() { ::SetEnvironmentVariableW(name_, nullptr); }

  private:
    const wchar_t* name_;
};

// Returns the first top-level window owned by the process whose class is Win32Window::kClassName,
// or nullptr if there is none. Returning FALSE from the callback stops the enumeration early.
HWND FindProgramWindow(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            // data is the address of the local search, passed through the LPARAM below.
            auto* search = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t className[64] = {};
            ::GetClassNameW(window, className, 64);
            if (owner == search->processId &&
                std::wcscmp(className, Win32Window::kClassName) == 0) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts the program with the argument text after its name. Unless the view is to fail,
// waits until its window has shown the first frame and then closes the window as a
// person would.
ProgramRun RunProgram(const std::wstring& arguments, bool failView) {
    ProgramRun run;
    // Both files exist before the start. The log path reaches the program through the log
    // variable, and each line it holds afterwards becomes one entry of calls.
    const std::wstring logPath = TemporaryFile();
    const std::wstring outputPath = TemporaryFile();
    // Adding the test process id keeps concurrent test processes from sharing one named event.
    const std::wstring eventName =
        L"quillbarge-test-frame-" + std::to_wstring(::GetCurrentProcessId());
    // Manual reset and initially unset, so once the program sets it, the event stays signalled for
    // the wait below.
    HANDLE frameEvent = ::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    // All three settings must exist before CreateProcessW so that the child inherits them. Their
    // destructors run at return, after the child has ended.
    EnvironmentSetting log(L"QB_STAND_IN_LOG", logPath);
    EnvironmentSetting event(L"QB_STAND_IN_FRAME_EVENT", eventName);
    EnvironmentSetting fail(L"QB_STAND_IN_FAIL_VIEW", failView ? L"1" : L"0");

    // The handle is only inherited because it is created inheritable here and CreateProcessW is
    // called with inheritance TRUE. Standard output and standard error share it, so their text is
    // interleaved in one file.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output =
        ::CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    // The program path is quoted so that spaces in the folder cannot split it. The argument text
    // is appended unchanged, so each test case controls its own quoting.
    std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessW(ProgramPath().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                         nullptr, ProgramFolder().c_str(), &startup, &process);
    ::CloseHandle(output);
    EXPECT_TRUE(started) << "error " << ::GetLastError();
    if (started) {
        if (!failView) {
            // The event is first in the array, so WAIT_OBJECT_0 means a frame was shown. If the
            // process ends first or the wait times out, no window is looked for and windowShown
            // stays false.
            HANDLE waitFor[] = {frameEvent, process.hProcess};
            if (::WaitForMultipleObjects(2, waitFor, FALSE, kProgramWaitMilliseconds) ==
                WAIT_OBJECT_0) {
                HWND window = FindProgramWindow(process.dwProcessId);
                run.windowShown = window != nullptr && ::IsWindowVisible(window);
                ::PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
        // Bounds the program's own exit. On timeout it is killed with code 99, which differs from
        // the 0 and 1 the tests expect.
        if (::WaitForSingleObject(process.hProcess, kProgramWaitMilliseconds) == WAIT_TIMEOUT) {
            ADD_FAILURE() << "the program did not end";
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, kProgramWaitMilliseconds);
        }
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(frameEvent);
    // Both files are read only after the process has ended, so they hold everything it wrote.
    run.calls = Lines(ReadFile(logPath));
    run.output = ReadFile(outputPath);
    ::DeleteFileW(logPath.c_str());
    ::DeleteFileW(outputPath.c_str());
    return run;
}

// name becomes the instance suffix, arguments is the raw command-line text, and expected lists the
// values logged after "argument:", in order.
struct ArgumentsCase {
    const char* name;
    std::wstring arguments;
    std::vector<std::string> expected;
};

class ProgramArgumentsTest : public testing::TestWithParam<ArgumentsCase> {};

// Each case must show a window, exit with 0 after WM_CLOSE, log the given arguments in order, log
// exactly one project line with these fixed paths, destroy the view controller once, and print
// nothing.
TEST_P(ProgramArgumentsTest, ReachTheEngineInOrderAndTheProgramEndsWithZeroWhenClosed) {
    const ProgramRun run = RunProgram(GetParam().arguments, false);

    EXPECT_TRUE(run.windowShown);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> arguments;
    for (const std::string& line : WithPrefix(run.calls, "argument:")) {
        arguments.push_back(line.substr(std::strlen("argument:")));
    }
    EXPECT_EQ(arguments, GetParam().expected);
    EXPECT_EQ(WithPrefix(run.calls, "project "),
              std::vector<std::string>{"project assets=data\\ui_assets icu=data\\icudtl.dat "
                                       "library=data\\app.so entry= options=0,0,0"});
    EXPECT_EQ(WithPrefix(run.calls, "destroy_view_controller").size(), 1u);
    EXPECT_EQ(run.output, "");
}

// The naming lambda gives instances names such as
// CommandLines/ProgramArgumentsTest.ReachTheEngineInOrderAndTheProgramEndsWithZeroWhenClosed/PlainAndQuoted.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramArgumentsTest,
    testing::Values(ArgumentsCase{"None", L"", {}},
                    ArgumentsCase{"PlainAndQuoted", L"a \"b c\"", {"a", "b c"}},
                    ArgumentsCase{"Empty", L"\"\"", {""}},
                    ArgumentsCase{"UnpairedSurrogate",
                                  std::wstring(L"a ") + wchar_t(0xD800) + L"x c",
                                  {"a", "", "c"}}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// With failView set, RunProgram skips the frame wait. The program must still destroy the
// controller once, and it must never reach the registrar or any frame call.
TEST(ProgramTest, EndsWithOneWithoutShowingAWindowWhenTheViewCannotBeMade) {
    const ProgramRun run = RunProgram(L"", true);

    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.output, "Failed to create view controller.\n");
    EXPECT_EQ(WithPrefix(run.calls, "view_failed").size(), 1u);
    EXPECT_TRUE(WithPrefix(run.calls, "get_plugin_registrar").empty());
    EXPECT_TRUE(WithPrefix(run.calls, "set_next_frame_callback").empty());
    EXPECT_TRUE(WithPrefix(run.calls, "frame_presented").empty());
    EXPECT_EQ(WithPrefix(run.calls, "destroy_view_controller").size(), 1u);
}

class ProgramResourcesTest : public testing::Test {
  protected:
    // A failed ASSERT here ends the test before its body runs, and TearDown still frees whatever
    // was loaded.
    void SetUp() override {
        const DWORD size = ::GetFileVersionInfoSizeW(ProgramPath().c_str(), nullptr);
        ASSERT_NE(size, 0u);
        versionInfo_.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(ProgramPath().c_str(), 0, size, versionInfo_.data()));
        // These flags map the file for its resources only, without running its code or loading its
        // imports.
        resources_ = ::LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(resources_, nullptr);
    }

    void TearDown() override {
        if (resources_ != nullptr) {
            ::FreeLibrary(resources_);
        }
    }

    // The 040904e4 part is language 0x0409 with code page 0x04e4 (1252), the same pair the
    // Translation check in VersionBlock expects.
    std::wstring VersionString(const std::wstring& name) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = L"\\StringFileInfo\\040904e4\\" + name;
        if (!::VerQueryValueW(versionInfo_.data(), path.c_str(), &value, &length)) {
            // A marker no expected value equals, so any missing string fails its comparison and
            // the LegalCopyright check can detect absence.
            return L"<missing>";
        }
        return std::wstring(static_cast<const wchar_t*>(value));
    }

    // The bytes of a resource in US English.
    std::string Resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found =
            ::FindResourceExW(resources_, type, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (found == nullptr) {
            return {};
        }
        const auto* bytes =
            static_cast<const char*>(::LockResource(::LoadResource(resources_, found)));
        return std::string(bytes, ::SizeofResource(resources_, found));
    }

    // VerQueryValueW hands out pointers into this buffer, so those pointers are only valid while
    // the fixture lives.
    std::vector<char> versionInfo_;
    HMODULE resources_ = nullptr;
};

TEST_F(ProgramResourcesTest, VersionBlock) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        ::VerQueryValueW(versionInfo_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 2));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(21, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 2));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(21, 1));
    EXPECT_EQ(fixed->dwFileOS, 0x4u);
    EXPECT_EQ(fixed->dwFileType, 0x1u);
    // No flag may be both valid in the mask and set.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);

    const std::pair<const wchar_t*, const wchar_t*> strings[] = {
        {L"CompanyName", L"xo.tarnwickholm"},
        {L"FileDescription", L"quill_barge"},
        {L"FileVersion", L"2.0.1+21"},
        {L"InternalName", L"quill_barge"},
        {L"OriginalFilename", L"quill_barge.exe"},
        {L"ProductName", L"quill_barge"},
        {L"ProductVersion", L"2.0.1+21"},
    };
    for (const auto& [name, expected] : strings) {
        EXPECT_EQ(VersionString(name), expected) << "string " << testing::PrintToString(name);
    }
    EXPECT_NE(VersionString(L"LegalCopyright"), L"<missing>");

    WORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(versionInfo_.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    // Four bytes hold exactly one pair of WORDs, so there is no second translation to check.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);
}

TEST_F(ProgramResourcesTest, Manifest) {
    // The manifest is matched by exact substrings, so the attribute order and spacing inside each
    // one must stay as written.
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    for (const char* expected : {
             R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
             R"(>PerMonitorV2</dpiAwareness>)",
             R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
         }) {
        EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
    }
}

#pragma pack(push, 2)
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResourcesTest, IconIsOne256PixelPng) {
    const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + sizeof(IconGroupEntry));
    IconGroupHeader header;
    std::memcpy(&header, group.data(), sizeof(header));
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 1);
    IconGroupEntry entry;
    std::memcpy(&entry, group.data() + sizeof(header), sizeof(entry));
    // An icon entry stores 256 as 0, because a BYTE cannot hold 256.
    EXPECT_EQ(entry.width, 0);
    EXPECT_EQ(entry.height, 0);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bitCount, 32);

    // The entry's id names the RT_ICON resource that holds the image bytes, and their size must
    // equal bytesInResource.
    const std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    ASSERT_EQ(image.size(), entry.bytesInResource);
    // 24 bytes cover the 8-byte signature, the 8 bytes of IHDR length and type, and the 4-byte
    // width and height at offset 16.
    ASSERT_GE(image.size(), 24u);
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Width and height of the PNG header, big-endian.
    EXPECT_EQ(image.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));
}

TEST(ProgramExportsTest, CompiledInPluginEntryPointsAreExportedByName) {
    // Loads without calling the entry point or loading dependencies, which is enough for
    // GetProcAddress to read the export table by name.
    HMODULE program = ::LoadLibraryExW(ProgramPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(program, nullptr);
    for (const char* name :
         {"CloudDocumentsPluginRegisterWithRegistrar", "CloudCorePluginRegisterWithRegistrar",
          "CloudCorePluginAddDependentPlugin"}) {
        EXPECT_NE(::GetProcAddress(program, name), nullptr) << name;
    }
    ::FreeLibrary(program);
}

}  // namespace
}  // namespace quillbarge::host
