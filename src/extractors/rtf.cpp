// SPDX-License-Identifier: GPL-3.0-or-later
// Our own RTF reader: enough of the grammar to get the body's words out of
// what Word, WordPad and LibreOffice write, and never more work than the
// input's size, whatever the nesting.
#include "extractors/extractors.h"
#include "platform/cp1251.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <vector>

namespace extractors {

namespace {

enum class Page { latin1, cp1251, koi8u };

// KOI8-R (20866) shares the KOI8-U table, as the two place the Russian letters alike. Any number
// not named here reads as Latin-1.
Page pageofcodepage(int codepage) {
    if (codepage == 1251) return Page::cp1251;
    if (codepage == 20866 || codepage == 21866) return Page::koi8u;
    return Page::latin1;
}

// A byte's character in each code page, decoded once.
struct Pages {
    // Indexed by the byte itself. Each decoder is given one byte at a time and must return at
    // least one character for it, since front() is taken unchecked.
    std::array<char16_t, 256> cp1251, koi8u;
    Pages() {
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            cp1251[size_t(b)] = platform::cp1251::decode(std::string_view(&c, 1)).front().unicode();
            koi8u[size_t(b)] = extractors::koi8u(QByteArrayView(&c, 1)).front().unicode();
        }
    }
};

QChar decodebyte(unsigned char b, Page page) {
    // Built on the first call and kept, so a byte of text costs an array lookup and not a decoder
    // run.
    static const Pages pages;
    switch (page) {
    case Page::cp1251:
        return QChar(pages.cp1251[b]);
    case Page::koi8u:
        return QChar(pages.koi8u[b]);
    case Page::latin1:
        break;
    }
    return QChar(b);
}

// The bytes, from memory or a file read a piece at a time: a huge file costs
// no more memory than a small one.
class Input {
  public:
    explicit Input(QByteArrayView bytes) : data_(bytes) {}
    // The file is borrowed: it must stay open for as long as the Input is used.
    explicit Input(QFile* file) : file_(file) {}

    // More than a test: at the end of a piece it loads the next one. peek() and get() check no
    // bounds, so each of them must follow an atend() that returned false, with no other byte taken
    // in between.
    bool atend() { return pos_ >= data_.size() && !refill(); }
    // Only when not atend().
    char peek() const { return data_[pos_]; }
    char get() { return data_[pos_++]; }
    // The next byte if it is `c`.
    bool take(char c) {
        if (atend() || peek() != c) return false;
        ++pos_;
        return true;
    }
    void skip(qint64 count) {
        while (count > 0 && !atend()) {
            // A count may reach past the piece in memory, so each turn skips what is left of it
            // and atend() brings the next. A count larger than the input stops at its end.
            const qint64 step = std::min<qint64>(count, data_.size() - pos_);
            pos_ += step;
            count -= step;
        }
    }

  private:
    bool refill() {
        // Input from memory has no file, so its one piece is all there is.
        if (!file_) return false;
        buffer_ = file_->read(1 << 20);
        // The view points into buffer_, so it has to be set anew after every read. A failed read
        // gives an empty piece and counts as the end.
        data_ = buffer_;
        pos_ = 0;
        return !data_.isEmpty();
    }

    QFile* file_ = nullptr;
    QByteArray buffer_;
    QByteArrayView data_;
    qsizetype pos_ = 0;
};

struct State {
    bool skip = false; // a destination whose text is not the document's
    bool fonttable = false;
    int uc = 1; // bytes that stand in for each \uN
    Page page = Page::latin1;
};

// Destinations that hold no text of the body.
bool skipped(QByteArrayView word) {
    static const QByteArrayView words[] = {"fonttbl",
                                           "colortbl",
                                           "stylesheet",
                                           "info",
                                           "pict",
                                           "objdata",
                                           "themedata",
                                           "datastore",
                                           "xmlnstbl",
                                           "listtable",
                                           "listoverridetable",
                                           "rsidtbl",
                                           "generator",
                                           "filetbl",
                                           "revtbl",
                                           "latentstyles",
                                           "colorschememapping",
                                           "fldinst",
                                           "bkmkstart",
                                           "bkmkend",
                                           "private",
                                           "passwordhash",
                                           "wgrffmtfilter",
                                           "mmathPr",
                                           "pgptbl",
                                           "listtext",
                                           "pntext",
                                           "pntxtb",
                                           "pntxta",
                                           "stylesheet",
                                           "fchars",
                                           "lchars"};
    for (QByteArrayView w : words)
        if (word == w) return true;
    return false;
}

// Walks the input once, byte by byte, keeping a stack of group states. Text goes through
// character(), which decides whether it reaches the sink; breaks go through paragraph() and
// space(). The stack starts with one state and never loses it, so state() is valid even outside
// all braces.
class Reader {
  public:
    Reader(Input& in, Sink& sink) : in_(in), sink_(sink) { stack_.push_back({}); }

