/*
 * Records drawing calls as fixed-size entries and later paints them through a QPainter. The Add
 * functions clamp their input, put bulky data in side tables and, for shapes, text and images,
 * store a pixel box that is also returned. Colour and font entries carry no box; they change the
 * state that later entries are drawn with, so order matters. Replay walks a range of entries,
 * keeps that state up to date even for parts it does not paint, and gets its brushes from a cache.
 * Indexes stored in entries hold until Clear, which empties entries and tables together but keeps
 * the fonts.
 */
#include "OrvDisplayList.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Coordinates beyond this are outside any screen; keeping them here keeps
// Qt's fixed-point rasteriser in range whatever a program passes.
constexpr double LIMIT = 1e6;

// NaN becomes 0 and infinities end at the limit, so the later casts to int32_t stay in range. NaN
// needs its own test because std::clamp would pass it on.
double coord(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, -LIMIT, LIMIT);
}

// A negative or NaN radius gives -1, which AddEllipse takes as a sign to add no entry. Zero is a
// valid radius.
double radius(double v) {
    if (std::isnan(v) || v < 0) return -1;  // nothing to draw
    return std::min(v, LIMIT);
}

int32_t floorPixel(double v) { return static_cast<int32_t>(std::floor(v)); }
int32_t ceilPixel(double v) { return static_cast<int32_t>(std::ceil(v)); }

QColor colourOf(QRgb rgba) { return QColor::fromRgba(rgba); }

}  // namespace

namespace {

// Packs the eight mask bytes into one integer for hashing. The number depends on the machine's
// byte order, so it serves only as a key in memory.
quint64 patternKey(const OrvPattern &pattern) {
    quint64 key;
    memcpy(&key, pattern.data(), sizeof key);
    return key;
}

}  // namespace

// Index 0 must be SOLID_HIGH: it is the default pattern of an Entry, and Replay draws text with
// it. Clear restores the same arrangement.
OrvDisplayList::OrvDisplayList() {
    patterns.push_back(SOLID_HIGH);
    patternIndexes.insert(patternKey(SOLID_HIGH), 0);
}

QFont OrvDisplayList::PlainFont() {
    // Sizes are pixels, so text measures the same on every screen.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

// Any index outside the table, including the -1 of a fresh State, gives the plain font.
QFont OrvDisplayList::fontAt(int index) const {
    return index >= 0 && static_cast<size_t>(index) < fonts.size() ? fonts[index] : PlainFont();
}

// Equal patterns share one index, so Replay can tell from the index alone that its pen or brush
// still fits.
uint32_t OrvDisplayList::patternIndex(const OrvPattern &pattern) {
    const quint64 key = patternKey(pattern);
    auto found = patternIndexes.constFind(key);
    if (found != patternIndexes.constEnd()) return *found;
    const auto index = static_cast<uint32_t>(patterns.size());
    patterns.push_back(pattern);
    patternIndexes.insert(key, index);
    return index;
}

// Rounds outwards, so the box may be too large but not too small. A span from 10 to 30.5 becomes 9
// to 32, both ends included.
QRect OrvDisplayList::push(Entry entry, double left, double top, double right, double bottom) {
    // One pixel of slack on each side covers rounding in the rasteriser.
    entry.left = floorPixel(left) - 1;
    entry.top = floorPixel(top) - 1;
    entry.right = ceilPixel(right) + 1;
    entry.bottom = ceilPixel(bottom) + 1;
    entries.push_back(entry);
    return QRect(QPoint(entry.left, entry.top), QPoint(entry.right, entry.bottom));
}

QRect OrvDisplayList::AddText(double x, double y, const QString &text, const OrvPattern &pattern) {
    // Returns before any table is touched, so empty text leaves neither an entry nor a stored
    // string.
    if (text.isEmpty()) return QRect();
    Entry e{Text};
    e.pattern = patternIndex(pattern);
    e.arg = static_cast<uint32_t>(texts.size());
    e.x1 = static_cast<float>(coord(x));
    e.y1 = static_cast<float>(coord(y));
    texts.push_back(text);
    // Measures with the font in force now, the one Replay will have reached at this entry; a font
    // must therefore be added before its text. y is the baseline: with ascent 12 and descent 4 the
    // slack is 8, and y = 100 gives a span of 80 to 112 before push widens it.
    QFontMetricsF metrics(fontAt(current.font));
    QRectF box = metrics.boundingRect(text);
    // Italic overhang and accents reach past the advance; allow for them.
    double slack = metrics.height() / 2;
    return push(e, e.x1 + std::min(0.0, box.left()) - slack, e.y1 - metrics.ascent() - slack,
                e.x1 + std::max(box.right(), metrics.horizontalAdvance(text)) + slack,
                e.y1 + metrics.descent() + slack);
}

QRect OrvDisplayList::AddLine(double x1, double y1, double x2, double y2, const OrvPattern &pattern) {
    Entry e{Line};
    e.pattern = patternIndex(pattern);
    e.x1 = static_cast<float>(coord(x1));
    e.y1 = static_cast<float>(coord(y1));
    e.x2 = static_cast<float>(coord(x2));
    e.y2 = static_cast<float>(coord(y2));
    // The box is taken from the stored floats, not the arguments, so it matches what Replay draws.
    // The ends may come in any order.
    return push(e, std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2));
}

