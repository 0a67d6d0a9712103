// The desktop services: alerts, file panels, the clipboard, tooltips, the
// screen's size and the scroll-bar width, and finding and ending threads and
// processes.
//
// Alerts and file panels wait for their answer in a nested event loop on the
// GUI thread: the interpreter waits for the operation's result, while the
// windows go on being drawn and collecting their events. On the offscreen
// platform nobody can answer: an alert writes its text to standard error and
// answers with its default button (the last one, which Return presses); a
// file panel says so on standard error and answers "" as if cancelled.
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OrvInterface.h"
#include "OrvView.h"
#include "OrvWindow.h"
#include "option_words.h"

namespace {

QString utf8(const char *text) { return QString::fromUtf8(text ? text : ""); }

bool headless() { return QGuiApplication::platformName() == "offscreen"; }

// Where the interpreter looks up the translation of the runtime's own texts.
const char *(*translator)(const char *) = nullptr;
QString translated(const char *text) { return utf8(translator ? translator(text) : text); }

// An alert shows at most this much of its text (a huge text would make a
// window larger than any screen).
constexpr int ALERT_TEXT_LIMIT = 10000;

// The alert: its icon by the type word, the buttons in the order given (the
// empty ones left out), the last one the default. The number of the button
// pressed, counting all three places.
int runAlert(const char *text, const std::vector<std::string> &buttons, const char *type) {
    std::vector<int> numbers;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (i == 0 || !buttons[i].empty()) numbers.push_back(static_cast<int>(i) + 1);
    const int fallback = numbers.back();
    if (headless()) {
        std::string line = "Alert!: ";
        line += text ? text : "";
        line += " [";
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i) line += "] [";
            line += buttons[numbers[i] - 1];
        }
        line += "] (no display to ask: answered \"" + buttons[fallback - 1] + "\")\n";
        fflush(stdout);
        fputs(line.c_str(), stderr);
        fflush(stderr);
        return fallback;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (first_word(type, {"info", "idea", "warning", "stop"})) {
        case 0: icon = QMessageBox::Information; break;
        case 1: icon = QMessageBox::Question; break;
        case 2: icon = QMessageBox::Warning; break;
        case 3: icon = QMessageBox::Critical; break;
        default: break;
    }
    QString shown = utf8(text);
    if (shown.size() > ALERT_TEXT_LIMIT) shown = shown.left(ALERT_TEXT_LIMIT) + QString::fromUtf8("…");
    QMessageBox box(icon, "Alert!", shown, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton *> made;
    for (int number : numbers) {
        // One role for all keeps them in the order given.
        QPushButton *button = box.addButton(utf8(buttons[number - 1].c_str()), QMessageBox::ActionRole);
        button->setObjectName(QString("alert-button-%1").arg(number));
        made.push_back(button);
    }
    box.setDefaultButton(made.back());
    // Escape answers only an alert of one button: with more, the user must
    // choose (Escape pressing a default such as "Delete" would be a trap).
    if (made.size() == 1) box.setEscapeButton(made.back());
    box.exec();
    for (size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return numbers[i];
    return fallback;
}

// "/boot/home/..." is the user's home; a folder that does not exist gives
// the home itself.
QString startFolder(const char *path, QString *file) {
    QString p = utf8(path);
    if (p == "/boot/home" || p.startsWith("/boot/home/")) p = QDir::homePath() + p.mid(10);
    if (p.isEmpty()) return QDir::homePath();
    QFileInfo info(p);
    if (info.isDir()) return info.absoluteFilePath();
    if (info.exists()) {
        if (file) *file = info.fileName();
        return info.absolutePath();
    }
    return QDir::homePath();
}

std::string runPanel(bool save, const char *path, const char *name) {
    if (headless()) {
        fflush(stdout);
        fprintf(stderr, "filepanel: no display to ask on; answered as cancelled\n");
        fflush(stderr);
        return "";
    }
    QString proposed;
    QString folder = startFolder(path, &proposed);
    if (name && *name) proposed = utf8(name);
    QFileDialog dialog(nullptr, translated(save ? "Save" : "Open"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted) return "";
    QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return "";
    QFileInfo info(chosen.first());
    if (!save && !info.isFile()) return "";
    return info.absoluteFilePath().toUtf8().toStdString();
}

// ---------------------------------------------------------------------------
// Processes and threads, as /proc shows them.

std::string readFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<int> numericEntries(const char *folder) {
    std::vector<int> ids;
    if (DIR *dir = opendir(folder)) {
        while (dirent *entry = readdir(dir)) {
            char *end;
            long id = strtol(entry->d_name, &end, 10);
            if (*end == 0 && id > 0) ids.push_back(static_cast<int>(id));
        }
        closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

struct ProcessStat {
    bool ok = false;
    char state = '?';
    int parent = 0, group = 0;
    unsigned long long start = 0;
};

ProcessStat statOf(int pid) {
    ProcessStat s;
    std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = text.rfind(')');
    if (close == std::string::npos) return s;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    fields >> s.state >> s.parent >> s.group;
    // After the group: session, tty, tpgid, flags, 4 fault counts, 4 times,
    // priority, nice, threads, itrealvalue, then the start time.
    for (int i = 0; i < 15 && fields; ++i) fields >> skip;
    fields >> s.start;
    s.ok = static_cast<bool>(fields);
    return s;
}

std::string trimmedComm(const std::string &path) {
    std::string comm = readFile(path);
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == 0)) comm.pop_back();
    return comm;
}

// The kernel keeps 15 bytes of a thread's name.
bool sameName(const std::string &comm, const char *name) { return comm == std::string(name).substr(0, 15); }

bool isAncestor(int pid) {
    for (int p = getppid(); p > 1;) {
        if (p == pid) return true;
        ProcessStat s = statOf(p);
        if (!s.ok) break;
        p = s.parent;
    }
    return pid == 1;
}

// The processes this program may end: those it started (its descendants)
// and, since a shell's background commands leave the family as soon as the
// shell ends, the processes of its own process group that started after it.
// Never this process itself or one it runs under.
bool isOurs(int pid) {
    if (pid <= 1 || pid == getpid() || isAncestor(pid)) return false;
    ProcessStat s = statOf(pid);
    if (!s.ok || s.state == 'Z') return false;
    for (int p = s.parent; p > 1;) {
        if (p == getpid()) return true;
        ProcessStat up = statOf(p);
        if (!up.ok) break;
        p = up.parent;
    }
    ProcessStat self = statOf(getpid());
    return self.ok && s.group == self.group && s.start >= self.start;
}

// Waits (up to a second) until a process sent SIGKILL has ended, so that
// the caller, once told it was ended, no longer finds it: the signal takes
// effect only when the process next runs. Our own child is reaped; any
// other ended process is gone or a zombie, which no lookup finds.
void awaitEnd(int pid) {
    for (int i = 0; i < 500; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        ProcessStat s = statOf(pid);
        if (!s.ok || s.state == 'Z' || s.state == 'X') return;
        usleep(2000);
    }
}

int findThread(const char *name) {
    for (int tid : numericEntries("/proc/self/task"))
        if (sameName(trimmedComm("/proc/self/task/" + std::to_string(tid) + "/comm"), name)) return tid;
    return -1;
}

// The first process whose command line (its arguments joined by blanks)
// starts the name given, or failing that whose name is the name given.
int findProcess(const char *name) {
    std::string wanted = name ? name : "";
    if (wanted.empty()) return -1;
    int byName = -1;
    for (int pid : numericEntries("/proc")) {
        std::string base = "/proc/" + std::to_string(pid);
        std::string args = readFile(base + "/cmdline");
        while (!args.empty() && args.back() == 0) args.pop_back();
        for (char &c : args)
            if (c == 0) c = ' ';
        if (!args.empty() && wanted.compare(0, args.size(), args) == 0 && statOf(pid).state != 'Z') return pid;
        if (byName < 0 && sameName(trimmedComm(base + "/comm"), name) && statOf(pid).state != 'Z') byName = pid;
    }
    return byName;
}

}  // namespace

// ---------------------------------------------------------------------------
// Alerts

int OrvInterface::CreateAlert(const char *text, const char *button, const char *type) {
    runAlert(text, {button ? button : ""}, type);
    return 0;
}

int OrvInterface::NewAlert(const char *text, const char *button1, const char *button2, const char *button3,
                           const char *type) {
    return runAlert(text, {button1 ? button1 : "", button2 ? button2 : "", button3 ? button3 : ""}, type);
}

// ---------------------------------------------------------------------------
// File panels

std::string OrvInterface::LoadFilePanel(const char *path) { return runPanel(false, path, nullptr); }
std::string OrvInterface::SaveFilePanel(const char *path) { return runPanel(true, path, nullptr); }
std::string OrvInterface::SaveFilePanel(const char *path, const char *name) { return runPanel(true, path, name); }

// ---------------------------------------------------------------------------
// Clipboard. Text that is not UTF-8 goes on the clipboard byte for byte, and
// comes back the same while this program owns the clipboard.

void OrvInterface::ClipboardCopy(const char *text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    QByteArray bytes(text ? text : "");
    auto *data = new QMimeData;
    QString asText = QString::fromUtf8(bytes);
    if (asText.toUtf8() == bytes)
        data->setText(asText);
    else
        data->setData("text/plain", bytes);
    clipboardBytes = bytes.toStdString();
    clipboardData = data;
    clipboard->setMimeData(data);
}

std::string OrvInterface::ClipboardPaste() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) return "";
    const QMimeData *data = clipboard->mimeData();
    if (!data) return "";
    if (data == clipboardData) return clipboardBytes;
    if (data->hasText()) return data->text().toUtf8().toStdString();
    if (data->hasFormat("text/plain")) return data->data("text/plain").toStdString();
    return "";
}

