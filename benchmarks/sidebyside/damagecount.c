/* damagecount SECONDS: counts the frames drawn on the X screen over SECONDS, from DAMAGE events
 * on the root window. Prints "frames N area A events E seconds S": N counts bursts of damage
 * (events less than 4 ms apart belong to one frame), A the damaged area in screens (a full-screen
 * player damages one screen a frame), E the raw events. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 5.0;
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "damagecount: no display\n");
        return 1;
    }
    int eventBase, errorBase;
    if (!XDamageQueryExtension(dpy, &eventBase, &errorBase)) {
        fprintf(stderr, "damagecount: no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    const double screenArea = (double)DisplayWidth(dpy, DefaultScreen(dpy)) * DisplayHeight(dpy, DefaultScreen(dpy));
    Damage damage = XDamageCreate(dpy, root, XDamageReportRawRectangles);
    XSync(dpy, False);
    const double start = now(), end = start + seconds;
    double last = -1.0, area = 0.0;
    long frames = 0, events = 0;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != eventBase + XDamageNotify)
                continue;
            const double t = now();
            if (t >= end)
                break;
            const XDamageNotifyEvent* d = (const XDamageNotifyEvent*)&ev;
            ++events;
            area += (double)d->area.width * d->area.height;
            if (last < 0 || t - last > 0.004)
                ++frames;
            last = t;
        }
        const double left = end - now();
        if (left <= 0)
            break;
        poll(&pfd, 1, (int)(left * 1000) + 1);
    }
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    printf("frames %ld area %.1f events %ld seconds %.3f\n", frames, area / screenArea, events, seconds);
    return 0;
}