QRect OrvDisplayList::AddEllipse(double x, double y, double rx, double ry, bool filled, const OrvPattern &pattern) {
    rx = radius(rx);
    ry = radius(ry);
    // Tested before the pattern is looked up, so a rejected ellipse leaves no trace in the list.
    if (rx < 0 || ry < 0) return QRect();
    Entry e{filled ? EllipseFill : EllipseOutline};
    e.pattern = patternIndex(pattern);
    e.x1 = static_cast<float>(coord(x));
    e.y1 = static_cast<float>(coord(y));
    e.x2 = static_cast<float>(rx);
    e.y2 = static_cast<float>(ry);
    return push(e, e.x1 - e.x2, e.y1 - e.y2, e.x1 + e.x2, e.y1 + e.y2);
}

QRect OrvDisplayList::AddRect(double x1, double y1, double x2, double y2, bool filled, const OrvPattern &pattern) {
    Entry e{filled ? RectFill : RectOutline};
    e.pattern = patternIndex(pattern);
    // Corners in any order give the rectangle between them.
    e.x1 = static_cast<float>(std::min(coord(x1), coord(x2)));
    e.y1 = static_cast<float>(std::min(coord(y1), coord(y2)));
    e.x2 = static_cast<float>(std::max(coord(x1), coord(x2)));
    e.y2 = static_cast<float>(std::max(coord(y1), coord(y2)));
    return push(e, e.x1, e.y1, e.x2, e.y2);
}

QRect OrvDisplayList::AddCurve(const QPointF points[4], bool filled, const OrvPattern &pattern) {
    Entry e{filled ? CurveFill : CurveOutline};
    e.pattern = patternIndex(pattern);
    e.arg = static_cast<uint32_t>(curves.size());
    std::array<QPointF, 4> p;
    // Starts inside out. Since the points are clamped to the same limits, the first one already
    // sets all four sides.
    double left = LIMIT, top = LIMIT, right = -LIMIT, bottom = -LIMIT;
    for (int i = 0; i < 4; ++i) {
        p[i] = QPointF(coord(points[i].x()), coord(points[i].y()));
        // A Bézier curve stays inside the box of its control points.
        left = std::min(left, p[i].x());
        top = std::min(top, p[i].y());
        right = std::max(right, p[i].x());
        bottom = std::max(bottom, p[i].y());
    }
    curves.push_back(p);
    return push(e, left, top, right, bottom);
}