// ---------------------------------------------------------------------------
// Tooltips: Qt's own, in the colours of the tooltip palette. The bubble is a
// window of Qt's (a QToolTip label), never one of `windows`: whatever looks
// for menu bars in the program's windows cannot meet it.

void OrvInterface::ToolTips(const char *view, const char *text) {
    if (!toolTipColoursSet) ApplyToolTipColours();
    for (OrvWindow *window : windows) {
        QWidget *root = window;
        QWidget *found = root->objectName() == utf8(view) ? root : nullptr;
        if (!found) {
            for (QWidget *child : root->findChildren<QWidget *>(utf8(view))) {
                found = child;
                break;
            }
        }
        if (found) {
            // Shown whether or not the window is the active one, as the
            // desktop's help bubbles are.
            window->setAttribute(Qt::WA_AlwaysShowToolTips);
            found->setToolTip(utf8(text));
            return;
        }
    }
}

void OrvInterface::ToolTipsColor(const char *option, int r, int g, int b) {
    QColor colour(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    if (has_word(option, "BGColor"))
        toolTipBackground = colour;
    else if (has_word(option, "TextColor"))
        toolTipText = colour;
    else
        return;
    ApplyToolTipColours();
}

void OrvInterface::ApplyToolTipColours() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, toolTipBackground);
    palette.setColor(QPalette::Window, toolTipBackground);
    palette.setColor(QPalette::ToolTipText, toolTipText);
    palette.setColor(QPalette::WindowText, toolTipText);
    QToolTip::setPalette(palette);
    toolTipColoursSet = true;
}

