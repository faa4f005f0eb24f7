// Asks a top-level X window to close the way a window manager does: a
// WM_DELETE_WINDOW client message, sent only if the window takes part in
// that protocol. Usage: x11_close_request (--name TITLE | WINDOW-ID)
// Exit codes: 0 sent, 1 no such window, 2 usage or no display,
// 3 the window does not take part in WM_DELETE_WINDOW.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static int titleIs(Display* display, Window window, const char* title)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = NULL;
    int same = 0;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &value) == Success &&
        value) {
        same = strcmp((const char*)value, title) == 0;
        XFree(value);
        if (same)
            return 1;
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name) {
        same = strcmp(name, title) == 0;
        XFree(name);
    }
    return same;
}

// Depth-first, so a window manager's frame around the client is looked into.
static Window findByTitle(Display* display, Window parent, const char* title)
{
    Window root, up, *children = NULL;
    unsigned int count = 0;
    Window found = None;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        if (titleIs(display, children[i], title))
            found = children[i];
        else
            found = findByTitle(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

static int takesDeleteWindow(Display* display, Window window, Atom deleteWindow)
{
    Atom* protocols = NULL;
    int count = 0, found = 0;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            if (protocols[i] == deleteWindow)
                found = 1;
        XFree(protocols);
    }
    return found;
}

int main(int argc, char** argv)
{
    const char* title = NULL;
    Window window = None;
    if (argc == 3 && strcmp(argv[1], "--name") == 0)
        title = argv[2];
    else if (argc == 2)
        window = (Window)strtoul(argv[1], NULL, 0);
    else {
        fprintf(stderr, "usage: %s (--name TITLE | WINDOW-ID)\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "x11_close_request: cannot open display\n");
        return 2;
    }
    // A window that is still being made gets a few seconds to appear.
    if (title) {
        for (int tries = 0; tries < 200 && window == None; ++tries) {
            window = findByTitle(display, DefaultRootWindow(display), title);
            if (window == None) {
                struct timespec pause = {0, 50 * 1000 * 1000};
                nanosleep(&pause, NULL);
            }
        }
    }
    if (window == None) {
        fprintf(stderr, "x11_close_request: no window %s\n", title ? title : argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!takesDeleteWindow(display, window, deleteWindow)) {
        fprintf(stderr, "x11_close_request: window 0x%lx does not take WM_DELETE_WINDOW\n", window);
        XCloseDisplay(display);
        return 3;
    }

    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