    void run() {
        while (!sink_.full() && !in_.atend()) {
            const char c = in_.get();
            if (c == '{') {
                open();
            } else if (c == '}') {
                close();
            } else if (c == '\\') {
                control();
            } else if (c == '\r' || c == '\n') {
                // Line ends in RTF are layout of the file, not of the text.
            } else {
                // A plain byte has no meaning without the code page in force, which the last \f,
                // \plain or \ansicpg of this group or an outer one has set.
                character(QChar(decodebyte(static_cast<unsigned char>(c), state().page)));
            }
        }
    }

  private:
    State& state() { return stack_.back(); }

    void open() {
        // Past a sane depth the groups are counted, not kept: a hostile file
        // of a million braces costs no memory.
        if (stack_.size() < 200)
            stack_.push_back(state());
        else
            ++excess_;
        // Only the first control word of a group can name a destination; character(), close() and
        // controls made of letters clear this again.
        destination_ = true;
    }

    void close() {
        // Counted groups are the innermost, so they close first; otherwise a '}' of theirs would
        // pop a state that belongs to an outer group. A '}' too many, with one state left, changes
        // nothing.
        if (excess_ > 0)
            --excess_;
        else if (stack_.size() > 1)
            stack_.pop_back();
        destination_ = false;
    }

    void character(QChar c) {
        destination_ = false;
        // Comes before the test for hidden text, so that substitutes are used up inside a skipped
        // group too and none is still owed when the group ends.
        if (pending_ > 0) {
            --pending_;
            return;
        }
        if (state().skip || state().fonttable) return;
        sink_.append(c);
    }

    void control() {
        if (in_.atend()) return;
        const char c = in_.peek();
        // A backslash before anything but a letter is a control of that one character, with no
        // number and no closing space to consume.
        if (!isalpha(c)) {
            in_.get();
            symbol(c);
            return;
        }
        char letters[32];
        qsizetype length = 0;
        while (!in_.atend() && isalpha(in_.peek())) {
            const char letter = in_.get();
            // A longer word is still read to its end, but only 32 letters are kept. The words
            // compared against are all shorter, so a cut one matches none of them.
            if (length < qsizetype(sizeof letters)) letters[length++] = letter;
        }
        const QByteArrayView word(letters, length);
        bool hasnumber = false;
        long long number = 0;
        bool negative = false;
        if (in_.take('-')) negative = true;
        for (int digits = 0; !in_.atend() && isdigit(in_.peek()); ++digits) {
            const char d = in_.get();
            // Ten digits fit a long long with room to spare; further ones are consumed and
            // dropped, so they do not turn up as text. The clamp below brings the value into int's
            // range, leaving out INT_MIN.
            if (digits < 10) {
                number = number * 10 + (d - '0');
                hasnumber = true;
            }
        }
        if (negative) number = -number;
        // One space after a control word only ends it. A second one is text: "\b  x" gives " x".
        in_.take(' ');
        const bool first = destination_;
        destination_ = false;
        controlword(word, hasnumber, int(std::clamp<long long>(number, -INT_MAX, INT_MAX)), first);
    }

    void symbol(char c) {
        switch (c) {
        case '\'': {
            int value = 0;
            for (int digits = 0; digits < 2 && !in_.atend(); ++digits) {
                const char h = in_.peek();
                const int digit =
                    isdigit(h) ? h - '0' : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10;
                // The character stays in the input and is read next as ordinary RTF.
                if (digit < 0 || digit > 15) break;
                in_.get();
                value = value * 16 + digit;
            }
            character(decodebyte(static_cast<unsigned char>(value), state().page));
            return;
        }
        case '*':
            // An ignorable destination: we know none we keep.
            state().skip = true;
            return;
        case '~':
            character(QChar(u' '));
            return;
        case '_':
            character(QChar(u'-'));
            return;
        case '-':
            return; // optional hyphen
        case '\n':
        // A backslash at the end of a line means the same as \par.
        case '\r':
            paragraph();
            return;
        case '\\':
        case '{':
        case '}':
            character(QChar(c));
            return;
        default:
            return;
        }
    }

