#pragma once
// The test display split into two RandR monitors side by side for as long as the object lives:
// the left half (primary, holding the display's output) and the right half (no output).
// Tests that include this link Xrandr.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace zorvik::test_support {

class SplitMonitors {
public:
    explicit SplitMonitors(Display* d) : d_(d), root_(DefaultRootWindow(d)) {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, root_, &a);
        half = a.width / 2;
        height = a.height;
        XRRScreenResources* res = XRRGetScreenResources(d_, root_);
        add("zorvik-left", 0, res && res->noutput > 0 ? &res->outputs[0] : nullptr, true);
        add("zorvik-right", half, nullptr, false);
        if (res) XRRFreeScreenResources(res);
        XSync(d_, False);
    }
    ~SplitMonitors() {
        for (const char* n : {"zorvik-left", "zorvik-right"}) XRRDeleteMonitor(d_, root_, XInternAtom(d_, n, False));
        XSync(d_, False);
    }
    SplitMonitors(const SplitMonitors&) = delete;
    SplitMonitors& operator=(const SplitMonitors&) = delete;

    int half = 0;  // each monitor's width; the right one starts here
    int height = 0;

private:
    void add(const char* name, int x, RROutput* output, bool primary) {
        XRRMonitorInfo* m = XRRAllocateMonitor(d_, output ? 1 : 0);
        m->name = XInternAtom(d_, name, False);
        m->primary = primary;
        m->x = x;
        m->y = 0;
        m->width = half;
        m->height = height;
        m->mwidth = half / 4;
        m->mheight = height / 4;
        if (output) m->outputs[0] = *output;
        XRRSetMonitor(d_, root_, m);
        XRRFreeMonitors(m);
    }

    Display* d_;
    Window root_;
};

}  // namespace zorvik::test_support
