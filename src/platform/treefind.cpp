// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/treefind.h"

#include <QChar>
#include <array>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Simple case folding of every UTF-16 code unit, looked up rather than
// computed, and for every folded unit the units that fold to it (a letter and
// its capital; seldom a third, as K, k and the Kelvin sign). A search at a
// million nodes looks at some forty million units.
struct Folding {
    std::array<char16_t, 65536> fold;
    std::array<std::array<char16_t, 3>, 65536> variants;
    std::array<unsigned char, 65536> count; // 4: more than three
};

const Folding& folding() {
    static const std::unique_ptr<Folding> table = [] {
        auto t = std::make_unique<Folding>();
        t->count.fill(0);
        for (char32_t u = 0; u < 65536; ++u) {
            const char32_t f = QChar::toCaseFolded(u);
            const char16_t folded = f < 65536 ? char16_t(f) : char16_t(u);
            t->fold[u] = folded;
            unsigned char& n = t->count[folded];
            if (n < 3) t->variants[folded][n] = char16_t(u);
            if (n < 4) ++n;
        }
        return t;
    }();
    return *table;
}

// The units that fold to one folded unit, for comparing texts as they are.
struct Variants {
    char16_t a, b, c;
    bool few; // three or fewer: a, b and c are all of them
    Variants(const Folding& f, char16_t folded) {
        const auto& v = f.variants[folded];
        const int n = f.count[folded];
        few = n <= 3;
        a = v[0];
        b = n > 1 ? v[1] : v[0];
        c = n > 2 ? v[2] : v[0];
    }
    bool has(char16_t u) const { return u == a || u == b || u == c; }
};

// A folded needle, matched against texts as they are.
class Needle {
  public:
    Needle(const Folding& f, const QString& folded)
        : m_f(f), m_folded(folded), m_first(f, char16_t(folded[0].unicode())),
          m_second(f, char16_t(folded.size() > 1 ? folded[1].unicode() : folded[0].unicode())) {}

    bool within(QStringView text) const {
        const qsizetype n = m_folded.size();
        if (text.size() < n) return false;
        const char16_t* t = reinterpret_cast<const char16_t*>(text.data());
        const qsizetype last = text.size() - n; // the last place a match can start
        qsizetype i = 0;
        if (!m_first.few || !m_second.few) {
            for (; i <= last; ++i)
                if (startsat(t + i, 0)) return true;
            return false;
        }
#if defined(__SSE2__)
        // Eight places at a time, by the needle's first two units.
        const Wide first(m_first);
        if (n == 1) {
            for (; i + 7 <= last; i += 8) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
                if (_mm_movemask_epi8(first.match(x))) return true;
            }
        } else {
            const Wide second(m_second);
            for (; i + 7 <= last; i += 8) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
                const __m128i hit = _mm_and_si128(first.match(x), second.match(y));
                for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask; mask &= mask - 1) {
                    const int bit = __builtin_ctz(mask);
                    mask &= mask - 1; // each unit sets two bits
                    if (startsat(t + i + bit / 2, 2)) return true;
                }
            }
        }
#endif
        for (; i <= last; ++i)
            if (m_first.has(t[i]) && startsat(t + i, 1)) return true;
        return false;
    }

  private:
#if defined(__SSE2__)
    struct Wide {
        __m128i a, b, c;
        explicit Wide(const Variants& v)
            : a(_mm_set1_epi16(short(v.a))), b(_mm_set1_epi16(short(v.b))),
              c(_mm_set1_epi16(short(v.c))) {}
        __m128i match(__m128i x) const {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(x, a), _mm_cmpeq_epi16(x, b)),
                                _mm_cmpeq_epi16(x, c));
        }
    };
#endif

    // Whether the needle starts at `t`, whose first `known` units already match.
    bool startsat(const char16_t* t, qsizetype known) const {
        const char16_t* p = reinterpret_cast<const char16_t*>(m_folded.constData());
        for (qsizetype k = known; k < m_folded.size(); ++k)
            if (m_f.fold[t[k]] != p[k]) return false;
        return true;
    }

    const Folding& m_f;
    QString m_folded;
    Variants m_first, m_second;
};

} // namespace

QString casefolded(QStringView text) {
    const Folding& f = folding();
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(f.fold[text[i].unicode()]);
    return out;
}

int findtext(const TreeData& tree, QStringView needle, int start, FindFrom from) {
    const int count = tree.size();
    if (needle.isEmpty() || count == 0) return -1;
    const Needle wanted(folding(), casefolded(needle));
    const bool back = from == FindFrom::Previous;
    int i;
    if (start < 0 || start >= count)
        i = back ? count - 1 : 0;
    else if (from == FindFrom::Here)
        i = start;
    else
        i = back ? (start + count - 1) % count : (start + 1) % count;
    for (int step = 0; step < count; ++step) {
        if (wanted.within(tree.text(i))) return i;
        i = back ? (i == 0 ? count - 1 : i - 1) : (i + 1 == count ? 0 : i + 1);
    }
    return -1;
}

} // namespace platform
