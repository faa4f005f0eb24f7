// Helpers for the shell tests on a real X server: pumping the message queue
// until something happened, real input from xdotool, and close requests sent
// as a window manager sends them.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Peeks and dispatches messages until done() holds; false if it never did
// (after a generous wait, so a broken layer fails instead of hanging).
bool pumpUntil(const std::function<bool()>& done);

// Runs xdotool with the arguments; true on success.
bool xdotool(const std::string& arguments);

// The X window id of the window titled exactly so, or 0.
unsigned long xWindowTitled(const std::string& title);

// A WM_DELETE_WINDOW client message to the window titled so; true if sent.
bool sendCloseRequest(const std::string& title);

// Quotes a text for the shell.
std::string shellQuote(const std::string& text);