// ---------------------------------------------------------------------------
// Threads and processes

int OrvInterface::ThreadKill(const char *option, int id) {
    if (has_word(option, "threadid")) {
        // One thread of a process cannot be ended alone: only a process of
        // ours that is nothing but that thread.
        if (id <= 0 || access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0) return 0;
        if (numericEntries(("/proc/" + std::to_string(id) + "/task").c_str()).size() != 1 || !isOurs(id)) return 0;
    } else if (has_word(option, "teamid")) {
        if (!isOurs(id)) return 0;
    } else {
        ErrorGen("Unknown Option");
        return 0;
    }
    if (kill(id, SIGKILL) != 0) return 0;
    awaitEnd(id);
    return 1;
}

OI_EXPORT int oi_ThreadGet(const char *option, const char *name) {
    // Looked up on the calling thread: with no name, the caller's own id.
    if (has_word(option, "threadid")) return name && *name ? findThread(name) : static_cast<int>(syscall(SYS_gettid));
    if (has_word(option, "teamid")) return findProcess(name);
    OrvInterface *a = orvApplication;
    return a->Call(
        [a]() {
            a->ErrorGen("Unknown Option");
            return -1;
        },
        -1);
}

OI_EXPORT const char *oi_ClipboardPaste() {
    OrvInterface *a = orvApplication;
    static std::string buffer;
    buffer = a->Call([a]() { return a->ClipboardPaste(); }, std::string());
    return buffer.c_str();
}

OI_EXPORT void oi_SetTranslator(const char *(*translate)(const char *)) {
    OrvInterface *a = orvApplication;
    // Taken over in order with the operations already queued.
    a->Queue([translate]() { translator = translate; });
}

// ---------------------------------------------------------------------------
// Sound: played by the sound module, loaded from beside this one on first use.

int OrvInterface::SoundPlay(const char *file, int loop) {
    using Play = int (*)(const char *, int);
    static Play play = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        Dl_info self;
        if (dladdr(reinterpret_cast<void *>(&oi_ClipboardPaste), &self) && self.dli_fname) {
            std::string path = self.dli_fname;
            size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/liborvsound.so";
            if (void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                play = reinterpret_cast<Play>(dlsym(module, "orv_sound_play"));
        }
    }
    return play ? play(file, loop) : 4;
}