QRect OrvDisplayList::AddImage(const QImage &image, const QRectF &target, bool atPoint) {
    Entry e{atPoint ? ImageAt : ImageIn};
    e.arg = static_cast<uint32_t>(images.size());
    e.x1 = static_cast<float>(coord(target.left()));
    e.y1 = static_cast<float>(coord(target.top()));
    // x2 and y2 name the last pixel covered: an image 16 wide at x = 10 ends at 25. Replay adds
    // the 1 back for a scaled image, so a target whose right() is 25 also covers pixel 25.
    if (atPoint) {
        e.x2 = e.x1 + static_cast<float>(image.width()) - 1;
        e.y2 = e.y1 + static_cast<float>(image.height()) - 1;
    } else {
        e.x2 = static_cast<float>(coord(target.right()));
        e.y2 = static_cast<float>(coord(target.bottom()));
    }
    images.push_back(image);
    return push(e, std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2));
}

// Bypasses push, so the entry keeps its empty default box; Replay must handle it before testing
// boxes.
void OrvDisplayList::AddColor(bool high, const QColor &colour) {
    Entry e{high ? HighColor : LowColor};
    e.arg = colour.rgba();
    entries.push_back(e);
    (high ? current.high : current.low) = e.arg;
}

void OrvDisplayList::AddFont(const QFont &font) {
    Entry e{Font};
    // Fonts repeat (every clear appends the current one): share the copies.
    int index = fontIndexes.value(font, -1);
    if (index < 0) {
        index = static_cast<int>(fonts.size());
        fonts.push_back(font);
        fontIndexes.insert(font, index);
    }
    e.arg = static_cast<uint32_t>(index);
    entries.push_back(e);
    current.font = index;
}

// The current state is left alone, but a replay of the whole list starts from a default State.
// Colours and font set earlier therefore count there only if they are appended again.
void OrvDisplayList::Clear() {
    entries.clear();
    texts.clear();
    images.clear();
    curves.clear();
    // No entry names a pattern any more; the font table stays, since the
    // state after a clear names its font.
    patterns.assign(1, SOLID_HIGH);
    patternIndexes.clear();
    patternIndexes.insert(patternKey(SOLID_HIGH), 0);
    textures.clear();
}

