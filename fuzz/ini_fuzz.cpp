// SPDX-License-Identifier: GPL-3.0-or-later
// The INI text core: parse, read, every edit, re-read.
//
// A plain line-by-line reading of the text (the reading rules, written
// without any of the fast parser's tricks) is the model. After every edit:
// a written value reads back, every other key and section reads as before,
// a refused write changes no byte, and the edited text answers like a fresh
// parse of its bytes.
#include "check.h"
#include "platform/cp1251.h"
#include "storage/inifile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace cp = platform::cp1251;
using platform::IniText;

bool isblank(char c) {
    return c == ' ' || c == '\t' || c == '\v';
}

std::string trim(std::string_view s, bool spacesonly = false) {
    auto blank = [&](char c) { return spacesonly ? c == ' ' : isblank(c); };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// What the reader makes of a value as written: blanks off, then one matching
// pair of outer quotes.
std::string asread(std::string_view value) {
    std::string v = trim(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
};

std::string folded(std::string_view s) {
    std::string f(s);
    for (char& c : f)
        c = char(cp::fold(static_cast<unsigned char>(c)));
    return f;
}

// The sections in order, and what the reader answers: only the first section
// of a name and the first key of a name in it are read.
struct Model : std::vector<Section> {
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> answers;
    std::unordered_map<std::string, size_t> first;
    void index() {
        for (size_t i = 0; i < size(); ++i) {
            const Section& s = (*this)[i];
            if (!first.emplace(folded(s.name), i).second) continue;
            auto& keys = answers[folded(s.name)];
            for (const auto& [k, v] : s.keys)
                keys.emplace(folded(k), v);
        }
    }
};

Model model(const QByteArray& bytes) {
    Model m;
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

        while (!line.empty() && isblank(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            m.push_back(
                {trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)),
                 {}});
            continue;
        }
        const size_t eq = line.find('=');
        if (m.empty() || eq == std::string_view::npos) continue;
        m.back().keys.emplace_back(trim(line.substr(0, eq)), asread(line.substr(eq + 1)));
    }
    m.index();
    return m;
}

bool same(std::string_view a, std::string_view b) {
    return cp::equalsnocase(a, b);
}

const Section* findsection(const Model& m, std::string_view name) {
    const auto i = m.first.find(folded(name));
    return i == m.first.end() ? nullptr : &m[i->second];
}

std::optional<std::string> lookup(const Model& m, std::string_view section, std::string_view key) {
    const auto s = m.answers.find(folded(section));
    if (s == m.answers.end()) return std::nullopt;
    const auto k = s->second.find(folded(key));
    return k == s->second.end() ? std::nullopt : std::optional<std::string>(k->second);
}

QString text(std::string_view bytes) {
    return cp::decode(bytes);
}

const QString def = QStringLiteral("\x01<default>");

// The parsed text answers every section and key as the model reads them.
void agrees(const IniText& ini, const Model& m) {
    FUZZ_CHECK(ini.sectioncount() == int(m.size()));
    const QStringList names = ini.sections();
    FUZZ_CHECK(names.size() == qsizetype(m.size()));
    QString out;
    for (int i = 0; i < int(m.size()); ++i) {
        const QString name = text(m[size_t(i)].name);
        FUZZ_CHECK(names[i] == name && ini.sectionname(i) == name);
        ini.sectionname(i, out);
        FUZZ_CHECK(out == name);
        for (const auto& [k, v] : findsection(m, m[size_t(i)].name)->keys) {
            const QString expected = text(*lookup(m, m[size_t(i)].name, k));
            FUZZ_CHECK(ini.valueat(i, k, def) == expected);
            ini.valueat(i, k, def, out);
            FUZZ_CHECK(out == expected);
            FUZZ_CHECK(ini.value(name, text(k), def) == expected);
        }
        FUZZ_CHECK(ini.valueat(i, "\x01no such key", def) == def);
    }
}

// Every (section, key) the model answers reads the same in `after`, but
// those of the section `s` (and only its key `k`, when given).
void othersstay(const Model& before, const Model& after, std::string_view s, const std::string* k) {
    const std::string fs = folded(s), fk = k ? folded(*k) : std::string();
    for (const auto& [section, keys] : before.answers) {
        if (section == fs && !k) continue;
        const auto now = after.answers.find(section);
        FUZZ_CHECK(now != after.answers.end());
        for (const auto& [key, value] : keys) {
            if (section == fs && key == fk) continue;
            const auto v = now->second.find(key);
            FUZZ_CHECK(v != now->second.end() && v->second == value);
        }
    }
}

std::string encoded(const QString& s) {
    const auto b = cp::encode(s);
    return b ? std::string(b->constData(), size_t(b->size())) : std::string();
}