    void paragraph() {
        destination_ = false;
        if (!state().skip && !state().fonttable) sink_.brk();
    }

    void space(QChar c) {
        if (!state().skip && !state().fonttable) sink_.brk(c);
    }

    void controlword(QByteArrayView word, bool hasnumber, int number, bool first) {
        // The font table is hidden like the others but gets a flag of its own, because its \f and
        // \fcharset must still be understood while the font names are dropped.
        if (first && skipped(word)) {
            if (word == "fonttbl")
                state().fonttable = true;
            else
                state().skip = true;
            return;
        }
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            paragraph();
        } else if (word == "tab" || word == "cell") {
            space(u'\t');
        } else if (word == "u" && hasnumber) {
            const int unit = number < 0 ? number + 65536 : number;
            character(QChar(char16_t(unit & 0xFFFF)));
            pending_ = state().uc;
        } else if (word == "uc" && hasnumber) {
            state().uc = std::clamp(number, 0, 8);
        } else if (word == "ansicpg" && hasnumber) {
            documentpage_ = pageofcodepage(number);
            // Open groups have already copied the earlier page; setting only the innermost would
            // bring that one back at the next '}'.
            for (State& s : stack_)
                s.page = documentpage_;
        } else if (word == "f" && hasnumber) {
            // Inside the font table \f names the entry being described, for the \fcharset that
            // follows. Elsewhere it selects a font: after \f1\fcharset204 in the table, \f1 in the
            // body switches to Windows-1251.
            if (state().fonttable)
                font_ = number;
            else
                state().page = pageoffont(number);
        } else if (word == "deff" && hasnumber) {
            // Only the number is kept, as the font table may come later; \plain looks it up when
            // used.
            defaultfont_ = number;
        } else if (word == "plain") {
            state().page = pageoffont(defaultfont_);
        } else if (word == "fcharset" && hasnumber && state().fonttable) {
            // The cap bounds the memory a long font table can take. A font left out is treated
            // like one with character set 0.
            if (fonts_.size() < 4096) fonts_.insert(font_, number);
        } else if (word == "bin" && hasnumber) {
            // The bytes after \bin are raw data and may contain braces or backslashes, so they are
            // skipped by count and never parsed.
            in_.skip(std::max(number, 0));
        } else if (word == "emdash") {
            character(QChar(0x2014));
        } else if (word == "endash") {
            character(QChar(0x2013));
        } else if (word == "lquote" || word == "rquote") {
            character(QChar(word == "lquote" ? 0x2018 : 0x2019));
        } else if (word == "ldblquote" || word == "rdblquote") {
            character(QChar(word == "ldblquote" ? 0x201C : 0x201D));
        } else if (word == "bullet") {
            character(QChar(0x2022));
        } else {
            // A control word stands for one of \uN's substitute characters.
            if (pending_ > 0) --pending_;
        }
    }

    // The cast matters: a char above 0x7F may be negative, which std::isalpha does not accept.
    static bool isalpha(char c) { return std::isalpha(static_cast<unsigned char>(c)); }
    static bool isdigit(char c) { return c >= '0' && c <= '9'; }

    Input& in_;
    Sink& sink_;
    std::vector<State> stack_;
    qsizetype excess_ = 0;
    bool destination_ = false; // just after '{': a destination's word may come
    int pending_ = 0;          // substitute bytes of the last \uN still to skip
    Page documentpage_ = Page::latin1;
    // A font's code page by its character set: Cyrillic's own, or the
    // document's for the ANSI and default sets.
    Page pageoffont(int font) const {
        // A font missing from the table counts as character set 0 and so takes the document's
        // page.
        const int charset = fonts_.value(font, 0);
        if (charset == 204) return Page::cp1251;
        if (charset == 0 || charset == 1) return documentpage_;
        return Page::latin1;
    }

    QHash<int, int> fonts_; // number: character set
    int font_ = 0;
    int defaultfont_ = 0;
};

} // namespace

void rtftext(QByteArrayView bytes, Sink& sink) {
    Input in(bytes);
    Reader(in, sink).run();
}

Result rtffile(const QString& path, const Limits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {Status::damaged, {}};
    if (file.size() > limits.inputbytes) return {Status::toolarge, {}};
    // peek() leaves the position at the start, so the reader still meets the opening brace.
    if (file.peek(5) != QByteArrayView("{\\rtf")) return {Status::damaged, {}};
    Sink sink(limits.outputbytes);
    Input in(&file);
    Reader(in, sink).run();
    return {Status::ok, sink.take()};
}

} // namespace extractors
