// The drawing commands of one view, in the order the program gave them.
//
// Entries are small and of one size; what does not fit (texts, fonts,
// patterns, images, the control points of curves) lives in side tables that
// entries point into by index. Every entry knows the box of pixels it can
// touch, so a replay skips what lies outside the area being painted. The list
// replays into any QPainter: the screen, an image, a printer.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

// An 8×8 two-colour mask: bit set paints the high colour, bit clear the low
// colour; row i is byte i, the leftmost pixel its top bit.
using OrvPattern = std::array<uint8_t, 8>;
constexpr OrvPattern SOLID_HIGH = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr OrvPattern SOLID_LOW = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr OrvPattern MIXED_COLORS = {0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55};

class OrvDisplayList {
public:
    enum Kind : uint8_t {
        Text,
        Line,
        EllipseOutline,
        EllipseFill,
        RectOutline,
        RectFill,
        HighColor,
        LowColor,
        CurveOutline,
        CurveFill,
        ImageAt,
        ImageIn,
        Font,
    };

    // The state a replay carries from entry to entry.
    struct State {
        QRgb high = qRgba(0, 0, 0, 255);
        QRgb low = qRgba(216, 216, 216, 255);
        int font = -1;  // index into the font table, -1 for the plain font
    };

    OrvDisplayList();

    // Appending; each returns the rectangle of pixels the new entry can touch
    // (empty when it touches none). Coordinates are view coordinates.
    QRect AddText(double x, double y, const QString &text, const OrvPattern &pattern);
    QRect AddLine(double x1, double y1, double x2, double y2, const OrvPattern &pattern);
    QRect AddEllipse(double x, double y, double rx, double ry, bool filled, const OrvPattern &pattern);
    QRect AddRect(double x1, double y1, double x2, double y2, bool filled, const OrvPattern &pattern);
    QRect AddCurve(const QPointF points[4], bool filled, const OrvPattern &pattern);
    QRect AddImage(const QImage &image, const QRectF &target, bool atPoint);
    void AddColor(bool high, const QColor &colour);
    void AddFont(const QFont &font);
    void Clear();

    // The state after the last entry: what later drawing will use.
    const State &Current() const { return current; }
    QFont CurrentFont() const { return fontAt(current.font); }
    static QFont PlainFont();

    size_t Count() const { return entries.size(); }

    // Paints entries [from, to) into `painter`, skipping those whose box misses
    // `update`; `state` is the state before `from` and is left as it is after
    // `to`. The painter's clipping is the caller's.
    void Replay(QPainter &painter, const QRect &update, State &state, size_t from, size_t to) const;
    // The whole list from the start.
    void Replay(QPainter &painter, const QRect &update) const {
        State state;
        Replay(painter, update, state, 0, entries.size());
    }

private:
    struct Entry {
        Kind kind;
        uint32_t pattern = 0;  // index into the pattern table
        uint32_t arg = 0;      // colour, or index into the text, font, image or curve table
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int32_t left = 0, top = 0, right = -1, bottom = -1;  // pixels touched, inclusive
    };
    static_assert(sizeof(Entry) == 44, "display list entries stay compact");

    QRect push(Entry entry, double left, double top, double right, double bottom);
    uint32_t patternIndex(const OrvPattern &pattern);
    QFont fontAt(int index) const;
    // A brush painting `pattern` in the two colours, aligned to the view's origin.
    QBrush brushFor(uint32_t pattern, QRgb high, QRgb low) const;

    std::vector<Entry> entries;
    std::vector<QString> texts;
    std::vector<QFont> fonts;
    std::vector<OrvPattern> patterns;
    QHash<quint64, uint32_t> patternIndexes;
    QHash<QFont, int> fontIndexes;
    std::vector<QImage> images;
    std::vector<std::array<QPointF, 4>> curves;
    State current;
    // Textures already made, by pattern and colours. Rebuilt freely.
    mutable QHash<QByteArray, QBrush> textures;
};