// A name for an edit: one of the text's own (its case changed at times), a
// usual one, or fresh bytes; now and then a character without a cp1251 form.
QString pickname(FuzzedDataProvider& in, const Model& m, bool key) {
    QString name;
    const int how = in.ConsumeIntegralInRange(0, 3);
    if (how == 0 && !m.empty()) {
        const Section& s = m[in.ConsumeIntegralInRange<size_t>(0, m.size() - 1)];
        if (!key)
            name = text(s.name);
        else if (!s.keys.empty())
            name = text(s.keys[in.ConsumeIntegralInRange<size_t>(0, s.keys.size() - 1)].first);
    } else if (how == 1) {
        name = key ? QStringLiteral("Description") : QStringLiteral("Звіт.doc");
    } else {
        name = text(in.ConsumeRandomLengthString(24));
    }
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        name = name.toUpper();
        break;
    case 1:
        name = name.toLower();
        break;
    case 2:
        name = QStringLiteral("  ") + name + QStringLiteral(" ");
        break;
    case 3:
        name += QChar(0x65E5);
        break; // no cp1251 form
    default:
        break;
    }
    return name;
}

// One edit of `ini`, whose model is `m`; `m` becomes the model after it.
void edit(IniText& ini, Model& m, FuzzedDataProvider& in) {
    const QByteArray before = ini.bytes();
    const bool erase = in.ConsumeIntegralInRange(0, 3) == 0;
    const QString section = pickname(in, m, false);

    const bool sectionok = cp::encodable(section);
    const std::string s = trim(encoded(section), true);
    const Section* target = sectionok ? findsection(m, s) : nullptr;

    if (erase) {
        const bool changed = ini.erasesection(section);
        FUZZ_CHECK(changed == (target != nullptr));
        if (!changed) {
            FUZZ_CHECK(ini.bytes() == before);
            return;
        }
        Model after = model(ini.bytes());
        std::vector<std::string> expected;
        for (const Section& sec : m)
            if (!same(sec.name, s)) expected.push_back(sec.name);
        FUZZ_CHECK(after.size() == expected.size());
        for (size_t i = 0; i < after.size(); ++i)
            FUZZ_CHECK(after[i].name == expected[i]);
        FUZZ_CHECK(!findsection(after, s));
        othersstay(m, after, s, nullptr);
        m = std::move(after);
        return;
    }

    const QString key = pickname(in, m, true);
    QString value = text(in.ConsumeRandomLengthString(40));
    if (in.ConsumeIntegralInRange(0, 15) == 0) value += QChar(0x0141); // Ł: no cp1251 form
    const bool changed = ini.setvalue(section, key, value);

    // Refused exactly when the rules say so.
    const std::string k = trim(encoded(key), true), v = encoded(value);
    const std::string bare = trim(k);
    auto breaks = [](const std::string& t) {
        return t.find_first_of(std::string("\r\n\0", 3)) != t.npos;
    };
    const bool refused = !sectionok || !cp::encodable(key) || !cp::encodable(value) || breaks(s) ||
                         breaks(k) || breaks(v) || s.find(']') != s.npos || bare.empty() ||
                         k.find('=') != k.npos || bare.front() == '[' || bare.front() == ';';
    FUZZ_CHECK(changed == !refused);
    if (!changed) {
        FUZZ_CHECK(ini.bytes() == before);
        return;
    }

    const Model after = model(ini.bytes());
    // A new section goes straight after the last line.
    if (!target) {
        QByteArray appended = before;
        if (!before.isEmpty() && before.back() != '\r' && before.back() != '\n') appended += "\r\n";
        appended += QByteArray::fromStdString("[" + s + "]\r\n" + k + "=" + v + "\r\n");
        FUZZ_CHECK(ini.bytes() == appended);
    }
    FUZZ_CHECK(after.size() == m.size() + (target ? 0 : 1));
    for (size_t i = 0; i < m.size(); ++i)
        FUZZ_CHECK(after[i].name == m[i].name);
    if (!target) FUZZ_CHECK(after.back().name == trim(s));
    // A name that keeps a TAB or vertical tab at an end is written as given,
    // but the reader drops it (as the profile functions do): only names
    // without one are asked for again.
    if (trim(s) == s && trim(k) == k) FUZZ_CHECK(lookup(after, s, k) == asread(v));
    othersstay(m, after, s, &k);
    m = std::move(after);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string initial = in.ConsumeRandomLengthString(2048);
    IniText ini(QByteArray(initial.data(), qsizetype(initial.size())));
    Model m = model(ini.bytes());
    for (int step = 0; step < 6 && in.remaining_bytes() > 0; ++step) {
        edit(ini, m, in);
        // The edited text answers like a fresh parse of its bytes.
        const IniText fresh(ini.bytes());
        FUZZ_CHECK(fresh.sections() == ini.sections());
    }
    agrees(IniText(ini.bytes()), m);
    return 0;
}
