// The text editor operations: creating an editor, changing its text, colours
// and options, and reading its text, lines and state.
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FollowLayout.h"
#include "OrvInterface.h"
#include "OrvText.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

// Carries out the program's text editor calls on the OrvText widgets. Most operations find the
// editor with FindText, give up with a neutral result when there is none, then choose the action
// by the position of the option word in a list and report an unmatched word through ErrorGen.
// Reading single lines works from the other side: oi_TextGet3 waits for the GUI thread, brings
// back a run of lines and answers later calls from that run while the id, the issued count and the
// editor's stamp are all unchanged.
QString utf8(const char *text) { return QString::fromUtf8(text ? text : ""); }

// Colour components taken modulo 256.
QColor bytes(int r, int g, int b) {
    // The casts wrap, so 256 becomes 0, 300 becomes 44 and -1 becomes 255; QColor gets components
    // in its valid range whatever the program passes.
    return QColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

}  // namespace

void OrvInterface::TextEdit(const QRect &frame, const char *id, int scrollbars, const char *view) {
    OrvWindow *window = nullptr;
    QWidget *parent = LookupView(view, &window);
    if (!parent) return;
    auto *editor = new OrvText(frame, scrollbars, parent);
    NameWidget(editor, id);
    // Inside its scroll bars it follows the window's layout; on its own,
    // every edge of its parent.
    Follow::Set(editor, scrollbars && window->layout != -1 ? window->layout : Follow::All);
    // Qt keeps a child hidden when it is added to a parent that is already visible, until it is
    // shown explicitly.
    editor->show();
}

// The result is null when no editor is found, so callers test it before touching the widget.
OrvText *OrvInterface::FindText(const char *id) { return Find<OrvText>(id, "TEXTEDIT"); }

void OrvInterface::TextAdd(const char *id, const char *text) {
    if (OrvText *editor = FindText(id)) editor->Insert(utf8(text));
}

// The case numbers are positions in the word list, so the list and the cases must change together;
// no match lands in the default.
void OrvInterface::TextSet(const char *id, const char *option) {
    OrvText *editor = FindText(id);
    if (!editor) return;
    switch (first_word(option, {"Cut", "Copy", "Paste", "Clear", "Select-All", "Undo"})) {
        case 0: editor->cut(); break;
        case 1: editor->copy(); break;
        case 2: editor->paste(); break;
        // textCursor() returns a copy, but its edits go to the editor's own document. Unlike Cut
        // this leaves the clipboard alone, and without a selection it does nothing.
        case 3: editor->textCursor().removeSelectedText(); break;
        case 4: editor->selectAll(); break;
        case 5: editor->undo(); break;
        default: ErrorGen("Unknown option"); break;
    }
}

void OrvInterface::TextSet(const char *id, const char *option, int value) {
    OrvText *editor = FindText(id);
    if (!editor) return;
    switch (first_word(option, {"autoindent", "wordwrap", "editable", "color-case-sensitive", "tabwidth", "textwidth",
                                "gotoline", "select", "changed", "fontsize"})) {
        case 0: editor->SetAutoindent(value != 0); break;
        case 1: editor->SetWordWrap(value != 0); break;
        // Qt's switch is the opposite one: editable 0 makes the editor read-only.
        case 2: editor->setReadOnly(value == 0); break;
        case 3:
            // Only a field is set here, so the colouring has to be run again for the text already
            // present.
            editor->caseSensitive = value != 0;
            editor->Recolour();
            break;
        case 4:
            // Wider than any screen is as wide as it can usefully be.
            if (value >= 0) editor->setTabStopDistance(std::min(value, 10000));
            break;
        case 5: editor->SetTextWidth(value); break;
        case 6: editor->GoToLine(value); break;
        case 7: editor->SelectLine(value); break;
        // Sets the same mark that haschanged reports, so the program can lower it, for example
        // after saving.
        case 8: editor->changed = value != 0; break;
        case 9: editor->SetFontSize(value); break;
        default: ErrorGen("Unknown option"); break;
    }
}

void OrvInterface::TextSet(const char *id, const char *option, const char *value) {
    OrvText *editor = FindText(id);
    if (!editor) return;
    if (!has_word(option, "font")) return ErrorGen("Unknown option");
    editor->SetFontFamily(utf8(value));
}

void OrvInterface::TextColor(const char *id, const char *option, const char *word) {
    OrvText *editor = FindText(id);
    if (!editor) return;
    const int which = first_word(option, {"Color1", "Color2", "Color3", "Color4", "char-color"});
    if (which < 0) return ErrorGen("Unknown option");
    // The lists are numbered from 1 in AddWord: Color3 is position 2 and goes to list 3, while
    // char-color is position 4 and goes to AddChar.
    if (which < 4)
        editor->AddWord(which + 1, utf8(word));
    else
        editor->AddChar(utf8(word));
}

void OrvInterface::TextColor(const char *id, const char *option, int r, int g, int b) {
    OrvText *editor = FindText(id);
    if (!editor) return;
    const QColor colour = bytes(r, g, b);
    const int which =
        first_word(option, {"color1", "color2", "color3", "color4", "char-color", "bgcolor", "textcolor"});
    if (which < 0) return ErrorGen("Unknown option");
    // listColour is indexed from 0, so color1 to color4 use their positions 0 to 3 directly.
    if (which < 4) {
        editor->listColour[which] = colour;
        editor->Recolour();
    } else if (which == 4) {
        editor->charColour = colour;
        editor->Recolour();
    } else if (which == 5) {
        editor->SetBackground(colour);
    } else {
        editor->SetTextColour(colour);
    }
}

