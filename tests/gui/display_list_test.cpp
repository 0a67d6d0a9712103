// The display list replayed into an image: the pixel rules of every command
// kind, patterns aligned to the origin, colours and alpha, the skipping of
// entries outside the painted area, and coordinates no screen could show.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "OrvDisplayList.h"

namespace {

int failures = 0;

void check(bool ok, const char *what, const std::string &detail = "") {
    if (ok) return;
    ++failures;
    fprintf(stderr, "FAIL: %s %s\n", what, detail.c_str());
}

const QRgb WHITE = qRgb(255, 255, 255);

QImage render(const OrvDisplayList &list, const QRect &update = QRect(0, 0, 200, 200)) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(WHITE);
    QPainter painter(&image);
    list.Replay(painter, update);
    return image;
}

std::string colour(QRgb c) {
    char text[48];
    snprintf(text, sizeof text, "(%d,%d,%d,%d)", qRed(c), qGreen(c), qBlue(c), qAlpha(c));
    return text;
}

// Pixels expected to be `want` (or anything but white when `want` is 0).
struct Probe {
    int x, y;
    QRgb want;
};
void expect(const QImage &image, const char *what, std::initializer_list<Probe> probes) {
    for (const Probe &p : probes) {
        QRgb got = image.pixel(p.x, p.y);
        bool ok = p.want ? got == p.want : got != WHITE;
        char where[96];
        snprintf(where, sizeof where, "at %d,%d: got %s want %s", p.x, p.y, colour(got).c_str(),
                 p.want ? colour(p.want).c_str() : "not white");
        check(ok, what, where);
    }
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QRgb BLACK = qRgb(0, 0, 0), RED = qRgb(255, 0, 0), BLUE = qRgb(0, 0, 255);

    {  // Rectangles: fill and outline both include the right and bottom edges.
        OrvDisplayList list;
        list.AddRect(10, 10, 20, 15, true, SOLID_HIGH);
        list.AddRect(40, 20, 30, 10, false, SOLID_HIGH);  // corners in any order
        QImage image = render(list);
        expect(image, "filled rect",
               {{10, 10, BLACK}, {20, 15, BLACK}, {15, 12, BLACK}, {21, 15, WHITE}, {20, 16, WHITE}, {9, 10, WHITE}});
        expect(image, "outline rect",
               {{30, 10, BLACK}, {40, 20, BLACK}, {35, 10, BLACK}, {40, 15, BLACK}, {35, 15, WHITE}, {41, 20, WHITE}});
    }
    {  // Lines include both ends; a dot is one pixel.
        OrvDisplayList list;
        list.AddLine(0, 30, 49, 30, SOLID_HIGH);
        list.AddLine(5, 40, 5, 40, SOLID_HIGH);
        QImage image = render(list);
        expect(image, "line", {{0, 30, BLACK}, {49, 30, BLACK}, {50, 30, WHITE}, {0, 31, WHITE}});
        expect(image, "dot", {{5, 40, BLACK}, {4, 40, WHITE}, {6, 40, WHITE}, {5, 39, WHITE}, {5, 41, WHITE}});
    }
    {  // Circles: filled ones cover their inside, outlines only the ring.
        OrvDisplayList list;
        list.AddEllipse(50, 50, 10, 10, true, SOLID_HIGH);
        list.AddEllipse(120, 50, 10, 10, false, SOLID_HIGH);
        list.AddEllipse(50, 120, 20, 5, true, SOLID_HIGH);
        list.AddEllipse(150, 150, -3, 4, true, SOLID_HIGH);  // no radius: nothing
        QImage image = render(list);
        expect(image, "filled circle",
               {{50, 50, BLACK}, {50, 41, BLACK}, {59, 50, BLACK}, {50, 38, WHITE}, {62, 50, WHITE}});
        expect(image, "outline circle", {{120, 50, WHITE}, {110, 50, BLACK}, {130, 50, BLACK}, {120, 40, BLACK}});
        expect(image, "ellipse", {{32, 120, BLACK}, {68, 120, BLACK}, {50, 124, BLACK}, {50, 128, WHITE}});
        expect(image, "negative radius", {{150, 150, WHITE}});
    }
    {  // Colours apply from their entry on; low colour fills with the low pattern.
        OrvDisplayList list;
        list.AddRect(0, 0, 9, 9, true, SOLID_HIGH);
        list.AddColor(true, QColor(255, 0, 0));
        list.AddColor(false, QColor(0, 0, 255));
        list.AddRect(20, 0, 29, 9, true, SOLID_HIGH);
        list.AddRect(40, 0, 49, 9, true, SOLID_LOW);
        QImage image = render(list);
        expect(image, "colour order", {{5, 5, BLACK}, {25, 5, RED}, {45, 5, BLUE}});
        check(list.Current().high == qRgba(255, 0, 0, 255), "current high colour");
    }
    {  // Patterns: set bits high, clear bits low, aligned to the origin, not to the shape.
        OrvDisplayList list;
        list.AddColor(true, QColor(255, 0, 0));
        list.AddColor(false, QColor(0, 0, 255));
        list.AddRect(0, 0, 7, 7, true, MIXED_COLORS);
        list.AddRect(17, 0, 24, 7, true, MIXED_COLORS);
        const OrvPattern stripes = {0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0, 0xf0};
        list.AddRect(40, 0, 55, 7, true, stripes);
        list.AddLine(0, 20, 15, 20, stripes);
        QImage image = render(list);
        expect(image, "checkered", {{0, 0, RED}, {1, 0, BLUE}, {0, 1, BLUE}, {1, 1, RED}, {7, 7, RED}});
        expect(image, "checkered aligned to the origin", {{17, 0, BLUE}, {18, 0, RED}, {24, 7, BLUE}, {23, 7, RED}});
        expect(image, "custom pattern", {{40, 0, RED}, {43, 0, RED}, {44, 0, BLUE}, {48, 3, RED}, {55, 7, BLUE}});
        expect(image, "patterned line", {{0, 20, RED}, {4, 20, BLUE}, {8, 20, RED}});
    }
    {  // Any number of distinct patterns: each shape keeps its own.
        OrvDisplayList list;
        list.AddColor(true, QColor(255, 0, 0));
        list.AddColor(false, QColor(0, 0, 255));
        for (int i = 0; i < 70000; ++i) {
            const OrvPattern p = {
                static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16), 0, 0, 0, 0, 0};
            list.AddRect(96, 96, 103, 103, true, p);
        }
        QImage image = render(list);
        // The last pattern, 69999 = 0x01116f: row 0 is 0x6f, row 1 0x11, row 2 0x01.
        expect(image, "the 70,000th pattern",
               {{96, 96, BLUE},
                {97, 96, RED},
                {99, 96, BLUE},
                {103, 96, RED},
                {99, 97, RED},
                {98, 97, BLUE},
                {103, 98, RED},
                {102, 98, BLUE},
                {103, 99, BLUE}});
    }
    {  // Alpha blends over what is below.
        OrvDisplayList list;
        list.AddColor(true, QColor(255, 0, 0, 128));
        list.AddRect(0, 0, 9, 9, true, SOLID_HIGH);
        QRgb got = render(list).pixel(5, 5);
        check(qRed(got) == 255 && std::abs(qGreen(got) - 127) <= 2 && std::abs(qBlue(got) - 127) <= 2, "alpha",
              colour(got));
    }
    {  // Entries outside the painted area are skipped; state entries never are.
        OrvDisplayList list;
        list.AddRect(0, 0, 9, 9, true, SOLID_HIGH);
        list.AddColor(true, QColor(255, 0, 0));
        list.AddRect(100, 100, 109, 109, true, SOLID_HIGH);
        QImage image = render(list, QRect(95, 95, 20, 20));
        expect(image, "outside the update", {{5, 5, WHITE}});
        expect(image, "inside the update", {{105, 105, RED}});
    }
    {  // Text: UTF-8 texts are drawn at their baseline; a bigger font is taller.
        OrvDisplayList list;
        QRect small = list.AddText(10, 30, QString::fromUtf8("Grüße 東京"), SOLID_HIGH);
        QFont big = OrvDisplayList::PlainFont();
        big.setPixelSize(40);
        list.AddFont(big);
        QRect large = list.AddText(10, 100, QString::fromUtf8("Hg"), SOLID_HIGH);
        check(large.height() > 2 * small.height(), "font size changes the text box");
        QImage image = render(list);
        int inked = 0;
        for (int y = small.top(); y <= small.bottom(); ++y)
            for (int x = std::max(0, small.left()); x <= small.right() && x < 200; ++x)
                inked += image.pixel(x, y) != WHITE;
        check(inked > 30, "text is drawn", std::to_string(inked));
        int below = 0;
        for (int x = 0; x < 200; ++x) below += image.pixel(x, 45) != WHITE;
        check(below == 0, "nothing below the small text's box");
    }
    {  // Images: natural size at a point, scaled (nearest pixel) into a rectangle.
        QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
        tile.setPixel(0, 0, RED);
        tile.setPixel(1, 0, qRgb(0, 255, 0));
        tile.setPixel(0, 1, BLUE);
        tile.setPixel(1, 1, BLACK);
        OrvDisplayList list;
        list.AddImage(tile, QRectF(10, 10, 0, 0), true);
        list.AddImage(tile, QRectF(QPointF(20, 20), QPointF(23, 23)), false);
        QImage image = render(list);
        expect(image, "image at a point", {{10, 10, RED}, {11, 10, qRgb(0, 255, 0)}, {11, 11, BLACK}, {12, 12, WHITE}});
        expect(image, "image in a rectangle",
               {{20, 20, RED}, {21, 21, RED}, {22, 20, qRgb(0, 255, 0)}, {23, 23, BLACK}, {24, 24, WHITE}});
    }
    {  // Curves: the outline passes through its end points, the fill covers inside.
        OrvDisplayList list;
        const QPointF outline[4] = {{0, 50}, {0, 0}, {50, 0}, {50, 50}};
        const QPointF filled[4] = {{100, 50}, {100, 0}, {150, 0}, {150, 50}};
        list.AddCurve(outline, false, SOLID_HIGH);
        list.AddCurve(filled, true, SOLID_HIGH);
        QImage image = render(list);
        expect(image, "curve outline", {{0, 50, BLACK}, {25, 40, WHITE}});
        expect(image, "curve fill", {{125, 40, BLACK}, {125, 5, WHITE}});
    }
    {  // Coordinates no screen could show, and no numbers at all, draw quickly or not at all.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        OrvDisplayList list;
        auto start = std::chrono::steady_clock::now();
        list.AddLine(0, 0, 1e9, 1e9, SOLID_HIGH);
        list.AddLine(nan, nan, -1e300, 1e300, SOLID_HIGH);
        list.AddEllipse(100, 100, 1e9, 1e9, true, SOLID_HIGH);
        list.AddEllipse(nan, 0, nan, 5, false, SOLID_HIGH);
        list.AddRect(-1e9, -1e9, 1e9, 1e9, false, SOLID_HIGH);
        list.AddRect(nan, nan, nan, nan, true, SOLID_HIGH);
        const QPointF curve[4] = {{0, 0}, {1e12, -1e12}, {nan, 0}, {5, 5}};
        list.AddCurve(curve, true, SOLID_HIGH);
        list.AddText(1e15, -1e15, "far away", SOLID_HIGH);
        render(list);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        check(seconds < 2, "absurd coordinates replay quickly", std::to_string(seconds));
    }
    {  // Clearing keeps the state for what comes after.
        OrvDisplayList list;
        list.AddColor(true, QColor(255, 0, 0));
        list.AddRect(0, 0, 9, 9, true, SOLID_HIGH);
        list.Clear();
        check(list.Count() == 0, "cleared");
        check(list.Current().high == qRgba(255, 0, 0, 255), "state survives a clear");
        expect(render(list), "nothing drawn after a clear", {{5, 5, WHITE}});
    }
    if (failures) fprintf(stderr, "%d failures\n", failures);
    return failures ? 1 : 0;
}