OI_EXPORT int oi_SoundPlay(const char *file, int loop) {
    OrvInterface *a = orvApplication;
    return a->Call([a, f = std::string(file ? file : ""), loop]() { return a->SoundPlay(f.c_str(), loop); }, 4);
}

// ---------------------------------------------------------------------------
// Printing. The settings file is an INI file of this form (every key may be
// left out):
//
//     [page]
//     size=A4                  a paper name: A4, A3, A5, Letter, Legal, ...
//     orientation=portrait     or landscape
//     margins=10,10,10,10      left, top, right, bottom, in millimetres
//     first=1                  the first page to print
//     last=0                   the last page (0: to the end)
//     output=print.pdf         print into this PDF file
//
// A file that cannot be read or has no [page] group asks for a page setup;
// a [page] group with a value that makes no sense is not accepted (status 2).
// Where the printing goes: the settings' output file if they name one, else
// the system's default printer if there is one, else the PDF file named
// after the job (JOB.pdf, in the current folder, characters other than
// letters, digits, "-", "_" and "." made "_").

namespace {

struct PageSettings {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins = QMarginsF(10, 10, 10, 10);
    int first = 1, last = 0;
    QString output;
};

enum class Read { Fine, Missing, Invalid };

Read readSettings(const char *file, PageSettings *settings) {
    QString name = utf8(file);
    QFileInfo info(name);
    if (name.isEmpty() || !info.isFile() || !info.isReadable()) return Read::Missing;
    QSettings ini(name, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError || !ini.childGroups().contains("page")) return Read::Missing;
    ini.beginGroup("page");
    if (ini.contains("size")) {
        QString wanted = ini.value("size").toString().trimmed();
        bool found = false;
        for (int id = 0; id <= QPageSize::LastPageSize && !found; ++id) {
            auto candidate = static_cast<QPageSize::PageSizeId>(id);
            if (QPageSize::key(candidate).compare(wanted, Qt::CaseInsensitive) == 0 ||
                QPageSize::name(candidate).compare(wanted, Qt::CaseInsensitive) == 0) {
                settings->size = QPageSize(candidate);
                found = true;
            }
        }
        if (!found) return Read::Invalid;
    }
    if (ini.contains("orientation")) {
        QString o = ini.value("orientation").toString().trimmed().toLower();
        if (o == "portrait")
            settings->orientation = QPageLayout::Portrait;
        else if (o == "landscape")
            settings->orientation = QPageLayout::Landscape;
        else
            return Read::Invalid;
    }
    if (ini.contains("margins")) {
        QStringList parts = ini.value("margins").toStringList();
        if (parts.size() == 1) parts = parts.first().split(',');
        if (parts.size() != 4) return Read::Invalid;
        double m[4];
        for (int i = 0; i < 4; ++i) {
            bool ok;
            m[i] = parts[i].trimmed().toDouble(&ok);
            if (!ok || m[i] < 0 || m[i] > 200) return Read::Invalid;
        }
        settings->margins = QMarginsF(m[0], m[1], m[2], m[3]);
    }
    for (auto [key, target] : {std::pair{"first", &settings->first}, std::pair{"last", &settings->last}}) {
        if (!ini.contains(key)) continue;
        bool ok;
        int v = ini.value(key).toString().trimmed().toInt(&ok);
        if (!ok || v < 0) return Read::Invalid;
        *target = v;
    }
    if (settings->first < 1) settings->first = 1;
    settings->output = ini.value("output").toString();
    // Margins that leave no room on the page are not accepted either.
    QPageLayout layout(settings->size, settings->orientation, settings->margins, QPageLayout::Millimeter);
    if (!layout.isValid() || layout.paintRect(QPageLayout::Millimeter).isEmpty()) return Read::Invalid;
    return Read::Fine;
}

bool writeSettings(const char *file, const PageSettings &settings) {
    QString name = utf8(file);
    if (name.isEmpty()) return false;
    QFile::remove(name);
    QSettings ini(name, QSettings::IniFormat);
    ini.beginGroup("page");
    ini.setValue("size", QPageSize::key(settings.size.id()));
    ini.setValue("orientation", settings.orientation == QPageLayout::Landscape ? "landscape" : "portrait");
    const QMarginsF &m = settings.margins;
    ini.setValue("margins", QString("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom()));
    ini.setValue("first", settings.first);
    ini.setValue("last", settings.last);
    if (!settings.output.isEmpty()) ini.setValue("output", settings.output);
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

// The page setup: false when cancelled. Offscreen nobody can answer it: the
// settings as they are are taken, as if the user had confirmed them.
bool pageSetup(PageSettings *settings) {
    if (headless()) {
        fflush(stdout);
        fprintf(stderr, "printer setup: no display to ask on; the page settings shown were taken\n");
        fflush(stderr);
        return true;
    }
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageLayout(
        QPageLayout(settings->size, settings->orientation, settings->margins, QPageLayout::Millimeter));
    QPageSetupDialog dialog(&printer);
    dialog.setWindowTitle("Page setup");
    if (dialog.exec() != QDialog::Accepted) return false;
    QPageLayout chosen = printer.pageLayout();
    settings->size = chosen.pageSize();
    settings->orientation = chosen.orientation();
    settings->margins = chosen.margins(QPageLayout::Millimeter);
    return true;
}

QString pdfNameFor(const char *job) {
    QString name = utf8(job);
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() || c == '-' || c == '_' || c == '.')) c = '_';
    if (name.isEmpty() || name.startsWith('.')) name.prepend("orv-print");
    return name + ".pdf";
}

// Paints the part `band` of `view` (its own coordinates) at the painter's origin.
void paintBand(QPainter &painter, QWidget *view, const QRect &band) {
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), band.size()));
    painter.translate(-band.topLeft());
    if (auto *drawing = dynamic_cast<OrvView *>(view)) {
        // The display list itself, not its picture: texts and shapes stay
        // texts and shapes in the print.
        painter.fillRect(band, drawing->ViewColor());
        drawing->Display().Replay(painter, band);
        for (QObject *object : drawing->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || !child->isVisible() || child->isWindow() || !child->geometry().intersects(band)) continue;
            painter.save();
            painter.translate(child->pos());
            child->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            painter.restore();
        }
    } else {
        view->render(&painter, QPoint(), QRegion(band), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    painter.restore();
}

}  // namespace

