// The desktop services the bridge keeps itself: the translation catalogue
// (`localize`, `translate$` and the lookup _L), and the executors of the
// desktop statements and functions that a row of the operation table cannot
// describe (no arguments, or output of their own).
//
// Language files are UTF-8 text, one translation a line:
//
//     # a comment
//     Open = Öffnen
//     Save as... = Speichern unter...
//
// Blanks around both sides are dropped; "\=" is an equals sign, "\#" a hash,
// "\n" a new line and "\\" a backslash in either side. Blank lines and lines
// starting with "#" are skipped; a later line for the same text wins.
#include "desktop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "bridge.h"
#include "option_words.h"
#include "orv.h"

namespace {

std::unordered_map<std::string, std::string> &catalogue() {
    static std::unordered_map<std::string, std::string> entries;
    return entries;
}

// Well-formed UTF-8 without NUL bytes.
bool is_utf8_text(const std::string &s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) return false;
        size_t more = c < 0x80                ? 0
                      : c >= 0xc2 && c < 0xe0 ? 1
                      : c >= 0xe0 && c < 0xf0 ? 2
                      : c >= 0xf0 && c < 0xf5 ? 3
                                              : 9;
        if (more == 9 || (more && i + more >= n)) return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

std::string trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One side of a line with its escapes undone; `stop` is where an unescaped
// '=' ends the left side (npos when there is none).
std::string unescape(const std::string &s, size_t from, size_t to, size_t *stop) {
    std::string out;
    if (stop) *stop = std::string::npos;
    for (size_t i = from; i < to; ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < to) {
            char e = s[++i];
            out += e == 'n' ? '\n' : e;
            continue;
        }
        if (c == '=' && stop) {
            *stop = i;
            return out;
        }
        out += c;
    }
    return out;
}

}  // namespace

const char *translation_of(const char *text) {
    if (!text) return text;
    auto &entries = catalogue();
    if (entries.empty()) return text;
    auto found = entries.find(text);
    return found == entries.end() ? text : found->second.c_str();
}

std::string translate_pieces(const char *text) {
    std::string out, piece;
    bool first = true;
    for (const char *p = text ? text : "";; ++p) {
        if (*p == ':' || *p == 0) {
            if (!piece.empty()) {
                if (!first) out += ':';
                out += translation_of(piece.c_str());
                first = false;
                piece.clear();
            }
            if (*p == 0) break;
        } else {
            piece += *p;
        }
    }
    return out;
}

bool load_language_file(const char *name) {
    FILE *file = fopen(name, "rb");
    if (!file) {
        errorf(WARNING, "cannot read language file \"%s\": %s", name, strerror(errno));
        return false;
    }
    std::string content;
    char chunk[65536];
    size_t got;
    // Language files are short; anything past this is not one.
    constexpr size_t LIMIT = 64u << 20;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0 && content.size() <= LIMIT) content.append(chunk, got);
    bool failed = ferror(file);
    fclose(file);
    if (failed) {
        errorf(WARNING, "cannot read language file \"%s\"", name);
        return false;
    }
    if (content.size() > LIMIT) {
        errorf(WARNING, "language file \"%s\" is too big (more than 64 MB)", name);
        return false;
    }
    if (content.compare(0, 3, "\xef\xbb\xbf") == 0) content.erase(0, 3);
    if (!is_utf8_text(content)) {
        errorf(WARNING, "language file \"%s\" is not UTF-8 text; no translations loaded", name);
        return false;
    }
    std::unordered_map<std::string, std::string> loaded;
    int lineNumber = 0, bad = 0, firstBad = 0;
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        std::string bare = trim(line);
        if (bare.empty() || bare[0] == '#') continue;
        size_t stop;
        std::string left = trim(unescape(bare, 0, bare.size(), &stop));
        if (stop == std::string::npos || left.empty()) {
            if (!bad++) firstBad = lineNumber;
            continue;
        }
        loaded[left] = trim(unescape(bare, stop + 1, bare.size(), nullptr));
    }
    if (bad)
        errorf(WARNING, "language file \"%s\": %d line%s not of the form \"text = translation\" (first: line %d)", name,
               bad, bad == 1 ? " is" : "s are", firstBad);
    for (auto &entry : loaded) catalogue()[entry.first] = std::move(entry.second);
    return true;
}

namespace {

// The runtime translates texts of its own (file panel titles) through the
// same catalogue; it learns where the lookup is when localisation starts.
void tell_runtime() {
    static bool told = false;
    if (told) return;
    told = true;
    OI(oi_SetTranslator)(&_L);
}

void localize_file(Command *cmd) {
    const char *file = pop_text();
    if (!tell_line(cmd)) return;
    localize_on = 1;
    load_language_file(file);
    tell_runtime();
}

void soundplay(Command *cmd) {
    int loop = saturating_int(pop_value());
    const char *file = pop_text();
    if (!tell_line(cmd)) return;
    static const char *const why[] = {"", "there is no audio output", "the file cannot be read",
                                      "it is no WAV or OGG file", "there is no sound backend"};
    int status = OI(oi_SoundPlay)(file, loop);
    if (status > 0 && status < 5) errorf(NOTE, "sound \"%s\" not played: %s", file, why[status]);
}

void printer_setup(Command *cmd) {
    const char *file = pop_text();
    if (!tell_line(cmd)) return;
    if (OI(oi_PrinterConfig)(file) == 2) errorf(WARNING, "cannot write the print settings file \"%s\"", file);
}

}  // namespace

bool desktop_command(Command *cmd) {
    switch (cmd->type) {
        case cLOCALIZE:
            if (!tell_line(cmd)) return true;
            localize_on = 1;
            tell_runtime();
            return true;
        case cLOCALIZE2: localize_file(cmd); return true;
        case cSOUNDPLAY: soundplay(cmd); return true;
        case cPRINTERCONFIG: printer_setup(cmd); return true;
        default: return false;
    }
}

bool desktop_function(Command *cmd, int kind) {
    switch (kind) {
        case fGETTRANSLATION: {
            std::string text = pop_text();
            push_string(translate_pieces(text.c_str()).c_str());
            return true;
        }
        case fCLIPBOARDPASTE: push_string(tell_line(cmd) ? OI(oi_ClipboardPaste)() : ""); return true;
        case fTHREADGET: {
            std::string name = pop_text();
            std::string option = pop_text();
            if (!tell_line(cmd)) {
                push_number(-1);
                return true;
            }
            int id = OI(oi_ThreadGet)(option.c_str(), name.c_str());
            // The thread's id is shown as well as returned.
            if (has_word(option.c_str(), "threadid")) {
                char line[32];
                snprintf(line, sizeof line, "%d\n", id);
                onestring(line);
            }
            push_number(id);
            return true;
        }
        default: return false;
    }
}
