// Redrawing a view that holds 100,000 lines, headless: the runtime module is
// driven as the interpreter drives it, then the window is resized and
// repainted 100 times on the GUI thread. Beside it, the same lines replayed
// in full into an image, as a view that replays its whole list on every
// paint would do.
//   gui_redraw_bench MODULE [short|long]
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OrvDisplayList.h"
#include "module_harness.h"

namespace {

using harness::ready;
using harness::wake;

bool longLines = false;
constexpr int LINES = 100000;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The same lines the view gets: short ones, or ones across the whole view.
void line(int i, double &x1, double &y1, double &x2, double &y2) {
    x1 = (i * 37) % 640;
    y1 = (i * 91) % 480;
    x2 = longLines ? (i * 53 + 320) % 640 : static_cast<int>(x1 + 13) % 640;
    y2 = longLines ? (i * 29 + 240) % 480 : static_cast<int>(y1 + 7) % 480;
}

void *worker(void *) {
    while (!ready) usleep(1000);
    CALL(oi_SetMainFileName)("redraw");
    CALL(oi_SetCurrentLineNumber)(1, "main");
    CALL(oi_OpenWindow)(0, 0, 640, 480, "w", "Redraw");
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < LINES; ++i) {
        double x1, y1, x2, y2;
        line(i, x1, y1, x2, y2);
        CALL(oi_DrawLine)(x1, y1, x2, y2, "w");
    }
    CALL(oi_WindowGet)("w", "width");
    printf("%s lines: %d issued and done in %.1f ms\n", longLines ? "long" : "short", LINES, since(start));

    double firstPaint = 0, resized = 0, each = 0;
    QMetaObject::invokeMethod(
        qApp,
        [&]() {
            QWidget *window = QApplication::topLevelWidgets().value(0);
            auto t = std::chrono::steady_clock::now();
            // grab() paints the whole window there and then.
            window->grab();
            firstPaint = since(t);
            t = std::chrono::steady_clock::now();
            window->resize(800, 600);
            window->grab();
            resized = since(t);
            t = std::chrono::steady_clock::now();
            for (int i = 0; i < 100; ++i) window->grab();
            each = since(t) / 100;
        },
        Qt::BlockingQueuedConnection);
    printf("first paint %.1f ms, resize to 800x600 and paint %.1f ms, one forced redraw %.2f ms\n", firstPaint, resized,
           each);

    // The whole list replayed for every paint.
    double replay = 0;
    QMetaObject::invokeMethod(
        qApp,
        [&]() {
            OrvDisplayList list;
            for (int i = 0; i < LINES; ++i) {
                double x1, y1, x2, y2;
                line(i, x1, y1, x2, y2);
                list.AddLine(x1, y1, x2, y2, SOLID_HIGH);
            }
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            auto t = std::chrono::steady_clock::now();
            for (int i = 0; i < 10; ++i) {
                QPainter painter(&image);
                list.Replay(painter, image.rect());
            }
            replay = since(t) / 10;
        },
        Qt::BlockingQueuedConnection);
    printf("replaying the whole list instead: %.1f ms per redraw\n", replay);
    fflush(stdout);
    OrvGuiRequest request{orvEXIT, 0};
    if (write(wake[1], &request, sizeof request) != sizeof request) _exit(1);
    return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    longLines = argc > 2 && strcmp(argv[2], "long") == 0;
    harness::run(argv[1], "gui_redraw_bench", worker);
}
