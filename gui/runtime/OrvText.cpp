/*
 * Edits plain text and colours listed words and characters in it. The editor keeps the lists and
 * the highlighter consults them whenever Qt has it colour a block, so a new entry shows in
 * existing text only once its block is coloured again, as Recolour() does for the whole document.
 * Changes reach the editor through the document's contentsChange signal, which moves a stamp and,
 * when the text itself changed, sets a flag. Wrapping is settled in applyWrap() alone, from the
 * wrap setting, the text width and whether an overlong line was seen.
 */
#include "OrvText.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace {

// ASCII only, so a word character fits in one char and the narrowing casts in highlightBlock() and
// AddWord() lose nothing. An accented letter ends a word.
bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// A character of a word: an ASCII letter, digit or "$".
bool isWordChar(QChar c) { return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'$'; }

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the Control moves with Left and Right stop.
bool isDelimiter(QChar c) {
    switch (c.unicode()) {
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '"':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case ':':
        case ';':
        case '=':
        case '^':
        case QChar::ParagraphSeparator:  // the document's line ends
        case QChar::LineSeparator: return true;
        default: return false;
    }
}

// The document's text with line feeds between its lines.
QString plainText(const QTextDocument *document) {
    // The raw text and the one-for-one replacement keep every index equal to a document position,
    // which Find() relies on when it places the cursor.
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colouring

OrvHighlighter::OrvHighlighter(OrvText *editor, QTextDocument *document)
    : QSyntaxHighlighter(document), editor(editor) {}

void OrvHighlighter::highlightBlock(const QString &text) {
    const int n = static_cast<int>(text.size());
    // One code per UTF-16 unit: 0 plain, 1 to 4 the word list, 5 the character list. Words are
    // handled after characters, so a listed word overrides the colour of a listed character inside
    // it.
    colourOf.assign(n, 0);
    // Characters of the character list.
    for (int i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        int width = 1;
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (editor->IsListedChar(c))
            for (int k = 0; k < width; ++k) colourOf[i + k] = 5;
        // Steps over the low surrogate, which was coloured together with its high one.
        i += width - 1;
    }
    // Words: every run of letters, digits and "$" is tried from its start and
    // again from each position after a digit or "$" inside it (x1y: x1y, y).
    // Only runs as long as some listed word are looked up.
    if (editor->LongestWord() > 0) {
        for (int s = 0; s < n;) {
            if (!isWordChar(text[s])) {
                ++s;
                continue;
            }
            int e = s;
            while (e < n && isWordChar(text[e])) ++e;
            for (int p = s; p < e; ++p) {
                // A run always ends at e; only its start moves. A later, shorter match recolours
                // the tail of an earlier one: with "a1b" in list 1 and "b" in list 2, the "a1"
                // gets 1 and the "b" gets 2.
                if (p > s && isLetter(text[p - 1])) continue;
                const size_t length = static_cast<size_t>(e - p);
                if (!editor->HasWordOfLength(length)) continue;
                run.resize(length);
                for (size_t k = 0; k < length; ++k) run[k] = static_cast<char>(text[p + static_cast<int>(k)].unicode());
                if (int list = editor->ListOf(run))
                    std::fill(colourOf.begin() + p, colourOf.begin() + e, static_cast<unsigned char>(list));
            }
            s = e;
        }
    }
    // One format per run of the same colour. Text in the text colour keeps
    // the plain format: the editor's palette gives it that colour.
    QTextCharFormat formats[6];
    for (int k = 0; k < 4; ++k) formats[k + 1].setForeground(editor->listColour[k]);
    formats[5].setForeground(editor->charColour);
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && colourOf[j] == colourOf[i]) ++j;
        if (colourOf[i]) setFormat(i, j - i, formats[colourOf[i]]);
        i = j;
    }
}

// ---------------------------------------------------------------------------
// The editor

