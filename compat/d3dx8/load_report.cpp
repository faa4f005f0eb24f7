#include "load_report.h"

#include "printable_name.h"

#include <windows.h>

namespace compat {

namespace {

constexpr std::size_t kShownMessageBytes = 1024;

// The message's first and last part and its length, as a name is shortened.
std::string shortenedMessage(const std::string& message)
{
    const std::size_t keep = kShownMessageBytes / 2;
    std::size_t head = keep;
    while (head > 0 && (static_cast<unsigned char>(message[head]) & 0xC0) == 0x80)
        --head;
    std::size_t tail = message.size() - keep;
    while (tail < message.size() && (static_cast<unsigned char>(message[tail]) & 0xC0) == 0x80)
        ++tail;
    return message.substr(0, head) + "... (" + std::to_string(message.size()) + " bytes) ..." + message.substr(tail);
}

#ifdef _WIN32
// Looked for at the first line only, so a quiet start never touches the
// console. A program of the windows subsystem started from a console has no
// standard handles of its own; it may write to its parent's console.
HANDLE standardError()
{
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle && handle != INVALID_HANDLE_VALUE)
        return handle;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return nullptr;
    handle = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}
#endif

}  // namespace

void reportLine(const std::string& message)
{
    // Names from files (texture names in a model, the model's own words)
    // come with the message: none may write control characters.
    // A name inside a message (a model's own words) is shortened with the
    // message, its start and end kept.
    const std::string shown = message.size() > kShownMessageBytes ? shortenedMessage(message) : message;
    const std::string line = "d3dx8: " + printableName(shown) + "\n";
    OutputDebugStringA(line.c_str());
#ifdef _WIN32
    static const HANDLE handle = standardError();
    DWORD written = 0;
    if (handle)
        WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
#endif
}

}  // namespace compat
