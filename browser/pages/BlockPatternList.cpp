#include "browser/pages/BlockPatternList.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

bool IsWildcard(QChar ch)
{
    return ch == u'*' || ch == u'?';
}

// Does the star-free piece match the text at this position, length for length?
bool PieceMatchesAt(QStringView piece, QStringView text, qsizetype at)
{
    for (qsizetype i = 0; i < piece.size(); ++i)
        if (piece[i] != u'?' && piece[i] != text[at + i])
            return false;
    return true;
}

// The first position >= from where the piece matches, or -1.
qsizetype FindPiece(QStringView piece, QStringView text, qsizetype from, qsizetype end)
{
    if (!piece.contains(u'?')) {
        return text.left(end).indexOf(piece, from);
    }
    for (qsizetype at = from; at + piece.size() <= end; ++at)
        if (PieceMatchesAt(piece, text, at))
            return at;
    return -1;
}

// Whole-text glob match. The pattern is split at its stars: the first piece is
// anchored at the start, the last at the end, and every piece between is placed
// at its leftmost possible position, which never loses a match.
bool MatchGlob(QStringView pattern, QStringView text)
{
    const qsizetype firstStar = pattern.indexOf(u'*');
    if (firstStar < 0)
        return pattern.size() == text.size() && PieceMatchesAt(pattern, text, 0);

    const QStringView head = pattern.left(firstStar);
    const qsizetype lastStar = pattern.lastIndexOf(u'*');
    const QStringView tail = pattern.mid(lastStar + 1);
    if (head.size() + tail.size() > text.size())
        return false;
    if (!PieceMatchesAt(head, text, 0) || !PieceMatchesAt(tail, text, text.size() - tail.size()))
        return false;

    qsizetype position = head.size();
    const qsizetype end = text.size() - tail.size();
    qsizetype start = firstStar + 1;
    while (start < lastStar) {
        qsizetype star = pattern.indexOf(u'*', start);
        const QStringView piece = pattern.mid(start, star - start);
        start = star + 1;
        if (piece.isEmpty())
            continue;
        const qsizetype found = FindPiece(piece, text, position, end);
        if (found < 0)
            return false;
        position = found + piece.size();
    }
    return true;
}

}  // namespace

bool TBlockPatternList::MatchPattern(QStringView pattern, QStringView address)
{
    if (MatchGlob(pattern, address))
        return true;
    return address.endsWith(u'/') && MatchGlob(pattern, address.chopped(1));
}

std::uint64_t TBlockPatternList::GramKey(const QChar* text)
{
    std::uint64_t key = 0;
    for (int i = 0; i < kGram; ++i)
        key = (key << 16) | text[i].unicode();
    return key;
}

std::uint32_t TBlockPatternList::FilterSlot(std::uint64_t key)
{
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 44) & (kFilterBits - 1);
}

void TBlockPatternList::SetPatterns(const QStringList& patterns)
{
    m_patterns = patterns;
    m_byGram.clear();
    m_gramFilter.assign(kFilterBits, false);
    m_unindexed.clear();

    // Every match of a pattern contains each of its literal grams (runs of kGram
    // characters without wildcards). Each pattern is indexed by the one of its
    // grams that the fewest patterns share, so that grams found in nearly every
    // address ("http", "www.", ".com") lead to few candidates.
    std::vector<std::vector<std::uint64_t>> grams(size_t(m_patterns.size()));
    QHash<std::uint64_t, int> frequency;
    for (qsizetype index = 0; index < m_patterns.size(); ++index) {
        const QString& pattern = m_patterns[index];
        std::vector<std::uint64_t>& own = grams[size_t(index)];
        qsizetype run = 0;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            run = IsWildcard(pattern[i]) ? 0 : run + 1;
            if (run >= kGram)
                own.push_back(GramKey(pattern.constData() + i - kGram + 1));
        }
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        for (const std::uint64_t key : own)
            ++frequency[key];
    }

    for (qsizetype index = 0; index < m_patterns.size(); ++index) {
        const std::vector<std::uint64_t>& own = grams[size_t(index)];
        if (own.empty()) {
            m_unindexed.push_back(index);
            continue;
        }
        const std::uint64_t rarest = *std::min_element(own.begin(), own.end(), [&](std::uint64_t a, std::uint64_t b) {
            return frequency.value(a) < frequency.value(b);
        });
        m_byGram[rarest].push_back(index);
        m_gramFilter[FilterSlot(rarest)] = true;
    }
}

qsizetype TBlockPatternList::FirstMatch(QStringView address) const
{
    // Grams of the address that some pattern is indexed by; each counts once,
    // however often the address repeats it.
    QVarLengthArray<std::uint64_t, 16> hits;
    if (!m_byGram.isEmpty()) {
        for (qsizetype i = 0; i + kGram <= address.size(); ++i) {
            const std::uint64_t key = GramKey(address.data() + i);
            if (m_gramFilter[FilterSlot(key)] && m_byGram.contains(key))
                hits.append(key);
        }
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    }

    QVarLengthArray<qsizetype, 32> candidates(m_unindexed.begin(), m_unindexed.end());
    for (const std::uint64_t key : hits) {
        const std::vector<qsizetype>& indexes = *m_byGram.constFind(key);
        candidates.append(indexes.data(), qsizetype(indexes.size()));
    }
    std::sort(candidates.begin(), candidates.end());
    for (const qsizetype index : candidates)
        if (MatchPattern(m_patterns[index], address))
            return index;
    return -1;
}