int OrvInterface::Printer(const char *job, const char *settingsFile, const char *view) {
    PageSettings settings;
    switch (readSettings(settingsFile, &settings)) {
        case Read::Missing:
            if (!pageSetup(&settings)) return 1;
            break;
        case Read::Invalid: return 2;
        case Read::Fine: break;
    }
    QWidget *target = viewList.GetView(view);
    if (!target) target = FindWidget(view);
    if (!target) return 3;

    QPrinter printer(QPrinter::ScreenResolution);
    printer.setDocName(utf8(job));
    printer.setCreator("orv");
    printer.setPageLayout(QPageLayout(settings.size, settings.orientation, settings.margins, QPageLayout::Millimeter));
    if (!settings.output.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(settings.output);
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfNameFor(job));
    }
    // A PDF that cannot be written is a job that stops, found before Qt
    // complains about it.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        QFileInfo out(printer.outputFileName());
        QFileInfo folder(out.absolutePath());
        if (out.isDir() || !folder.isDir() || !folder.isWritable() || (out.exists() && !out.isWritable())) return 5;
    }
    const QRect printable = printer.pageRect(QPrinter::DevicePixel).toRect();
    // The page in the view's pixels (the printer works at the screen's resolution).
    const int pageWidth = std::max(1, printable.width());
    const int pageHeight = std::max(1, printable.height());
    const int width = target->width(), height = target->height();
    const int pages = height / pageHeight + 1;
    int last = settings.last == 0 ? pages : std::min(settings.last, pages);
    if (last < settings.first) return 4;

    QPainter painter;
    if (!painter.begin(&printer)) return 5;
    bool fine = true;
    bool firstPrinted = true;
    for (int page = settings.first; page <= last; ++page) {
        QRect band(0, (page - 1) * pageHeight, std::min(pageWidth, width), pageHeight);
        band = band.intersected(QRect(0, 0, width, height));
        if (band.isEmpty()) break;
        if (!firstPrinted && !printer.newPage()) {
            fine = false;
            break;
        }
        firstPrinted = false;
        paintBand(painter, target, band);
    }
    if (!painter.end()) fine = false;
    return fine ? 0 : 5;
}

int OrvInterface::PrinterConfig(const char *settingsFile) {
    PageSettings settings;
    // What the file holds already is where the page setup starts.
    if (readSettings(settingsFile, &settings) != Read::Fine) settings = PageSettings();
    if (!pageSetup(&settings)) return 1;
    return writeSettings(settingsFile, settings) ? 0 : 2;
}

OI_EXPORT int oi_PrinterConfig(const char *settingsFile) {
    OrvInterface *a = orvApplication;
    return a->Call([a, f = std::string(settingsFile ? settingsFile : "")]() { return a->PrinterConfig(f.c_str()); }, 1);
}