QBrush OrvDisplayList::brushFor(uint32_t index, QRgb high, QRgb low) const {
    const OrvPattern &pattern = patterns[index];
    if (pattern == SOLID_HIGH) return QBrush(colourOf(high));
    if (pattern == SOLID_LOW) return QBrush(colourOf(low));
    // The key is 16 bytes: the pattern, then both colours. It holds the pattern itself rather than
    // its index, so equal keys mean equal textures.
    QByteArray key(reinterpret_cast<const char *>(pattern.data()), 8);
    key.append(reinterpret_cast<const char *>(&high), sizeof high);
    key.append(reinterpret_cast<const char *>(&low), sizeof low);
    auto found = textures.constFind(key);
    if (found != textures.constEnd()) return *found;
    // The top bit is the leftmost pixel: a row of 0xaa starts high, then low, and so on.
    QImage texture(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texture.setPixel(x, y, (pattern[y] >> (7 - x)) & 1 ? high : low);
    QBrush brush(texture);
    // Bounds the cache by dropping it whole. The brush just made is a local copy and survives.
    if (textures.size() > 1024) textures.clear();
    textures.insert(key, brush);
    return brush;
}

// A list can be painted in pieces by passing the same state on: entries 0 to 5, then 5 to 9, paint
// as one run would. `to` is cut to the list's length, and a `from` at or past it paints nothing.
void OrvDisplayList::Replay(QPainter &painter, const QRect &update, State &state, size_t from, size_t to) const {
    to = std::min(to, entries.size());
    const int32_t uLeft = update.left(), uTop = update.top(), uRight = update.right(), uBottom = update.bottom();
    // The painter is not saved or restored: its hint, composition mode, font, pen and brush stay
    // changed for the caller.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setFont(fontAt(state.font));
    // The pen and brush last set, so that runs of like entries set them once.
    int64_t penPattern = -1, brushPattern = -1;
    QRgb penHigh = 0, penLow = 0, brushHigh = 0, brushLow = 0;
    auto usePen = [&](uint32_t pattern) {
        if (penPattern == pattern && penHigh == state.high && penLow == state.low) return;
        painter.setPen(QPen(brushFor(pattern, state.high, state.low), 1));
        penPattern = pattern;
        penHigh = state.high;
        penLow = state.low;
    };
    auto useBrush = [&](uint32_t pattern) {
        if (brushPattern != pattern || brushHigh != state.high || brushLow != state.low) {
            painter.setBrush(brushFor(pattern, state.high, state.low));
            brushPattern = pattern;
            brushHigh = state.high;
            brushLow = state.low;
        }
        // Fills are drawn without an outline. Forgetting the pen makes the next outline set it
        // again; outlines do the same with the brush.
        painter.setPen(Qt::NoPen);
        penPattern = -1;
    };
    for (size_t i = from; i < to; ++i) {
        const Entry &e = entries[i];
        switch (e.kind) {
            // State entries take effect before the box test. Skipping one would give later,
            // visible entries the wrong colour or font.
            case HighColor: state.high = e.arg; continue;
            case LowColor: state.low = e.arg; continue;
            case Font:
                state.font = static_cast<int>(e.arg);
                painter.setFont(fontAt(state.font));
                continue;
            default: break;
        }
        // Both boxes include their edges, so touching counts: with an update ending at 99, a box
        // starting at 99 is painted and one starting at 100 is skipped.
        if (e.right < uLeft || e.left > uRight || e.bottom < uTop || e.top > uBottom) continue;
        switch (e.kind) {
            case Text:
                // Text takes the solid high colour, whatever pattern its entry names.
                usePen(0);
                painter.drawText(QPointF(e.x1, e.y1), texts[e.arg]);
                break;
            case Line:
                usePen(e.pattern);
                if (e.x1 == e.x2 && e.y1 == e.y2)
                    painter.drawPoint(QPointF(e.x1, e.y1));
                else
                    painter.drawLine(QPointF(e.x1, e.y1), QPointF(e.x2, e.y2));
                break;
            case EllipseOutline:
                usePen(e.pattern);
                painter.setBrush(Qt::NoBrush);
                brushPattern = -1;
                painter.drawEllipse(QRectF(e.x1 - e.x2, e.y1 - e.y2, 2 * e.x2, 2 * e.y2));
                break;
            case EllipseFill:
                // With centre 10 and radius 5 the outline runs through pixels 5 to 15; the
                // half-pixel margin makes the fill 11 wide, from 4.5 to 15.5.
                useBrush(e.pattern);
                // The filled shape covers the same pixels as its outline.
                painter.drawEllipse(QRectF(e.x1 - e.x2 - 0.5, e.y1 - e.y2 - 0.5, 2 * e.x2 + 1, 2 * e.y2 + 1));
                break;
            case RectOutline:
                usePen(e.pattern);
                painter.setBrush(Qt::NoBrush);
                brushPattern = -1;
                // A one-pixel pen strokes right and below the edge: the outline
                // runs through both corner pixels.
                painter.drawRect(QRectF(e.x1, e.y1, e.x2 - e.x1, e.y2 - e.y1));
                break;
            case RectFill: {
                // The fill includes the right and bottom edges.
                QRect r(QPoint(static_cast<int>(std::lround(e.x1)), static_cast<int>(std::lround(e.y1))),
                        QPoint(static_cast<int>(std::lround(e.x2)), static_cast<int>(std::lround(e.y2))));
                // fillRect takes its brush directly, so the remembered pen and brush remain valid.
                painter.fillRect(r, brushFor(e.pattern, state.high, state.low));
                break;
            }
            case CurveOutline:
            case CurveFill: {
                const auto &p = curves[e.arg];
                QPainterPath path(p[0]);
                path.cubicTo(p[1], p[2], p[3]);
                if (e.kind == CurveOutline) {
                    usePen(e.pattern);
                    painter.setBrush(Qt::NoBrush);
                    brushPattern = -1;
                    painter.drawPath(path);
                } else {
                    useBrush(e.pattern);
                    painter.drawPath(path);
                }
                break;
            }
            case ImageAt: painter.drawImage(QPointF(e.x1, e.y1), images[e.arg]); break;
            case ImageIn: painter.drawImage(QRectF(e.x1, e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1), images[e.arg]); break;
            default: break;
        }
    }
}