OrvText::OrvText(const QRect &frame, int scrollbars, QWidget *parent) : QPlainTextEdit(parent) {
    // The scroll-bar option: 0 none, 2 horizontal, 3 both, anything else vertical.
    hasVertical = scrollbars != 0 && scrollbars != 2;
    // Value 3 sets both flags, since the vertical one is refused only for 0 and 2.
    hasHorizontal = scrollbars == 2 || scrollbars == 3;
    setVerticalScrollBarPolicy(hasVertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(hasHorizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (!scrollbars) setFrameStyle(QFrame::NoFrame);
    setGeometry(frame);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    applyFont();
    // Comes after applyFont(), which would otherwise carry over the default distance; from here on
    // every font change keeps these 28 pixels.
    setTabStopDistance(28);
    SetBackground(background);
    // Set directly rather than with SetTextColour(), because that one recolours through the
    // highlighter, which is only created below.
    QPalette p = palette();
    p.setColor(QPalette::Text, textColour);
    setPalette(p);
    applyWrap();
    highlighter = new OrvHighlighter(this, document());
    // The starting point for contentsChanged(), read before the signal is connected so that the
    // set-up does not count as a change.
    revision = document()->revision();
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int, int) { contentsChanged(); });
}

void OrvText::contentsChanged() {
    // Moves for format changes too, so an unchanged stamp means that neither text nor colours were
    // touched.
    ++*stamp;
    // Colouring changes formats only; the revision moves with the text.
    const int now = document()->revision();
    if (now != revision) changed = true;
    revision = now;
}

// Lists are numbered from 1 but stored from 0. Each word is kept as given and folded to lower
// case, so case sensitivity can be switched without refilling the lists. Folding keeps the length,
// so one table of lengths serves both: "Print" is stored as "Print" and "print" and marks length
// 5.
void OrvText::AddWord(int list, const QString &word) {
    if (list < 1 || list > 4 || word.isEmpty()) return;
    std::string bytes;
    bytes.reserve(word.size());
    for (QChar c : word) {
        if (!isWordChar(c)) return;  // could never be a whole run
        bytes += static_cast<char>(c.unicode());
    }
    words[list - 1].insert(bytes);
    for (char &c : bytes) c = foldAscii(c);
    foldedWords[list - 1].insert(bytes);
    if (wordLengths.size() <= bytes.size()) wordLengths.resize(bytes.size() + 1, false);
    wordLengths[bytes.size()] = true;
}

// Takes only the first character of the text, counting a surrogate pair as one. ASCII goes into a
// direct table because IsListedChar() runs for each character coloured; the others go into a
// vector, without duplicates.
void OrvText::AddChar(const QString &text) {
    if (text.isEmpty()) return;
    const char32_t c = text.at(0).isHighSurrogate() && text.size() > 1 ? QChar::surrogateToUcs4(text[0], text[1])
                                                                       : char32_t(text[0].unicode());
    if (c < 128)
        asciiChar[c] = true;
    else if (std::find(chars.begin(), chars.end(), c) == chars.end())
        chars.push_back(c);
}

bool OrvText::IsListedChar(char32_t c) const {
    if (c < 128) return asciiChar[c];
    return !chars.empty() && std::find(chars.begin(), chars.end(), c) != chars.end();
}

int OrvText::ListOf(const std::string &word) const {
    // The precedence when a word is in several lists: list 2, then 3, then 1, then 4. A word in
    // lists 1 and 3 therefore gets colour 3.
    static const int order[4] = {1, 2, 0, 3};
    if (caseSensitive) {
        for (int k : order)
            if (words[k].count(word)) return k + 1;
        return 0;
    }
    std::string folded = word;
    for (char &c : folded) c = foldAscii(c);
    for (int k : order)
        if (foldedWords[k].count(folded)) return k + 1;
    return 0;
}

void OrvText::Recolour() { highlighter->rehighlight(); }

std::string OrvText::Text() const { return plainText(document()).toUtf8().toStdString(); }

