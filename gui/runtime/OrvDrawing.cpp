// Views and drawing: the operations of the application object that create
// views and boxes, append drawing commands, load images, set fonts and
// patterns, measure text and report the mouse and keys. All run on the GUI
// thread.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FollowLayout.h"
#include "OrvBox.h"
#include "OrvInterface.h"
#include "OrvView.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

// The two pointers must lie in the same text with end not before begin; the byte at end is left
// out, so a caller can pass the position of a comma.
QString trimmed(const char *begin, const char *end) { return QString::fromUtf8(begin, end - begin).trimmed(); }

// A name as a list entry: at most 63 bytes, never cutting a UTF-8 character.
std::string entry(const QString &name) {
    QByteArray bytes = name.toUtf8();
    // A name of up to 63 bytes passes whole. A longer one backs up while the first byte left out
    // is a continuation byte: with a two-byte character at bytes 62 and 63, n goes from 63 to 62
    // and the character is dropped entirely.
    int n = std::min<int>(bytes.size(), 63);
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xc0) == 0x80) --n;
    return std::string(bytes.constData(), n) + "|";
}

}  // namespace

// An unknown parent id ends the call here, but LookupView has recorded the error by then, and
// drainQueue drops the operations still waiting. Registering the child is what lets later calls
// find it by id, as a parent or as a drawing target.
void OrvInterface::View(const QRect &frame, const char *id, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *child = new OrvView(frame, id, parent);
    // Like a control, a view follows its parent's edges as the window's layout says.
    Follow::Set(child, Follow::ForLayout(window->layout));
    // Qt does not show a child by itself when its parent is already visible.
    child->show();
    RegisterView(id, child);
}

void OrvInterface::BoxView(const QRect &frame, const char *id, const char *label, int border, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    // Every value other than 0 and 1, negative ones included, gives the fancy border.
    OrvBox::Border style = border == 0 ? OrvBox::NoBorder : border == 1 ? OrvBox::PlainBorder : OrvBox::FancyBorder;
    auto *box = new OrvBox(frame, id, QString::fromUtf8(label ? label : ""), style, parent);
    Follow::Set(box, Follow::ForLayout(window->layout));
    box->show();
    RegisterView(id, box);
}

// Text is drawn with SOLID_HIGH whatever pattern DrawSet2 has chosen.
void OrvInterface::DrawText(double x, double y, const char *text, const char *view) {
    if (OrvView *v = LookupDrawingView(view))
        v->Invalidate(v->Display().AddText(x, y, QString::fromUtf8(text ? text : ""), SOLID_HIGH));
}

// Outline and pattern belong to the application object, not to the view: one DrawSet2 call governs
// the shapes drawn afterwards in every view.
void OrvInterface::DrawRect(double x1, double y1, double x2, double y2, const char *view) {
    if (OrvView *v = LookupDrawingView(view))
        v->Invalidate(v->Display().AddRect(x1, y1, x2, y2, !drawOutline, drawPattern));
}

// A dot is a line whose two ends are the same point.
void OrvInterface::DrawDot(double x, double y, const char *view) {
    if (OrvView *v = LookupDrawingView(view)) v->Invalidate(v->Display().AddLine(x, y, x, y, drawPattern));
}

void OrvInterface::DrawLine(double x1, double y1, double x2, double y2, const char *view) {
    if (OrvView *v = LookupDrawingView(view)) v->Invalidate(v->Display().AddLine(x1, y1, x2, y2, drawPattern));
}

void OrvInterface::DrawCircle(double x, double y, double r, const char *view) {
    if (OrvView *v = LookupDrawingView(view))
        v->Invalidate(v->Display().AddEllipse(x, y, r, r, !drawOutline, drawPattern));
}

void OrvInterface::DrawEllipse(double x, double y, double rx, double ry, const char *view) {
    if (OrvView *v = LookupDrawingView(view))
        v->Invalidate(v->Display().AddEllipse(x, y, rx, ry, !drawOutline, drawPattern));
}

