// A top-level window of the program. It collects the event texts of its
// widgets until the program reads them with message$.
#pragma once

#include <QWidget>
#include <string>

class OrvView;

// The most one message$ returns; events beyond it are lost.
constexpr size_t MESSAGE_LIMIT = 32767;
// Appends `text` to `queue`, keeping at most MESSAGE_LIMIT characters.
void AppendEvent(std::string &queue, const std::string &text);
class OrvInterface;

class OrvWindow : public QWidget {
public:
    OrvWindow(const QRect &frame, const char *title, const char *id, OrvInterface *application);

    // Event text and dropped text, both emptied.
    std::string getMessages();
    // Appends an event text. What one message$ could never hand out is not kept.
    void AddEvent(const std::string &text);
    void SetDropped(const std::string &text) { droppedText = text; }

    // Window looks, feels and flags as the program set them; applyLook()
    // turns them into Qt window flags.
    enum Look { Document, Titled, Floating, Modal, Bordered, NoBorder };
    enum Feel { Normal, ModalApp, ModalAll, FloatingApp, FloatingAll };
    enum Flag {
        NotMovable = 1,
        NotClosable = 2,
        NotZoomable = 4,
        NotMinimizable = 8,
        NotHResizable = 16,
        NotVResizable = 32,
        AcceptFirstClick = 64,
        NoWorkspaceActivation = 128,
    };
    void SetLook(Look value);
    void SetFeel(Feel value);
    void SetFlags(int value);
    int Flags() const { return flags; }

    // Size limits as the program set them (fixed directions aside).
    void SetSizeLimits(int minW, int maxW, int minH, int maxH);
    void GetSizeLimits(int *minW, int *maxW, int *minH, int *maxH) const;

    OrvView *root = nullptr;
    int layout = -1;
    std::string id;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyLook();
    void applyLimits();

    OrvInterface *application;
    std::string eventText;
    std::string droppedText;
    Look look = Titled;
    Feel feel = Normal;
    int flags = 0;
    int minWidth = 10, maxWidth = 3000, minHeight = 10, maxHeight = 3000;
};
