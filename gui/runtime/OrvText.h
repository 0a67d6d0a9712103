// The text editor view: a plain-text editor that colours the words of four
// word lists and the characters of a character list as it is edited. Lines
// are the hard lines of the text (ended by a line feed), which is what the
// document's blocks are.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class OrvText;

// Colours one line at a time; the document asks it again for exactly the
// lines an edit touched.
class OrvHighlighter : public QSyntaxHighlighter {
public:
    OrvHighlighter(OrvText *editor, QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    OrvText *editor;
    std::vector<unsigned char> colourOf;  // per character of the line: 0 text, 1-4 list, 5 character list
    std::string run;
};

class OrvText : public QPlainTextEdit {
public:
    OrvText(const QRect &frame, int scrollbars, QWidget *parent);

    // --- colouring state
    bool caseSensitive = false;
    bool changed = false;
    std::array<QColor, 4> listColour{QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 200, 0), QColor(185, 185, 185)};
    QColor charColour{200, 0, 255};
    QColor textColour{0, 0, 0};
    QColor background{255, 255, 255};

    // Appends a word to word list 1-4; words that can never match a run of
    // letters, digits and "$" (the empty word among them) are not kept.
    void AddWord(int list, const QString &word);
    // Appends the first character of `text` to the character list.
    void AddChar(const QString &text);
    // The word list (1-4) holding `word`, looked up in the order 2, 3, 1, 4;
    // 0 when none does. `word` is a run of ASCII letters, digits and "$".
    int ListOf(const std::string &word) const;
    bool IsListedChar(char32_t c) const;
    bool HasWordOfLength(size_t n) const { return n < wordLengths.size() && wordLengths[n]; }
    size_t LongestWord() const { return wordLengths.empty() ? 0 : wordLengths.size() - 1; }
    // Colours the whole text again.
    void Recolour();

    // --- text
    // The whole text as UTF-8, line feeds between the lines.
    std::string Text() const;
    // Line n (counted from 1) without its line feed; "" when there is none.
    std::string Line(int n) const;
    int CountLines() const { return document()->blockCount(); }
    // Replaces the whole text (marks it changed).
    void SetText(const QString &text);
    // Inserts at the caret; the caret ends after the inserted text.
    void Insert(const QString &text);
    // Selects line n (from 1) without its line feed and shows it; false
    // when there is no such line.
    bool SelectLine(int n);
    void GoToLine(int n);
    // Searches from the end of the selection on, then from the start; selects
    // the match and gives its line counted from 1, or -1.
    int Find(const QString &text, bool matchCase);
    int FindNext(bool matchCase);

    // --- options
    void SetWordWrap(bool on);
    void SetTextWidth(int width);
    void SetFontSize(int size);
    void SetFontFamily(const QString &family);
    void SetAutoindent(bool on) { autoindent = on; }
    void SetBackground(const QColor &colour);
    void SetTextColour(const QColor &colour);
    int LineWidth(int n) const;
    int LineHeight(int n) const;

    bool hasVertical = false, hasHorizontal = false;
    // Moves whenever the document changes and when the editor goes: what was
    // read from it before is out of date once this has moved.
    std::shared_ptr<std::atomic<unsigned>> stamp = std::make_shared<std::atomic<unsigned>>(0);
    ~OrvText() override { ++*stamp; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWrap();
    // Turns wrapping off for good when `text` holds a very long line.
    void noteLongLines(const QString &text);
    void applyFont();
    void controlMove(bool forward, bool shift);
    void contentsChanged();

    OrvHighlighter *highlighter;
    std::array<std::unordered_set<std::string>, 4> words;        // as given
    std::array<std::unordered_set<std::string>, 4> foldedWords;  // ASCII letters in lower case
    std::vector<bool> wordLengths;                               // lengths some listed word has
    std::vector<char32_t> chars;
    bool asciiChar[128] = {};
    bool autoindent = false;
    bool wrap = true;
    bool longLines = false;  // the text has held a line too long to wrap
    int textWidth = 0;       // 0: the width of the view
    int fontSize = 12;
    QString fontFamily;
    int revision = 0;
    QString lastFind;
    bool haveFind = false;
};