void OrvInterface::DrawCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                             const char *view) {
    if (OrvView *v = LookupDrawingView(view)) {
        const QPointF points[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
        v->Invalidate(v->Display().AddCurve(points, !drawOutline, drawPattern));
    }
}

void OrvInterface::DrawClear(const char *id, bool quiet) {
    auto *view = dynamic_cast<OrvView *>(viewList.GetView(id));
    // A quiet call passes over an id that is unknown or names something other than a drawing view.
    // The lookup that follows records the error for the calls that are not quiet, and checks the
    // window for both.
    if (!view && quiet) return;
    if (!(view = LookupDrawingView(id))) return;
    // Drawing after the clear goes on with the colours and font in force.
    const OrvDisplayList::State state = view->Display().Current();
    // Colours and font are copied out before ClearDrawing, while the list that holds them still
    // stands.
    const QFont font = view->Display().CurrentFont();
    // The alpha last given to DrawSet3 replaces the one the colours were recorded with: colours
    // stored at 255 come back at 128 if 128 was set in between.
    const int alpha = std::clamp(drawAlpha, 0, 255);
    QColor low = QColor::fromRgba(state.low), high = QColor::fromRgba(state.high);
    low.setAlpha(alpha);
    high.setAlpha(alpha);
    view->ClearDrawing();
    view->Display().AddColor(false, low);
    view->Display().AddColor(true, high);
    view->Display().AddFont(font);
}

// ---------------------------------------------------------------------------
// Images

namespace {

// Reads an image file; the status tells why nothing came of it.
int loadImage(const char *path, QImage &image) {
    QFile file(QString::fromUtf8(path ? path : ""));
    // Status 1 covers a null or empty path as well as a file that cannot be opened.
    if (!path || !*path || !file.open(QIODevice::ReadOnly)) return 1;
    if (QImageReader::supportedImageFormats().isEmpty()) return 2;
    QImageReader reader(&file);
    if (!reader.canRead()) return 3;
    {
        // libpng writes its complaints straight to the standard error; the
        // interpreter waits for this answer, so nothing else of ours writes now.
        fflush(stderr);
        // Descriptor 2 belongs to the whole process, so the real standard error is kept as a
        // duplicate to be put back after the read.
        const int saved = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        // Redirect only when both descriptors were obtained: without the saved copy, standard
        // error could not be restored.
        if (saved >= 0 && null >= 0) dup2(null, 2);
        image = reader.read();
        if (saved >= 0 && null >= 0) dup2(saved, 2);
        if (null >= 0) close(null);
        if (saved >= 0) close(saved);
    }
    // This test waits until standard error is restored, so that a failed read cannot leave the
    // function with output still going to /dev/null.
    if (image.isNull()) return 4;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return 0;
}

}  // namespace

int OrvInterface::CreateImage(double x, double y, const char *file, const char *view) {
    OrvView *v = LookupDrawingView(view);
    // A missing view also returns 0, as the status speaks only of the image; the lookup has
    // already recorded the error.
    if (!v) return 0;
    QImage image;
    if (int status = loadImage(file, image)) return status;
    v->Invalidate(v->Display().AddImage(image, QRectF(x, y, 0, 0), true));
    return 0;
}

int OrvInterface::CreateImage(double x1, double y1, double x2, double y2, const char *file, const char *view) {
    OrvView *v = LookupDrawingView(view);
    if (!v) return 0;
    QImage image;
    if (int status = loadImage(file, image)) return status;
    // Right and bottom of -1 let the image decide: its own size, or the other
    // side's scale with the aspect ratio kept. Sizes count as right minus left.
    const double bw = image.width() - 1, bh = image.height() - 1;
    // A 101 by 51 image has bw 100 and bh 50. With x1 10, y1 20, y2 45 and x2 -1, the right side
    // becomes 10 + 100 * 25 / 50 = 60. An image one pixel high or wide has a zero here, and the
    // tests against 0 avoid dividing by it.
    QRectF target;
    if (x2 == -1 && y2 == -1)
        target = QRectF(QPointF(0, 0), QPointF(bw, bh));
    else if (x2 == -1)
        target = QRectF(QPointF(x1, y1), QPointF(bh > 0 ? x1 + bw * (y2 - y1) / bh : x1 + bw, y2));
    else if (y2 == -1)
        target = QRectF(QPointF(x1, y1), QPointF(x2, bw > 0 ? y1 + bh * (x2 - x1) / bw : y1 + bh));
    else
        target = QRectF(QPointF(x1, y1), QPointF(x2, y2));
    v->Invalidate(v->Display().AddImage(image, target, false));
    return 0;
}

// No view is looked up, so even an unknown id records no error; the answer equals loadImage's
// status for having no image formats.
int OrvInterface::CreateSVG(double, double, double, double, const char *, const char *) { return 2; }

// ---------------------------------------------------------------------------
// Fonts, patterns, alpha

void OrvInterface::DrawSet1(const char *font, const char *view) {
    OrvView *v = LookupDrawingView(view);
    if (!v) return;
    // The text reads "family,style,size". Building starts from the plain font, not the current
    // one, so a part that is missing or not recognised falls back to the plain value; without a
    // comma the whole font is plain.
    QFont built = OrvDisplayList::PlainFont();
    const char *text = font ? font : "";
    const char *comma1 = strchr(text, ',');
    if (comma1) {
        const QString family = trimmed(text, comma1);
        if (QFontDatabase::hasFamily(family)) {
            built.setFamily(family);
            // A style name left over from the plain font would take part in matching the new
            // family.
            built.setStyleName(QString());
        }
        const char *comma2 = strchr(comma1 + 1, ',');
        if (comma2) {
            const QString style = trimmed(comma1 + 1, comma2);
            if (QFontDatabase::hasFamily(family) && QFontDatabase::styles(family).contains(style)) {
                // pixelSize() is -1 for a font sized in points, hence the fallback to 12. The size
                // must be set again because QFontDatabase::font takes points and replaces the
                // whole font.
                const int size = built.pixelSize();
                built = QFontDatabase::font(family, style, 12);
                built.setPixelSize(size > 0 ? size : 12);
            }
            const char *end = strchr(comma2 + 1, ',');
            // Anything after a third comma is ignored. A field without a number parses as 0 and
            // leaves the size alone; "14.7" gives 14 and "5000" gives 2000. The decimal point
            // holds in any locale because orv_gui_run sets LC_NUMERIC to "C".
            std::string number = end ? std::string(comma2 + 1, end) : std::string(comma2 + 1);
            double size = strtod(number.c_str(), nullptr);
            // Sizes are pixels; absurd ones are kept within what a screen can show.
            if (std::isfinite(size) && size >= 1) built.setPixelSize(static_cast<int>(std::min(size, 2000.0)));
        }
    }
    v->Display().AddFont(built);
}

void OrvInterface::DrawSet2(int outline, const char *pattern) {
    drawOutline = outline != 0;
    if (has_word(pattern, "HighSolidFill")) {
        drawPattern = SOLID_HIGH;
    } else if (has_word(pattern, "LowSolidFill")) {
        drawPattern = SOLID_LOW;
    } else if (has_word(pattern, "CheckeredFill")) {
        drawPattern = MIXED_COLORS;
    } else {
        // Eight bytes, each written as three decimal digits.
        const char *text = pattern ? pattern : "";
        const size_t length = strlen(text);
        for (size_t i = 0; i < 8; ++i) {
            // A byte needs all three of its digits, otherwise it is 0: "255001" gives 255 and 1,
            // then six zeros.
            if (3 * i + 2 >= length) {
                drawPattern[i] = 0;
                continue;
            }
            int value = 100 * (text[3 * i] - '0') + 10 * (text[3 * i + 1] - '0') + (text[3 * i + 2] - '0');
            // Characters are not checked for being digits, so the value may be too large or
            // negative. "300" wraps to 44; three spaces give -1776, whose remainder -240 becomes
            // 16 after adding 256.
            drawPattern[i] = static_cast<uint8_t>(((value % 256) + 256) % 256);
        }
    }
}

void OrvInterface::DrawSet3(const char *option, int value) {
    if (has_word(option, "alpha")) drawAlpha = std::clamp(value, 0, 255);
}

double OrvInterface::DrawGet(const char *option, const char *text, const char *view) {
    OrvView *v = LookupDrawingView(view);
    if (!v) return 0;
    // Measures with the font last added to this view, so DrawSet1 has to come before the question.
    // The height leaves out the leading between lines.
    QFontMetricsF metrics(v->Display().CurrentFont());
    if (has_word(option, "Max-Text-Height")) return metrics.ascent() + metrics.descent();
    if (has_word(option, "Text-Width")) return metrics.horizontalAdvance(QString::fromUtf8(text ? text : ""));
    return 0;
}

std::string OrvInterface::DrawGet(const char *option) {
    std::string result;
    if (has_word(option, "fontfamily")) {
        for (const QString &family : QFontDatabase::families()) result += entry(family);
    } else {
        // Any other option is itself taken as a family name, and an unknown family gives an empty
        // list.
        for (const QString &style : QFontDatabase::styles(QString::fromUtf8(option ? option : "")))
            result += entry(style);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Drops, mouse and keys

void OrvInterface::SaveSnapshot(OrvWindow *window) {
    // The environment is read once, at the first call; later changes to the variable have no
    // effect.
    static const char *folder = getenv("ORV_GUI_SNAPSHOT");
    if (!folder || !*folder) return;
    // Ids are the program's own text: keep them from naming other folders.
    QString name = QString::fromStdString(window->id);
    name.replace('/', '_');
    // Done after the slashes are replaced: "../x" becomes ".._x" and then "_.._x".
    if (name.startsWith('.')) name.prepend('_');
    window->grab().toImage().save(QString::fromUtf8(folder) + "/" + name + ".ppm", "PPM");
}

void OrvInterface::DropZone(const char *view) {
    if (OrvView *v = LookupDrawingView(view)) {
        v->dropZone = true;
        // Qt delivers no drag or drop events to a widget that does not accept drops.
        v->setAcceptDrops(true);
    }
}

int OrvInterface::IsMouseIn(const char *view) {
    OrvView *v = LookupDrawingView(view);
    // Turns the outside flag round: 1 for inside, 0 for outside, and -1 when there is no such
    // view.
    return v ? 1 - v->mouseOutside : -1;
}

std::string OrvInterface::GetMouseMessages(const char *view) {
    OrvView *v = LookupDrawingView(view);
    if (!v) return std::string();
    char text[64];
    // The third button value is the tertiary one, before the secondary. Five ints of at most 11
    // characters, four colons and the final zero need 60 bytes, so 64 suffice.
    snprintf(text, sizeof text, "%d:%d:%d:%d:%d", v->mouseX, v->mouseY, v->primary, v->tertiary, v->secondary);
    return text;
}

std::string OrvInterface::KeyboardMessages(const char *view) {
    OrvView *v = LookupDrawingView(view);
    // Only the view with the keyboard focus reports keys. Reading does not clear keyText, so a
    // repeated call may return the same text.
    if (!v || !v->hasFocus()) return std::string();
    return v->keyText;
}