void OrvInterface::TextClear(const char *id) {
    if (OrvText *editor = FindText(id)) editor->SetText(QString());
}

std::string OrvInterface::TextGet(const char *id) {
    OrvText *editor = FindText(id);
    // A missing editor and an empty text both give an empty string.
    return editor ? editor->Text() : std::string();
}

std::string OrvInterface::TextGet(const char *id, int line) {
    OrvText *editor = FindText(id);
    return editor ? editor->Line(line) : std::string();
}

// Gives -1 for a missing editor, an unknown option or a scroll bar the editor was made without.
int OrvInterface::TextGet(const char *id, const char *option) {
    OrvText *editor = FindText(id);
    if (!editor) return -1;
    // The case-sensitive search again before the other: its name holds the other's.
    switch (first_word(option, {"currentline", "vertical-scrollbar", "horizontal-scrollbar", "countlines", "haschanged",
                                "case-sensitive-find-next", "find-next"})) {
        // Qt counts blocks from 0 and the program counts lines from 1, so the first line answers
        // 1. A wrapped line is still one block.
        case 0: return editor->textCursor().blockNumber() + 1;
        case 1:
            if (!editor->hasVertical) {
                ErrorGen("TEXTEDIT has no vertical scrollbar");
                return -1;
            }
            // Qt scrolls this editor by lines; the program sees pixels.
            return editor->verticalScrollBar()->value() * editor->fontMetrics().lineSpacing();
        case 2:
            if (!editor->hasHorizontal) {
                ErrorGen("TEXTEDIT has no horizontal scrollbar");
                return -1;
            }
            // Handed over as it is, without the line height factor the vertical bar needs.
            return editor->horizontalScrollBar()->value();
        case 3: return editor->CountLines();
        case 4: return editor->changed ? 1 : 0;
        case 5: return editor->FindNext(true);
        case 6: return editor->FindNext(false);
        default: ErrorGen("Unknown option"); return -1;
    }
}

double OrvInterface::TextGet(const char *id, const char *option, int n) {
    OrvText *editor = FindText(id);
    if (!editor) return -1;
    switch (first_word(option, {"line-width", "line-height"})) {
        case 0: return editor->LineWidth(n);
        case 1: return editor->LineHeight(n);
        default: ErrorGen("Unknown option"); return -1;
    }
}

int OrvInterface::TextGet(const char *id, const char *option, const char *text) {
    OrvText *editor = FindText(id);
    if (!editor) return -1;
    // The longer name is tested first because it contains the shorter; the other order would turn
    // a case-sensitive search into a plain one.
    switch (first_word(option, {"case-sensitive-find", "find"})) {
        case 0: return editor->Find(utf8(text), true);
        case 1: return editor->Find(utf8(text), false);
        default: ErrorGen("Unknown option"); return -1;
    }
}

// ---------------------------------------------------------------------------
// Reading lines in a row: each wait for the GUI thread brings the lines after
// the one asked for too (a bounded number of them), which later reads take
// while nothing has changed.

namespace {

// What one trip to the GUI thread brings back. A default one, with found false and no stamp,
// stands for a missing editor and is also the fallback result given to Call.
struct LineRead {
    bool found = false;
    // Shared with the editor, so the interpreter thread can still read the counter after the
    // widget is gone, without touching the widget.
    std::shared_ptr<std::atomic<unsigned>> stamp;
    unsigned value = 0;
    int lines = 0;                       // how many lines the text has
    std::vector<std::string> following;  // the line asked for and those after it
};

// Interpreter thread only.
struct LineCache {
    std::string id;
    unsigned long issued = 0;
    // The line number of following[0].
    int first = 0;
    LineRead read;
} cache;

constexpr int PREFETCH_LINES = 256;
// Checked before each further line, so the last line taken may carry the total past it.
constexpr size_t PREFETCH_BYTES = 16384;

}  // namespace

OI_EXPORT const char *oi_TextGet3(const char *id, int line) {
    // Holds the returned text, so the pointer is good only until the next call.
    static std::string buffer;
    OrvInterface *a = orvApplication;
    const std::string name = id ? id : "";
    const unsigned long issued = a->Issued();
    if (cache.read.found && cache.id == name && cache.issued == issued &&
        cache.read.stamp->load() == cache.read.value && line >= cache.first &&
        static_cast<long>(line) - cache.first < static_cast<long>(cache.read.following.size())) {
        buffer = cache.read.following[static_cast<size_t>(line - cache.first)];
        return buffer.c_str();
    }
    LineRead read = a->Call(
        [a, name, line]() {
            LineRead r;
            OrvText *editor = a->FindText(name.c_str());
            if (!editor) return r;
            r.found = true;
            r.stamp = editor->stamp;
            r.value = r.stamp->load();
            r.lines = editor->CountLines();
            // A line outside 1 to the line count leaves following empty, which reads as an empty
            // string.
            if (line < 1 || line > r.lines) return r;
            size_t bytes = 0;
            QTextBlock block = editor->document()->findBlockByNumber(line - 1);
            // The line asked for is taken whatever its length. With lines of 10000 bytes two are
            // taken: the total is 10000 before the second and 20000 before the third, which stops
            // the loop.
            for (int k = 0; k < PREFETCH_LINES && block.isValid() && (k == 0 || bytes < PREFETCH_BYTES); ++k) {
                r.following.push_back(block.text().toUtf8().toStdString());
                bytes += r.following.back().size();
                block = block.next();
            }
            return r;
        },
        LineRead());
    // Copied before read is moved into the cache below.
    buffer = read.following.empty() ? std::string() : read.following.front();
    cache.id = name;
    cache.issued = issued;
    cache.first = line;
    cache.read = std::move(read);
    return buffer.c_str();
}