std::string OrvText::Line(int n) const {
    // Lines count from 1 here, blocks from 0. A number out of range gives an empty string, the
    // same as an empty line.
    if (n < 1 || n > CountLines()) return std::string();
    return document()->findBlockByNumber(n - 1).text().toUtf8().toStdString();
}

// Lines longer than this are not wrapped: Qt's wrapping of one line costs
// time in proportion to its length squared (a 5 MB line: minutes).
constexpr qsizetype LONGEST_WRAPPED_LINE = 100000;

void OrvText::noteLongLines(const QString &text) {
    // A text no longer than the limit cannot contain a line beyond it, so short insertions skip
    // the scan. Once set, the flag holds until SetText() clears it.
    if (text.size() <= LONGEST_WRAPPED_LINE || longLines) return;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        // Exactly 100000 characters still wrap; 100001 turn wrapping off.
        if (end - start > LONGEST_WRAPPED_LINE) {
            longLines = true;
            applyWrap();
            return;
        }
        start = end + 1;
    }
}

void OrvText::SetText(const QString &text) {
    longLines = false;
    // Must precede setPlainText(): wrapping has to be off before a long line is laid out. The
    // applyWrap() afterwards turns it on again when the previous text had a long line and this one
    // has none.
    noteLongLines(text);
    setPlainText(text);
    applyWrap();
    changed = true;
}

void OrvText::Insert(const QString &text) {
    QTextCursor cursor = textCursor();
    // Collapses the selection to its start, so the text goes in front of the selected text instead
    // of replacing it. The caret ends up behind the insertion.
    cursor.setPosition(cursor.selectionStart());
    noteLongLines(text);
    cursor.insertText(text);
    setTextCursor(cursor);
    changed = true;
}

