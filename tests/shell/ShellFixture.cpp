// Shell test helpers: message pumping with a bounded wait, xdotool, the
// close-request helper.
#include "ShellFixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ChildProcess.h"

bool pumpUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool xdotool(const std::string& arguments) { return runCommand("xdotool " + arguments) == 0; }

unsigned long xWindowTitled(const std::string& title)
{
    int code = 0;
    const std::string id = commandOutput("xdotool search --name " + shellQuote("^" + title + "$"), &code);
    return code == 0 && !id.empty() ? std::strtoul(id.c_str(), nullptr, 10) : 0;
}

bool sendCloseRequest(const std::string& title)
{
    return runCommand(std::string(X11_CLOSE_REQUEST) + " --name " + shellQuote(title)) == 0;
}
