/* stampread SECONDS WIDTH HEIGHT ANGLE: reads the simulated camera's time stamp (REZERUDUD_STAMP)
 * back from the screen, where a full-screen live view shows a WIDTH x HEIGHT frame turned by ANGLE
 * degrees (a multiple of 90; at the program's start angle, 90, the chart's page stands upright). Woken by DAMAGE events on the root window, it reads the stamp's
 * cells and, each time a new stamp shows, takes now less the stamp's send time (CLOCK_MONOTONIC,
 * units of 100 us, 24 bits). Prints one latency in ms per line, then "shown N unreadable M". */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <math.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#define BITS 24

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: stampread SECONDS WIDTH HEIGHT ANGLE\n");
        return 2;
    }
    const double seconds = atof(argv[1]);
    const int fw = atoi(argv[2]), fh = atoi(argv[3]);
    const double angle = atof(argv[4]);
    Display* dpy = XOpenDisplay(NULL);
    int eventBase, errorBase;
    if (!dpy || !XDamageQueryExtension(dpy, &eventBase, &errorBase)) {
        fprintf(stderr, "stampread: no display with DAMAGE\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));

    /* Where each cell's centre lands: the view draws the frame's quad turned, then scaled so the
     * turned frame keeps its proportions in the screen (the live view's picture matrix). */
    const double th = angle * M_PI / 180.0, c = cos(th), s = sin(th);
    const double rw = fabs(fw * c) + fabs(fh * s), rh = fabs(fw * s) + fabs(fh * c);
    const double a = ((double)sh * rw) / ((double)sw * rh);
    int px[BITS], py[BITS], x0 = sw, y0 = sh, x1 = 0, y1 = 0;
    /* The stamp lies on the chart's portrait page (fh wide, fw tall), which the camera turns a
     * quarter into the frame: page pixel (px, py) is frame pixel (fw - 1 - py, px) (testchart's
     * framePointOfPage). */
    const int pw = fh, ph = fw;
    const int band = ph / 12 > 0 ? ph / 12 : 1;
    for (int b = 0; b < BITS; ++b) {
        /* The cells span the middle three quarters of the page's width (testchart's drawStamp). */
        const int cellX = pw / 8 + (int)((2LL * b + 1) * (pw - 2 * (pw / 8)) / (2 * BITS)), cellY = band / 2;
        const double u = (fw - 1 - cellY + 0.5) / fw, v = (cellX + 0.5) / fh;
        const double x = 2 * u - 1, y = 1 - 2 * v;
        const double X = a * (x * c - y * s), Y = x * s + y * c;
        px[b] = (int)((X + 1) / 2 * sw);
        py[b] = (int)((1 - Y) / 2 * sh);
        if (px[b] < 0 || px[b] >= sw || py[b] < 0 || py[b] >= sh) {
            fprintf(stderr, "stampread: cell %d off screen\n", b);
            return 1;
        }
        x0 = px[b] < x0 ? px[b] : x0;
        y0 = py[b] < y0 ? py[b] : y0;
        x1 = px[b] > x1 ? px[b] : x1;
        y1 = py[b] > y1 ? py[b] : y1;
    }

    Damage damage = XDamageCreate(dpy, root, XDamageReportNonEmpty);
    XSync(dpy, False);
    const double end = now() + seconds;
    long last = -1, shown = 0, unreadable = 0;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    while (now() < end) {
        int damaged = 0;
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == eventBase + XDamageNotify)
                damaged = 1;
        }
        if (!damaged) {
            poll(&pfd, 1, 50);
            continue;
        }
        XDamageSubtract(dpy, damage, None, None);
        XImage* img = XGetImage(dpy, root, x0, y0, x1 - x0 + 1, y1 - y0 + 1, AllPlanes, ZPixmap);
        const double t = now();
        if (!img)
            continue;
        long value = 0;
        int ok = 1;
        for (int b = 0; b < BITS && ok; ++b) {
            const unsigned long p = XGetPixel(img, px[b] - x0, py[b] - y0);
            const int g = (int)((p >> 8) & 0xff);
            if (g > 64 && g < 192)
                ok = 0;
            value = (value << 1) | (g >= 192);
        }
        XDestroyImage(img);
        if (!ok) {
            ++unreadable;
            continue;
        }
        if (value == last)
            continue;
        last = value;
        ++shown;
        const long long units = (long long)(t * 10000.0);
        const long age = (long)((units - value) & 0xFFFFFF);
        printf("%.1f\n", age / 10.0);
    }
    printf("shown %ld unreadable %ld\n", shown, unreadable);
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    return 0;
}