bool OrvText::SelectLine(int n) {
    if (n < 1 || n > CountLines()) return false;
    const QTextBlock block = document()->findBlockByNumber(n - 1);
    QTextCursor cursor(document());
    cursor.setPosition(block.position());
    // A block's length includes its separator, which stays unselected. In "ab", "cd" the second
    // line starts at 3 with length 3, so 3 to 5 is selected.
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void OrvText::GoToLine(int n) {
    // Out-of-range numbers go to the first or last line, whereas SelectLine() refuses them.
    n = std::clamp(n, 1, CountLines());
    QTextCursor cursor(document()->findBlockByNumber(n - 1));
    setTextCursor(cursor);
    ensureCursorVisible();
}

int OrvText::Find(const QString &text, bool matchCase) {
    lastFind = text;
    haveFind = true;
    if (text.isEmpty()) return -1;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString all = plainText(document());
    // Starting behind the selection makes repeated searches advance, as each match is left
    // selected. For "ab" in "abab" with the caret at 0, the matches are at 0, then 2, then by
    // wrapping round at 0 again.
    const int end = textCursor().selectionEnd();
    qsizetype at = all.indexOf(text, end, cs);
    // Round from the start, up to the end of the selection.
    if (at < 0 && end > 0) at = QStringView(all).left(end).indexOf(text, 0, cs);
    if (at < 0) return -1;
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(at));
    cursor.setPosition(static_cast<int>(at + text.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    // The line of the match, counted from 1; -1 means not found.
    return document()->findBlock(static_cast<int>(at)).blockNumber() + 1;
}

int OrvText::FindNext(bool matchCase) { return haveFind ? Find(lastFind, matchCase) : -1; }

void OrvText::SetWordWrap(bool on) {
    wrap = on;
    applyWrap();
}

void OrvText::SetTextWidth(int width) {
    textWidth = std::clamp(width, 0, 100000);
    applyWrap();
}

void OrvText::applyWrap() {
    setLineWrapMode(wrap && !longLines ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // A text narrower than the view wraps at its own width: the rest of the
    // view stays empty.
    int right = 0;
    if (wrap && textWidth > 0) {
        // With a width of 400, a frame of 1, a bar of 16 and a text width of 300, room is 382 and
        // the right margin 82. A text width of 0, or one wider than the room, leaves no margin.
        const int room = width() - 2 * frameWidth() - (hasVertical ? verticalScrollBar()->sizeHint().width() : 0);
        right = std::max(0, room - textWidth);
    }
    setViewportMargins(0, 0, right, 0);
}

void OrvText::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // The margin depends on the editor's outer width, which setting the margin does not alter, so
    // recomputing it here settles at once.
    if (textWidth > 0) applyWrap();
}

void OrvText::SetFontSize(int size) {
    // Sizes are pixels; below 1 the call is ignored, as QFont takes no such pixel size, and above
    // 1000 it is capped.
    if (size < 1) return;
    fontSize = std::min(size, 1000);
    applyFont();
}

void OrvText::SetFontFamily(const QString &family) {
    fontFamily = family.trimmed();
    applyFont();
}

void OrvText::applyFont() {
    // Starts from the system's fixed font each time, so an empty or blank family name brings that
    // font back.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!fontFamily.isEmpty()) font.setFamily(fontFamily);
    font.setPixelSize(fontSize);
    const qreal tabs = tabStopDistance();
    setFont(font);
    setTabStopDistance(tabs);
}

void OrvText::SetBackground(const QColor &colour) {
    background = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

void OrvText::SetTextColour(const QColor &colour) {
    textColour = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    setPalette(p);
    Recolour();
}

// Counts lines from 0, unlike Line() and SelectLine(). For a wrapped line this is the widest of
// its rows, with the fraction cut off; a line not laid out yet is measured with the font instead.
int OrvText::LineWidth(int n) const {
    const QTextBlock block = document()->findBlockByNumber(n);
    if (n < 0 || !block.isValid()) return -1;
    const QTextLayout *layout = block.layout();
    if (layout && layout->lineCount() > 0) {
        qreal widest = 0;
        for (int i = 0; i < layout->lineCount(); ++i) widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
        return static_cast<int>(widest);
    }
    return fontMetrics().horizontalAdvance(block.text());
}

int OrvText::LineHeight(int n) const {
    if (n < 0 || n >= CountLines()) return -1;
    return fontMetrics().lineSpacing();
}

void OrvText::controlMove(bool forward, bool shift) {
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    const QTextDocument *d = document();
    const int last = d->characterCount() - 1;  // the end of the text
    int to;
    if (!forward) {
        // Begins one before the selection, so a caret just behind a delimiter still moves. In "foo
        // bar", going left from 7 stops at 3, before the space, and then at 0; going right from 0
        // stops at 4, then at 7.
        to = start - 1;
        while (to > 0 && !isDelimiter(d->characterAt(to))) --to;
        to = std::max(to, 0);
        cursor.setPosition(shift ? end : to);
    } else {
        to = end;
        while (to < last && !isDelimiter(d->characterAt(to))) ++to;
        // ... and one character on, over the delimiter.
        to = std::min(to + 1, last);
        cursor.setPosition(shift ? start : to);
    }
    // The anchor was put at the far end of the selection above, so Shift extends it in the
    // direction of the move.
    if (shift) cursor.setPosition(to, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void OrvText::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && (mods & Qt::ControlModifier)) {
        controlMove(key == Qt::Key_Right, mods & Qt::ShiftModifier);
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isReadOnly()) {
        // Always a line feed (Qt makes Shift+Enter a soft break inside the
        // line), with the leading blanks of the line before the caret when
        // auto-indenting.
        QTextCursor cursor = textCursor();
        QString insert = QStringLiteral("\n");
        if (autoindent) {
            const QString line = cursor.block().text();
            // Only blanks left of the caret are copied: with four leading spaces and the caret at
            // column 2, the new line gets two.
            const int before = cursor.selectionStart() - cursor.block().position();
            int k = 0;
            while (k < before && k < line.size() && (line[k] == u' ' || line[k] == u'\t')) ++k;
            insert += line.left(k);
        }
        cursor.insertText(insert);
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
